#include <algorithm>

#include "tavro_native/guest/process/native_a32_process.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint8_t kStatusReady = static_cast<std::uint8_t>(NativeA32ThreadStatus::kReady);
constexpr std::uint8_t kStatusRunning = static_cast<std::uint8_t>(NativeA32ThreadStatus::kRunning);
constexpr std::uint8_t kStatusWaiting = static_cast<std::uint8_t>(NativeA32ThreadStatus::kWaiting);
constexpr std::uint8_t kStatusExited = static_cast<std::uint8_t>(NativeA32ThreadStatus::kExited);

}  // namespace

bool NativeA32Process::HasReadyThread() const {
    return primary_status_ == kStatusReady ||
           std::any_of(secondary_threads_.begin(), secondary_threads_.end(),
                       [](const SecondaryThread& thread) { return thread.status == kStatusReady; });
}

bool NativeA32Process::OnlyBackgroundThreadsReady() const {
    if (primary_status_ != kStatusWaiting) {
        return false;
    }
    return std::none_of(secondary_threads_.begin(), secondary_threads_.end(), [this](const SecondaryThread& thread) {
        return (thread.status == kStatusReady || thread.status == kStatusRunning) &&
               thread.priority <= primary_priority_;
    });
}

std::uint32_t NativeA32Process::DispatchBlockBudget(std::uint32_t budget) const {
    return OnlyBackgroundThreadsReady() ? std::min(budget, kBackgroundBlockBudget) : budget;
}

bool NativeA32Process::SelectReadyThread() {
    std::optional<std::uint32_t> candidate;
    std::uint32_t candidate_priority = 0;
    if (primary_status_ == kStatusReady) {
        candidate = 0;
        candidate_priority = primary_priority_;
    }
    for (const SecondaryThread& thread : secondary_threads_) {
        if (thread.status == kStatusReady && (!candidate || thread.priority < candidate_priority)) {
            candidate = thread.id;
            candidate_priority = thread.priority;
        }
    }
    if (!candidate) {
        return false;
    }
    current_thread_id_ = *candidate;
    CurrentStatusRef() = kStatusRunning;
    return true;
}

bool NativeA32Process::AllThreadsTerminated() const {
    return primary_status_ == kStatusExited &&
           std::all_of(secondary_threads_.begin(), secondary_threads_.end(),
                       [](const SecondaryThread& thread) { return thread.status == kStatusExited; });
}

}  // namespace TavroNativeGame
