// Write generations, the write observer, range watches, the write-trace fingerprint and the fast-read
// cross-check. All of it works by withholding fast pointers from the pages concerned, so the fast
// paths never test for it.

#include <algorithm>

#include "tavro_native/guest/memory/fnv1a64.h"
#include "tavro_native/guest/memory/memory_detail.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

using namespace memory_detail;

// One call is one generation however many pages it covers, and all stamped pages get the same
// number. A page number splits into block and entry: page 0x1234 is entry 0x34 of block 0x12.
void NativeA32Memory::StepGeneration(std::uint32_t address, std::uint64_t length) {
    ++write_generation_;
    const std::uint64_t stamp = write_generation_ + generation_offset_;
    // Zero marks a page without a stamp, so a sum that wraps to zero cannot be used as one;
    // clearing the flag makes RangeWriteGeneration give no answer.
    if (stamp == 0) {
        stamps_valid_ = false;
    }
    const std::uint64_t last = LastPage(address, length);
    for (std::uint64_t page = FirstPage(address); page <= last;) {
        FastPageBlock* block = blocks_[page >> 8].get();
        if (block == nullptr) {
            // Jumps to the first page of the next block, from 0x1234 to 0x1300, because an absent
            // block has no entries to stamp.
            page = (page | 0xFF) + 1;
            continue;
        }
        block->entries[page & 0xFF].stamp = stamp;
        ++page;
    }
}

// The answer is the newest stamp in the range: pages stamped 5, 9 and 7 give 9. Stamps are kept
// per page, so a write beside the range but on one of its pages raises the answer too.
std::optional<std::uint64_t> NativeA32Memory::RangeWriteGeneration(std::uint32_t address,
                                                                   std::uint64_t length) const {
    if (!stamps_valid_ || LocateRegion(address, length) == nullptr ||
        OverlapsSortedRanges(escaped_write_ranges_, address, length)) {
        return std::nullopt;
    }
    std::uint64_t largest = 0;
    const std::uint64_t last = LastPage(address, length);
    for (std::uint64_t page = FirstPage(address); page <= last; ++page) {
        const FastPageBlock* block = blocks_[page >> 8].get();
        // A single page without a stamp voids the whole answer, since the maximum of the others
        // would hide it.
        if (block == nullptr || block->entries[page & 0xFF].stamp == 0) {
            return std::nullopt;
        }
        largest = std::max(largest, block->entries[page & 0xFF].stamp);
    }
    return largest;
}

bool NativeA32Memory::HasEscapedWritePointer(std::uint32_t address, std::uint64_t length) const {
    return OverlapsSortedRanges(escaped_write_ranges_, address, length);
}

// Exchanging one observer for another keeps the observed ranges. Removing it drops them and
// rebuilds the page table, as ObserveWrites had taken write pointers away from those pages.
void NativeA32Memory::SetWriteObserver(WriteObserver observer) {
    if (observer) {
        observer_ = std::make_shared<WriteObserver>(std::move(observer));
        return;
    }
    observer_.reset();
    if (!observed_pages_.empty()) {
        observed_ranges_.clear();
        observed_pages_.clear();
        RebuildPageTable();
    }
}

bool NativeA32Memory::ObserveWrites(std::uint32_t address, std::uint64_t length) {
    if (observer_ == nullptr || LocateRegion(address, length) == nullptr ||
        OverlapsSortedRanges(escaped_write_ranges_, address, length)) {
        return false;
    }
    // Ranges already covered had their pages handled when they were added.
    if (ContainedInSortedRanges(observed_ranges_, address, length)) {
        return true;
    }
    AddMergedRange(observed_ranges_, address, length);
    const std::uint64_t last = LastPage(address, length);
    for (std::uint64_t page = FirstPage(address); page <= last; ++page) {
        InsertPage(observed_pages_, page);
        // Only the write pointer is withheld. A page in an absent block has none to clear but is
        // still listed in observed_pages_.
        if (FastPageBlock* block = blocks_[page >> 8].get()) {
            block->entries[page & 0xFF].write_base = nullptr;
        }
    }
    return true;
}

// The discard is done even if no one observes the range, and comes first so that the observer runs
// after it.
void NativeA32Memory::NotifyObservedWrite(std::uint32_t address, std::uint64_t length) {
    DiscardDeferredWrites(address, length);
    NotifyIfObserved(address, length);
}

// Write pointers are withheld by whole pages but ranges are exact, so writes that merely share a
// page with an observed range are filtered out here.
void NativeA32Memory::NotifyIfObserved(std::uint32_t address, std::uint64_t length) {
    if (observer_ == nullptr || suppressWriteObservation || !OverlapsSortedRanges(observed_ranges_, address, length)) {
        return;
    }
    // Held for the call: the observer may replace itself.
    const std::shared_ptr<WriteObserver> observer = observer_;
    (*observer)(address, length);
}

void NativeA32Memory::SetRangeWatch(std::span<const WatchRange> ranges) {
    watch_ranges_.assign(ranges.begin(), ranges.end());
    range_watch_active = !watch_ranges_.empty();
    std::vector<std::uint64_t> pages;
    for (const WatchRange& range : watch_ranges_) {
        // An empty or reversed range adds no pages, though it still counts for range_watch_active.
        if (range.begin < range.end) {
            // The end is exclusive; subtracting one keeps a range that stops on a page boundary
            // from including the next page.
            for (std::uint64_t page = range.begin >> kPageShift; page <= ((range.end - 1u) >> kPageShift); ++page) {
                pages.push_back(page);
            }
        }
    }
    // Sorted and without duplicates, the list can be compared directly: pages 3, 2, 3 become 2, 3,
    // and the rebuild is skipped when the set has not changed.
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    if (pages != watched_pages_) {
        watched_pages_ = std::move(pages);
        RebuildPageTable();
    }
}

void NativeA32Memory::ClearRangeWatch() {
    if (watch_ranges_.empty() && watched_pages_.empty() && !range_watch_active) {
        return;
    }
    watch_ranges_.clear();
    range_watch_active = false;
    if (!watched_pages_.empty()) {
        watched_pages_.clear();
        RebuildPageTable();
    }
}

bool NativeA32Memory::WatchHit(std::uint32_t address, std::uint64_t length) const {
    // Widened to 64 bits so that a write of 4 at 0xFFFFFFFC ends at 0x100000000 instead of 0.
    const std::uint64_t end = static_cast<std::uint64_t>(address) + length;
    return std::any_of(watch_ranges_.begin(), watch_ranges_.end(), [&](const WatchRange& range) {
        // Both ranges are half-open: for a watch from 0x100 to 0x104, a write of 2 at 0xFE misses
        // and one of 3 hits.
        return address < range.end && range.begin < end;
    });
}

// The observer is copied into an object of its own, so the two memories do not share one. The
// rebuild at the end is needed because the existing page table was made without the ranges just
// copied.
void NativeA32Memory::PreserveAccessObserversFrom(const NativeA32Memory& source) {
    observer_ = source.observer_ == nullptr ? nullptr : std::make_shared<WriteObserver>(*source.observer_);
    if (&source != this) {
        observed_ranges_ = source.observed_ranges_;
        observed_pages_ = source.observed_pages_;
        watch_ranges_ = source.watch_ranges_;
        watched_pages_ = source.watched_pages_;
        CopyWatchCounters(source);
    }
    RebuildPageTable();
}

// Switching either way restarts the fingerprint and forgets pending pointer writes without hashing
// them.
void NativeA32Memory::EnableWriteTraceFingerprint(bool enabled) {
    write_trace_enabled_ = enabled;
    write_trace_fingerprint_ = Fnv1a64::kOffsetBasis;
    traced_pointer_writes_.clear();
}

void NativeA32Memory::RecordTracedWrite(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (!write_trace_enabled_) {
        return;
    }
    // Continues from the previous value, so the order of writes matters. With address and length
    // included, two writes of 2 bytes differ from one of 4.
    Fnv1a64 hash(write_trace_fingerprint_);
    hash.AddLe(address, 4);
    hash.AddLe(bytes.size(), 8);
    hash.Add(bytes);
    write_trace_fingerprint_ = hash.Value();
}

// Pointer writes are hashed with the bytes found at flush time, so when the flush happens affects
// the fingerprint. Entries that no longer lie within a region are skipped, and clearing the list
// makes each entry count once.
void NativeA32Memory::FlushTracedPointerWrites() {
    for (const AddressRange& entry : traced_pointer_writes_) {
        if (const Region* region = LocateRegion(entry.address, entry.length)) {
            RecordTracedWrite(entry.address,
                              std::span<const std::uint8_t>(region->bytes.data() + (entry.address - region->base),
                                                            static_cast<std::size_t>(entry.length)));
        }
    }
    traced_pointer_writes_.clear();
}

std::uint64_t NativeA32Memory::WriteTraceFingerprint() {
    FlushTracedPointerWrites();
    return write_trace_fingerprint_;
}

// A checked read that fails is not counted as a mismatch. The count adds up, while address and
// values describe the latest mismatch only.
void NativeA32Memory::CrossCheckFastRead(std::uint32_t address, std::uint8_t size, std::uint64_t fast_value) const {
    std::uint64_t checked = 0;
    if (ReadSized(address, size, &checked, nullptr) && checked != fast_value) {
        ++mismatch_count_;
        mismatch_address_ = address;
        mismatch_fast_value_ = fast_value;
        mismatch_checked_value_ = checked;
    }
}

}  // namespace TavroNativeGame
