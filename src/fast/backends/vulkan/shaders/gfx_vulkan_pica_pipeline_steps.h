#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

namespace Tavro {
struct PicaGraphicsPipelineManifestEntry;
}  // namespace Tavro

// The native pipeline tables' own steps over the backend's state: plain and owned pipeline creation and the prewarm's
// programs.
struct VulkanPicaPipelineSteps {
    using NativePicaPipelineAcquisition = GfxRenderingAPIVulkan::NativePicaPipelineAcquisition;
    using NativePicaShaderProgram = GfxRenderingAPIVulkan::NativePicaShaderProgram;
    using NativePicaVertexInput = GfxRenderingAPIVulkan::NativePicaVertexInput;

    static VkPipeline CreatePlainNativePicaPipeline(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                                    const NativePicaShaderProgram& program,
                                                    const Renderer3ds::NriPicaGraphicsPipelineDesc& state,
                                                    const NativePicaVertexInput& input,
                                                    Renderer3ds::PicaAttachmentRequirements requirements);
    // Asks the bridge for the owned pipeline of a new record; true when it is still being created.
    static bool RequestNativePicaOwnedPipeline(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                               const NativePicaShaderProgram& program,
                                               Renderer3ds::PicaDevicePipelineRecord& record,
                                               Renderer3ds::NriPicaGraphicsPipelineDesc desc,
                                               const NativePicaVertexInput& input, Tavro::PicaShaderDomain domain,
                                               Tavro::PicaShaderInstrumentationFeature applied,
                                               Renderer3ds::PicaAttachmentRequirements requirements,
                                               bool recordInventory, NativePicaPipelineAcquisition acquisition);
    // The program an entry names, from the table or made from the pack; null when the entry is skipped.
    static NativePicaShaderProgram* PrewarmNativePicaProgram(GfxRenderingAPIVulkan& r,
                                                             const Tavro::PicaGraphicsPipelineManifestEntry& entry);
};

}  // namespace Fast
