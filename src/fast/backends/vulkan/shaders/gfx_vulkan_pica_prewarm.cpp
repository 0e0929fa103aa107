// Native PICA pipeline prewarm: the manifest's pipelines of the frame's profile, made before any draw
// of that profile needs them, with programs taken from the ahead-of-time pack.

#include <spdlog/spdlog.h>

#include <array>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_shader_stores.h"
#include "fast/backends/vulkan_pica/pica_instrumentation_features.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"

namespace Fast {

namespace {

using Tavro::PicaGraphicsPipelineManifestEntry;

// One zero among the three fields is enough to reject an identity, not only all of them: hash_a 5,
// hash_b 0 and length 900 gives true. PrewarmNativePicaPipelines treats that as an error for the
// vertex and fragment sources.
bool HasZeroField(const Tavro::PicaAotShaderSourceIdentity& source) {
    return source.hash_a == 0 || source.hash_b == 0 || source.source_length == 0;
}

// Requirements, sample count, profile features and the faithful-rendering flag, one field per byte range.
std::uint64_t PrewarmProfileKey(Renderer3ds::PicaAttachmentRequirements requirements, std::uint32_t samples,
                                std::uint32_t features, bool faithful) {
    // Requirements take bits 0 to 7, samples 8 to 15, features 16 to 47 and the flag bit 48.
    // Requirements 3, samples 4, features 0x21 and faithful true give 0x1000000210403. Each
    // operand is widened to 64 bits before its shift, since a 32-bit shift would lose the upper
    // bits. Only samples is masked, so requirements has to stay below 256 or it would run into the
    // sample field.
    return std::uint64_t{requirements} | (std::uint64_t{samples & 0xFFu} << 8) | (std::uint64_t{features} << 16) |
           (std::uint64_t{faithful ? 1u : 0u} << 48);
}

// No binding of a prewarmed draw may count as empty; the pipeline never reads these bytes.
constexpr std::array<std::uint8_t, 1> kPlaceholderVertexBytes{};

// The draw an entry was recorded from, as far as a pipeline depends on it; the spans point into the
// given vectors.
Renderer3ds::PicaDrawView PrewarmDrawView(const PicaGraphicsPipelineManifestEntry& entry,
                                          std::vector<Renderer3ds::PicaVertexBindingView>& bindings,
                                          std::vector<Renderer3ds::PicaVertexAttributeView>& attributes) {
    Renderer3ds::PicaDrawView view;
    view.identity.schema_version = entry.descriptor_schema_version;
    // Without a canonical id the identity keeps its default pipeline. With several, the first in
    // iteration order stands for them all.
    if (!entry.canonical_pipeline_ids.empty()) view.identity.pipeline = *entry.canonical_pipeline_ids.begin();
    view.vertex_shader_key = entry.vertex_shader_key;
    view.fragment_shader_key = entry.fragment_shader_key;
    for (const Tavro::PicaGraphicsPipelineVertexBinding& binding : entry.vertex_bindings) {
        // The placeholder has static storage, so a view that refers to it stays valid after this
        // function returns.
        bindings.push_back({binding.binding, binding.byte_stride, binding.per_instance, kPlaceholderVertexBytes});
    }
    for (const Tavro::PicaGraphicsPipelineVertexAttribute& attribute : entry.vertex_attributes) {
        attributes.push_back({attribute.location, attribute.binding, attribute.format, attribute.component_count,
                              attribute.byte_offset});
    }
    // The spans are taken only after both loops, because push_back may move a vector's storage and
    // leave an earlier span dangling. The caller must keep both vectors alive and unchanged while
    // it uses the view.
    view.vertex_bindings = bindings;
    view.vertex_attributes = attributes;
    // The rest of the state is copied field by field. A view field that is not assigned here keeps
    // its PicaDrawView default, so new state that a pipeline depends on needs its own line, or the
    // prewarmed pipeline would be built from the default.
    view.topology = entry.topology;
    view.cull_mode = entry.cull_mode;
    view.flipped = entry.framebuffer_flipped;
    view.color_write_mask = entry.color_write_mask;
    view.fragment_operation_mode = entry.fragment_operation_mode;
    view.logic_operation = entry.logic_operation;
    view.blend_enabled = entry.blend.enabled;
    view.blend_color_equation = entry.blend.equation_rgb;
    view.blend_alpha_equation = entry.blend.equation_alpha;
    view.blend_source_color = entry.blend.source_rgb;
    view.blend_destination_color = entry.blend.dest_rgb;
    view.blend_source_alpha = entry.blend.source_alpha;
    view.blend_destination_alpha = entry.blend.dest_alpha;
    view.alpha_test_enabled = entry.alpha_test_enabled;
    view.depth_test_enabled = entry.depth_test_enabled;
    view.depth_write_enabled = entry.depth_write_enabled;
    view.depth_compare = entry.depth_compare;
    view.stencil_enabled = entry.stencil.enabled;
    view.stencil_compare = entry.stencil.compare;
    view.stencil_reference = entry.stencil.reference;
    view.stencil_compare_mask = entry.stencil.compare_mask;
    view.stencil_write_mask = entry.stencil.write_mask;
    view.stencil_fail_operation = entry.stencil.fail;
    view.stencil_depth_fail_operation = entry.stencil.depth_fail;
    view.stencil_pass_operation = entry.stencil.pass;
    return view;
}

}  // namespace

// Walks the manifest once per profile and, for each matching entry, gets a program, rebuilds the
// draw view and requests the pipeline. A program that cannot be had or a pipeline request that
// throws a std::exception costs only its own entry and adds to the skipped count, while an empty
// source identity ends the whole pass with an exception.
void GfxRenderingAPIVulkan::PrewarmNativePicaPipelines() {
    // These exits come before the profile is recorded, so a call made while the manifest or the
    // pack is not yet loaded does not use up the profile's one pass.
    if (!mPicaPipelines->mNativePicaPrewarmEnabled || !mPicaPipelines->mNativePicaPipelineManifest.Loaded() ||
        !mShaderStores->mAotShaderPack.Loaded())
        return;

    const std::uint32_t features = Tavro::ResolvePicaShaderProfileFeatures(
        mFrameSettings->settings.Effects, mFrameSettings->features.temporalHistory,
        Tavro::PicaExtensionPassEnabled(mFrameSettings->graph, Tavro::PicaExtensionPass::DirectionalShadowLighting));
    const bool faithful = mFrameSettings->features.nativeFidelity;
    const Renderer3ds::PicaAttachmentRequirements requirements = ActivePicaAttachmentRequirements();
    const auto samples = static_cast<std::uint32_t>(VulkanPicaTargetCalls::SampleCount(*mPicaTargets));
    // The profile counts as done from here, so a pass that throws is not repeated.
    if (!mPicaPipelines->mNativePicaPrewarmedProfiles
             .insert(PrewarmProfileKey(requirements, samples, features, faithful))
             .second) {
        return;
    }

    for (const PicaGraphicsPipelineManifestEntry& entry : mPicaPipelines->mNativePicaPipelineManifest.Entries()) {
        // Entries of another profile or descriptor schema are passed over without touching the
        // skipped counter, which is kept for entries that matched and still gave no pipeline.
        if (entry.attachment_requirements_key != requirements || entry.sample_count != samples ||
            entry.descriptor_schema_version != mShaderStores->mAotShaderPack.DescriptorSchemaVersion() ||
            !entry.MatchesPrewarmProfile(features, faithful)) {
            continue;
        }
        // Checked after the profile filter, so an empty identity matters only in an entry that
        // would be used now. The throw lies outside the try block below and leaves the remaining
        // entries unvisited.
        if (HasZeroField(entry.vertex_source) || HasZeroField(entry.fragment_source)) {
            throw std::invalid_argument("shader modules require effective source identities");
        }
        NativePicaShaderProgram* program = VulkanPicaPipelineSteps::PrewarmNativePicaProgram(*this, entry);
        // PrewarmNativePicaProgram has already counted the skip when it returns null, so counting
        // again here would double it.
        if (program == nullptr) continue;

        std::vector<Renderer3ds::PicaVertexBindingView> bindings;
        std::vector<Renderer3ds::PicaVertexAttributeView> attributes;
        const Renderer3ds::PicaDrawView view = PrewarmDrawView(entry, bindings, attributes);
        // The table size before the call is what later tells a new pipeline from an existing one:
        // going from 12 to 13 records counts as created, staying at 12 counts as reused.
        const std::size_t records = mPicaPipelines->mNativePicaPipelineRecords.size();
        try {
            // The returned value is not used; what counts is the record the call leaves in
            // mNativePicaPipelineRecords. The domain passed here comes from the same entry field
            // that chose the program table, so program and pipeline stay in one domain.
            GetOrCreateNativePicaPipeline(
                view, *program, entry.writes_reactive_mask,
                entry.domain != 0 ? Tavro::PicaShaderDomain::Instrumented : Tavro::PicaShaderDomain::Canonical,
                static_cast<Tavro::PicaShaderInstrumentationFeature>(entry.requested_instrumentation_features),
                static_cast<Tavro::PicaShaderInstrumentationFeature>(entry.applied_instrumentation_features), false,
                entry.outline_occlusion_only, false, NativePicaPipelineAcquisition::Blocking, nullptr);
        } catch (const std::exception& error) {
            // Only the pipeline is given up. The program obtained above stays in its table, where
            // a later entry with the same key can find it.
            ++mPicaPipelines->mNativePicaPrewarm.skipped;
            SPDLOG_WARN("Native PICA pipeline prewarm failed: {}", error.what());
            continue;
        }
        // The conditional selects one of two counters as an lvalue and the increment applies to
        // that one, so both counters need the same type.
        ++(mPicaPipelines->mNativePicaPipelineRecords.size() > records ? mPicaPipelines->mNativePicaPrewarm.created
                                                                       : mPicaPipelines->mNativePicaPrewarm.reused);
    }
}

// Finds or builds the shader program for one entry. The result points into the domain's program
// table, which owns it; DestroyNativePicaShaderResources clears that table and ends the pointer's
// life. Each path that returns null adds one to the skipped counter first.
GfxRenderingAPIVulkan::NativePicaShaderProgram* VulkanPicaPipelineSteps::PrewarmNativePicaProgram(
    GfxRenderingAPIVulkan& r, const PicaGraphicsPipelineManifestEntry& entry) {
    const bool bridge = r.mPicaPipelines->mNriPicaPipelineBridge.Available();
    // An available bridge draws through the render-interface form, which such an entry lacks.
    if (bridge && !entry.nri_fragment_available) {
        ++r.mPicaPipelines->mNativePicaPrewarm.skipped;
        return nullptr;
    }
    // After the return above this equals the bridge state. An entry that has the render-interface
    // fragment while no bridge is available gives false and is built from the two native modules
    // alone.
    const bool nriForm = entry.nri_fragment_available && bridge;
    // The bridge state is part of the key, so the same sources with and without a bridge are
    // separate programs. The render-interface fragment source is not part of it, which is why a
    // found program is compared again below.
    const Renderer3ds::NativePicaProgramKey key{entry.vertex_source, entry.fragment_source,
                                                entry.descriptor_schema_version, bridge, entry.shader_outputs};
    Renderer3ds::NativePicaProgramTable& table = r.mShaderStores->mNativePicaPrograms.ForDomain(entry.domain);
    if (const auto found = table.find(key); found != table.end()) {
        const NativePicaShaderProgram& held = found->second;
        // Two entries can share a key and still name different render-interface fragments. The
        // held program is then left as it is and the entry is skipped, since overwriting it would
        // change a program that other users of the table already hold.
        if (held.nri_fragment_available != nriForm || (nriForm && !(held.nri_fragment_source == entry.nri_fragment_source)) ||
            !(held.vertex_source == entry.vertex_source) || !(held.fragment_source == entry.fragment_source) ||
            !(held.output_layout == entry.shader_outputs)) {
            ++r.mPicaPipelines->mNativePicaPrewarm.skipped;
            return nullptr;
        }
        return &found->second;
    }

    const std::span<const std::uint32_t> vertex =
        r.mShaderStores->mAotShaderPack.Find(Tavro::PicaAotShaderStage::Vertex, entry.vertex_source);
    const std::span<const std::uint32_t> fragment =
        r.mShaderStores->mAotShaderPack.Find(Tavro::PicaAotShaderStage::Fragment, entry.fragment_source);
    std::span<const std::uint32_t> nriFragment;
    if (nriForm) {
        nriFragment =
            r.mShaderStores->mAotShaderPack.Find(Tavro::PicaAotShaderStage::NriFragment, entry.nri_fragment_source);
    }
    // An empty span means that stage has no code to use. All lookups are judged before any module
    // is created, so this return has nothing to release.
    if (vertex.empty() || fragment.empty() || (nriForm && nriFragment.empty())) {
        ++r.mPicaPipelines->mNativePicaPrewarm.skipped;
        return nullptr;
    }

    NativePicaShaderProgram program = Renderer3ds::MakeNativePicaShaderProgram(key);
    program.available = true;
    program.guide_writes = 0xFF;
    // The words are copied because the span only refers to storage held elsewhere, while the
    // program keeps its own vertex code.
    program.vertex_spirv.assign(vertex.begin(), vertex.end());
    try {
        program.vertex_module = r.CreateShaderModuleFromSpirv(vertex);
        program.fragment_module = r.CreateShaderModuleFromSpirv(fragment);
    } catch (const std::exception& error) {
        // If the fragment module fails, the vertex module is held only by this local program and
        // would leak, as the table does not know it yet. The fragment module needs no such step
        // because its creation is the last call in the try block.
        if (program.vertex_module != VK_NULL_HANDLE)
            vkDestroyShaderModule(r.mCore->mDevice, program.vertex_module, nullptr);
        ++r.mPicaPipelines->mNativePicaPrewarm.skipped;
        SPDLOG_WARN("Native PICA pipeline prewarm shader creation failed: {}", error.what());
        return nullptr;
    }
    ++r.mShaderStores->mNativePicaShaderPairsCreated;
    if (nriForm) {
        program.nri_fragment_spirv.assign(nriFragment.begin(), nriFragment.end());
        program.nri_fragment_source = entry.nri_fragment_source;
        program.nri_fragment_available = true;
    }
    // The find above missed, so emplace inserts under a new key. From here the table holds both
    // module handles, and they are destroyed along with its entries.
    return &table.emplace(key, std::move(program)).first->second;
}

}  // namespace Fast
