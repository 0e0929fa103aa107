#pragma once

// Which part of a blended draw's colour the temporal upscaler must treat as reactive; written into the
// alpha of the material guide. Pure.

#include <cstdint>
#include <string>
#include <string_view>

#include "fast/rendering/gfx_rendering_types.h"

namespace Fast::Tavro {

struct PicaReactiveDrawInfo {
    Renderer3ds::NativeBlendState blend;  // enabled, colour equation and the colour factors are read
    std::uint8_t color_target = 0;
    std::uint8_t fragment_operation_mode = 0;
    std::uint8_t depth_test = 0;
    std::uint8_t color_write_mask = 0;  // bits 0 to 2 red, green, blue
};

enum class PicaReactiveMaskPlan : std::uint8_t {
    None = 0,
    SourceAlpha = 1,
    SourceColor = 2,
    DestinationDependent = 3,
};

// What a fragment key was salted with; the values are those of the plan.
using PicaReactiveCoverage = PicaReactiveMaskPlan;

struct PicaReactiveShaderVariant {
    std::uint64_t key = 0;
    std::string source;  // empty unless applied
    std::uint8_t applied = 0;
};

PicaReactiveMaskPlan ResolvePicaReactiveMaskPlan(const PicaReactiveDrawInfo& info);

// One GLSL statement with its indentation and line break; empty for plan None.
std::string BuildPicaReactiveMaskAssignment(PicaReactiveMaskPlan plan);

// Its own inverse for the same coverage.
std::uint64_t ResolvePicaReactiveFragmentKey(std::uint64_t key, PicaReactiveCoverage coverage);

PicaReactiveShaderVariant BuildPicaReactiveShaderVariant(std::string_view source, std::uint64_t base_key,
                                                         const PicaReactiveDrawInfo& info);

}  // namespace Fast::Tavro
