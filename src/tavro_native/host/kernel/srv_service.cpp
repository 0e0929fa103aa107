// The service manager "srv:": client registration, the notification semaphore and service sessions.

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kRegisterClient = 0x00010002;
constexpr std::uint32_t kEnableNotification = 0x00020000;
constexpr std::uint32_t kGetServiceHandle = 0x00050100;
constexpr std::uint32_t kMaxServiceNameLength = 8;

constexpr std::array<std::string_view, 9> kServiceNames = {
    "APT:U", "fs:USER", "gsp::Gpu", "dsp::DSP", "cfg:u", "hid:USER", "ndm:u", "y2r:u", "ir:rst",
};

}  // namespace

// Each served command writes its reply into the command buffer first, and only then is r0 set to
// 0. A failed read or write returns earlier with r0 untouched.
NativeA32HostResult NativeA32CtrHostServices::HandleSrvRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext&,
                                                               const std::optional<std::string>&,
                                                               std::uint32_t command_buffer,
                                                               NativeA32CtrSvcEvent event) {
    // The request header is matched as a whole word, so a value that differs in a single bit ends
    // up unserved.
    const std::uint32_t header = event.detail;
    if (header == kRegisterClient) {
        if (!WriteReplyWords(memory, command_buffer, {0x00010040, 0})) {
            return Unserved(std::move(event));
        }
    } else if (header == kEnableNotification) {
        // A reference to the live counter. The limit is tested before a handle is made, and the
        // count rises only once the reply has been written; at 3 of 3 the request is refused.
        std::int64_t& semaphores = config_.current_values[kResourceSemaphore];
        if (semaphores >= config_.limit_values[kResourceSemaphore]) {
            return Unserved(std::move(event));
        }
        const std::uint32_t semaphore = CreateHandle("semaphore:srv_notification");
        if (!WriteReplyWords(memory, command_buffer, {0x00020042, 0, 0, semaphore})) {
            return Unserved(std::move(event));
        }
        ++semaphores;
    } else if (header == kGetServiceHandle) {
        std::uint32_t words[2] = {};
        std::uint32_t length = 0;
        // The name is packed into two words, with its length in the third. A length above 8 must
        // be refused here, because the string below would otherwise read past the eight-byte
        // array.
        if (!ReadCommandWord(memory, command_buffer, 1, &words[0]) || !ReadCommandWord(memory, command_buffer, 2, &words[1]) ||
            !ReadCommandWord(memory, command_buffer, 3, &length) || length > kMaxServiceNameLength) {
            return Unserved(std::move(event));
        }
        char bytes[8];
        // On a little-endian host this restores the text order: the word 0x3A646968 becomes the
        // bytes "hid:".
        std::memcpy(bytes, words, sizeof bytes);
        // The length decides where the name ends, not a terminator. "APT:U" with length 5 ignores
        // the last three bytes.
        const std::string name(bytes, length);
        // The name is added before the lookup, so an event for an unknown service still shows what
        // was asked for.
        event.name += ":GetServiceHandle:" + EscapeGuestBytes(name);
        if (std::find(kServiceNames.begin(), kServiceNames.end(), name) == kServiceNames.end()) {
            return Unserved(std::move(event));
        }
        // The session's type text carries the service name, as in "client_session:hid:USER".
        const std::uint32_t session = CreateHandle("client_session:" + name);
        if (!WriteReplyWords(memory, command_buffer, {0x00050042, 0, 0x10, session})) {
            return Unserved(std::move(event));
        }
    } else {
        return Unserved(std::move(event));
    }
    state.r[0] = 0;
    return Served(std::move(event));
}

}  // namespace TavroNativeGame
