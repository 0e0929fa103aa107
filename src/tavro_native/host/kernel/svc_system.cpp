// Supervisor calls on the system: the tick counter, resource limits, debug output and the two
// host callbacks the program defines (0x7D and 0x7E).

#include <algorithm>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Limits how many bytes of one debug string are copied into the event name; a longer string is cut
// to its first 1024 bytes.
constexpr std::uint32_t kDebugStringCap = 1024;

}  // namespace

// The 64-bit tick goes back as two words, low in r0 and high in r1: tick 0x100000005 gives r0 = 5
// and r1 = 1. Reading does not move the clock.
NativeA32HostResult NativeA32CtrHostServices::HandleGetSystemTick(GuestState& state, NativeA32CtrSvcEvent event) {
    state.r[0] = static_cast<std::uint32_t>(system_ticks_);
    state.r[1] = static_cast<std::uint32_t>(system_ticks_ >> 32);
    return Served(std::move(event));
}

NativeA32HostResult NativeA32CtrHostServices::HandleGetResourceLimit(GuestState& state, NativeA32CtrSvcEvent event) {
    // Only the current-process pseudo handle is accepted. Any other value is refused before a
    // handle is created or a register changes.
    if (state.r[1] != kCtrCurrentProcessHandle) {
        return Unserved(std::move(event));
    }
    state.r[0] = 0;
    state.r[1] = CreateHandle("resource_limit");
    return Served(std::move(event));
}

// Takes the output array in r0, the handle in r1, the array of type numbers in r2 and the count in
// r3. Entries are handled one at a time, so a refusal part way leaves the earlier values already
// written to guest memory. A count of zero succeeds without touching memory.
NativeA32HostResult NativeA32CtrHostServices::HandleResourceLimitValues(GuestState& state, NativeA32Memory& memory,
                                                                        bool current, NativeA32CtrSvcEvent event) {
    const std::uint32_t output = state.r[0];
    const std::uint32_t names = state.r[2];
    const std::uint32_t count = state.r[3];
    if (!IsHandleType(state.r[1], "resource_limit") || count > kResourceTypeCount) {
        return Unserved(std::move(event));
    }
    const auto& values = current ? config_.current_values : config_.limit_values;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0;
        // count <= 10 keeps every offset small; only the address itself may wrap.
        const std::uint64_t name_address = static_cast<std::uint64_t>(names) + 4ull * i;
        // Names are 4 bytes apart and values 8: with names at 0x1000 and output at 0x2000, entry 3
        // is read from 0x100C and written to 0x2018.
        const std::uint64_t value_address = static_cast<std::uint64_t>(output) + 8ull * i;
        // The order matters: each 64-bit sum is checked against the end of the address space
        // before it is narrowed, or it could wrap to a low address, and type is checked before it
        // indexes values.
        if (name_address + 4 > NativeA32Memory::kAddressSpaceEnd ||
            !memory.Read32(static_cast<std::uint32_t>(name_address), &type) || type >= kResourceTypeCount ||
            value_address + 8 > NativeA32Memory::kAddressSpaceEnd ||
            !memory.Write64(static_cast<std::uint32_t>(value_address), static_cast<std::uint64_t>(values[type]),
                            nullptr)) {
            return Unserved(std::move(event));
        }
    }
    state.r[0] = 0;
    return Served(std::move(event));
}

NativeA32HostResult NativeA32CtrHostServices::HandleOutputDebugString(GuestState& state, NativeA32Memory& memory,
                                                                      NativeA32CtrSvcEvent event) {
    const std::uint32_t address = state.r[0];
    const std::uint32_t length = state.r[1];
    // Set before the checks, so a refused call also reports the full length the guest asked for.
    event.detail = length;
    if (length != 0) {
        // The whole range must be mapped even though only its start is copied: a length of 5000
        // needs 5000 mapped bytes and copies 1024. A zero length skips this, so its address is not
        // looked at.
        if (!memory.IsMapped(address, length)) {
            return Unserved(std::move(event));
        }
        std::vector<std::uint8_t> bytes(std::min(length, kDebugStringCap));
        if (!memory.ReadBytes(address, bytes)) {
            return Unserved(std::move(event));
        }
        event.name += ":" + EscapeGuestBytes(bytes);
    }
    state.r[0] = 0;
    return Served(std::move(event));
}

NativeA32HostResult NativeA32CtrHostServices::HandleShowPauseTabHints(GuestState& state, NativeA32CtrSvcEvent event) {
    // This callback is optional; without it the call still succeeds and does nothing.
    if (config_.show_pause_tab_hints) {
        config_.show_pause_tab_hints();
    }
    state.r[0] = 0;
    return Served(std::move(event));
}

NativeA32HostResult NativeA32CtrHostServices::HandleOpenFrontendSettings(GuestState& state,
                                                                         NativeA32CtrSvcEvent event) {
    // Here the callback is required. The fault is returned directly, without Served or Unserved,
    // so no event is recorded for it.
    if (!config_.open_frontend_settings) {
        NativeA32HostResult fault;
        fault.action = kHostActionFault;  // empty error: the process names the failure itself
        return fault;
    }
    config_.open_frontend_settings();
    state.r[0] = 0;
    return Served(std::move(event));
}

}  // namespace TavroNativeGame
