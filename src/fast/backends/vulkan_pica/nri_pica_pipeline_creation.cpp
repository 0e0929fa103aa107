/*
 * Turns a Vulkan-valued pipeline description into the kit's form and creates the pipeline from it.
 * ConvertDescription checks and translates into a KitPipelineDesc on the caller's stack, and
 * CreatePipeline hands that to the kit, retries without libraries when a library creation fails,
 * then traces and counts the outcome. A description refused during conversion returns before the
 * trace and the statistics, so it leaves no mark there. Creations may run on several threads, and
 * the shared cache pointer and statistics are reached under their own locks.
 */
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_state.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_state.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_trace.h"

namespace Fast::Renderer3ds {
namespace {

// Stream and attribute counts are narrowed to 8 bits for the kit, so 256 would wrap to 0.
constexpr std::uint32_t kMostVertexInputs = 255;
// Strides and binding numbers are narrowed to 16 bits, so 65,536 would wrap to 0.
constexpr std::uint32_t kMostStreamValue = 65'535;
constexpr std::uint64_t kMostFailureLines = 16;

// The kit description of a bridge description; the arrays it points to live here.
struct KitPipelineDesc {
    std::vector<nri::VertexStreamDesc> streams;
    std::vector<nri::VertexAttributeDesc> attributes;
    std::array<nri::ColorAttachmentDesc, 8> colors{};
    std::array<nri::ShaderDesc, 2> shaders{};
    nri::VertexInputDesc vertex_input;
    nri::MultisampleDesc multisample;
    nri::GraphicsPipelineDesc pipeline;
};

// The casts rely on both enumerations sharing their numbers over the core Vulkan range. Values
// beyond it fall back to ZERO and ADD, so an extension blend operation blends as ADD.
nri::BlendDesc ToNriBlend(VkBlendFactor source, VkBlendFactor destination, VkBlendOp op) {
    auto factor = [](VkBlendFactor value) {
        return value <= VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA ? static_cast<nri::BlendFactor>(value)
                                                             : nri::BlendFactor::ZERO;
    };
    const nri::BlendFunc func = op <= VK_BLEND_OP_MAX ? static_cast<nri::BlendFunc>(op) : nri::BlendFunc::ADD;
    return {factor(source), factor(destination), func};
}

// Steps 1 to 7 of a creation: false for a description the bridge refuses.
bool ConvertDescription(const NriPicaGraphicsPipelineDesc& desc, const nri::PipelineLayout& layout,
                        nri::PipelineCache* cache, KitPipelineDesc& out) {
    if (desc.vertex_spirv.empty() || desc.fragment_spirv.empty() || desc.color_count < 1 || desc.color_count > 8 ||
        desc.bindings.size() > kMostVertexInputs || desc.attributes.size() > kMostVertexInputs ||
        (desc.topology != VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST && desc.topology != VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP) ||
        desc.cull_mode > VK_CULL_MODE_BACK_BIT) {
        return false;
    }
    for (const VkVertexInputBindingDescription& binding : desc.bindings) {
        // Checked before the casts below, which would otherwise cut the values silently.
        if (binding.binding > kMostStreamValue || binding.stride > kMostStreamValue) return false;
        out.streams.push_back({static_cast<std::uint16_t>(binding.stride), static_cast<std::uint16_t>(binding.binding),
                               binding.inputRate == VK_VERTEX_INPUT_RATE_INSTANCE
                                   ? nri::VertexStreamStepRate::PER_INSTANCE
                                   : nri::VertexStreamStepRate::PER_VERTEX});
    }
    for (const VkVertexInputAttributeDescription& attribute : desc.attributes) {
        const nri::Format format = nri::nriConvertVKFormatToNRI(attribute.format);
        if (attribute.binding > kMostStreamValue || format == nri::Format::UNKNOWN) return false;
        out.attributes.push_back(
            {attribute.location, attribute.offset, format, static_cast<std::uint16_t>(attribute.binding)});
    }
    // Formats past color_count are not looked at, but one unknown format among those in use
    // refuses the whole description.
    for (std::uint32_t i = 0; i < desc.color_count; ++i) {
        const nri::Format format = nri::nriConvertVKFormatToNRI(desc.color_formats[i]);
        if (format == nri::Format::UNKNOWN) return false;
        const VkPipelineColorBlendAttachmentState& blend = desc.blend[i];
        nri::ColorAttachmentDesc& color = out.colors[i];
        color.format = format;
        color.blendEnabled = blend.blendEnable != 0;
        color.colorBlend = ToNriBlend(blend.srcColorBlendFactor, blend.dstColorBlendFactor, blend.colorBlendOp);
        color.alphaBlend = ToNriBlend(blend.srcAlphaBlendFactor, blend.dstAlphaBlendFactor, blend.alphaBlendOp);
        color.colorWriteMask = static_cast<nri::ColorWriteBits>(blend.colorWriteMask & 0xFF);
    }
    const nri::Format depth_format = nri::nriConvertVKFormatToNRI(desc.depth_stencil_format);
    // A depth-stencil format is required even with both tests off, so a description that keeps the
    // default VK_FORMAT_UNDEFINED is refused.
    if (depth_format == nri::Format::UNKNOWN) return false;

    // The pointers are taken only after the last push_back, since growing a vector may move its
    // elements.
    out.vertex_input.streams = out.streams.data();
    out.vertex_input.streamNum = static_cast<std::uint8_t>(out.streams.size());
    out.vertex_input.attributes = out.attributes.data();
    out.vertex_input.attributeNum = static_cast<std::uint8_t>(out.attributes.size());

    out.multisample.sampleMask = 0xFFFFFFFF;
    out.multisample.sampleNum = static_cast<nri::Sample_t>(desc.samples);
    out.multisample.alphaToCoverage = desc.alpha_to_coverage != 0;

    nri::GraphicsPipelineDesc& pipeline = out.pipeline;
    pipeline.pipelineLayout = &layout;
    pipeline.vertexInput = &out.vertex_input;
    // This cast and the cull mode's hold because of the check at the top: list is 3 and strip is 4
    // on both sides, and none, front and back are 0, 1 and 2.
    pipeline.topology = static_cast<nri::Topology>(desc.topology);
    pipeline.rasterization.cullMode = static_cast<nri::CullMode>(desc.cull_mode);
    pipeline.rasterization.frontCounterClockwise = desc.front_face == VK_FRONT_FACE_COUNTER_CLOCKWISE;
    pipeline.multisample = &out.multisample;

    nri::OutputMergerDesc& merger = pipeline.outputMerger;
    merger.colors = out.colors.data();
    merger.colorNum = desc.color_count;
    merger.depthStencilFormat = depth_format;
    if (desc.depth_test != 0) {
        merger.depth.compareFunc = ToNriCompareFunc(desc.depth_compare);
    } else {
        // The kit has no separate depth test switch; NONE turns depth off. Vulkan skips depth
        // writes when the test is disabled, so test off with write on becomes ALWAYS, where every
        // fragment passes and is written.
        merger.depth.compareFunc = desc.depth_write != 0 ? nri::CompareFunc::ALWAYS : nri::CompareFunc::NONE;
    }
    merger.depth.write = desc.depth_write != 0;
    if (desc.stencil_test != 0) {
        merger.stencil.front = ToNriStencilDesc(desc.stencil_front);
        merger.stencil.back = ToNriStencilDesc(desc.stencil_back);
    }
    if (desc.logic_op_enable != 0) {
        merger.logicFunc = ToNriLogic(desc.logic_op);
        // A no-op keeps the target as it is.
        if (desc.logic_op == VK_LOGIC_OP_NO_OP) {
            // Has to follow the attachment loop, which sets the masks from the description.
            // Clearing the unused entries as well changes nothing, as colorNum limits what the kit
            // reads.
            for (nri::ColorAttachmentDesc& color : out.colors) color.colorWriteMask = 0;
        }
    }

    // Sizes are in bytes, not words: 100 SPIR-V words give 400. The null entry point name leaves
    // the kit's default.
    out.shaders[0] = {nri::Stage::VERTEX_SHADER, desc.vertex_spirv.data(), desc.vertex_spirv.size_bytes(), nullptr};
    out.shaders[1] = {nri::Stage::FRAGMENT_SHADER, desc.fragment_spirv.data(), desc.fragment_spirv.size_bytes(),
                      nullptr};
    pipeline.shaders = out.shaders.data();
    pipeline.shaderNum = static_cast<std::uint32_t>(out.shaders.size());
    pipeline.pipelineCache = cache;
    return true;
}

}  // namespace

nri::Pipeline* NriPicaPipelineBridge::CreatePipeline(const NriPicaGraphicsPipelineDesc& desc,
                                                     NriPicaPipelineFactory factory) {
    Impl& s = *impl_;
    if (!s.Ready()) return nullptr;
    // Makes sure a cache was attempted. If one was already set up from stored bytes, this call
    // changes nothing.
    InitializePipelineCache({});
    KitPipelineDesc kit;
    if (!ConvertDescription(desc, *s.layout, PipelineCache(), kit)) return nullptr;

    // Monolithic and values outside the enumeration match neither case and go without libraries.
    const bool libraries = (factory == NriPicaPipelineFactory::Default && s.libraries_default) ||
                           (factory == NriPicaPipelineFactory::PreferLibraries && s.libraries_preferred);
    if (libraries) kit.pipeline.creationFlags = nri::PipelineBit::GRAPHICS_PIPELINE_LIBRARIES;

    const nri::CoreInterface* core = s.interop->Core();
    nri::Device* device = s.interop->Device();
    const auto start = std::chrono::steady_clock::now();
    nri::Pipeline* pipeline = nullptr;
    nri::Result result = core->CreateGraphicsPipeline(device, kit.pipeline, pipeline);
    bool succeeded = result == nri::Result::SUCCESS && pipeline != nullptr;
    bool fallback = false;
    if (!succeeded && libraries) {
        // A failed try may still have handed back an object, which the reset below would leak.
        if (pipeline != nullptr) core->DestroyPipeline(pipeline);
        fallback = true;
        kit.pipeline.creationFlags = nri::PipelineBit::NONE;
        pipeline = nullptr;
        result = core->CreateGraphicsPipeline(device, kit.pipeline, pipeline);
        succeeded = result == nri::Result::SUCCESS && pipeline != nullptr;
    }
    // Keeps the promise that a failure returns null, whichever try it came from.
    if (!succeeded && pipeline != nullptr) {
        core->DestroyPipeline(pipeline);
        pipeline = nullptr;
    }
    // Covers both tries when there was a retry.
    const std::int64_t elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();

    TracePipelineCreation(desc, libraries && !fallback, elapsed);

    // Taken only after the kit calls, so parallel creations do not wait for each other's
    // compilation.
    std::lock_guard lock(s.statistics_mutex);
    NriPicaPipelineStatistics& statistics = s.statistics;
    ++statistics.creation_attempts;
    statistics.creation_nanoseconds += static_cast<std::uint64_t>(elapsed);
    if (fallback && succeeded) ++statistics.library_fallbacks;
    // A rescued library creation counts as a failure as well as a success: one attempt, one
    // failure, one fallback, one created. When both tries fail, it is one attempt and one failure.
    if (fallback || !succeeded) {
        ++statistics.creation_failures;
        // The count was raised just before, so failures 1 to 16 are printed and the 17th is only
        // counted.
        if (statistics.creation_failures <= kMostFailureLines) {
            const char* outcome = !fallback ? "none" : succeeded ? "monolithic" : "failed";
            const std::string line =
                FormatNriPicaPipelineCreationFailure(desc, libraries, static_cast<int>(result), outcome);
            std::fputs(line.c_str(), stderr);
        }
    }
    if (succeeded) ++statistics.created;
    return pipeline;
}

// Goes through CreatePipeline, so it is counted and traced like any other creation. A non-null
// result implies the bridge was ready, which is why the interop is used unchecked.
bool NriPicaPipelineBridge::PreparePipeline(const NriPicaGraphicsPipelineDesc& desc, NriPicaPipelineFactory factory) {
    nri::Pipeline* pipeline = CreatePipeline(desc, factory);
    if (pipeline == nullptr) return false;
    impl_->interop->Core()->DestroyPipeline(pipeline);
    return true;
}

}  // namespace Fast::Renderer3ds
