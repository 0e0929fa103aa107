#pragma once

#include <cstdint>

namespace Fast::Renderer {

// Shader stage of run-time compiled and cached SPIR-V; any other value is invalid.
enum class SpirvStage : std::uint32_t {
    Vertex = 1,
    Fragment = 2,
    Compute = 3,
};

constexpr bool IsValidSpirvStage(SpirvStage stage) {
    return stage == SpirvStage::Vertex || stage == SpirvStage::Fragment || stage == SpirvStage::Compute;
}

}  // namespace Fast::Renderer
