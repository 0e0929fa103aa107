#pragma once

// The pieces that turn one generated fragment program into its physically based variant; the fragment
// instrumentation variant splices them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavro_native/shader/pica_shader_hook_layout.h"

namespace Fast::Renderer3ds {

struct PicaPbrShaderOptions {
    std::uint8_t texture_slot = 0;       // 0 to 2: the texture unit whose material applies
    std::uint8_t fragment_lighting = 0;  // 1 when the draw uses PICA fragment lighting
    std::uint8_t spot = 0;               // 1 when that lighting uses the spot table
    std::uint8_t seams = 0;              // 1 when seam softening applies
};

struct PicaPbrShader {
    std::string declarations;     // before main, after the surface lighting declarations
    std::string prelude;          // replaces the surface lighting body at the rounded primary colour
    std::string coordinate_line;  // re-declares the material's coordinate where the combiners re-run
    std::string body;             // after the combiners
    std::string_view debug_view;  // at the end of main, after fog, while the program writes colour
};

// Empty for a slot above 2, or when the hook layout gives that unit no coordinate set 0 to 2 or a
// sampling mode other than plain or projective: the draw keeps its non-PBR variant.
std::optional<PicaPbrShader> BuildPicaPbrShader(const PicaShaderHookLayout& layout, const PicaPbrShaderOptions& options);

}  // namespace Fast::Renderer3ds
