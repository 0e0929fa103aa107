// The draw submission's steps that turn the resolved stages into GPU-visible data: seam softening over
// the resolved geometry, the uniform segments with the descriptor set, and the bridge's owned-draw
// description.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_work.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lighting.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_records.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_scene.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_textures.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_uniforms.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_constants.h"

namespace Fast {
namespace {

// Applied separately to the draw's input streams and to the geometry's packed bindings. Exactly 16
// entries pass; 17 in either list throws.
constexpr std::size_t kSeamBindingLimit = 16;

// Copied with memcpy because a byte span promises no alignment for a 32-bit read. Fewer than four
// bytes give 0 rather than a partial word.
std::uint32_t FirstWord(std::span<const std::uint8_t> bytes) {
    std::uint32_t word = 0;
    if (bytes.size() >= sizeof(word)) std::memcpy(&word, bytes.data(), sizeof(word));
    return word;
}

}  // namespace

// Resolves softened seam data for the draw's geometry and leaves a pointer to it in work.seam,
// which UploadNativePicaDrawBlocks later hands to the uniform upload. The pointer refers into a
// cache owned either by work or by geometryState, so it must not be used after that owner is gone
// or its entry has been dropped.
void VulkanPicaDrawSteps::RunNativePicaSeamSoftening(VulkanPicaGeometryState& geometryState,
                                                     const Renderer3ds::PicaDrawView& view, NativePicaDrawWork& work) {
    // Cleared before the checks, so that each early return leaves null and no pointer from a
    // previous use of work survives.
    work.seam = nullptr;
    const NativePicaDrawMaterialState& material = work.textures.material;
    const Tavro::PicaPreparedGeometry* geometry = work.resolved.geometry;
    if (!material.seam || geometry == nullptr || !geometry->packedAvailable || !work.appliesMaterialMaps) return;
    // These limits throw instead of skipping the effect, unlike the return above: the draw did ask
    // for softening, and its geometry is available.
    if (work.input.streams.size() > kSeamBindingLimit) {
        throw std::runtime_error("PICA seam input exceeds native binding count");
    }
    if (geometry->packedBindings.size() > kSeamBindingLimit) {
        throw std::runtime_error("PICA seam geometry exceeds native binding count");
    }
    const PicaDrawShadowGeometry seamGeometry(*geometry, work.input, view.base_vertex);
    // Geometry that does not persist uses the cache inside work with key 0. Persistent geometry
    // switches both below, so its result can be found again by a later draw with the same
    // identity.
    Renderer3ds::PicaPbrSeamCache* cache = &work.transientSeamCache;
    std::uint64_t key = 0;
    if (work.resolved.persistent) {
        cache = &geometryState.mNativePicaGeometry[geometry->identityKey].seamCache;
        // The multiplication binds tighter than the exclusive or, so the content hash is spread
        // over the word first and the version is mixed in after. Either a content change or a new
        // identity version therefore alters the key; with a content hash of 0, the key is simply
        // the version.
        key = geometry->contentHash * kPicaDrawGoldenRatio ^ geometry->identityVersion;
    }
    const std::span<const std::uint8_t> uniforms = view.vertex_uniform_bytes;
    // The registers start after the header. The size test is needed because subspan with an offset
    // beyond the end is undefined; a block no longer than the header yields an empty span.
    const std::span<const std::uint8_t> registers = uniforms.size() > kPicaVertexUniformHeaderBytes
                                                        ? uniforms.subspan(kPicaVertexUniformHeaderBytes)
                                                        : std::span<const std::uint8_t>();
    // Looks up which coordinate set feeds the unit the material sits on, so material.slot must be
    // a valid index into the hook layout's coordinate table.
    const std::uint8_t coordinate = view.fragment_hook_layout.texture_coordinates[material.slot].coordinate;
    work.seam = &cache->Resolve(seamGeometry.view, view.temporal_vertex_program.hook_layout, FirstWord(uniforms),
                                registers, coordinate, view.topology == 1, key);
}

// Works in two halves: the uniform blocks are gathered and uploaded first, then the image
// descriptors are chosen and stored in work.descriptorImages. It expects work.result and
// work.textures.lookup_table to be set, since both are dereferenced unchecked, and it reads the
// seam pointer, so seam softening has to run before it.
void VulkanPicaDrawSteps::UploadNativePicaDrawBlocks(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                                     NativePicaDrawWork& work, NativePicaRenderTarget& target) {
    const Tavro::PicaShaderPipelineResult& result = *work.result;
    NativePicaDrawUniformInputs inputs;
    inputs.vertex_uniforms = view.vertex_uniform_bytes;
    // Without stored uniforms from the previous frame the current block serves as both, so
    // comparing the two shows no change.
    inputs.previous_vertex_uniforms =
        work.temporal.previous_uniforms.empty() ? view.vertex_uniform_bytes : work.temporal.previous_uniforms;
    inputs.fragment_uniforms = view.fragment_uniform_bytes;
    // Has to come before the receiver fallback below, which tests receiver_requested.
    SetNativePicaDrawUniformRequests(inputs, result.requested_features);
    // This and the lighting pointer further down point into optionals held by work, so inputs is
    // only good while work keeps those values.
    inputs.receiver = work.receiver.receiver ? &*work.receiver.receiver : nullptr;
    // A program built to receive the directional shadow reads its block whether or not this frame has a
    // map (a pass that found no caster or no light): the all-zero block turns the shadow off in it.
    static const Tavro::PicaDirectionalShadowReceiverUniforms kNoReceiver{};
    // A real receiver is kept as it is, and a program that did not request one still gets null.
    // Only a requested but absent receiver is replaced by the static zero block, whose lifetime
    // covers the upload.
    if (inputs.receiver_requested && inputs.receiver == nullptr) inputs.receiver = &kNoReceiver;
    inputs.effects = &work.effects;
    inputs.surface_lighting = work.lighting.block ? &*work.lighting.block : nullptr;
    inputs.pbr_material = work.textures.material.uniforms;
    inputs.seam = work.seam;
    inputs.seam_softening = work.textures.material.seam;
    work.uniforms = VulkanPicaDrawStages::UploadNativePicaDrawUniforms(r, inputs);

    // The clock starts after the uniform upload, so descriptor_ms covers only the choice of images
    // below.
    const auto start = std::chrono::steady_clock::now();
    NativePicaDrawDescriptorInputs images = NativePicaDrawDescriptorImages<TextureRecord, NativePicaMaterialBundle>(
        work.textures.slots, *work.textures.lookup_table, work.textures.material,
        r.mTextureTables->mWhiteFallbackTexture);
    images.shadow_storage_view = target.shadow_storage.view;
    const Tavro::NriDirectionalShadowHistorySnapshot& history = work.receiver.history;
    // All three conditions must hold before the real atlas is bound. The sampler is treated
    // separately: when the history has a view but no sampler, the view is still used, together
    // with the white texture's sampler.
    if (work.receiver.receiver && PicaReceiverHistoryBound(*work.receiver.receiver) && history.atlasView != nullptr) {
        images.shadow_map = {
            history.sampler != nullptr ? history.sampler : r.mTextureTables->mWhiteFallbackTexture.sampler,
            history.atlasView, kNativePicaShaderReadOnlyLayout};
    } else {
        // This build keeps no shadow image of its own: the default texture stands in, unsampled.
        images.shadow_map = NativePicaDescriptorImageOf(r.mTextureTables->mWhiteFallbackTexture);
    }
    images.seam_softening = work.textures.material.seam;
    work.descriptorImages = images;
    // Timing is optional; a draw without a timings record skips the measurement.
    if (work.timings != nullptr) {
        work.timings->descriptor_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
}

// Flattens the draw's resolved state into one input record and turns it into work.ownedDesc. The
// geometry, pipeline choice, shader result and lookup table must be non-null, as they are
// dereferenced unchecked. It also copies work.uniforms, so UploadNativePicaDrawBlocks has to run
// first.
void VulkanPicaDrawSteps::BuildNativePicaOwnedDraw(const VulkanFrameRecording& frameRecording,
                                                   const VulkanTextureTables& textureTables,
                                                   TavroVulkanDiagnostics& diagnostics,
                                                   const Renderer3ds::PicaDrawView& view, NativePicaDrawWork& work,
                                                   const NativePicaRenderTarget& target) {
    const Tavro::PicaPreparedGeometry& geometry = *work.resolved.geometry;
    const NativePicaGeometryPlacement& placement = work.placement;
    // The vector lives in work and may hold streams from an earlier use; without clearing, those
    // would be added to this draw.
    work.ownedStreams.clear();
    for (const Tavro::PicaPreparedGeometryBinding& binding : geometry.packedBindings) {
        // Binding offsets are relative to the geometry, so the placement's start is added to
        // locate them in the buffer. A placement at 4096 and a binding at 96 give a stream offset
        // of 4192.
        work.ownedStreams.push_back({binding.binding, placement.offset + binding.offset, binding.size, binding.stride});
    }

    NativePicaOwnedDrawInputs in;
    in.frame_slot = frameRecording.Slot();
    in.frame_serial = frameRecording.mFrameCounter;
    in.pipeline = work.choice.pipeline->id;
    SetNativePicaOwnedUniforms(in, work.uniforms);
    in.seam_softening = work.textures.material.seam;
    in.vertex_buffer = placement.buffer;
    in.vertex_size = placement.bufferSize;
    in.vertex_mapped = static_cast<std::uint8_t*>(placement.mapped);
    in.persistent_geometry = placement.persistent;
    in.streams = work.ownedStreams;
    in.indexed = geometry.indexed;
    // Unlike the stream offsets, the index offset is passed without the placement offset added;
    // the next line supplies that separately.
    in.index_offset = geometry.indexOffset;
    in.placement_offset = placement.offset;
    in.index_count = geometry.elementCount;
    in.vertex_count = view.vertex_count;
    in.base_vertex = view.base_vertex;
    for (std::size_t slot = 0; slot < in.slots.size(); ++slot) {
        const NativePicaTextureSlot<TextureRecord>& bound = work.textures.slots[slot];
        // An empty slot takes the white texture's image and sampler state, so no slot is left
        // without a record. Its format and shadow flag still come from the slot itself.
        const TextureRecord& record = bound.texture != nullptr ? *bound.texture : textureTables.mWhiteFallbackTexture;
        in.slots[slot] = NativePicaOwnedTextureOf(record, bound.format);
        in.guest_samplers[slot] = record.samplerState;
        in.slot_shadow[slot] = bound.shadow;
    }
    // The material's base colour keeps the guest texture's sampler.
    const NativePicaDrawMaterialState& material = work.textures.material;
    // Must follow the loop, which writes every slot's sampler and would otherwise overwrite this
    // one.
    if (material.Bound() && material.sampler_source != nullptr) {
        in.guest_samplers[material.slot] = material.sampler_source->samplerState;
    }
    in.default_texture = NativePicaOwnedTextureOf(textureTables.mWhiteFallbackTexture, kNativePicaOwnedDefaultFormat);
    const Tavro::NriDirectionalShadowHistorySnapshot& history = work.receiver.history;
    // The view pointer is not part of this test; it counts towards the complete flag below
    // instead.
    in.directional_shadow.bound = work.receiver.receiver && PicaReceiverHistoryBound(*work.receiver.receiver);
    in.directional_shadow.image = history.atlasImage;
    in.directional_shadow.format = history.atlasFormat;
    // The atlas holds its tiles side by side, each a map of the history's resolution.
    in.directional_shadow.map_size = history.state.layout.resolution;
    // A history that reports zero tiles is described as one map, so the count is never 0.
    in.directional_shadow.map_count = std::max<std::uint32_t>(history.state.atlasTiles, 1);
    in.directional_shadow.complete =
        history.atlasImage != nullptr && history.atlasView != nullptr && history.currentKeyframeView != nullptr;
    in.directional_shadow.second_image = history.contactMaskImage;
    in.directional_shadow.second_width = history.contactMaskWidth;
    in.directional_shadow.second_height = history.contactMaskHeight;
    // The point atlas only for a program that reads it.
    const bool pointReceiver =
        Tavro::HasFeature(work.result->applied_features, Tavro::PicaShaderInstrumentationFeature::PointShadow);
    if (work.pointShadows) {
        // The first argument can be a plain true because this branch runs only when point shadows
        // exist; the outcome then depends on whether the applied program reads them.
        in.point_shadow.valid = NativePicaOwnedPointShadowReceiverValid(true, pointReceiver);
        in.point_shadow.image = work.pointShadows->atlas;
        in.point_shadow.format = kNativePicaOwnedShadowHistoryFormat;
        in.point_shadow.width = work.pointShadows->atlasWidth;
        in.point_shadow.height = work.pointShadows->atlasHeight;
    }
    RecordNativePicaOwnedPointShadowReceiver(diagnostics, work.classification.pointShadowLighting,
                                             in.point_shadow.valid);
    in.lookup_table_present = work.textures.lookup_table_present;
    in.lookup_table = NativePicaOwnedTextureOf(*work.textures.lookup_table, kNativePicaOwnedUintFormat);
    // in.pbr_maps stores addresses of these elements, so the array must stay in scope until the
    // description is built at the end of the function.
    std::array<NativePicaOwnedTextureSource, 4> maps{};
    for (std::size_t map = 0; map < maps.size(); ++map) {
        // A map that is null or is the white texture is treated as not supplied, and its pbr_maps
        // entry is left as initialised.
        if (material.maps[map] == nullptr || material.maps[map] == &textureTables.mWhiteFallbackTexture) continue;
        maps[map] = NativePicaOwnedTextureOf(*material.maps[map], kNativePicaOwnedDefaultFormat);
        in.pbr_maps[map] = &maps[map];
    }
    in.material_sampler = material.Bound() && material.sampler_source != nullptr
                              ? &material.sampler_source->samplerState
                              : nullptr;
    in.shadow_storage = target.shadow_storage.image;
    in.target_width = target.width;
    in.target_height = target.height;
    in.push_block = NativePicaTemporalPushBytes(work.temporal.push);
    in.viewport = {frameRecording.mStoredViewport.x,        frameRecording.mStoredViewport.y,
                   frameRecording.mStoredViewport.width,    frameRecording.mStoredViewport.height,
                   frameRecording.mStoredViewport.minDepth, frameRecording.mStoredViewport.maxDepth};
    in.scene_draw = work.classification.scene;
    // The push block carries the jitter in device units, twice its texture-space value.
    in.jitter_uv = {work.temporal.push.jitter[0] * 0.5f, work.temporal.push.jitter[1] * 0.5f};
    in.applied_features = work.result->applied_features;
    in.blend_constants = view.blend_constant;
    in.stencil_enabled = view.stencil_enabled ? 1 : 0;
    in.stencil_reference = view.stencil_reference;
    work.ownedDesc = BuildNativePicaOwnedDrawDesc(in);
}

}  // namespace Fast
