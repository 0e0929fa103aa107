#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

#include "fast/rendering/gfx_rendering_types.h"

namespace Fast::Tavro {

// Conversions of the guest's fixed-function values; each throws std::runtime_error for a value outside
// its table. Nothing is clamped.

// PICA compare function: 0 never, 1 always, 2 equal, 3 not equal, 4 less, 5 less or equal, 6 greater,
// 7 greater or equal.
VkCompareOp ToNativeVkCompare(std::uint8_t function);
// Stencil actions are numbered as Vulkan's, 0 to 7.
VkStencilOp ToNativeVkStencil(std::uint8_t action);
// PICA logic operation, 0 to 15.
VkLogicOp ToNativeVkLogic(std::uint8_t operation);
// 0 triangle list, 1 strip, 3 shader-defined primitives (drawn as a list); a fan needs index expansion first.
VkPrimitiveTopology ToNativeVkTopology(std::uint8_t topology);
// Blend equations and factors are numbered as Vulkan's.
VkBlendOp ToNativeVkBlendOperation(std::uint8_t equation);
VkBlendFactor ToNativeVkBlendFactor(std::uint8_t factor);

// Enabled and not the replace configuration (add, one, zero for both colour and alpha).
bool UsesTranslucentBlend(const Renderer3ds::NativeBlendState& blend);

}  // namespace Fast::Tavro
