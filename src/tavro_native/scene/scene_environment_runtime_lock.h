#pragma once

// The lock every public operation of the scene environment runtime takes. Private to its units.

#include <cassert>
#include <thread>

#include "tavro_native/scene/scene_environment_runtime.h"

namespace TavroNativeGame {

class SceneEnvironmentRuntime::Lock {
public:
    explicit Lock(const SceneEnvironmentRuntime& runtime) : runtime_(runtime) {
        assert(runtime_.owner_.load(std::memory_order_relaxed) != std::this_thread::get_id() &&
               "the scene environment runtime was re-entered under its own lock");
        runtime_.mutex_.lock();
        runtime_.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~Lock() {
        runtime_.owner_.store(std::thread::id{}, std::memory_order_relaxed);
        runtime_.mutex_.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    const SceneEnvironmentRuntime& runtime_;
};

}  // namespace TavroNativeGame
