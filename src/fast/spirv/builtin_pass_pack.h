#pragma once

#include <cstdint>
#include <span>

namespace Fast::Renderer {

// The bytes of the "SPVK" pass-shader pack embedded at build time (4-byte aligned, read in place).
std::span<const std::uint8_t> BuiltinPassPack();

}  // namespace Fast::Renderer
