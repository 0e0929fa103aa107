// Deferred writes: ranges whose bytes a producer supplies on first read, cancelled byte by byte by
// writes. Their pages are trapped (no fast pointers) while anything is pending, so every access to
// them takes a path that produces or discards.

#include <cinttypes>
#include <cstdio>
#include <exception>

#include "tavro_native/guest/memory/memory_detail.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

using namespace memory_detail;

// Lets a producer supply guest bytes only when they are first needed. DeferWrites checks all
// ranges before it registers one, then traps their pages by clearing the direct bases. A read
// calls ResolveDeferredRead, which has the overlapping part produced in place; a write calls
// DiscardDeferredWrites, which trims or splits the entries it covers. Entries do not overlap, and
// once the last is gone the traps are lifted. Much of this is const because plain reads set it
// off.
bool NativeA32Memory::DeferWrites(std::span<const AddressRange> ranges, DeferredProducer producer) {
    // While tracing, every byte must enter guest memory through a traced path.
    if (!producer || ranges.empty() || write_trace_enabled_) {
        return false;
    }
    // A separate pass over all ranges, so that a refusal leaves the deferred list, the page traps
    // and the generation as they were.
    for (const AddressRange& range : ranges) {
        const Region* region = LocateRegion(range.address, range.length);
        // Bytes behind an escaped host pointer could be read or written without the memory seeing it.
        if (region == nullptr || !region->writable ||
            OverlapsSortedRanges(escaped_write_ranges_, range.address, range.length) ||
            OverlapsSortedRanges(escaped_read_ranges_, range.address, range.length)) {
            return false;
        }
    }
    const auto shared = std::make_shared<DeferredProducer>(std::move(producer));
    for (const AddressRange& range : ranges) {
        // The newest deferral wins where ranges overlap, also within one call. This must come
        // before the trapping below: removing the last old entry lifts every trap.
        DiscardDeferredWrites(range.address, range.length);
        deferred_.push_back({range.address, range.length, shared});
        const std::uint64_t last = LastPage(range.address, range.length);
        for (std::uint64_t page = FirstPage(range.address); page <= last; ++page) {
            InsertPage(trap_pages_, page);
            // The high bits of the page number choose the block and the low eight the entry: page
            // 0x12345 is entry 0x45 of block 0x123.
            if (FastPageBlock* block = blocks_[page >> 8].get()) {
                block->entries[page & 0xFF].read_base = nullptr;
                block->entries[page & 0xFF].write_base = nullptr;
            }
        }
        // The contents count as changed from now on, so an exclusive reservation taken earlier is
        // lost. Producing the bytes later does not step the generation again.
        StepGeneration(range.address, range.length);
    }
    return true;
}

bool NativeA32Memory::ResolveDeferredRead(std::uint32_t address, std::uint64_t length) const {
    if (length == 0 || deferred_.empty()) {
        return true;
    }
    const std::uint64_t end = static_cast<std::uint64_t>(address) + length;
    // Searches from the start on every pass, because both the producer and the discard below can
    // change the list.
    for (;;) {
        const DeferredWrite* pending = nullptr;
        for (const DeferredWrite& entry : deferred_) {
            if (entry.address < end && address < entry.address + entry.length) {
                pending = &entry;
                break;
            }
        }
        if (pending == nullptr) {
            return true;
        }
        // Only the overlap is produced: for an entry of 0x100 bytes at 0x1000, a read of 0x20
        // bytes at 0x10F0 asks for 0x10 bytes at 0x10F0, and the rest stays pending.
        const std::uint32_t start = std::max(address, pending->address);
        const std::uint64_t stop = std::min(end, static_cast<std::uint64_t>(pending->address) + pending->length);
        const std::uint64_t size = stop - start;
        // A share of the producer for the call: the producer may touch the deferred list.
        const std::shared_ptr<DeferredProducer> producer = pending->producer;
        Region* region = LocateRegion(start, size);
        if (region == nullptr) {
            RecordProducerFailure("deferred write range is not mapped");
            return false;
        }
        char where[96];
        std::snprintf(where, sizeof where, " at 0x%08" PRIX32 " (%" PRIu64 " bytes)", start, size);
        bool produced = false;
        try {
            if (producer == nullptr || !*producer) {
                RecordProducerFailure(std::string("deferred write producer is empty") + where);
                return false;
            }
            // The producer writes straight into region storage, past the trace, the watch counters
            // and the notification.
            produced = (*producer)(start, std::span<std::uint8_t>(region->bytes.data() + (start - region->base),
                                                                  static_cast<std::size_t>(size)));
        } catch (const std::exception& exception) {
            RecordProducerFailure(std::string("deferred write producer threw") + where + ": " + exception.what());
            return false;
        } catch (...) {
            RecordProducerFailure(std::string("deferred write producer threw") + where);
            return false;
        }
        // On a failure the entry stays pending, so the next read of these bytes calls the producer
        // again.
        if (!produced) {
            RecordProducerFailure(std::string("deferred write producer failed") + where);
            return false;
        }
        // Removes the produced part from the list, which is what lets the loop move on and end.
        DiscardDeferredWrites(start, size);
    }
}

void NativeA32Memory::DiscardDeferredWrites(std::uint32_t address, std::uint64_t length) const {
    if (length == 0 || deferred_.empty()) {
        return;
    }
    const std::uint64_t a = address;
    const std::uint64_t b = a + length;
    // The index stays put after an erase, since the next entry has slid into its place.
    for (std::size_t i = 0; i < deferred_.size();) {
        DeferredWrite& entry = deferred_[i];
        const std::uint64_t s = entry.address;
        const std::uint64_t e = s + entry.length;
        if (e <= a || b <= s) {
            ++i;
        } else if (s < a && b < e) {
            // A write inside the entry splits it: with 0x1000 to 0x1010 pending, a write of 4
            // bytes at 0x1004 leaves 4 bytes at 0x1000 and 8 at 0x1008. Both halves share the
            // producer.
            entry.length = a - s;
            DeferredWrite tail{static_cast<std::uint32_t>(b), e - b, entry.producer};
            // The insert may move the vector's storage, so entry must not be used after it.
            deferred_.insert(deferred_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            i += 2;
        } else if (s < a) {
            entry.length = a - s;
            ++i;
        } else if (b < e) {
            entry.address = static_cast<std::uint32_t>(b);
            entry.length = e - b;
            ++i;
        } else {
            deferred_.erase(deferred_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    ReleaseDeferredPageTraps();
}

// Works for the list as a whole: pages whose own bytes are no longer pending stay trapped until
// the last entry anywhere is gone. SetPageBases does not look at the traps, so it must not run
// here earlier.
void NativeA32Memory::ReleaseDeferredPageTraps() const {
    if (!deferred_.empty()) {
        return;
    }
    const std::vector<std::uint64_t> pages = std::move(trap_pages_);
    trap_pages_.clear();
    for (const std::uint64_t page : pages) {
        SetPageBases(page);
    }
}

// Stops at the first failure and leaves that entry and those after it pending. Each success
// removes the front entry, so the loop advances.
bool NativeA32Memory::MaterializeDeferredWrites() const {
    while (!deferred_.empty()) {
        const DeferredWrite& first = deferred_.front();
        if (!ResolveDeferredRead(first.address, first.length)) {
            return false;
        }
    }
    return true;
}

// Unlike GetReadPointer, this neither counts a read nor records the range as escaped, so an
// outstanding view does not stop DeferWrites. Use it at once, before further writes or deferrals.
std::span<const std::uint8_t> NativeA32Memory::SynchronousReadView(std::uint32_t address,
                                                                   std::uint64_t length) const {
    const Region* region = LocateRegion(address, length);
    if (region == nullptr || !ResolveDeferredRead(address, length)) {
        return {};
    }
    return {region->bytes.data() + (address - region->base), static_cast<std::size_t>(length)};
}

bool NativeA32Memory::ProduceAllDeferred(std::string* failure) const {
    if (MaterializeDeferredWrites()) {
        return true;
    }
    if (failure != nullptr) {
        *failure = deferred_last_failure_;
    }
    return false;
}

// Forgets pending bytes without producing them and does not restore the page bases. The caller
// must rebuild or replace the page tables afterwards, as both assignment operators do.
void NativeA32Memory::DropDeferredWrites() {
    deferred_.clear();
    trap_pages_.clear();
}

void NativeA32Memory::RecordProducerFailure(std::string message) const {
    ++deferred_failures_;
    deferred_last_failure_ = std::move(message);
}

}  // namespace TavroNativeGame
