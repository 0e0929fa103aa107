// Regions, the page tables, lookup, copying and moving.

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/parallel_copy.h"
#include "platform/process_memory.h"
#include "tavro_native/guest/memory/memory_detail.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

using namespace memory_detail;

// Owns the mapped regions, kept sorted by base and free of overlaps, and derives two lookups from
// them. The page table maps a page to its region for LocateRegion, through which sized access,
// range queries and page setup find their bytes. The fast page entries hold direct host bases and
// a stamp, and a null base sends the access to the checked path. Both depend on region positions
// and storage, so mapping, copying and moving must bring them up to date.
NativeA32Memory::NativeA32Memory() = default;

NativeA32Memory::~NativeA32Memory() = default;

// The copy takes bytes, generation, trace and mismatch state, but no observers, watches, escaped
// ranges or pending deferrals. That is why the source's deferred bytes are produced first.
NativeA32Memory::NativeA32Memory(const NativeA32Memory& other) : MemoryBus(), NativeA32PageTable() {
    other.ProduceAllDeferredOrThrow("cannot copy deferred guest memory");
    regions_ = other.regions_;
    write_generation_ = other.write_generation_;
    write_trace_fingerprint_ = other.write_trace_fingerprint_;
    write_trace_enabled_ = other.write_trace_enabled_;
    mismatch_count_ = other.mismatch_count_;
    mismatch_address_ = other.mismatch_address_;
    mismatch_fast_value_ = other.mismatch_fast_value_;
    mismatch_checked_value_ = other.mismatch_checked_value_;
    // The fast entries must point into this object's own storage, so they are built anew and not
    // copied.
    RebuildPageTable();
}

NativeA32Memory::NativeA32Memory(NativeA32Memory&& other) noexcept : NativeA32Memory() {
    *this = std::move(other);
}

NativeA32Memory& NativeA32Memory::operator=(const NativeA32Memory& other) {
    if (this == &other) {
        return *this;
    }
    other.ProduceAllDeferredOrThrow("cannot copy deferred guest memory");
    // Copied into a local first: if producing or allocating throws, this memory still has its old
    // regions.
    std::vector<Region> regions = other.regions_;
    // Taken before write_generation_ is replaced, since it must lie one above the present sum of
    // generation and offset.
    const std::uint64_t next_stamp = write_generation_ + generation_offset_ + 1;

    regions_ = std::move(regions);
    write_generation_ = other.write_generation_;
    // Keeps the visible generation equal to the source's while stamps go on rising. At generation
    // 10 with offset 0 the next stamp is 11; taking over generation 3 gives offset 8, and 3 + 8 =
    // 11. If the source's generation is larger, the unsigned subtraction wraps and the sum still
    // comes out as 11.
    generation_offset_ = next_stamp - write_generation_;
    // A next stamp of zero means the 64-bit sum has wrapped, so stamps can no longer be relied on
    // to rise.
    stamps_valid_ = next_stamp != 0;
    write_trace_fingerprint_ = other.write_trace_fingerprint_;
    write_trace_enabled_ = other.write_trace_enabled_;
    mismatch_count_ = other.mismatch_count_;
    mismatch_address_ = other.mismatch_address_;
    mismatch_fast_value_ = other.mismatch_fast_value_;
    mismatch_checked_value_ = other.mismatch_checked_value_;
    // These ranges described pointers into the storage just replaced, so they must not block
    // DeferWrites on the new one.
    escaped_write_ranges_.clear();
    escaped_read_ranges_.clear();
    // Has to come before the rebuild, which leaves pages in trap_pages_ without direct bases.
    DropDeferredWrites();
    RebuildPageTable();
    return *this;
}

NativeA32Memory& NativeA32Memory::operator=(NativeA32Memory&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    const std::uint64_t next_stamp = write_generation_ + generation_offset_ + 1;
    // The target's own pending bytes belong to the contents being replaced, so they are dropped
    // and not produced.
    DropDeferredWrites();

    regions_ = std::move(other.regions_);
    // The tables can be taken over as they are because the byte storage moves with the regions, so
    // host bases in the fast entries keep pointing at the right bytes.
    page_table_ = std::move(other.page_table_);
    blocks_ = std::move(other.blocks_);
    write_generation_ = other.write_generation_;
    generation_offset_ = next_stamp - write_generation_;
    stamps_valid_ = other.stamps_valid_ && stamps_valid_ && next_stamp != 0;
    other.stamps_valid_ = false;
    // Stamps continue above every stamp this memory handed out before.
    for (const auto& block : blocks_) {
        if (block != nullptr) {
            for (FastPageEntry& entry : block->entries) {
                entry.stamp = next_stamp;
            }
        }
    }

    write_trace_fingerprint_ = other.write_trace_fingerprint_;
    write_trace_enabled_ = other.write_trace_enabled_;
    mismatch_count_ = other.mismatch_count_;
    mismatch_address_ = other.mismatch_address_;
    mismatch_fast_value_ = other.mismatch_fast_value_;
    mismatch_checked_value_ = other.mismatch_checked_value_;
    traced_pointer_writes_ = std::move(other.traced_pointer_writes_);

    // A move, unlike a copy, also carries the observer and the watches. The fast entries taken
    // over above were built around these page lists, so the two must travel together.
    observer_ = std::move(other.observer_);
    observed_ranges_ = std::move(other.observed_ranges_);
    observed_pages_ = std::move(other.observed_pages_);
    watch_ranges_ = std::move(other.watch_ranges_);
    watched_pages_ = std::move(other.watched_pages_);
    CopyWatchCounters(other);
    suppressWriteObservation = other.suppressWriteObservation;

    escaped_write_ranges_ = std::move(other.escaped_write_ranges_);
    escaped_read_ranges_ = std::move(other.escaped_read_ranges_);
    // Pending deferrals move without being produced. Their trap list goes with them, so the pages
    // are given their bases back here once the last one is resolved.
    deferred_ = std::move(other.deferred_);
    trap_pages_ = std::move(other.trap_pages_);
    deferred_failures_ = other.deferred_failures_;
    deferred_last_failure_ = std::move(other.deferred_last_failure_);

    // The source keeps nothing that refers to the storage it gave away.
    other.regions_.clear();
    other.page_table_.clear();
    other.traced_pointer_writes_.clear();
    other.observed_ranges_.clear();
    other.observed_pages_.clear();
    other.watch_ranges_.clear();
    other.watched_pages_.clear();
    other.escaped_write_ranges_.clear();
    other.escaped_read_ranges_.clear();
    other.deferred_.clear();
    other.trap_pages_.clear();
    return *this;
}

void NativeA32Memory::CopyWatchCounters(const NativeA32Memory& source) {
    typed_reads = source.typed_reads;
    typed_writes = source.typed_writes;
    byte_reads = source.byte_reads;
    pointer_reads = source.pointer_reads;
    byte_writes = source.byte_writes;
    suppressed_byte_writes = source.suppressed_byte_writes;
    host_byte_writes = source.host_byte_writes;
    fills = source.fills;
    pointer_writes = source.pointer_writes;
    first_read = source.first_read;
    first_size = source.first_size;
    first_write = source.first_write;
    first_write_size = source.first_write_size;
    first_read_recorded = source.first_read_recorded;
    first_write_recorded = source.first_write_recorded;
    // Must agree with the watch ranges, since FinishWrite and CountRead test this flag before they
    // look for a hit.
    range_watch_active = source.range_watch_active;
}

bool NativeA32Memory::MapRegion(const NativeA32MemoryRegionConfig& config, std::string* error) {
    return MapRegion(config, nullptr, error);
}

// A non-null image hands its storage to the region, and config.initial_image is then not copied.
// The image is moved from only after all checks have passed, so a refused mapping leaves it with
// the caller.
bool NativeA32Memory::MapRegion(const NativeA32MemoryRegionConfig& config, RegionBytes* image, std::string* error) {
    if (config.name.empty()) {
        return SetError(error, "guest memory region has no name");
    }
    // Checked before anything is allocated: the size is bounded by the address space.
    if (!IsValidRange(config.base, config.size)) {
        return SetError(error, "guest memory region has an invalid address range");
    }
    if (config.initial_image.size() > config.size) {
        return SetError(error, "guest memory initial image exceeds its region");
    }
    // Page table slots are 16 bits wide and hold the region index plus one, next to the special
    // values 0 and kSharedPage.
    if (regions_.size() >= kMaxRegions) {
        return SetError(error, "guest memory has too many regions for its page table");
    }
    const std::uint64_t end = static_cast<std::uint64_t>(config.base) + config.size;
    // Finds the first region with a higher base. With the list sorted and free of overlaps, only
    // the two neighbours of this position can collide with the new region.
    const auto position = std::upper_bound(regions_.begin(), regions_.end(), config.base,
                                           [](std::uint32_t base, const Region& r) { return base < r.base; });
    // Regions may touch: one that ends at 0x2000 does not collide with a new one based at 0x2000,
    // while one with the same base does.
    const bool overlaps_before = position != regions_.begin() && std::prev(position)->End() > config.base;
    const bool overlaps_after = position != regions_.end() && position->base < end;
    if (overlaps_before || overlaps_after) {
        return SetError(error, "guest memory regions overlap");
    }

    Region region;
    region.name = config.name;
    region.base = config.base;
    if (image != nullptr) {
        region.bytes = std::move(*image);
    } else {
        region.bytes = RegionBytes(static_cast<std::size_t>(config.size));
        // An image filling the region (as a savestate's) touches every page at once: large pages make
        // that a few faults. Sparse regions keep small pages, so untouched guest memory costs nothing.
        if (config.initial_image.size() == config.size) {
            tavro_platform::AdviseLargePages(region.bytes.data(), region.bytes.size());
        }
        if (!config.initial_image.empty()) {
            tavro_platform::CopyBytes(region.bytes.data(), config.initial_image.data(), config.initial_image.size());
        }
    }
    region.writable = config.writable;
    region.executable = config.executable;
    // Inserting moves Region objects but never their byte storage, so host pointers stay valid.
    const auto inserted = regions_.insert(position, std::move(region));
    // Runs after the insert, because it needs the final index of the new region and the shifted
    // places of those behind it.
    AddRegionPages(static_cast<std::size_t>(inserted - regions_.begin()));
    return true;
}

// Only the new region's pages and the slots of the regions after it change, so mapping many regions
// costs what they map, not the whole table each time.
void NativeA32Memory::AddRegionPages(std::size_t index) {
    // The first mapping has no table to extend. The full rebuild already covers the new region, so
    // nothing else is left to do.
    if (page_table_.empty()) {
        RebuildPageTable();
        return;
    }
    const auto pages_of = [](const Region& region) {
        return std::pair<std::uint64_t, std::uint64_t>(region.base >> kPageShift, (region.End() - 1) >> kPageShift);
    };
    // Regions after the new one moved up one place; a page owned by one region names only that one.
    for (std::size_t i = regions_.size() - 1; i > index; --i) {
        const auto [first, last] = pages_of(regions_[i]);
        for (std::uint64_t page = first; page <= last; ++page) {
            std::uint16_t& slot = page_table_[page];
            // A region now at index i was at i - 1 and so had slot value i. If a region is
            // inserted between two with slots 1 and 2, the second one's pages go from 2 to 3 and
            // the new one takes 2. Shared pages keep their marker.
            if (slot == static_cast<std::uint16_t>(i)) {
                slot = static_cast<std::uint16_t>(i + 1);
            }
        }
    }
    const std::uint64_t stamp = write_generation_ + generation_offset_;
    const auto own = static_cast<std::uint16_t>(index + 1);
    const auto [first, last] = pages_of(regions_[index]);
    for (std::uint64_t page = first; page <= last; ++page) {
        std::uint16_t& slot = page_table_[page];
        // A slot in use means that another region has bytes in the same page, as bases and ends
        // need not lie on page boundaries. Lookups there fall back to the search in LocateRegion.
        slot = slot == 0 ? own : kSharedPage;
        auto& block = blocks_[page >> 8];
        if (block == nullptr) {
            block = std::make_unique<FastPageBlock>();
        }
        block->entries[page & 0xFF].stamp = stamp;
        // A trapped page keeps null bases, so that accesses go on reaching the code that produces
        // or cancels its deferred bytes.
        if (!HasPage(trap_pages_, page)) {
            SetPageBases(page);
        }
    }
}

// Builds both lookups from regions_ alone. Old blocks are dropped first, so no entry keeps a host
// pointer into storage that has been replaced.
void NativeA32Memory::RebuildPageTable() {
    page_table_.assign(kPageCount, 0);
    for (auto& block : blocks_) {
        block.reset();
    }
    const std::uint64_t stamp = write_generation_ + generation_offset_;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        const Region& region = regions_[i];
        const std::uint16_t own = static_cast<std::uint16_t>(i + 1);
        const std::uint64_t last = (region.End() - 1) >> kPageShift;
        for (std::uint64_t page = region.base >> kPageShift; page <= last; ++page) {
            std::uint16_t& slot = page_table_[page];
            if (slot == 0) {
                slot = own;
            } else if (slot != own) {
                // A second region in this page, so one index can no longer name the owner.
                slot = kSharedPage;
            }
            auto& block = blocks_[page >> 8];
            if (block == nullptr) {
                block = std::make_unique<FastPageBlock>();
            }
            block->entries[page & 0xFF].stamp = stamp;
            if (!HasPage(trap_pages_, page)) {
                SetPageBases(page);
            }
        }
    }
}

// Works out the direct bases of one page. It does not check for deferred traps: callers either
// skip trapped pages or have just lifted the traps.
void NativeA32Memory::SetPageBases(std::uint64_t page) const {
    FastPageBlock* block = blocks_[page >> 8].get();
    if (block == nullptr) {
        return;
    }
    FastPageEntry& entry = block->entries[page & 0xFF];
    // Cleared before the checks, so each early return leaves the page on the checked path.
    entry.read_base = nullptr;
    entry.write_base = nullptr;
    const auto address = static_cast<std::uint32_t>(page << kPageShift);
    // The whole page must lie in one region. A page that a region fills only in part gets no
    // bases, since a direct access could run past the region's bytes.
    Region* region = LocateRegion(address, kPageSize);
    if (region == nullptr || HasPage(watched_pages_, page)) {
        return;
    }
    entry.read_base = region->bytes.data() + (address - region->base);
    // Observed pages lose only the write base: reads may stay direct, while writes have to pass
    // through FinishWrite to be reported. Watched pages, handled above, lose both because reads
    // are counted too.
    if (region->writable && !HasPage(observed_pages_, page)) {
        entry.write_base = entry.read_base;
    }
}

// Returns the region that holds the whole range, or null. Ranges that run from one region into an
// adjacent one are refused, because their host storage is not contiguous. The pointer goes into
// regions_, so mapping another region can invalidate it.
NativeA32Memory::Region* NativeA32Memory::LocateRegion(std::uint32_t address, std::uint64_t length) const {
    if (!IsValidRange(address, length)) {
        return nullptr;
    }
    const std::uint64_t end = static_cast<std::uint64_t>(address) + length;
    if (!page_table_.empty()) {
        const std::uint16_t slot = page_table_[address >> kPageShift];
        if (slot != 0 && slot != kSharedPage) {
            Region& region = regions_[slot - 1];
            // The slot is only a hint taken from the first page: the range may start before the
            // region in that page or run past its end, so both ends are checked.
            if (region.base <= address && region.End() >= end) {
                return &region;
            }
        }
    }
    // Needed for shared pages and while the table is still empty. The only candidate is the last
    // region whose base is not above the address.
    auto it = std::upper_bound(regions_.begin(), regions_.end(), address,
                               [](std::uint32_t value, const Region& r) { return value < r.base; });
    if (it == regions_.begin()) {
        return nullptr;
    }
    --it;
    return it->End() >= end ? &*it : nullptr;
}

const NativeA32Memory::Region* NativeA32Memory::FindRegion(std::uint32_t address, std::uint64_t length) const {
    return LocateRegion(address, length);
}

NativeA32Memory::Region* NativeA32Memory::FindRegion(std::uint32_t address, std::uint64_t length) {
    return LocateRegion(address, length);
}

bool NativeA32Memory::IsMapped(std::uint32_t address, std::uint64_t length) const {
    return LocateRegion(address, length) != nullptr;
}

bool NativeA32Memory::IsWritable(std::uint32_t address, std::uint64_t length) const {
    const Region* region = LocateRegion(address, length);
    return region != nullptr && region->writable;
}

bool NativeA32Memory::IsExecutable(std::uint32_t address, std::uint64_t length) const {
    const Region* region = LocateRegion(address, length);
    return region != nullptr && region->executable;
}

// Describes the region at the address or, if there is none, the whole gap around it. The fields
// are base, size, permission bits and state.
NativeA32MemoryRegionInfo NativeA32Memory::QueryRegion(std::uint32_t address) const {
    constexpr std::uint32_t kUserEnd = 0x40000000;
    // Everything from kUserEnd up is reported as one block, even if a region is mapped there. Its
    // size, 0xC0000000, reaches to the end of the 32-bit address space.
    if (address >= kUserEnd) {
        return {kUserEnd, 0xC0000000, 0, 1};
    }
    std::uint64_t lower = 0;
    std::uint64_t upper = kUserEnd;
    bool found_above = false;
    for (const Region& region : regions_) {
        if (region.base <= address && address < region.End()) {
            std::uint32_t state = region.executable ? 4 : 5;
            if (region.name.size() >= 14 && region.name.compare(0, 14, "shared_memory:") == 0) {
                state = 6;
            }
            // The permission value is 1 for a read-only region, 3 if it is writable, 5 if
            // executable and 7 if both.
            return {region.base, static_cast<std::uint32_t>(region.bytes.size()),
                    1u + 2u * region.writable + 4u * region.executable, state};
        }
        if (region.End() <= address) {
            // The gap starts at the highest end at or below the address. With regions at 0x1000 to
            // 0x2000 and from 0x5000, a query for 0x3000 gives base 0x2000 and size 0x3000.
            lower = std::max(lower, region.End());
        } else if (!found_above || region.base < upper) {
            // The smallest base above the address bounds the gap, even one past the user area.
            upper = region.base;
            found_above = true;
        }
    }
    return {static_cast<std::uint32_t>(lower), static_cast<std::uint32_t>(upper - lower), 0, 0};
}

// Turns a host pointer into region storage back into a guest address, and gives nothing unless
// length bytes from there lie in one region. It tries the regions in turn, so the cost grows with
// their number.
std::optional<std::uint32_t> NativeA32Memory::GetGuestAddress(const void* pointer, std::uint64_t length) const {
    if (pointer == nullptr || length == 0) {
        return std::nullopt;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(pointer);
    for (const Region& region : regions_) {
        const auto bytes = reinterpret_cast<std::uintptr_t>(region.bytes.data());
        // Compares by subtraction so that a huge length cannot overflow a sum. In a region of
        // 0x100 bytes, offset 0xF0 allows a length of 0x10 but not 0x11. A pointer just past the
        // end passes the second test and fails the third, as length is at least 1.
        if (start >= bytes && start - bytes <= region.bytes.size() && length <= region.bytes.size() - (start - bytes)) {
            return static_cast<std::uint32_t>(region.base + (start - bytes));
        }
    }
    return std::nullopt;
}

}  // namespace TavroNativeGame
