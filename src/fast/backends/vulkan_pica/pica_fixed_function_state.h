#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_description.h"
#include "fast/backends/vulkan_pica/pica_guide_attachments.h"
#include "fast/rendering/gfx_rendering_types.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_output_layout.h"

namespace Fast::Renderer3ds {
struct PicaDrawView;
}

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

// The fixed-function part of one native pipeline for a draw: rasterisation, depth, stencil, logic
// operation and the blending and write masks of the colour and guide attachments. Every value is checked
// first, stencil actions and blend factors even where their stage is off. `writesReactiveMask` keeps the
// running maximum of the material guide's alpha; `outlineOcclusionOnly` writes only attachment 3's alpha.
Renderer3ds::NriPicaGraphicsPipelineDesc BuildPicaNriPipelineState(
    const Renderer3ds::PicaDrawView& view, const PicaFragmentInstrumentationOutputLayout& layout,
    Renderer3ds::PicaAttachmentRequirements requirements, VkSampleCountFlagBits samples, VkFormat depthFormat,
    bool writesReactiveMask, bool outlineOcclusionOnly);

}  // namespace Fast::Tavro
