#pragma once

// Ids and names the editor gives new placed lights.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_native/scene/scene_environment_profile.h"

namespace TavroNativeGame {

inline constexpr std::size_t kMaximumPlacedLightNameBytes = 64;

// The largest id present plus 1 (1 without lights). Past the largest u32 the smallest unused id of at
// least 1 is taken instead, so an id never wraps to 0 or repeats.
std::uint32_t NextPlacedLightId(const std::vector<PlacedLight>& lights);

// At most `maxBytes` bytes of `text`, never ending inside a UTF-8 sequence.
std::string CutAtUtf8Boundary(std::string_view text, std::size_t maxBytes);

}  // namespace TavroNativeGame
