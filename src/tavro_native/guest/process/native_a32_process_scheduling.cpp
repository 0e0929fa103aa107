/*
 * Decides which guest thread runs next and with what block budget, from the status and priority
 * stored for the primary thread and each secondary one. SelectReadyThread moves one Ready thread
 * to Running and records its id; the const methods only inspect. A smaller priority number is more
 * urgent.
 */
#include <algorithm>

#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/guest/process/thread_status.h"

namespace TavroNativeGame {

bool NativeA32Process::HasReadyThread() const {
    return primary_status_ == kThreadStatusReady ||
           std::any_of(secondary_threads_.begin(), secondary_threads_.end(),
                       [](const SecondaryThread& thread) { return thread.status == kThreadStatusReady; });
}

// Also true when no secondary thread is ready. With a Waiting primary at priority 10, a ready
// thread at 10 gives false, one at 11 leaves it true.
bool NativeA32Process::OnlyBackgroundThreadsReady() const {
    if (primary_status_ != kThreadStatusWaiting) {
        return false;
    }
    return std::none_of(secondary_threads_.begin(), secondary_threads_.end(), [this](const SecondaryThread& thread) {
        return (thread.status == kThreadStatusReady || thread.status == kThreadStatusRunning) &&
               thread.priority <= primary_priority_;
    });
}

std::uint32_t NativeA32Process::DispatchBlockBudget(std::uint32_t budget) const {
    return OnlyBackgroundThreadsReady() ? std::min(budget, kBackgroundBlockBudget) : budget;
}

bool NativeA32Process::SelectReadyThread() {
    std::optional<std::uint32_t> candidate;
    std::uint32_t candidate_priority = 0;
    if (primary_status_ == kThreadStatusReady) {
        candidate = 0;
        candidate_priority = primary_priority_;
    }
    for (const SecondaryThread& thread : secondary_threads_) {
        // The strict comparison keeps the earlier candidate on a tie, so the primary wins first,
        // then the lowest id.
        if (thread.status == kThreadStatusReady && (!candidate || thread.priority < candidate_priority)) {
            candidate = thread.id;
            candidate_priority = thread.priority;
        }
    }
    if (!candidate) {
        return false;
    }
    current_thread_id_ = *candidate;
    // CurrentStatusRef looks up current_thread_id_, so the id must be stored first.
    CurrentStatusRef() = kThreadStatusRunning;
    return true;
}

bool NativeA32Process::AllThreadsTerminated() const {
    return primary_status_ == kThreadStatusExited &&
           std::all_of(secondary_threads_.begin(), secondary_threads_.end(),
                       [](const SecondaryThread& thread) { return thread.status == kThreadStatusExited; });
}

}  // namespace TavroNativeGame
