#pragma once

#include <cstdint>
#include <span>

namespace Fast::Renderer3ds {

// One precompiled generated PICA fragment program, found by the identity of the GLSL text it was
// compiled from. The SPIR-V points into the program's embedded pack and is never freed.
struct PicaFragmentArtifact {
    std::uint64_t primaryHash = 0;  // with secondaryHash: the 16-byte digest of the source
    std::uint64_t secondaryHash = 0;
    std::uint64_t sourceLength = 0;
    bool renderInterfaceForm = false;  // the render-interface descriptor form, not the plain Vulkan one
    std::span<const std::uint32_t> spirv;
};

}  // namespace Fast::Renderer3ds
