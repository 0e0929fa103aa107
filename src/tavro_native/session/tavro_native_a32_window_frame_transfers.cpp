/*
 * Takes the display transfers and memory fills met in a PICA drain, traces them, hands them to the
 * presentation scheduler and signals their completions to the guest. Texture copies part from that
 * path: the transfer handler captures them but leaves their interrupt for later, and the two
 * completion functions raise it for copies that no flush will report. Both handlers count into the
 * session's `picaDrain` and set `signalled_` once an interrupt was accepted. The last function
 * gathers the copy references still held by queued draws and pending plans.
 */
#include "tavro_native/session/tavro_native_a32_window_frame_transfers.h"

#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tavro_native/host/native_a32_ctr_host_services.h"
#include "tavro_native/planning/tavro_pica_visual_frame.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"

namespace TavroA32Window {

using TavroNativeGame::TavroPicaInterruptId;

// Compares start addresses exactly, so a transfer into the middle of a shown buffer is not
// selected. The second half of the pair plays no part.
bool SelectsTopScreenFramebuffer(
    const std::optional<std::pair<TavroNativeGame::NativeA32CtrFramebuffer, std::uint32_t>>& topFramebuffer,
    std::uint32_t outputAddress) {
    return topFramebuffer.has_value() &&
           (outputAddress == topFramebuffer->first.address_left || outputAddress == topFramebuffer->first.address_right);
}

void NativeDisplayTransferHandler::operator()(const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer) const {
    // Used for the trace and the diagnostics alone; it does not decide what is captured or
    // signalled.
    const bool selectedForTop = SelectsTopScreenFramebuffer(host_.TopFramebuffer(), transfer.output_address);
    trace_.RecordDisplayTransfer(session_.hostFrameNumber, session_.refreshCount, transfer, selectedForTop, suppress_);
    if (session_.launch.extendedDiagnostics) {
        session_.displayTransferEvents.Append(DisplayTransferDocument(transfer, selectedForTop, suppress_));
        WatchTextureCopyOutput(transfer, physicalMemory_, process_.Memory(), session_.guestRangeWatch);
    }
    // Captured whatever `suppress_` says, since that flag reaches only the trace and the
    // diagnostics here.
    session_.presentationScheduler.Capture(transfer);
    // A texture copy's completion is the renderer's to signal, once the copy has run.
    if (transfer.signal_interrupt && transfer.texture_copy_bytes == 0) {
        if (!host_.SignalPicaInterrupt(process_.Memory(), TavroPicaInterruptId::PPF)) {
            throw std::runtime_error("native PICA display transfer completion could not enter the GSP relay queue");
        }
        // Reached only after the host accepted the interrupt, so the counters leave out refused
        // completions.
        ++session_.picaDrain.ppfCompletions;
        ++session_.picaDrain.completionsRecorded;
        signalled_ = true;
    }
    // Keeps the newest transfer for each output address, replacing an earlier one. Texture copies
    // are entered too, although their completion is still open.
    session_.latestDisplayTransfers.insert_or_assign(transfer.output_address, transfer);
    ++session_.picaDrain.displayTransfersSubmitted;
}

void NativeMemoryFillHandler::operator()(const TavroNativeGame::TavroPicaMemoryFillSubmission& fill) const {
    trace_.RecordMemoryFill(session_.hostFrameNumber, session_.refreshCount, fill);
    session_.presentationScheduler.Capture(fill);
    // A completion id of 0 asks for no signal: the fill is traced and captured, and the counters
    // and `signalled_` stay as they were.
    if (fill.completion_id == 0) return;
    // The `has_value` test comes first so that an absent interrupt throws without being
    // dereferenced.
    if (!fill.interrupt.has_value() || !host_.SignalPicaInterrupt(process_.Memory(), *fill.interrupt)) {
        throw std::runtime_error("native PICA memory fill completion could not enter the GSP relay queue");
    }
    // An interrupt other than PPF or P3D raises only the general count below.
    if (*fill.interrupt == TavroPicaInterruptId::PPF) ++session_.picaDrain.ppfCompletions;
    if (*fill.interrupt == TavroPicaInterruptId::P3D) ++session_.picaDrain.p3dCompletions;
    ++session_.picaDrain.completionsRecorded;
    signalled_ = true;
}

void CompleteTextureCopyWithoutFlush(std::uint64_t frameId,
                                     const TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer,
                                     const std::function<bool()>& signalPpf) {
    // Printed before the signal, so the copy is named even when the throw follows.
    std::fprintf(stderr,
                 "CORVANE_PICA_TEXTURE_COPY_COMPLETED_WITHOUT_FLUSH frame=%llu completion=%llu output=0x%08X bytes=%u\n",
                 static_cast<unsigned long long>(frameId), static_cast<unsigned long long>(transfer.completion_id),
                 transfer.output_address, transfer.texture_copy_bytes);
    // An empty function counts as a refusal and gives the same error, instead of
    // `std::bad_function_call`.
    if (!signalPpf || !signalPpf()) {
        throw std::runtime_error("native PICA texture copy completion could not enter the GSP relay queue");
    }
}

std::uint64_t CompleteCarriedTextureCopies(std::span<TavroNativeGame::TavroPicaVisualFrame> frames,
                                           const std::function<bool()>& signalPpf) {
    std::uint64_t completed = 0;
    for (TavroNativeGame::TavroPicaVisualFrame& frame : frames) {
        for (TavroNativeGame::TavroPicaDisplayTransferSubmission& transfer : frame.transfers) {
            // Passes over plain transfers and copies with nothing left to signal. Of three
            // transfers with 0, 256 and 512 bytes where only the first two want a signal, just the
            // 256-byte one is completed.
            if (transfer.texture_copy_bytes == 0 || !transfer.signal_interrupt) continue;
            CompleteTextureCopyWithoutFlush(frame.frame_id, transfer, signalPpf);
            // Cleared only after the PPF went through, so a second pass over the same frames does
            // not signal the copy again. If the signal throws, this copy keeps its flag while
            // those before it are already cleared.
            transfer.signal_interrupt = false;
            // The closing transfer is a separate record with its own flag, matched by completion
            // id; left set, it would still ask for a signal already given.
            if (transfer.completion_id == frame.closing_transfer.completion_id) {
                frame.closing_transfer.signal_interrupt = false;
            }
            ++completed;
        }
    }
    return completed;
}

// Joins three sources: the queue's live references, the snapshots of draws not yet taken from it,
// and the scheduler's pending plans. Nothing here removes duplicates, so a copy used by several
// draws can appear more than once.
std::vector<Fast::Renderer3ds::PicaTextureCopyReference> NativeA32WindowSession::CollectGuestCopyReferences() {
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> references;
    if (submissionQueue) {
        submissionQueue->CollectLiveCopyReferences(references);
        for (const TavroNativeGame::TavroPicaDrawSubmission& draw : submissionQueue->PendingDraws()) {
            for (const TavroNativeGame::TavroPicaResourceSnapshot& snapshot : draw.resources) {
                references.insert(references.end(), snapshot.copy_references.begin(), snapshot.copy_references.end());
            }
        }
    }
    // Read even without a submission queue, as plans are held by the scheduler.
    for (const TavroNativeGame::TavroPicaVulkanDrawPlan& plan : presentationScheduler.PendingPlans()) {
        TavroNativeGame::CollectTavroPicaPlanCopyReferences(plan, references);
    }
    return references;
}

}  // namespace TavroA32Window
