// What the host services ask of guest threads: status, priority and resumption, always through the
// waiter's own process, which may be absent.

#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {

// A null process reports kNone, so callers need no null check of their own.
std::uint8_t NativeA32CtrHostServices::GuestThreadStatus(const NativeA32Process* process, std::uint32_t thread) {
    return process == nullptr ? static_cast<std::uint8_t>(NativeA32ThreadStatus::kNone)
                              : process->ThreadStatus(thread);
}

std::optional<std::uint32_t> NativeA32CtrHostServices::GuestThreadPriority(const NativeA32Process* process,
                                                                          std::uint32_t thread) {
    return process == nullptr ? std::nullopt : process->ThreadPriority(thread);
}

bool NativeA32CtrHostServices::GuestThreadWaiting(const NativeA32Process* process, std::uint32_t thread) {
    return GuestThreadStatus(process, thread) == static_cast<std::uint8_t>(NativeA32ThreadStatus::kWaiting);
}

// Wakes a waiting thread, first placing results in its r0 and r1; an empty optional leaves that
// register as it was. The result is false for a thread that is not waiting or has no state, and
// otherwise ResumeThread's own answer.
bool NativeA32CtrHostServices::ResumeGuestThread(NativeA32Process* process, std::uint32_t thread,
                                                 std::optional<std::uint32_t> r0, std::optional<std::uint32_t> r1) {
    if (!GuestThreadWaiting(process, thread)) {
        return false;
    }
    // process is not null here: a null one has status kNone and was turned away above.
    tavro::recomp::a32::GuestState* state = process->ThreadState(thread);
    if (state == nullptr) {
        return false;
    }
    // Registers are written before ResumeThread, so the values are in place by the time the thread
    // can run.
    if (r0.has_value()) {
        state->r[0] = *r0;
    }
    if (r1.has_value()) {
        state->r[1] = *r1;
    }
    return process->ResumeThread(thread, std::nullopt, nullptr);
}

}  // namespace TavroNativeGame
