// Native PICA pipelines: the record of a draw's pipeline identity and its plain Vulkan pipeline.

#include <spdlog/spdlog.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/backends/vulkan_pica/pica_fixed_function_state.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_trace.h"
#include "fast/backends/vulkan_pica/pica_pipeline_identity.h"
#include "fast/pica/pica_nri_vertex_layout.h"
#include "fast/records/pica_draw_view.h"
#include "fast/spirv/spirv_stage_interface.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_draw_description.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_preparation_state.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"

namespace Fast {

namespace {

// PICA vertex format (signed byte, unsigned byte, signed short, float) by component count; the values are
// read unnormalised.
constexpr std::array<std::array<VkFormat, 4>, 4> kNativePicaVertexFormats{{
    {VK_FORMAT_R8_SSCALED, VK_FORMAT_R8G8_SSCALED, VK_FORMAT_R8G8B8_SSCALED, VK_FORMAT_R8G8B8A8_SSCALED},
    {VK_FORMAT_R8_USCALED, VK_FORMAT_R8G8_USCALED, VK_FORMAT_R8G8B8_USCALED, VK_FORMAT_R8G8B8A8_USCALED},
    {VK_FORMAT_R16_SSCALED, VK_FORMAT_R16G16_SSCALED, VK_FORMAT_R16G16B16_SSCALED, VK_FORMAT_R16G16B16A16_SSCALED},
    {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
}};

// True for the three formats that combine depth and stencil; D32_SFLOAT, for instance, gives
// false. Dynamic rendering needs this because a stencil format without a stencil aspect is not
// allowed there.
bool HasStencilAspect(VkFormat format) {
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
           format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

}  // namespace

// The vertex input of one draw, both as Vulkan reads it and as the render-interface layout packs it.
struct GfxRenderingAPIVulkan::NativePicaVertexInput {
    // These two describe the vertex buffers exactly as the draw supplies them and feed the plain
    // Vulkan pipeline.
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    bool vertexBufferFormats = true;  // every attribute format can be read from a vertex buffer
    // The same input after repacking to four floats per attribute, with its own strides and
    // offsets; these feed the bridge's owned pipeline. The two pairs must not be mixed.
    std::vector<VkVertexInputBindingDescription> packedBindings;
    std::vector<VkVertexInputAttributeDescription> packedAttributes;
};

// Turns a draw into an identity, finds its record and returns it with whichever pipeline can
// serve: the plain one, or one owned by the bridge under the record's id. The record may come back
// without a usable pipeline, either because creation is pending or because OwnedOnly found none,
// so callers have to check. The pointer refers into the record table and is dead once
// DestroyNativePicaPipelines clears it.
const Renderer3ds::PicaDevicePipelineRecord* GfxRenderingAPIVulkan::GetOrCreateNativePicaPipeline(
    const Renderer3ds::PicaDrawView& view, NativePicaShaderProgram& program, bool writesReactiveMask,
    Tavro::PicaShaderDomain domain, Tavro::PicaShaderInstrumentationFeature requested,
    Tavro::PicaShaderInstrumentationFeature applied, bool recordInventory, bool outlineOcclusionOnly,
    bool requireVulkanPipeline, NativePicaPipelineAcquisition acquisition, bool* pending) {
    // Cleared first so that every return below that does not set it reports nothing pending.
    if (pending != nullptr) *pending = false;

    const Renderer3ds::PicaAttachmentRequirements requirements = ActivePicaAttachmentRequirements();
    // Observed ahead of every early return, so a draw whose pipeline already exists is passed to
    // the inventory too.
    if (recordInventory && mPicaPipelines->mNativePicaPipelineInventory.Enabled()) {
        Tavro::PicaGraphicsPipelineManifestEntry entry = Tavro::DescribePicaGraphicsPipelineDraw(view);
        // Reduced to two values: 0 for the canonical domain and 1 for any other.
        entry.domain = domain != Tavro::PicaShaderDomain::Canonical ? 1 : 0;
        entry.vertex_source = program.vertex_source;
        entry.fragment_source = program.fragment_source;
        entry.nri_fragment_source = program.nri_fragment_source;
        entry.nri_fragment_available = program.nri_fragment_available;
        entry.requested_instrumentation_features = static_cast<std::uint32_t>(requested);
        entry.applied_instrumentation_features = static_cast<std::uint32_t>(applied);
        entry.attachment_requirements_key = requirements;
        entry.sample_count = static_cast<std::uint8_t>(VulkanPicaTargetCalls::SampleCount(*mPicaTargets));
        entry.writes_reactive_mask = writesReactiveMask;
        entry.outline_occlusion_only = outlineOcclusionOnly;
        entry.shader_outputs = program.output_layout;
        // The entry is moved away here and must not be read afterwards.
        mPicaPipelines->mNativePicaPipelineInventory.Observe(std::move(entry), view.identity.pipeline,
                                                             mFrameSettings->revision);
    }
    Renderer3ds::NriPicaGraphicsPipelineDesc state = Tavro::BuildPicaNriPipelineState(
        view, program.output_layout, requirements, VulkanPicaTargetCalls::SampleCount(*mPicaTargets),
        mSwapchainState->DepthFormat(), writesReactiveMask, outlineOcclusionOnly);
    // A guide the program does not write keeps its contents, and so gets another identity. The
    // render-interface words say what the fragment stage really writes: a title's own fragment program
    // under guide attachments writes the colour only, and a write mask over an unwritten attachment
    // would store undefined values there.
    std::uint64_t written = program.guide_writes;
    // Narrows the guide writes to what the fragment words declare. With guide_writes 0b0111 and
    // declared outputs 0b0001, written becomes 0b0001. The "| 1u" keeps the narrowing from
    // touching bit 0, the colour.
    if (program.nri_fragment_available && !program.nri_fragment_spirv.empty()) {
        // Parsing SPIR-V for each draw would be wasteful, so the result is kept in the program
        // beside a copy of the words it came from and is redone when the words differ. An invalid
        // parse is remembered as well and leaves guide_writes as it was.
        if (program.nri_fragment_read_words != program.nri_fragment_spirv) {
            const Renderer::SpirvStageInterface outputs = Renderer::ReadSpirvStageInterface(program.nri_fragment_spirv);
            program.nri_fragment_read_words = program.nri_fragment_spirv;
            program.nri_fragment_read_outputs = outputs.outputs;
            program.nri_fragment_read_valid = outputs.valid;
        }
        if (program.nri_fragment_read_valid) written &= program.nri_fragment_read_outputs | 1u;
    }
    // Starts at 1, so the colour attachment keeps its mask. With written at 0b0101, attachment 2
    // keeps its mask and 1, 3, 4, 5, 6 and 7 get zero.
    for (std::uint32_t i = 1; i < 8; ++i) {
        if ((written & (1u << i)) == 0) state.blend[i].colorWriteMask = 0;
    }

    const bool dynamicRendering = VulkanPicaTargetCalls::DynamicRenderingAvailable(*mPicaTargets);
    const Renderer3ds::PicaPipelineProgramIdentity programs{program.vertex_source, program.fragment_source,
                                                            program.nri_fragment_source,
                                                            program.nri_fragment_available};
    // The state must be complete before this point, including the masks just changed. A later
    // change to it would not show in the identity, and two different pipelines could then share
    // one record.
    const std::vector<std::uint8_t> identity =
        Renderer3ds::BuildPicaPipelineIdentity<Renderer3ds::PicaDrawView>(programs, view, state, dynamicRendering);
    // A new identity gets an empty record; the record's id is what every bridge call below uses to
    // name the owned pipeline.
    Renderer3ds::PicaDevicePipelineRecord& record = Renderer3ds::FindOrInsertPicaDevicePipelineRecord(
        mPicaPipelines->mNativePicaPipelineRecords, identity, mPicaPipelines->mNextNativePicaPipelineId);
    // The plain pipeline, once made, serves every kind of request for this identity, OwnedOnly
    // included.
    if (record.pipeline != VK_NULL_HANDLE) return &record;

    // A caller that needs a real VkPipeline skips the owned pipeline here and goes on to the plain
    // one.
    if (!requireVulkanPipeline) {
        if (mPicaPipelines->mNriPicaPipelineBridge.OwnedPipelineReady(record.id)) return &record;
        if (record.nri_owned) {
            // Asynchronous callers just look at the state of an earlier request, while the others
            // have the bridge complete it.
            const std::uint8_t status = acquisition == NativePicaPipelineAcquisition::Asynchronous
                                            ? mPicaPipelines->mNriPicaPipelineBridge.PollOwnedPipeline(record.id)
                                            : mPicaPipelines->mNriPicaPipelineBridge.CompleteOwnedPipeline(record.id);
            if (status == Renderer3ds::kNriPicaOwnedPipelineReady) return &record;
            if (status == Renderer3ds::kNriPicaOwnedPipelinePending) {
                if (pending != nullptr) *pending = true;
                return &record;
            }
            // The earlier request ended neither ready nor pending. OwnedOnly callers get the bare
            // record back; the rest go on to build the plain pipeline.
            if (acquisition == NativePicaPipelineAcquisition::OwnedOnly) return &record;
        }
    }

    // The draw feeds every input location; the pipeline declares only those the vertex stage reads.
    const Renderer::SpirvStageInterface vertexInterface = Renderer::ReadSpirvStageInterface(program.vertex_spirv);
    // Tests one bit per location: with inputs at 0b101, locations 0 and 2 are read and 1 is not.
    // Locations from 64 up would shift past the mask, which is undefined, so they count as read,
    // as does everything when the interface could not be parsed.
    const auto read = [&vertexInterface](std::uint32_t location) {
        return !vertexInterface.valid || location >= 64 || (vertexInterface.inputs >> location & 1u) != 0;
    };
    NativePicaVertexInput input;
    std::vector<Renderer3ds::PicaNriSourceVertexBinding> sourceBindings;
    std::vector<Renderer3ds::PicaNriSourceVertexAttribute> sourceAttributes;
    for (const Renderer3ds::PicaVertexBindingView& binding : view.vertex_bindings) {
        // A zero stride or an empty buffer cannot feed a draw. The record is already in the table
        // when this throws, but it has no plain pipeline, so a later draw with this identity tries
        // again.
        if (binding.stride == 0 || binding.bytes.empty()) {
            throw std::runtime_error("native PICA vertex binding is empty");
        }
        input.bindings.push_back({binding.binding, binding.stride,
                                  binding.per_instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
        sourceBindings.push_back({binding.binding, binding.stride, binding.per_instance});
    }
    for (const Renderer3ds::PicaVertexAttributeView& attribute : view.vertex_attributes) {
        if (attribute.component_count < 1 || attribute.component_count > 4) {
            throw std::runtime_error("invalid native PICA vertex component count");
        }
        if (attribute.format > 3) throw std::runtime_error("invalid native PICA vertex format");
        // Format picks the row and component count minus one the column: format 2 with 3
        // components gives VK_FORMAT_R16G16B16_SSCALED. The two checks above keep the lookup
        // inside the 4 by 4 table.
        const VkFormat format = kNativePicaVertexFormats[attribute.format][attribute.component_count - 1u];
        if (read(attribute.location)) {
            VkFormatProperties properties{};
            vkGetPhysicalDeviceFormatProperties(mCore->mPhysicalDevice, format, &properties);
            // Merely noted for now, because the owned pipeline reads repacked floats and may still
            // serve this draw; it becomes an error just before the plain pipeline is built.
            if ((properties.bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT) == 0) input.vertexBufferFormats = false;
            input.attributes.push_back({attribute.location, attribute.binding, format, attribute.byte_offset});
        }
        // The packed layout keeps every attribute, so its offsets do not depend on the program.
        sourceAttributes.push_back({attribute.location, attribute.binding, attribute.format,
                                    attribute.component_count, attribute.byte_offset});
    }
    const Renderer3ds::PicaNriVertexInputLayout layout =
        Tavro::BuildPicaNriVertexInputLayout(sourceBindings, sourceAttributes);
    // The layout builder reports problems as text instead of throwing, so its bindings and
    // attributes are used only after this check.
    if (!layout.error.empty()) throw std::runtime_error(layout.error);
    for (const Renderer3ds::PicaNriPackedVertexBinding& binding : layout.bindings) {
        input.packedBindings.push_back({binding.binding, binding.packed_stride,
                                        binding.per_instance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                             : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    for (const Renderer3ds::PicaNriPackedVertexAttribute& attribute : layout.attributes) {
        // Skips the same unread locations as the plain attributes, after the offsets were fixed,
        // so leaving one out moves none of the others.
        if (!read(attribute.location)) continue;
        input.packedAttributes.push_back(
            {attribute.location, attribute.binding, VK_FORMAT_R32G32B32A32_SFLOAT, attribute.packed_offset});
    }

    // nri_owned limits this to one request per record: after a failed request, later draws of the
    // identity do not ask again and use the plain pipeline.
    if (!record.nri_owned && program.nri_fragment_available &&
        mPicaPipelines->mNriPicaPipelineBridge.OwnedDrawsEnabled()) {
        if (VulkanPicaPipelineSteps::RequestNativePicaOwnedPipeline(*this, view, program, record, state, input, domain,
                                                                    applied, requirements, recordInventory,
                                                                    acquisition)) {
            if (pending != nullptr) *pending = true;
            return &record;
        }
    }
    // Last exit for OwnedOnly, whether or not the bridge now has a pipeline, so such a call does
    // not build a plain one.
    if (acquisition == NativePicaPipelineAcquisition::OwnedOnly) return &record;
    // The request may have finished at once, as a synchronous creation does, and then no plain
    // pipeline is needed.
    if (!requireVulkanPipeline && mPicaPipelines->mNriPicaPipelineBridge.OwnedPipelineReady(record.id)) return &record;

    if (!input.vertexBufferFormats) {
        throw std::runtime_error("native PICA vertex format is not supported by the Vulkan fallback");
    }
    // Must come before the creation below, which takes the shader module handles out of the
    // program.
    EnsureNativePicaVulkanShaderModules(view, program);
    record.pipeline =
        VulkanPicaPipelineSteps::CreatePlainNativePicaPipeline(*this, view, program, state, input, requirements);
    // Reached only after success, since a failed creation throws and leaves the record without a
    // plain pipeline.
    ++mShaderStores->mNativePicaPipelinesCreated;
    return &record;
}

// Returns true for a pending creation alone. False covers both ready and failed, so the caller
// asks the bridge which of the two it is.
bool VulkanPicaPipelineSteps::RequestNativePicaOwnedPipeline(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, const NativePicaShaderProgram& program,
    Renderer3ds::PicaDevicePipelineRecord& record, Renderer3ds::NriPicaGraphicsPipelineDesc desc,
    const NativePicaVertexInput& input, Tavro::PicaShaderDomain domain, Tavro::PicaShaderInstrumentationFeature applied,
    Renderer3ds::PicaAttachmentRequirements requirements, bool recordInventory,
    NativePicaPipelineAcquisition acquisition) {
    // Set before the outcome is known, so a failed request also counts as made and is not repeated
    // for every draw.
    record.nri_owned = true;
    // The bridge copies the words; this fragment may read fewer varyings than the vertex stage writes.
    const Renderer::SpirvStageInterface fragmentInterface = Renderer::ReadSpirvStageInterface(program.nri_fragment_spirv);
    // Vertex outputs the fragment stage does not take are removed so that the two interfaces
    // match: with fragment inputs 0b0011, a vertex stage writing locations 0 to 3 loses 2 and 3.
    // If the fragment words cannot be parsed, the vertex words are used whole.
    const std::vector<std::uint32_t> vertexWords =
        fragmentInterface.valid ? Renderer::DropUnconsumedSpirvOutputs(program.vertex_spirv, fragmentInterface.inputs)
                                : program.vertex_spirv;
    // desc is this function's own copy, so the words and packed layout set here do not reach the
    // state the caller may still use for the plain pipeline.
    desc.vertex_spirv = vertexWords;
    desc.fragment_spirv = program.nri_fragment_spirv;
    desc.bindings = input.packedBindings;
    desc.attributes = input.packedAttributes;
    if (Renderer3ds::NriPicaPipelineTraceEnabled()) {
        std::fprintf(stderr,
                     "CORVANE_PICA_PIPELINE_REQUEST vs=%016llx fs=%016llx nri_source=%016llx domain=%u applied=%08x "
                     "attachments=%02x recorded=%u acquisition=%u\n",
                     static_cast<unsigned long long>(Renderer3ds::NriPicaTraceProgramHash(desc.vertex_spirv)),
                     static_cast<unsigned long long>(Renderer3ds::NriPicaTraceProgramHash(desc.fragment_spirv)),
                     static_cast<unsigned long long>(program.nri_fragment_source.hash_a),
                     static_cast<unsigned>(domain), static_cast<unsigned>(applied), static_cast<unsigned>(requirements),
                     recordInventory ? 1u : 0u, static_cast<unsigned>(acquisition));
    }
    bool failed = false;
    // An asynchronous request needs a queue to run on; without one it takes the synchronous branch
    // and is finished on return.
    if (acquisition == NativePicaPipelineAcquisition::Asynchronous && r.mPreparation->mPreparationQueue != nullptr) {
        const std::uint8_t status = r.mPicaPipelines->mNriPicaPipelineBridge.RequestOwnedPipeline(
            record.id, desc, Renderer3ds::NriPicaPipelineFactory::Default, *r.mPreparation->mPreparationQueue);
        // Pending is the sole status that makes the caller stop and wait; ready and failed both
        // fall through to the end.
        if (status == Renderer3ds::kNriPicaOwnedPipelinePending) return true;
        failed = status == Renderer3ds::kNriPicaOwnedPipelineFailed;
    } else {
        // OwnedOnly callers have no plain pipeline to fall back on and ask for the factory that
        // prefers pipeline libraries; others take the default.
        const Renderer3ds::NriPicaPipelineFactory factory = acquisition == NativePicaPipelineAcquisition::OwnedOnly
                                                                ? Renderer3ds::NriPicaPipelineFactory::PreferLibraries
                                                                : Renderer3ds::NriPicaPipelineFactory::Default;
        failed = !r.mPicaPipelines->mNriPicaPipelineBridge.CreateOwnedPipeline(record.id, desc, factory);
    }
    // A warning is enough, because the caller goes on to the plain pipeline unless it asked for
    // OwnedOnly.
    if (failed) {
        SPDLOG_WARN("NRI PICA pipeline creation failed for shader {}:{}", view.vertex_shader_key,
                    view.fragment_shader_key);
    }
    return false;
}

// Builds the pipeline from the program's Vulkan modules and the unpacked vertex input. The caller
// stores the returned handle in the record, and DestroyNativePicaPipelines later destroys it;
// failure throws, so a null handle is not returned as success.
VkPipeline VulkanPicaPipelineSteps::CreatePlainNativePicaPipeline(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, const NativePicaShaderProgram& program,
    const Renderer3ds::NriPicaGraphicsPipelineDesc& state, const NativePicaVertexInput& input,
    Renderer3ds::PicaAttachmentRequirements requirements) {
    // Decides how attachments are described further down: by their formats when rendering
    // dynamically, by a render pass otherwise.
    const bool dynamicRendering = VulkanPicaTargetCalls::DynamicRenderingAvailable(*r.mPicaTargets);
    // The guide render pass has seven colour attachments; the eighth is bound only while rendering dynamically.
    if (!dynamicRendering && state.color_count > 7) {
        throw std::runtime_error("native PICA diffuse albedo guide requires dynamic rendering");
    }

    // These three must be set in the command buffer before drawing, and draws that differ only in
    // them can share a pipeline. Stencil reference and masks are not listed, so they are fixed in
    // the pipeline through the front and back stencil states.
    static constexpr std::array<VkDynamicState, 3> kDynamicStates{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                                                  VK_DYNAMIC_STATE_BLEND_CONSTANTS};
    // The plain fragment program may write fewer guides than the draw's program; an attachment it
    // leaves unwritten keeps its contents rather than taking undefined values.
    auto blend = state.blend;
    // Works on the copy, so the caller's state stays as it was. With module outputs 0b0011 and
    // three attachments, attachment 2 gets a zero mask; attachment 0 is left alone.
    for (std::uint32_t i = 1; i < blend.size(); ++i) {
        if ((program.fragment_module_outputs >> i & 1u) == 0) blend[i].colorWriteMask = 0;
    }
    std::array<VkFormat, 8> colorFormats{};
    // Bounded by the array as well as by the count; slots past the count stay VK_FORMAT_UNDEFINED.
    for (std::uint32_t i = 0; i < state.color_count && i < colorFormats.size(); ++i) {
        colorFormats[i] = static_cast<VkFormat>(state.color_formats[i]);
    }
    const auto depthFormat = static_cast<VkFormat>(state.depth_stencil_format);

    corvane_nri::VulkanGraphicsPipelineDesc desc;
    desc.vertex = program.vertex_module;
    desc.fragment = program.fragment_module;
    desc.layout = r.mPicaPipelines->mNativePicaPipelineLayout;
    desc.bindings = input.bindings;
    desc.attributes = input.attributes;
    desc.topology = Tavro::ToNativeVkTopology(view.topology);
    desc.rasterization.cullMode = state.cull_mode;
    desc.rasterization.frontFace = static_cast<VkFrontFace>(state.front_face);
    desc.samples = static_cast<VkSampleCountFlagBits>(state.samples);
    desc.alphaToCoverage = state.alpha_to_coverage != 0 ? VK_TRUE : VK_FALSE;
    VkPipelineDepthStencilStateCreateInfo& depthStencil = desc.depthStencil;
    depthStencil.depthTestEnable = state.depth_test != 0 ? VK_TRUE : VK_FALSE;
    depthStencil.depthWriteEnable = state.depth_write != 0 ? VK_TRUE : VK_FALSE;
    depthStencil.depthCompareOp = static_cast<VkCompareOp>(state.depth_compare);
    depthStencil.stencilTestEnable = state.stencil_test != 0 ? VK_TRUE : VK_FALSE;
    depthStencil.front = state.stencil_front;
    depthStencil.back = state.stencil_back;
    // Refers to the local blend array without copying it, so that array has to live until the
    // creation call below; the same goes for colorFormats.
    desc.blends = {blend.data(), state.color_count};
    desc.logicOpEnable = state.logic_op_enable != 0 ? VK_TRUE : VK_FALSE;
    desc.logicOp = static_cast<VkLogicOp>(state.logic_op);
    desc.dynamicStates = kDynamicStates;
    if (dynamicRendering) {
        desc.colorFormats = {colorFormats.data(), state.color_count};
        desc.depthFormat = depthFormat;
        // D24_UNORM_S8_UINT is named for both depth and stencil, while D32_SFLOAT leaves the
        // stencil format undefined.
        desc.stencilFormat = HasStencilAspect(depthFormat) ? depthFormat : VK_FORMAT_UNDEFINED;
    } else {
        // Index 0 is taken when the draw has any attachment requirement and index 1 when it has
        // none. A pipeline made against a render pass works only inside a compatible one, so this
        // has to agree with the pass the draw is recorded in.
        desc.renderPass = VulkanPicaTargetCalls::RenderPass(*r.mPicaTargets, requirements != 0 ? 0 : 1);
    }

    VkPipeline pipeline = VK_NULL_HANDLE;
    // Goes through the device's shared pipeline cache, so creation can reuse earlier compilation
    // work.
    const VkResult result =
        corvane_nri::CreateVulkanGraphicsPipeline(r.mCore->mDevice, r.mCore->mPipelineCache, desc, pipeline);
    if (result != VK_SUCCESS) {
        throw std::runtime_error(std::string("vkCreateGraphicsPipelines(native PICA)") + " failed with VkResult " +
                                 std::to_string(static_cast<int>(result)));
    }
    return pipeline;
}

// The pipeline reset: every record goes, so the next draws build their pipelines anew. The id counter runs on.
void GfxRenderingAPIVulkan::DestroyNativePicaPipelines() {
    // Without a device there are no handles to destroy, yet the tables below are still cleared.
    // Vulkan requires that submitted work using these pipelines has finished, so the caller must
    // see to that first.
    if (mCore->mDevice != VK_NULL_HANDLE) {
        for (const auto& [identity, record] : mPicaPipelines->mNativePicaPipelineRecords) {
            // Called for every record, including those that have a plain pipeline, since a record
            // can have both kinds.
            mPicaPipelines->mNriPicaPipelineBridge.ForgetOwned(record.id);
            if (record.pipeline != VK_NULL_HANDLE) {
                // The bridge may hold a wrapper of it from a draw it bound.
                mPicaPipelines->mNriPicaPipelineBridge.Forget(record.pipeline);
                // Comes after the bridge has dropped its wrapper, so the bridge is not left
                // holding a destroyed handle.
                vkDestroyPipeline(mCore->mDevice, record.pipeline, nullptr);
            }
        }
    }
    // Ends the life of every record pointer handed out by GetOrCreateNativePicaPipeline.
    mPicaPipelines->mNativePicaPipelineRecords.clear();
    // The pipelines of these profiles are gone, so the profiles must not go on counting as
    // prewarmed.
    mPicaPipelines->mNativePicaPrewarmedProfiles.clear();
}

}  // namespace Fast
