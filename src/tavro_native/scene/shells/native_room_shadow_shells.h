#pragma once

// Keeps a shadow shell ready for every room the guest has loaded: captures are cheap lookups on the
// caller's thread, loading, building and saving happen on one worker thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>

#include "tavro_native/scene/native_loaded_rooms.h"
#include "tavro_native/scene/shells/room_shadow_shell_scene.h"

namespace tavro::recomp::a32 {
class MemoryBus;
}  // namespace tavro::recomp::a32

namespace TavroNativeGame {

// Where the worker stands when it calls its gate: an entry just taken off the queue (before the cache
// lookup), and an entry's result just published.
enum class RoomShadowWorkerStep : std::uint8_t { Taken, Published };

// Called on the worker thread, outside the lock; lets a caller hold the worker at a known step.
using RoomShadowWorkerGate = std::function<void(RoomShadowWorkerStep, std::stop_token)>;

class NativeRoomShadowShells {
public:
    NativeRoomShadowShells();
    explicit NativeRoomShadowShells(RoomShadowWorkerGate gate);
    ~NativeRoomShadowShells();
    NativeRoomShadowShells(const NativeRoomShadowShells&) = delete;
    NativeRoomShadowShells& operator=(const NativeRoomShadowShells&) = delete;

    // Null when disabled, with no rooms or more than two; the same snapshot while nothing changes.
    std::shared_ptr<const Fast::Renderer3ds::RoomShadowShellScene> Capture(bool enabled, std::uint64_t scope,
                                                                           std::span<const NativeLoadedRoom> rooms,
                                                                           tavro::recomp::a32::MemoryBus& bus,
                                                                           std::uint32_t play);

    // Whether the worker exists (it starts with the first capture that names a room).
    bool Started() const { return impl_ != nullptr; }

    class Impl;

private:
    RoomShadowWorkerGate gate_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace TavroNativeGame
