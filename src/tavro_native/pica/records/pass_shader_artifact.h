#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

namespace Fast::Renderer {

// One precompiled render-pass or compatibility shader. Every view points into an embedded pack (or
// its parsed entry list) that lives until the process ends; nothing is copied.
struct PassShaderArtifact {
    std::uint32_t stage = 0;  // a Fast::Renderer::SpirvStage value: 1 vertex, 2 fragment, 3 compute
    std::string_view source;  // the exact GLSL text the SPIR-V was compiled from
    std::span<const std::pair<std::string_view, std::string_view>> defines;  // (name, value), pack order
    std::span<const std::uint32_t> spirv;
    std::uint32_t variant = 0;  // 1 interface-overlay compatibility shaders, 2 render passes
};

}  // namespace Fast::Renderer
