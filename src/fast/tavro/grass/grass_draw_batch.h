#pragma once

// One blade draw of a prepared grass frame and the push-constant block it carries.

#include <array>
#include <cstdint>
#include <type_traits>

namespace Fast::Tavro {

// The blade programs' `GrassState` push block, shared by the vertex and fragment stages.
struct GrassStatePushConstants {
    std::array<float, 16> positionToClip{};
    std::array<float, 4> jitterNdc{};
    // x scale and y bias of the depth remap; z above 0.5 divides by w; w above 0.5 remaps at all.
    std::array<float, 4> depthState{};
    // x: the guest draw's own projection; y: segment mode, bit 31 for a grouped draw; z: planes;
    // w: environment record.
    std::array<std::uint32_t, 4> flags{};
};
static_assert(sizeof(GrassStatePushConstants) == 112 && std::is_trivially_copyable_v<GrassStatePushConstants>);

inline constexpr std::uint32_t kGrassGroupedBatchFlag = 0x80000000u;

struct GrassDrawBatch {
    std::uint32_t first = 0;  // first instance, or first group
    std::uint32_t count = 0;  // instances, or groups
    std::uint8_t segments = 0;  // 0 for a tuft, else 1 to 12
    std::uint8_t type = 1;      // planes per blade, 1 or 2
    GrassStatePushConstants pushConstants;
    std::uint32_t placement = 0;
    std::uint32_t grouped = 0;
    std::uint32_t groupClass = 0;  // roots per group of a grouped batch
    std::uint8_t indirect = 0;
    std::uint64_t indirectOffset = 0;  // byte offset of its command in the frame's indirect buffer
};

}  // namespace Fast::Tavro
