#pragma once

// Reads the opaque rigid triangles of one room model ("cmb " version 6) in world space.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tavro_native/scene/room_shadow_triangle.h"

namespace TavroNativeGame {

struct NativeRoomShadowCmb {
    std::vector<Fast::Renderer3ds::RoomShadowTriangle> triangles;
    // False when a visible primitive set was skipped (skinned, not one bone, or not a triangle list).
    bool complete = true;
};

inline constexpr std::uint32_t kNativeRoomShadowCmbMaxBytes = 0x4000000;
inline constexpr std::size_t kNativeRoomShadowMaxTriangles = 500000;

// Pure and thread-safe. Any structural fault, an allocation failure included, gives no result.
std::optional<NativeRoomShadowCmb> ParseNativeRoomShadowCmb(std::span<const std::uint8_t> bytes);

}  // namespace TavroNativeGame
