// "ndm:u": the title's requests to pause background networking, only recorded.

#include "tavro_native/host/apt/ndm_service.h"

#include <array>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/ipc_command_buffer.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// IPC headers keep the command number in the high half, the count of plain words in bits 6 to 11
// and of translated words in bits 0 to 5, so 0x00080040 is command 8 with one plain word.
constexpr std::uint32_t kSuspendScheduler = 0x00080040;
constexpr std::uint32_t kResumeScheduler = 0x00090000;

}  // namespace

NativeA32HostResult NativeA32CtrHostServices::HandleNdmRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext&, const std::optional<std::string>&,
                                                               std::uint32_t command_buffer,
                                                               NativeA32CtrSvcEvent event) {
    const std::uint32_t header = event.detail;
    if (header == kSuspendScheduler) {
        std::uint32_t background = 0;
        // The argument has to be read before the reply, which overwrites the same buffer. The
        // flags change after both succeed, so an unserved request leaves them as they were.
        if (!ReadCommandWord(memory, command_buffer, 1, &background) || background > 1 ||
            !WriteReplyWords(memory, command_buffer, {0x00080040, 0})) {
            return Unserved(std::move(event));
        }
        ndm_.ndm_scheduler_suspended = true;
        ndm_.ndm_scheduler_runs_in_background = background == 1;
        event.name += ":SuspendScheduler:background=" + std::to_string(background);
        event.detail = background;
    } else if (header == kResumeScheduler) {
        // The reply carries one word, the result, so its header ends in 0x40 where the request's
        // ends in 0.
        if (!WriteReplyWords(memory, command_buffer, {0x00090040, 0})) {
            return Unserved(std::move(event));
        }
        // Resets both flags together.
        ndm_ = {};
        event.name += ":ResumeScheduler";
    } else {
        return Unserved(std::move(event));
    }
    state.r[0] = 0;
    return Served(std::move(event));
}

}  // namespace TavroNativeGame
