/*
 * Makes the scanout's full-screen-triangle pipelines through NRI and records the draws that use
 * them. BuildProgram turns a fragment text plus the common vertex program into pipelines in one
 * variant's slots, going through CreateFullScreenPipeline once for the canvas and twice for the
 * swap chain. RecordFullScreenDraw later binds one of them against the same layout it was created
 * with. The context, core table and layout are dereferenced unchecked, so they must be set before
 * any of this runs.
 */
#include "fast/backends/vulkan_pica/nri_pica_scanout_recorder.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {
namespace {

// Nulling each slot makes Ready report the variant as unbuilt and keeps Of from handing out a dead
// pointer. Slots that were never built are passed as null. The GPU must be done with these
// pipelines before the call.
void DestroyScanoutVariants(const nri::CoreInterface& core, NriPicaScanoutVariants& variants) {
    for (nri::Pipeline*& pipeline : variants) {
        core.DestroyPipeline(pipeline);
        pipeline = nullptr;
    }
}

}  // namespace

// The orientation is baked into the text, so the same `offscreen` value must go to BuildProgram
// with it; otherwise a canvas program would end up in a swap-chain slot.
std::string NriPicaScanoutFragmentShader(bool offscreen, PicaScanoutProgramSwitches switches) {
    return SpecializePicaScanoutFragmentShader(
        BuildPicaScanoutFragmentShader(true, std::nullopt, NriPicaScanoutOrientationOf(offscreen),
                                       PicaOutlineSurfaceSource::PackedGuide),
        switches);
}

// BuildProgram calls this inside its try block, which turns a throw here into its failure reason.
std::vector<std::uint32_t> NriPicaScanoutRecorder::VertexProgram() const {
    return context->shaderCompiler.Resolve(BuildPicaScanoutVertexShader(), Renderer::SpirvStage::Vertex,
                                           "tavro_nri_pica_scanout.vert", {});
}

bool NriPicaScanoutRecorder::CreateFullScreenPipeline(const std::vector<std::uint32_t>& vertex,
                                                      const std::vector<std::uint32_t>& fragment,
                                                      const nri::ColorAttachmentDesc& color, nri::Pipeline*& pipeline,
                                                      const nri::DepthAttachmentDesc& depth,
                                                      nri::Format depthFormat) const {
    // NRI takes the program size in bytes while the vectors hold 32-bit words: 300 words are
    // passed as 1200. The descriptors only point at the vectors, this array and `color`, so all of
    // them must outlive the create call below.
    const std::array<nri::ShaderDesc, 2> shaders{{
        {nri::Stage::VERTEX_SHADER, vertex.data(), vertex.size() * sizeof(std::uint32_t), "main"},
        {nri::Stage::FRAGMENT_SHADER, fragment.data(), fragment.size() * sizeof(std::uint32_t), "main"},
    }};
    nri::GraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    desc.shaders = shaders.data();
    desc.shaderNum = static_cast<std::uint32_t>(shaders.size());
    desc.outputMerger.colors = &color;
    desc.outputMerger.colorNum = 1;
    // With an UNKNOWN format the `depth` argument is ignored and the pipeline has no depth
    // attachment.
    if (depthFormat != nri::Format::UNKNOWN) {
        desc.outputMerger.depth = depth;
        desc.outputMerger.depthStencilFormat = depthFormat;
    }
    desc.pipelineCache = NriInteropAccess::PipelineCache(*context);
    return core->CreateGraphicsPipeline(NriInteropAccess::Device(*context), desc, pipeline) == nri::Result::SUCCESS;
}

bool NriPicaScanoutRecorder::BuildProgram(NriPicaScanoutPipelines& pipelines, bool offscreen, VkFormat format,
                                          std::size_t variant, const std::string& fragmentText, std::string& reason,
                                          const nri::DepthAttachmentDesc& depth, nri::Format depthFormat) const {
    nri::Pipeline*& pipeline = (offscreen ? pipelines.offscreen : pipelines.base)[variant];
    // The old pipelines go before anything is compiled, so a failed build leaves the slot null
    // instead of keeping an outdated program. If only the overlay fails, the new base stays in its
    // slot, but Ready still answers false and the next build of this variant destroys it.
    core->DestroyPipeline(pipeline);
    pipeline = nullptr;
    if (!offscreen) {
        core->DestroyPipeline(pipelines.overlay[variant]);
        pipelines.overlay[variant] = nullptr;
    }
    try {
        const std::vector<std::uint32_t> vertex = VertexProgram();
        const std::vector<std::uint32_t> fragment = context->shaderCompiler.Resolve(
            fragmentText, Renderer::SpirvStage::Fragment, "tavro_nri_pica_scanout.frag", {});
        nri::ColorAttachmentDesc color;
        color.format = nri::nriConvertVKFormatToNRI(static_cast<std::uint32_t>(format));
        // Throwing here, as for a failed pipeline, leads to the single catch below that fills
        // `reason`.
        if (color.format == nri::Format::UNKNOWN) throw std::runtime_error("NRI scanout target format unsupported");
        color.colorWriteMask = 0xF;
        if (!CreateFullScreenPipeline(vertex, fragment, color, pipeline, depth, depthFormat)) {
            throw std::runtime_error("NRI base scanout pipeline failed");
        }
        if (offscreen) return true;
        // The overlay reuses the same programs and differs only in blending. Source colour 0.4
        // with alpha 0.25 over 0.8 gives 0.25 * 0.4 + 0.75 * 0.8 = 0.7. Alpha uses ONE for the
        // source, so an opaque target stays opaque: 0.25 + 0.75 * 1 = 1.
        color.blendEnabled = true;
        color.colorBlend = {nri::BlendFactor::SRC_ALPHA, nri::BlendFactor::ONE_MINUS_SRC_ALPHA, nri::BlendFunc::ADD};
        color.alphaBlend = {nri::BlendFactor::ONE, nri::BlendFactor::ONE_MINUS_SRC_ALPHA, nri::BlendFunc::ADD};
        if (!CreateFullScreenPipeline(vertex, fragment, color, pipelines.overlay[variant], depth, depthFormat)) {
            throw std::runtime_error("NRI overlay scanout pipeline failed");
        }
    } catch (const std::exception& failure) {
        reason = failure.what();
        return false;
    }
    return true;
}

void NriPicaScanoutRecorder::DestroyPrograms(NriPicaScanoutPipelines& pipelines, bool offscreen) const {
    if (offscreen) {
        DestroyScanoutVariants(*core, pipelines.offscreen);
        return;
    }
    // Base and overlay go together because Ready needs both for a swap-chain variant.
    DestroyScanoutVariants(*core, pipelines.base);
    DestroyScanoutVariants(*core, pipelines.overlay);
}

void NriPicaScanoutRecorder::RecordFullScreenDraw(nri::CommandBuffer& commands, const nri::Pipeline& pipeline,
                                                  nri::DescriptorSet& set,
                                                  const std::array<std::uint8_t, 128>& pushConstants,
                                                  nri::Viewport viewport, const nri::Rect& scissor) const {
    // The layout comes first because the descriptor set and root constants are bound against it.
    core->CmdSetPipelineLayout(commands, nri::BindPoint::GRAPHICS, *layout);
    core->CmdSetPipeline(commands, pipeline);
    core->CmdSetDescriptorSet(commands, 0, set, nri::BindPoint::GRAPHICS);
    core->CmdSetRootConstants(commands, 0, pushConstants.data(), static_cast<std::uint32_t>(pushConstants.size()));
    // `viewport` is a by-value copy, so the caller's depth range and origin are overridden without
    // changing its own struct.
    viewport.depthMin = 0.0f;
    viewport.depthMax = 1.0f;
    viewport.originBottomLeft = false;  // the scanout shaders expect Vulkan's top-left origin
    core->CmdSetViewports(commands, &viewport, 1);
    core->CmdSetScissors(commands, &scissor, 1);
    // Three vertices, one instance; the pipelines declare no vertex input, so no vertex buffer is
    // bound.
    core->CmdDraw(commands, {3, 1, 0, 0});
}

}  // namespace Fast::Tavro
