#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer::DiffuseGi {

// Where each kernel's parameter block lies in the one uniform buffer of a frame.
struct PassParameterLayout {
    std::uint32_t alignment = 256;
    std::uint32_t gatherOffset = 0;
    std::array<std::uint32_t, 8> m4Offsets{};
    std::uint32_t temporalOffset = 0;
    std::array<std::uint32_t, 8> filterOffsets{};
    std::uint32_t outputOffset = 0;
    std::uint32_t clearOffset = 0;
    std::uint32_t upsampleOffset = 0;
    std::uint32_t totalBytes = 0;
};

// Blocks one after another, each at the next multiple of the alignment (raised to at least 16).
PassParameterLayout MakePassParameterLayout(std::uint32_t alignment);

}  // namespace Fast::Renderer::DiffuseGi
