// The raw-copy ledger: which physical bytes only a GPU texture copy holds.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/queue/tavro_pica_queue_detail.h"

namespace TavroNativeGame {

namespace {

using PicaQueueDetail::SetQueueError;

// Keeps a ledger of the physical ranges whose latest contents come from a GPU texture copy, so
// that a draw can be pointed at that copy instead of guest memory. Registering a copy takes its
// ranges away from older ones, and a reported guest write takes them away from whichever copy held
// them. Both cut spans through SubtractOwnedSpan, drop producers left with none, and then enforce
// the size limits. Producers stand oldest first, an order that both eviction and the lookups for
// draws depend on.
void RemoveEmptyProducers(std::vector<TavroNativePicaSubmissionQueue::RawCopyProducer>& producers) {
    std::erase_if(producers, [](const auto& producer) { return producer.spans.empty(); });
}

// Printed once per process, since a full ledger may drop something on every further copy.
void ReportLedgerBound() {
    static std::once_flag reported;
    std::call_once(reported, [] {
        std::fprintf(stderr,
                     "PICA raw-copy ledger is full: the oldest GPU texture copies fall back to guest bytes\n");
    });
}

}  // namespace

// Cuts one range out of a list and keeps the order of what remains. Removing 0x20 bytes at 0x1040
// from a span of 0x100 at 0x1000 leaves 0x40 bytes at 0x1000 and 0xA0 at 0x1060. Ends are computed
// in 64 bits so that a span reaching the top of the address space does not wrap to zero.
void TavroNativePicaSubmissionQueue::SubtractOwnedSpan(std::vector<RawCopySpan>& spans, std::uint32_t address,
                                                       std::uint64_t size) {
    if (size == 0 || spans.empty()) return;
    const std::uint64_t cut_begin = address;
    const std::uint64_t cut_end = cut_begin + size;
    std::vector<RawCopySpan> rebuilt;
    // Among disjoint spans only one can contain the cut on both sides, so the list grows by at
    // most one.
    rebuilt.reserve(spans.size() + 1);
    for (const RawCopySpan& span : spans) {
        const std::uint64_t begin = span.address;
        const std::uint64_t end = begin + span.byte_count;
        // Ends are exclusive, so a span that merely touches the cut is kept whole.
        if (end <= cut_begin || begin >= cut_end) {
            rebuilt.push_back(span);
            continue;
        }
        if (begin < cut_begin) {
            rebuilt.push_back({span.address, static_cast<std::uint32_t>(cut_begin - begin)});
        }
        if (end > cut_end) {
            rebuilt.push_back({static_cast<std::uint32_t>(cut_end), static_cast<std::uint32_t>(end - cut_end)});
        }
    }
    spans = std::move(rebuilt);
}

// Takes no lock itself; NotifyGuestWrite calls it with the mutex already held.
void TavroNativePicaSubmissionQueue::InvalidateRawCopyOwnership(std::uint32_t physical_address, std::uint64_t size) {
    for (RawCopyProducer& producer : raw_copy_producers) SubtractOwnedSpan(producer.spans, physical_address, size);
    // Emptied producers go before the limits are checked, so they do not push a live copy out.
    RemoveEmptyProducers(raw_copy_producers);
    EnforceRawCopyBounds();  // a write into a span's middle splits it
}

void TavroNativePicaSubmissionQueue::EnforceRawCopyBounds() {
    // Bounded so that a saved state always loads; a dropped copy's bytes are read from guest memory.
    const std::size_t before = raw_copy_producers.size();
    // A copy split into too many spans is dropped whole, not trimmed.
    std::erase_if(raw_copy_producers,
                  [](const RawCopyProducer& p) { return p.spans.size() > kRawCopySpansPerProducerLimit; });
    // Erasing from the front removes the oldest copies and leaves the newest up to the limit.
    if (raw_copy_producers.size() > kRawCopyProducerLimit) {
        raw_copy_producers.erase(raw_copy_producers.begin(),
                                 raw_copy_producers.end() - static_cast<std::ptrdiff_t>(kRawCopyProducerLimit));
    }
    if (raw_copy_producers.size() != before) ReportLedgerBound();
}

// Copies have to be registered in the order they happen, because position in the ledger stands for
// age. Spans are gathered and checked before any producer is touched, so a failure leaves the
// ledger as it was.
bool TavroNativePicaSubmissionQueue::RegisterRawCopyProducer(std::uint64_t completion_id,
                                                             std::uint64_t after_draw_submission_id,
                                                             std::span<const RawCopySpan> spans, std::string* error) {
    if (completion_id == 0) {
        SetQueueError(error, "raw PICA texture copy has no completion identity");
        return false;
    }
    const auto same_id = [completion_id](const RawCopyProducer& p) { return p.completion_id == completion_id; };
    // Registering an id again succeeds and changes nothing, so ranges the copy has since lost to
    // guest writes are not given back.
    if (std::any_of(raw_copy_producers.begin(), raw_copy_producers.end(), same_id)) return true;
    if (!guest_write_observation) {
        SetQueueError(error, "raw PICA texture copy requires guest write observation");
        return false;
    }
    std::vector<RawCopySpan> collected;
    for (const RawCopySpan& span : spans) {
        if (span.byte_count == 0) continue;
        // Ownership is revoked only by reported writes, so a destination that cannot be observed
        // must not enter the ledger.
        if (!view.ForEachGuestAlias(span.address, span.byte_count, guest_write_observation)) {
            SetQueueError(error,
                     "raw PICA texture copy destination cannot be observed: an escaped writable pointer overlaps it");
            return false;
        }
        // Adjacent lines of a copy make one span, which keeps the ledger small.
        if (!collected.empty()) {
            RawCopySpan& last = collected.back();
            const std::uint64_t merged = std::uint64_t{last.byte_count} + span.byte_count;
            // Only neighbours in the given order merge: 0x40 bytes at 0x2000 and 0x40 at 0x2040
            // become 0x80 at 0x2000, while a gap starts a new span. The sum must also still fit
            // the 32-bit count.
            if (std::uint64_t{last.address} + last.byte_count == span.address && merged <= 0xFFFFFFFFull) {
                last.byte_count = static_cast<std::uint32_t>(merged);
                continue;
            }
        }
        collected.push_back(span);
    }
    if (collected.empty()) {
        SetQueueError(error, "raw PICA texture copy owns no destination bytes");
        return false;
    }
    // Older copies lose these ranges before the new one is appended; in the reverse order the new
    // copy would strip itself.
    for (const RawCopySpan& span : collected) {
        for (RawCopyProducer& producer : raw_copy_producers) SubtractOwnedSpan(producer.spans, span.address, span.byte_count);
    }
    RemoveEmptyProducers(raw_copy_producers);
    raw_copy_producers.push_back({completion_id, after_draw_submission_id, std::move(collected)});
    EnforceRawCopyBounds();
    return true;
}

// Guest memory that is contiguous need not be so physically, so the write is handled segment by
// segment. If the first segment covers 0x1000 of 0x1800 bytes, the next pass starts 0x1000 further
// on with 0x800 left.
void TavroNativePicaSubmissionQueue::NotifyGuestWrite(std::uint32_t guest_address, std::uint64_t size) {
    if (size == 0) return;
    std::lock_guard lock(mutex);
    if (raw_copy_producers.empty()) return;
    std::uint64_t address = guest_address;
    std::uint64_t remaining = size;
    while (remaining > 0) {
        // The bound is tested before the address is narrowed to 32 bits.
        const auto segment = address < kTavroPicaAddressSpaceEnd
                                 ? view.GuestSegment(static_cast<std::uint32_t>(address), remaining)
                                 : std::nullopt;
        const std::optional<std::uint32_t> physical =
            segment ? view.TranslateGuest(segment->first, segment->second) : std::nullopt;
        if (!physical) {
            // A write we cannot place may have hit any copy: trust none of them, nor any generation.
            raw_copy_producers.clear();
            ClearWriteGenerations();
            return;
        }
        InvalidateRawCopyOwnership(*physical, segment->second);
        address += segment->second;
        remaining -= segment->second;
    }
}

bool TavroNativePicaSubmissionQueue::ObservePhysicalWriteSpan(std::uint32_t physical_address, std::uint64_t size) {
    return guest_write_observation && view.ForEachGuestAlias(physical_address, size, guest_write_observation);
}

void TavroNativePicaSubmissionQueue::BindGuestWriteObservation(GuestWriteObservation observation) {
    std::lock_guard lock(mutex);
    guest_write_observation = std::move(observation);
    // Generations recorded under the previous observer are not carried over to the new one.
    ClearWriteGenerations();
}

bool TavroNativePicaSubmissionQueue::HasGuestWriteObservation() const {
    std::lock_guard lock(mutex);
    return static_cast<bool>(guest_write_observation);
}

// Lists the copies a draw sees in a range, newest first, cut to that range. Bytes not listed
// belong to no eligible copy.
void TavroNativePicaSubmissionQueue::CollectCopyReferences(
    std::uint64_t draw_submission_id, std::uint32_t physical_address, std::uint64_t size,
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference>& out) const {
    out.clear();
    if (size == 0 || size > 0xFFFFFFFFull || raw_copy_producers.empty()) return;
    const std::uint64_t begin = physical_address;
    const std::uint64_t end = begin + size;
    // Ranges taken by newer copies, kept as spans so the subtraction can be reused.
    std::vector<RawCopySpan> taken;
    std::uint64_t taken_bytes = 0;
    for (auto producer = raw_copy_producers.rbegin(); producer != raw_copy_producers.rend(); ++producer) {
        // A copy made after draw 5 is visible from draw 6 on, not to draw 5 itself.
        if (producer->after_draw_submission_id >= draw_submission_id) continue;
        for (const RawCopySpan& span : producer->spans) {
            const std::uint64_t piece_begin = std::max<std::uint64_t>(begin, span.address);
            const std::uint64_t piece_end = std::min<std::uint64_t>(end, std::uint64_t{span.address} + span.byte_count);
            if (piece_begin >= piece_end) continue;
            std::vector<RawCopySpan> pieces{
                {static_cast<std::uint32_t>(piece_begin), static_cast<std::uint32_t>(piece_end - piece_begin)}};
            // Subtracting what is taken reports each byte once, even if one copy's spans overlap:
            // after 0x80 bytes at 0x1000, a span of 0xC0 at 0x1040 adds only 0x80 at 0x1080.
            for (const RawCopySpan& range : taken) SubtractOwnedSpan(pieces, range.address, range.byte_count);
            for (const RawCopySpan& piece : pieces) {
                out.push_back({producer->completion_id, producer->after_draw_submission_id, piece.address,
                               piece.byte_count});
                taken.push_back(piece);
                taken_bytes += piece.byte_count;
            }
        }
        // The pieces are disjoint, so reaching the size means full coverage and older copies have
        // nothing to add.
        if (taken_bytes >= size) return;
    }
}

// Appends without clearing the output, unlike CollectCopyReferences, and applies no draw or range
// filter.
void TavroNativePicaSubmissionQueue::CollectLiveCopyReferences(
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference>& out) const {
    std::lock_guard lock(mutex);
    for (auto producer = raw_copy_producers.rbegin(); producer != raw_copy_producers.rend(); ++producer) {
        for (const RawCopySpan& span : producer->spans) {
            out.push_back({producer->completion_id, producer->after_draw_submission_id, span.address, span.byte_count});
        }
    }
}

}  // namespace TavroNativeGame
