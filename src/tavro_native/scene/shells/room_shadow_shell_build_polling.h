#pragma once

// The builder with its stop checkpoints named, so each phase's cancellation can be exercised.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "tavro_native/scene/shells/room_shadow_shell_builder.h"

namespace Fast::Renderer3ds::detail {

enum class RoomShadowBuildPhase : std::uint8_t { Weld, Rasterise, Transform, Flood, Trace, March };

// Asked at each checkpoint; true stops the build.
using RoomShadowBuildStopPoll = std::function<bool(RoomShadowBuildPhase)>;

std::shared_ptr<const RoomShadowShell> BuildRoomShadowShellPolled(std::uint64_t key,
                                                                  std::span<const RoomShadowTriangle> triangles,
                                                                  std::uint32_t grid, const RoomShadowBuildStopPoll& stop,
                                                                  bool interior, RoomInteriorSunStats* stats);

}  // namespace Fast::Renderer3ds::detail
