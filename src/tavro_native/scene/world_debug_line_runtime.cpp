/*
 * Keeps the latest line set behind a mutex as a shared pointer to const data. Publishing swaps the
 * pointer and reading copies it, so the lines themselves are not copied under the lock.
 */
#include "tavro_native/scene/world_debug_line_runtime.h"

#include <utility>

namespace Fast::Tavro {

WorldDebugLineRuntime& WorldDebugLineRuntime::Instance() {
    static WorldDebugLineRuntime runtime;
    return runtime;
}

void WorldDebugLineRuntime::Publish(WorldDebugLineSet set) {
    std::shared_ptr<const WorldDebugLineSet> next;
    if (!set.lines.empty()) next = std::make_shared<const WorldDebugLineSet>(std::move(set));
    std::shared_ptr<const WorldDebugLineSet> previous;
    {
        const std::lock_guard lock(mutex_);
        previous = std::exchange(latest_, std::move(next));
    }
    // The previous set is released outside the lock.
}

void WorldDebugLineRuntime::Clear() {
    // Declared before the lock, so it is destroyed after it: locals die in reverse order, and the
    // old set is freed with the mutex already released.
    std::shared_ptr<const WorldDebugLineSet> previous;
    const std::lock_guard lock(mutex_);
    previous = std::exchange(latest_, nullptr);
}

std::shared_ptr<const WorldDebugLineSet> WorldDebugLineRuntime::Latest() const {
    const std::lock_guard lock(mutex_);
    return latest_;
}

}  // namespace Fast::Tavro
