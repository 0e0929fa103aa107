#pragma once

// The fixed-function parts of a bridge pipeline description in the kit's terms.

#include <vulkan/vulkan_core.h>

#include <cstdint>

#include "fast/nri/nri.h"

namespace Fast::Renderer3ds {

// A Vulkan compare op; values above 7 give NONE (the test is off).
nri::CompareFunc ToNriCompareFunc(std::uint32_t compare_op);

// Compare op as above; fail, pass and depth-fail ops 0 to 7 unchanged, larger ones KEEP; masks are the low
// bytes (the reference is set per draw).
nri::StencilDesc ToNriStencilDesc(const VkStencilOpState& state);

// A Vulkan logic op; no-op (5) and values above 15 give NONE.
nri::LogicFunc ToNriLogic(std::uint32_t logic_op);

}  // namespace Fast::Renderer3ds
