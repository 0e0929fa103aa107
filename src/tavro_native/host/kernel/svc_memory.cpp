// Supervisor calls on guest memory: heap commits, region queries and shared-memory mapping.

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// The operation sits in the low byte and the linear flag above it, so 0x10003 is a linear commit.
constexpr std::uint32_t kControlMemoryCommit = 3;
constexpr std::uint32_t kControlMemoryLinear = 0x10000;
constexpr std::uint32_t kOtherPermissionsDontCare = 0x10000000;

}  // namespace

// Validates everything before mapping and updates the committed total and the cursor only after
// the mapping succeeds, so a refused call leaves both, and the guest's registers, as they were.
NativeA32HostResult NativeA32CtrHostServices::HandleControlMemory(GuestState& state, NativeA32Memory& memory,
                                                                  NativeA32CtrSvcEvent event) {
    const std::uint32_t operation = state.r[0];
    const std::uint32_t requested = state.r[1];
    const std::uint32_t size = state.r[3];
    const std::uint32_t permissions = state.r[4];
    if ((operation & 0xFF) != kControlMemoryCommit || state.r[2] != 0 || size == 0 ||
        size % NativeA32Memory::kPageSize != 0 || permissions > 3) {
        return Unserved(std::move(event));
    }
    const bool linear = (operation & kControlMemoryLinear) != 0;
    const std::uint64_t range_base = linear ? config_.linear_heap_base_address : config_.heap_base_address;
    const std::uint64_t range_size = linear ? config_.linear_heap_size : config_.heap_size;
    // A heap with no configured size accepts nothing. Only the linear heap can choose an address
    // itself; an ordinary commit must name one.
    if (range_size == 0 || (!linear && requested == 0)) {
        return Unserved(std::move(event));
    }
    const std::uint32_t address = linear && requested == 0 ? linear_heap_cursor_ : requested;
    // The sum is 64-bit so that it cannot wrap: address 0xFFFFF000 plus size 0x2000 gives
    // 0x100001000, which fails the range test, instead of 0x1000.
    const std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    if (address % NativeA32Memory::kPageSize != 0 || address < range_base || end > range_base + range_size) {
        return Unserved(std::move(event));
    }
    std::int64_t& committed = config_.current_values[kResourceCommit];
    // Compared as signed 64-bit values; a commit that reaches the limit exactly is still allowed.
    if (committed + static_cast<std::int64_t>(size) > config_.limit_values[kResourceCommit]) {
        return Unserved(std::move(event));
    }
    NativeA32MemoryRegionConfig region;
    region.name = (linear ? "ctr_linear_heap_" : "ctr_heap_") + std::to_string(allocation_index_);
    // Advances even if the mapping then fails, so region numbers may have gaps but a name is not
    // reused by the next attempt.
    ++allocation_index_;
    region.base = address;
    region.size = size;
    // Permissions are 0 to 3 at this point, so 2 and 3 make the region writable.
    region.writable = permissions > 1;
    region.executable = false;
    if (!memory.MapRegion(region, nullptr)) {
        return Unserved(std::move(event));
    }
    // The cursor marks the highest end mapped so far and never moves back. An explicit commit of
    // 0x1000 bytes at base + 0x3000 puts it at base + 0x4000, and later automatic commits start
    // there, leaving the gap unused.
    if (linear && end > linear_heap_cursor_) {
        linear_heap_cursor_ = static_cast<std::uint32_t>(end);
    }
    committed += size;
    state.r[0] = 0;
    state.r[1] = address;
    return Served(std::move(event));
}

NativeA32HostResult NativeA32CtrHostServices::HandleQueryMemory(GuestState& state, NativeA32Memory& memory,
                                                                NativeA32CtrSvcEvent event) {
    // Must be read first, because r2 is overwritten with the region size below.
    const std::uint32_t address = state.r[2];
    const NativeA32MemoryRegionInfo info = memory.QueryRegion(address);
    state.r[0] = 0;
    state.r[1] = info.base;
    state.r[2] = info.size;
    state.r[3] = info.permission;
    state.r[4] = info.state;
    state.r[5] = 0;
    event.detail = address;
    return Served(std::move(event));
}

NativeA32HostResult NativeA32CtrHostServices::HandleMapMemoryBlock(GuestState& state, NativeA32Memory& memory,
                                                                   NativeA32CtrSvcEvent event) {
    const NativeA32CtrHandleRecord* record = LookupHandle(state.r[0]);
    const std::uint32_t address = state.r[1];
    const std::uint32_t my_permissions = state.r[2];
    if (record == nullptr || record->object == nullptr) {
        return Unserved(std::move(event));
    }
    NativeA32CtrKernelObject& block = *record->object;
    // 14 is the length of the prefix. A block needs a size and can be mapped only once, since a
    // recorded address rules out a second mapping.
    if (block.type.size() < 14 || block.type.compare(0, 14, "shared_memory:") != 0 || block.file_size == 0 ||
        block.mapped_address.has_value() || address % NativeA32Memory::kPageSize != 0 || my_permissions < 1 ||
        my_permissions > 7 || state.r[3] != kOtherPermissionsDontCare) {
        return Unserved(std::move(event));
    }
    NativeA32MemoryRegionConfig region;
    region.name = block.type;
    region.base = address;
    region.size = block.file_size;
    // Bit 2 grants writing, so 5 maps the block executable but not writable. The hid block is also
    // writable when the frontend flag is set, whatever the guest asked for.
    region.writable = (my_permissions & 2) != 0 || (config_.halvoric_frontend && block.type == "shared_memory:hid");
    // Within 1 to 7, the values above 3 are exactly those with bit 4 set.
    region.executable = my_permissions > 3;
    std::string error;
    if (!memory.MapRegion(region, &error)) {
        // Puts the mapper's reason into the event name, so the history shows why the call was
        // unserved.
        event.name += ":" + error;
        return Unserved(std::move(event));
    }
    // Set only after a successful mapping, so a failed attempt can be repeated at another address.
    block.mapped_address = address;
    state.r[0] = 0;
    event.detail = address;
    return Served(std::move(event));
}

}  // namespace TavroNativeGame
