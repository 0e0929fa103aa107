// Ports and IPC routing: ConnectToPort opens "srv:", SendSyncRequest hands each request to the
// handler of its session's service, chosen by the session's type text.

#include <array>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Counts characters without the terminating zero.
constexpr std::size_t kMaxPortNameLength = 11;
constexpr std::string_view kClientSessionPrefix = "client_session:";
constexpr std::uint32_t kInvalidSessionResult = 0xD8E007F7;
constexpr std::uint32_t kUnreadableHeaderResult = 0xD9001830;

// The port name up to its terminating zero, or nothing when it is unreadable or too long.
std::optional<std::string> ReadPortName(const NativeA32Memory& memory, std::uint32_t address) {
    std::string name;
    // Runs one pass more than the limit: an 11-character name needs twelve reads to reach its
    // zero, and twelve non-zero bytes give no name.
    for (std::size_t i = 0; i <= kMaxPortNameLength; ++i) {
        std::uint8_t byte = 0;
        // Widened to 64 bits, so a name running off the top of memory fails the range test instead
        // of wrapping to address 0.
        const std::uint64_t at = static_cast<std::uint64_t>(address) + i;
        if (at >= NativeA32Memory::kAddressSpaceEnd ||
            !memory.ReadBytes(static_cast<std::uint32_t>(at), std::span<std::uint8_t>(&byte, 1))) {
            return std::nullopt;
        }
        if (byte == 0) {
            return name;
        }
        name += static_cast<char>(byte);
    }
    return std::nullopt;
}

}  // namespace

// Session type -> service handler, tried in this order; a session type not listed is unserved.
const std::vector<NativeA32CtrHostServices::ServiceRoute>& NativeA32CtrHostServices::ServiceRoutes() {
    // Built once, on the first call. Types are compared whole, so an entry must equal the type
    // text of the session's object. The romfs and savedata sessions share a handler, which is
    // passed the session type.
    static const std::vector<ServiceRoute> routes = {
        {"client_session:ndm:u", &NativeA32CtrHostServices::HandleNdmRequest},
        {"client_session:cfg:u", &NativeA32CtrHostServices::HandleCfgRequest},
        {"client_session:ir:rst", &NativeA32CtrHostServices::HandleIrstRequest},
        {"client_session:hid:USER", &NativeA32CtrHostServices::HandleHidRequest},
        {"client_session:y2r:u", &NativeA32CtrHostServices::HandleY2rRequest},
        {"client_session:dsp::DSP", &NativeA32CtrHostServices::HandleDspRequest},
        {"client_session:file:romfs", &NativeA32CtrHostServices::HandleRomFsRequest},
        {"client_session:file:savedata", &NativeA32CtrHostServices::HandleRomFsRequest},
        {"client_session:gsp::Gpu", &NativeA32CtrHostServices::HandleGspRequest},
        {"client_session:APT:U", &NativeA32CtrHostServices::HandleAptRequest},
        {"client_session:fs:USER", &NativeA32CtrHostServices::HandleFsRequest},
        {"client_session:srv:", &NativeA32CtrHostServices::HandleSrvRequest},
    };
    return routes;
}

// On entry r1 points to the port name. On success r0 is 0 and r1 holds the new session handle.
NativeA32HostResult NativeA32CtrHostServices::HandleConnectToPort(GuestState& state, NativeA32Memory& memory,
                                                                  NativeA32CtrSvcEvent event) {
    const std::optional<std::string> name = ReadPortName(memory, state.r[1]);
    if (!name.has_value()) {
        return Unserved(std::move(event));
    }
    // Added before the name is judged, so an unserved port still shows its name in the event.
    event.name += ":" + EscapeGuestBytes(*name);
    if (*name != "srv:") {
        return Unserved(std::move(event));
    }
    state.r[0] = 0;
    // Must match the "client_session:srv:" route, as requests on this handle are dispatched by
    // this text.
    state.r[1] = CreateHandle("client_session:srv:");
    return Served(std::move(event));
}

// Routes one request: r0 holds the session handle, the object's type picks the service, and the
// handler gets the command buffer address. The event's name and detail are filled in along the
// way, so even a refused request carries what was learned.
NativeA32HostResult NativeA32CtrHostServices::HandleSendSyncRequest(GuestState& state, NativeA32Memory& memory,
                                                                    NativeA32HostContext& context,
                                                                    NativeA32CtrSvcEvent event) {
    const NativeA32CtrHandleRecord* record = LookupHandle(state.r[0]);
    // Stays empty for a handle with no record or no object, which is then treated as an invalid
    // session below.
    std::optional<std::string> session_type;
    if (record != nullptr && record->object != nullptr) {
        session_type = record->object->type;
    }
    const bool is_session = session_type.has_value() && session_type->starts_with(kClientSessionPrefix);
    if (is_session) {
        event.name += ":" + session_type->substr(kClientSessionPrefix.size());
    }
    const std::uint32_t command_buffer = state.thread_pointer + kIpcCommandBufferOffset;
    bool header_read = false;
    // From this limit on, adding 0x80 wraps: 0xFFFFFF80 gives address 0. Such a thread pointer
    // skips the read and counts as an unreadable header.
    if (state.thread_pointer < 0xFFFFFF80u) {
        header_read = memory.Read32(command_buffer, &event.detail);
    }
    // Invalid sessions and unreadable headers get the FS service's error reply.
    if (!is_session) {
        return FailFsRequest(state, memory, command_buffer, session_type, std::move(event), kInvalidSessionResult,
                             "invalid-session", 0, 0);
    }
    if (!header_read) {
        return FailFsRequest(state, memory, command_buffer, session_type, std::move(event), kUnreadableHeaderResult,
                             "unreadable-header", 0, 0);
    }
    for (const ServiceRoute& route : ServiceRoutes()) {
        if (*session_type == route.session_type) {
            return (this->*route.handler)(state, memory, context, session_type, command_buffer, std::move(event));
        }
    }
    // A session whose service has no route ends here, with the service already in the event name.
    return Unserved(std::move(event));
}

}  // namespace TavroNativeGame
