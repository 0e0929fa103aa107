// Display transfers, texture copies, memory fills and completions, ordered against the draws.
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/queue/tavro_pica_queue_detail.h"
#include "tavro_native/pica/tavro_pica_cpu_transfers.h"

namespace TavroNativeGame {

namespace {

using PicaQueueDetail::SetQueueError;

// The result flags are optional. Clearing them on entry means that every early return, failed or
// not, leaves them false.
void ClearFlag(bool* flag) {
    if (flag) *flag = false;
}

void SetFlag(bool* flag) {
    if (flag) *flag = true;
}

}  // namespace

// A true result with both flags false means that nothing was queued. Otherwise the transfer was
// either queued behind the last draw (deferred) or parked until its input target is handed back
// (awaiting target).
bool TavroNativePicaSubmissionQueue::SubmitDisplayTransfer(const TavroPicaDisplayTransfer& transfer,
                                                           bool* transfer_deferred, std::string* error,
                                                           bool* transfer_awaiting_target) {
    ClearFlag(transfer_deferred);
    ClearFlag(transfer_awaiting_target);
    std::lock_guard lock(mutex);
    const bool texture_copy = transfer.texture_copy_bytes != 0;
    // An input that does not translate is not an error; the method later returns true without
    // queueing.
    const std::optional<std::uint32_t> input_physical = view.TranslateGuest(transfer.input_address, 1);

    std::vector<RawCopySpan> raw_spans;
    // Copy ranges are checked even when deferral is off, so an unmapped range fails in both modes.
    if (texture_copy) {
        TavroGspCommandPacket packet;
        packet.words = {4u,
                        transfer.input_address,
                        transfer.output_address,
                        transfer.texture_copy_bytes,
                        transfer.input_size,
                        transfer.output_size,
                        transfer.flags,
                        0u};
        TavroPicaTextureCopyPlan plan;
        if (!BuildTavroPicaTextureCopyPlan(packet, plan, error)) return false;
        raw_spans.reserve(plan.spans.size());
        for (const TavroPicaTextureCopySpan& span : plan.spans) {
            // The sums are formed in 64 bits: 0xFFFFFFF0 plus 0x20 would wrap to 0x10 in 32 bits
            // and look valid. A range may end exactly at the end of the address space.
            const bool in_range = span.byte_count != 0 &&
                                  std::uint64_t{span.source_address} + span.byte_count <= kTavroPicaAddressSpaceEnd &&
                                  std::uint64_t{span.destination_address} + span.byte_count <= kTavroPicaAddressSpaceEnd;
            const std::optional<std::uint32_t> output =
                in_range ? view.TranslateGuest(span.destination_address, span.byte_count) : std::nullopt;
            // The source has to be mapped as well, although its translation is not kept.
            if (!output || !view.TranslateGuest(span.source_address, span.byte_count)) {
                SetQueueError(error, "PICA raw copy contains an unmapped range");
                return false;
            }
            // Holds physical destination ranges, which are what the copy will overwrite and what
            // gets registered for it.
            raw_spans.push_back({*output, span.byte_count});
        }
    }

    if (!defer_gpu_backed_display_transfers || !input_physical) return true;

    TavroPicaDisplayTransferSubmission submission;
    submission.input_physical_address = *input_physical;
    submission.input_address = transfer.input_address;
    submission.output_address = transfer.output_address;
    submission.input_size = transfer.input_size;
    submission.output_size = transfer.output_size;
    submission.flags = transfer.flags;
    submission.texture_copy_bytes = transfer.texture_copy_bytes;

    const bool invalidated = invalidated_color_render_targets.contains(*input_physical);
    // After a restore the target's contents are not yet back, so a plain transfer from it is
    // parked. It takes a completion id but is tied to no draw and signals no interrupt. A raw copy
    // goes on to the branch below.
    if (invalidated && !texture_copy) {
        const std::optional<std::uint32_t> output = view.TranslateGuest(transfer.output_address, 1);
        if (!output) {
            SetQueueError(error, "restored PICA display transfer output is outside physical memory");
            return false;
        }
        // Ids start at 1, so a next id of 1 means that no draw has been submitted.
        if (next_submission_id == 1) {
            SetQueueError(error, "restored PICA display transfer has no preceding draw submission");
            return false;
        }
        submission.output_physical_address = *output;
        submission.completion_id = next_completion_id++;
        submission.after_draw_submission_id = 0;
        submission.signal_interrupt = false;
        restored_display_transfers_awaiting_target.push_back(submission);
        SetFlag(transfer_awaiting_target);
        return true;
    }

    // An input that is neither known nor invalidated falls through to the final return with the
    // flags still false.
    if (known_color_render_targets.contains(*input_physical) || (texture_copy && invalidated)) {
        const std::optional<std::uint32_t> output = view.TranslateGuest(transfer.output_address, 1);
        if (!output) {
            SetQueueError(error, "PICA display transfer output is outside physical memory");
            return false;
        }
        if (next_submission_id == 1) {
            SetQueueError(error, "PICA display transfer has no preceding draw submission");
            return false;
        }
        const std::uint64_t completion_id = next_completion_id;
        // With a next submission id of 8 the transfer follows draw 7.
        const std::uint64_t after_draw = next_submission_id - 1;
        if (texture_copy) {
            if (!guest_write_observation) {
                SetQueueError(error, "GPU-backed raw PICA texture copy requires guest write observation");
                return false;
            }
            // The id is advanced after this call, so a copy that cannot be registered does not use
            // one up.
            if (!RegisterRawCopyProducer(completion_id, after_draw, raw_spans, error)) return false;
        }
        ++next_completion_id;
        submission.output_physical_address = *output;
        submission.completion_id = completion_id;
        submission.after_draw_submission_id = after_draw;
        submission.signal_interrupt = true;
        pending_display_transfers.push_back(submission);
        SetFlag(transfer_deferred);
    }
    return true;
}

// A true result with fill_deferred false leaves the whole fill to the caller. A false result means
// that the command itself is malformed.
bool TavroNativePicaSubmissionQueue::SubmitMemoryFill(const TavroPicaMemoryFillCommand& fill, bool* fill_deferred,
                                                      std::string* error) {
    ClearFlag(fill_deferred);
    std::lock_guard lock(mutex);
    if (!defer_gpu_backed_display_transfers) return true;

    struct Noted {
        std::size_t buffer;
        std::uint32_t start;
        std::uint32_t end;
    };
    // All buffers are checked before one is queued. If either must be filled on the CPU, neither
    // is queued, and the command is not split between the two sides.
    std::vector<Noted> noted;
    for (std::size_t index = 0; index < fill.buffers.size(); ++index) {
        const TavroPicaMemoryFillBuffer& buffer = fill.buffers[index];
        // A buffer with no start address or with control bit 0 clear takes no part, and its end
        // address is not looked at.
        if (buffer.start_address == 0 || (buffer.control & 1u) == 0) continue;
        if (buffer.start_address >= buffer.end_address) {
            SetQueueError(error, "PICA memory fill range is invalid");
            return false;
        }
        const std::uint64_t size = std::uint64_t{buffer.end_address} - buffer.start_address;
        const std::optional<std::uint32_t> start = view.TranslateGuest(buffer.start_address, size);
        // The caller fills on the CPU and raises the interrupts itself. So too for a range ending at
        // physical 2^32, whose exclusive end a submission cannot hold.
        if (!start || *start + size >= kTavroPicaAddressSpaceEnd) return true;
        // The cast loses nothing, because ends at or above 2^32 have already returned.
        noted.push_back({index, *start, static_cast<std::uint32_t>(*start + size)});
    }
    if (noted.empty()) return true;

    // Same rule as the GSP service's CPU path: "both" from the start addresses alone.
    const bool both = fill.buffers[0].start_address != 0 && fill.buffers[1].start_address != 0;
    // When both start addresses are set, buffer 0 is queued without an interrupt and buffer 1
    // raises PSC0. A buffer on its own raises PSC0 if it is the first and PSC1 if it is the
    // second.
    for (const Noted& entry : noted) {
        TavroPicaMemoryFillSubmission submission;
        // Fills are placed ahead of the coming draw, transfers behind the last one: with a next id
        // of 8, a fill precedes draw 8 and a transfer follows draw 7.
        submission.before_draw_submission_id = next_submission_id;
        submission.start_physical_address = entry.start;
        submission.end_physical_address = entry.end;
        submission.value = fill.buffers[entry.buffer].value;
        submission.control = fill.buffers[entry.buffer].control;
        if (entry.buffer == 0 && !both) {
            submission.interrupt = TavroPicaInterruptId::PSC0;
        } else if (entry.buffer == 1) {
            submission.interrupt = both ? TavroPicaInterruptId::PSC0 : TavroPicaInterruptId::PSC1;
        }
        // A fill without an interrupt has nothing to signal, so it takes no completion id.
        if (submission.interrupt) submission.completion_id = next_completion_id++;
        pending_memory_fills.push_back(submission);
    }
    SetFlag(fill_deferred);
    return true;
}

// Queues an interrupt behind the latest draw. It takes its id from the same counter as transfers
// and fills, so ids rise in the order of submission across all three.
bool TavroNativePicaSubmissionQueue::SubmitInterruptAfterGpuWork(TavroPicaInterruptId interrupt,
                                                                 std::string* error) {
    std::lock_guard lock(mutex);
    if (next_submission_id == 1) {
        SetQueueError(error, "PICA completion has no preceding draw submission");
        return false;
    }
    pending_completions.push_back({next_completion_id++, next_submission_id - 1, interrupt});
    return true;
}

// Undoes for the given addresses what RestoreState did to the targets, after which plain transfers
// from them are deferred again instead of parked.
void TavroNativePicaSubmissionQueue::RestoreGpuColorRenderTargetOwnership(std::span<const std::uint32_t> addresses) {
    std::lock_guard lock(mutex);
    for (const std::uint32_t address : addresses) {
        // An address that is not invalidated is skipped, so this call cannot make an unrelated
        // address known.
        if (address == 0 || invalidated_color_render_targets.erase(address) == 0) continue;
        known_color_render_targets.insert(address);
        // Parked transfers from this target are dropped, not moved to the pending list. Those
        // waiting for other targets stay.
        std::erase_if(restored_display_transfers_awaiting_target,
                      [address](const auto& transfer) { return transfer.input_physical_address == address; });
    }
}

}  // namespace TavroNativeGame
