#pragma once

// Rendering without dynamic rendering: the render pass a pipeline is made against, and the kit's
// begin-rendering turned into a render pass, a framebuffer and clear values.

#include "fast/nri/corvane_nri/render_pass_cache.h"
#include "fast/nri/nri.h"

#include <cstdint>
#include <vector>

namespace nri {
struct CommandBuffer;
struct Device;
}  // namespace nri

namespace corvane_nri {

// The InputAttachmentIndex decorations of a SPIR-V program, as a map (entry i = i, holes unused); empty
// when the words are not SPIR-V or carry none.
std::vector<std::uint32_t> InputAttachmentMap(const void* code, std::uint64_t size);

// A render pass compatible with every one begin-rendering makes for the same attachments.
RenderPassDesc PipelineRenderPassDesc(const nri::Device& device, const nri::GraphicsPipelineDesc& desc);

// Records vkCmdBeginRenderPass; refuses what render passes cannot express, with a message and nothing
// recorded. True when the scope was opened.
bool BeginLegacyRendering(nri::CommandBuffer& commandBuffer, const nri::RenderingDesc& desc);

}  // namespace corvane_nri
