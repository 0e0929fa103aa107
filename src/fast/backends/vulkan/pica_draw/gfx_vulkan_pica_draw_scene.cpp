/*
 * Turns one native draw into scene data: temporal motion state, water, surface emission, a scene
 * draw record, a shadow caster and a distance-field instance. The first half works on values
 * handed in by the caller. The stages in the second half gather those values from the backend's
 * state, call the first half and pass the results to the scene frame, the diagnostics and the
 * effect passes. The shadow and distance-field stages share one opaque-surface test, one cache key
 * formula and the same persistent geometry entries. Scene recording, temporal sampling and
 * publication all work on the first scene frame.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_sequence_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_geometry.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_view_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_topology.h"
#include "fast/directional_shadow_matrix.h"
#include "fast/pica_unit_surface_emission.h"
#include "fast/scene_view/scene_view_runtime.h"
#include "fast/tavro/effects/camera/sample_perspective.h"
#include "fast/tavro/effects/camera/sample_projection.h"
#include "fast/pica/pica_composition_target_reference.h"
#include "fast/pica/pica_texture_base_level_hash.h"
#include "fast/pica/pica_water_surface.h"
#include "fast/tavro/shaders/variants/pica_rigid_motion.h"
#include "tavro_native/scene/pica_surface_emission_registry.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_records.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_calls.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_constants.h"

namespace Fast {

namespace {

// Byte ranges inside the fragment uniform block: six four-float constants at 0 to 96, the buffer
// colour at 96 to 112 and the combiner program at 2112 to 2224, which is 112 bytes. The
// static_asserts in NativePicaDrawSurfaceEmission tie these ranges to the sizes of the types
// copied out.
constexpr std::size_t kCombinerConstantsEnd = 96;
constexpr std::size_t kBufferColourEnd = 112;
constexpr std::size_t kCombinerProgramOffset = 2112;
constexpr std::size_t kCombinerProgramEnd = 2224;
constexpr std::uint32_t kRgba8VkFormat = 37;  // VK_FORMAT_R8G8B8A8_UNORM
// A clip w at or below this is refused before the perspective divide, so a point on or behind the
// camera plane cannot yield a huge or mirrored position.
constexpr float kMinimumClipW = 1e-7f;

// Looks at the low three mask bits only, so a mask of 0x8 counts as writing no colour.
bool WritesColor(const Renderer3ds::PicaDrawView& view) { return (view.color_write_mask & 0x7u) != 0; }

}  // namespace

std::array<std::uint8_t, 32> NativePicaTemporalPushBytes(const NativePicaTemporalPushBlock& block) {
    std::array<std::uint8_t, 32> bytes{};
    // Copies exactly 32 bytes, so the block must be at least that large, and its memory layout is
    // the layout of the returned bytes. A member added beyond byte 32 would be dropped without
    // notice.
    std::memcpy(bytes.data(), &block, bytes.size());
    return bytes;
}

std::array<float, 2> NativePicaJitterUv(const std::array<float, 2>& frameJitter, std::uint32_t targetWidth,
                                        std::uint32_t targetHeight, bool dependencyFlush, bool temporalJitter) {
    // The size test also guards the divisions below. Jitter arrives in pixels and leaves as a
    // fraction of the target: 0.25 pixels on a target 400 wide gives 0.000625.
    if (dependencyFlush || !temporalJitter || targetWidth == 0 || targetHeight == 0) return {0.0f, 0.0f};
    return {frameJitter[0] / static_cast<float>(targetWidth), frameJitter[1] / static_cast<float>(targetHeight)};
}

// Compares where the origin of a rigidly moved draw lands on screen in the two frames. The flags
// are set in stages: current_decoded, then computed, then valid. An early return leaves the later
// ones unset, and the caller uses the difference between them.
NativePicaRigidMotion EstimateNativePicaRigidMotion(std::span<const std::uint8_t> currentUniforms,
                                                    std::span<const std::uint8_t> previousUniforms, bool flipped,
                                                    const std::array<float, 2>& previousJitter,
                                                    const std::array<float, 2>& jitterUv) {
    NativePicaRigidMotion result;
    std::array<float, 4> current{};
    // The current frame is decoded first and flagged on its own, because the temporal state later
    // uses that flag to tell deformed draws from rigid ones.
    if (!Tavro::DecodeCommonRigidOriginClip(currentUniforms, flipped, current)) return result;
    result.current_decoded = true;
    std::array<float, 4> previous{};
    if (!Tavro::DecodeCommonRigidOriginClip(previousUniforms, flipped, previous)) return result;
    // Written as a negated comparison so that a NaN w is refused as well as a small or negative
    // one.
    if (!(current[3] > kMinimumClipW) || !(previous[3] > kMinimumClipW)) return result;
    result.computed = true;
    for (std::size_t axis = 0; axis < 2; ++axis) {
        // Half the difference of the divided positions turns a clip range of 2 into a UV range of
        // 1. previousJitter is in clip units and needs the same half, while jitterUv is already in
        // UV. With x/w going from 0.1 now to 0.2 before, previous jitter 0.002 and jitterUv
        // 0.0005, the motion is 0.05 + 0.001 - 0.0005 = 0.0505.
        result.motion[axis] = (previous[axis] / previous[3] - current[axis] / current[3]) * 0.5f +
                              previousJitter[axis] * 0.5f - jitterUv[axis];
    }
    // Motion of more than one whole target width or height, or a non-finite value, is kept in the
    // result but not marked valid.
    result.valid = std::isfinite(result.motion[0]) && std::isfinite(result.motion[1]) &&
                   std::fabs(result.motion[0]) <= 1.0f && std::fabs(result.motion[1]) <= 1.0f;
    return result;
}

// Starts from a state that means no change since the last frame, then replaces parts of it as far
// as the tracking result allows. Three sources of motion compete: the previous frame's uniforms,
// the rigid estimate and the mode already held by the view.
NativePicaTemporalState ResolveNativePicaTemporalState(const NativePicaTemporalInputs& inputs) {
    using Status = Renderer3ds::PicaTemporalTrackStatus;
    NativePicaTemporalState state;
    // UV offsets become clip offsets by doubling, since clip space spans 2 where UV spans 1.
    const std::array<float, 2> jitter{inputs.jitter_uv[0] * 2.0f, inputs.jitter_uv[1] * 2.0f};
    state.push.jitter = jitter;
    // Using the current jitter and uniforms as the previous ones makes a draw without history
    // appear unmoved, rather than moved by the jitter difference.
    state.push.previous_jitter = jitter;
    state.previous_uniforms = inputs.vertex_uniforms;
    // A draw that was not offered to the tracker leaves before report is set, so the calling stage
    // records no diagnostics for it. The push mode also keeps its default.
    if (!inputs.track_ran) return state;

    // The pointer is tested along with the status because the history entry is dereferenced just
    // below.
    const bool tracked = inputs.status == Status::Tracked && inputs.previous != nullptr;
    if (tracked) {
        state.previous_uniforms = inputs.previous->vertex_uniforms;
        state.push.previous_jitter = inputs.previous->jitter;
        // The rigid estimate reads the transform through the program's layout, so without a usable
        // layout it is skipped and both current_decoded and valid stay unset.
        if (inputs.rigid_layout_usable) {
            state.rigid = EstimateNativePicaRigidMotion(inputs.vertex_uniforms, state.previous_uniforms, inputs.flipped,
                                                        state.push.previous_jitter, inputs.jitter_uv);
            // The motion stays in the block even when it is out of range; only the mode says it is usable.
            if (state.rigid.computed) state.push.rigid_motion = state.rigid.motion;
        }
    }
    // Real previous-frame uniforms count only if the draw was tracked, the vertex program has
    // temporal outputs and bit 0 of the shader's mode is set.
    state.previous_frame = tracked && inputs.vertex_temporal_output && (inputs.shader_temporal_mode & 1u) != 0;
    // Carries the whole mode rather than just bit 0. A tracked draw with shader mode 2 therefore
    // has previous_present 2 while previous_frame stays false.
    state.previous_present = tracked && inputs.vertex_temporal_output ? inputs.shader_temporal_mode : 0;
    state.push.previous_frame = state.previous_frame ? 1.0f : 0.0f;
    // Mode 2 tells the shader side that rigid_motion is usable; otherwise the view's own mode goes
    // through unchanged.
    state.push.mode = state.rigid.valid ? 2.0f : static_cast<float>(inputs.view_temporal_mode);

    state.report = true;
    // The kind of correspondence for diagnostics, best source first: 3 for previous-frame
    // uniforms, 2 for a valid rigid estimate with a shader that has a temporal mode, else the
    // shader's mode when the view's mode is 1. A draw with shader mode 1 and both sources
    // available reports 3, not 2.
    if (state.previous_frame) {
        state.correspondence = 3;
    } else if (state.rigid.valid && inputs.shader_temporal_mode != 0) {
        state.correspondence = 2;
    } else if (inputs.view_temporal_mode == 1) {
        state.correspondence = inputs.shader_temporal_mode;
    }
    // Previous-frame uniforms are in use although no common rigid origin was decoded. This also
    // holds when the layout was unusable and the estimate never ran.
    state.deformed = state.previous_frame && !state.rigid.current_decoded;
    state.ambiguous = inputs.status == Status::AmbiguousIdentity;
    return state;
}

// Tracking needs a presented scene draw that both tests and writes depth. Colour writes and the
// alpha test play no part here, unlike in NativePicaDrawWritesOpaqueSurface.
bool NativePicaDrawTracksTemporally(const Renderer3ds::PicaDrawView& view, bool sceneDraw, bool presentation) {
    return sceneDraw && presentation && view.fragment_operation_mode == 0 && view.depth_test_enabled &&
           view.depth_write_enabled;
}

// The test shared by the shadow caster and distance-field stages. A draw with the alpha test on
// fails it, though the same draw can still count as opaque for the reflection environment.
bool NativePicaDrawWritesOpaqueSurface(const Renderer3ds::PicaDrawView& view) {
    return WritesColor(view) && view.fragment_operation_mode == 0 && view.depth_write_enabled &&
           view.depth_test_enabled && !view.alpha_test_enabled;
}

std::uint64_t NativePicaGeometryCasterKey(std::uint64_t contentHash, std::uint64_t identityVersion,
                                          std::uint64_t identityKey, std::uint64_t vertexShader) {
    // The multiplication wraps modulo 2^64 and scrambles the content hash before the XORs. Without
    // it, a content hash equal to the identity key would cancel out and drop both from the key.
    return (contentHash * kPicaDrawGoldenRatio) ^ identityVersion ^ identityKey ^ vertexShader;
}

// Merges one draw's water into the target. Each of the three sources has its own frame stamp and
// is renewed only when a draw brings it, so older data can remain on the target and its stamp
// tells which frame it belongs to. The result says whether a body was seen; triangles alone do not
// make it true.
bool AddNativePicaDrawWater(Renderer3ds::NativePicaRenderTarget& target, std::uint64_t frame,
                            const std::shared_ptr<const Renderer3ds::PicaSceneWaterBodies>& bodies,
                            const NativePicaDrawWater& water) {
    bool seen = false;
    if (bodies != nullptr) {
        target.water_bodies = bodies;
        target.water_bodies_frame = frame;
        // An empty body list is still stored and stamped for this frame, but does not count as
        // water seen.
        seen = bodies->count > 0;
    }
    if (water.fallback_body) {
        const Renderer3ds::PicaSceneWaterBody& body = *water.fallback_body;
        // The first fallback body of a new frame resets the count. Old entries stay in the array,
        // but the count keeps them out of the search below.
        if (target.fallback_water_bodies_frame != frame) {
            target.fallback_water_body_count = 0;
            target.fallback_water_bodies_frame = frame;
        }
        const Renderer3ds::NativePicaFallbackWaterBody entry{
            {body.minX, body.minZ, body.maxX, body.maxZ, body.surfaceY}, body.properties};
        // Clamped to the array size so that the search range cannot run past the end.
        const std::uint32_t count =
            std::min<std::uint32_t>(target.fallback_water_body_count, target.fallback_water_bodies.size());
        const auto held = target.fallback_water_bodies.begin();
        // Adds the body only if no equal entry is held and there is room. When the array is full a
        // new body is dropped, yet the function still reports water as seen.
        if (std::find(held, held + count, entry) == held + count && count < target.fallback_water_bodies.size()) {
            target.fallback_water_bodies[count] = entry;
            target.fallback_water_body_count = count + 1;
        }
        seen = true;
    }
    if (water.triangles != nullptr) {
        // The triangle lists and their keys are parallel vectors: they are cleared together and
        // appended together, so one index addresses the same entry in both.
        if (target.water_triangles_frame != frame) {
            target.water_triangles.clear();
            target.water_triangle_keys.clear();
            target.water_triangles_frame = frame;
        }
        const auto& keys = target.water_triangle_keys;
        // Duplicates are found by key, not by pointer. Two draws in one frame with key 7 leave one
        // entry, the first.
        if (std::find(keys.begin(), keys.end(), water.triangles_key) == keys.end()) {
            target.water_triangles.push_back(water.triangles);
            target.water_triangle_keys.push_back(water.triangles_key);
        }
    }
    return seen;
}

Renderer3ds::NativeBlendState NativePicaViewBlendState(const Renderer3ds::PicaDrawView& view) {
    // The values are matched to members by position, so this order must follow the member order of
    // NativeBlendState.
    return {view.blend_enabled ? std::uint8_t{1} : std::uint8_t{0},
            view.blend_color_equation,
            view.blend_alpha_equation,
            view.blend_source_color,
            view.blend_destination_color,
            view.blend_source_alpha,
            view.blend_destination_alpha,
            view.blend_constant};
}

// Lifts the combiner program, its constants and the buffer colour out of the raw uniform bytes and
// evaluates them with the blend state. RecordNativePicaSceneDraw feeds the result to the emission
// registry.
float NativePicaDrawSurfaceEmission(std::span<const std::uint8_t> fragmentUniforms,
                                    const Renderer3ds::NativeBlendState& blend) {
    // The program is the last range read, so this one check covers all three copies. A shorter
    // block, say 2223 bytes, gives an emission of 1.
    if (fragmentUniforms.size() < kCombinerProgramEnd) return 1.0f;
    Renderer3ds::PicaTevProgram program;
    static_assert(sizeof(program) == kCombinerProgramEnd - kCombinerProgramOffset);
    // Copied rather than cast, because the byte span promises neither the alignment nor the object
    // type that a direct read would need.
    std::memcpy(&program, fragmentUniforms.data() + kCombinerProgramOffset, sizeof(program));
    float constants[6][4];
    static_assert(sizeof(constants) == kCombinerConstantsEnd);
    std::memcpy(constants, fragmentUniforms.data(), sizeof(constants));
    float bufferColour[4];
    static_assert(sizeof(bufferColour) == kBufferColourEnd - kCombinerConstantsEnd);
    std::memcpy(bufferColour, fragmentUniforms.data() + kCombinerConstantsEnd, sizeof(bufferColour));
    return Renderer3ds::PicaUnitSurfaceEmission(program, constants, bufferColour, blend);
}

// Works in two passes: first the image facts of each of the three units, then what the view says
// about the textures it lists. A unit can therefore carry an image and still have bound at 0 when
// the view does not name it.
std::array<Renderer3ds::PicaSceneTextureBinding, 3> BuildNativePicaSceneTextureBindings(
    const Renderer3ds::PicaDrawView& view, const std::array<NativePicaSceneTextureImage, 3>& slots) {
    std::array<Renderer3ds::PicaSceneTextureBinding, 3> textures{};
    for (std::size_t slot = 0; slot < textures.size(); ++slot) {
        const NativePicaSceneTextureImage& image = slots[slot];
        Renderer3ds::PicaSceneTextureBinding& binding = textures[slot];
        binding.image = image.image;
        binding.native_resource = image.native_resource;
        binding.width = image.width;
        binding.height = image.height;
        binding.mip_levels = image.mip_levels;
        binding.native_format = image.native_format ? 1 : 0;
        binding.integer_format = image.shadow ? 1 : 0;
        binding.unit = static_cast<std::uint8_t>(slot);
    }
    for (const Renderer3ds::PicaTextureView& texture : view.textures) {
        // The slot comes from the view and is used as an index, so slots from 3 up are skipped
        // here.
        if (texture.slot >= textures.size()) continue;
        Renderer3ds::PicaSceneTextureBinding& binding = textures[texture.slot];
        ApplyNativePicaSceneTextureView(texture, binding);
        binding.bound = 1;
        // Without a resolvable hash content_hash_known stays 0, which keeps an unset content_hash
        // from being taken for a real one in the emission loop.
        if (const std::optional<std::uint64_t> hash = ResolveNativeTextureBaseLevelContentHash(texture)) {
            binding.content_hash = *hash;
            binding.content_hash_known = 1;
        }
    }
    return textures;
}

// Starts from the record derived from the view alone and lays the backend's facts over it: target,
// shader, buffers, temporal state and textures. Optional inputs that are null leave their part of
// the record as it was.
Tavro::PicaSceneDrawRecordDesc BuildNativePicaSceneDrawRecord(
    const Renderer3ds::PicaDrawView& view, const NativePicaSceneRecordInputs& inputs,
    std::span<const Renderer3ds::PicaSceneTextureBinding> textures) {
    Tavro::PicaSceneDrawRecordDesc desc = BuildNativePicaSceneViewRecord(view);
    // Must come after the view record is built, since it replaces the domain with the one the
    // backend settled on.
    desc.composition_domain = inputs.effective_domain;
    if (inputs.caster_anchor != nullptr) desc.shadow_caster_anchor = *inputs.caster_anchor;

    Renderer3ds::PicaSceneRasterState& raster = desc.raster;
    const VkViewport& viewport = inputs.current_viewport;
    raster.display_viewport = {viewport.x, viewport.y, viewport.width, viewport.height};
    raster.display_scissor_x = inputs.current_scissor.offset.x;
    raster.display_scissor_y = inputs.current_scissor.offset.y;
    raster.display_scissor_width = inputs.current_scissor.extent.width;
    raster.display_scissor_height = inputs.current_scissor.extent.height;

    Renderer3ds::PicaSceneTargetState& target = desc.target;
    target.sample_count = inputs.sample_count;
    // Without a target the colour and depth parts are not filled in, and their present flags are
    // not raised.
    if (const Renderer3ds::NativePicaRenderTarget* native = inputs.target) {
        target.color_image = native->color.image;
        target.color_surface = native->color_surface_id;
        target.color_width = native->width;
        target.color_height = native->height;
        // Colour always gets this fixed format, while the depth format is supplied by the caller.
        target.color_vk_format = kRgba8VkFormat;
        target.color_present = 1;
        target.depth_image = native->depth.image;
        target.depth_surface = native->depth_surface_id;
        target.depth_width = native->width;
        target.depth_height = native->height;
        target.depth_vk_format = inputs.depth_vk_format;
        target.depth_present = 1;
    }

    if (const Tavro::PicaShaderPipelineResult* shader = inputs.shader) {
        // The first two pairs hold a shader identity with its text; the separate source identities
        // follow in their own members.
        desc.pipeline_vertex = {shader->vertex_shader_identity, shader->vertex_source};
        desc.pipeline_fragment = {shader->fragment_shader_identity, shader->fragment_source};
        desc.pipeline_vertex_identity = shader->vertex_source_identity;
        desc.pipeline_fragment_identity = shader->fragment_source_identity;
        desc.fragment_hooks = shader->fragment_hooks;
    }

    desc.geometry_persistent = inputs.geometry_persistent ? 1 : 0;
    desc.packed_bindings = inputs.packed_bindings;
    desc.packed_attributes = inputs.packed_attributes;

    desc.uniform_buffer = inputs.uniform_buffer;
    desc.uniform_buffer_size = inputs.uniform_buffer_size;
    desc.vertex_uniforms = inputs.vertex_uniforms;
    desc.fragment_uniforms = inputs.fragment_uniforms;
    desc.effect_uniforms = inputs.effect_uniforms;
    desc.fragment_lighting_uniforms = inputs.surface_lighting_uniforms;
    desc.fragment_uniform_bytes = view.fragment_uniform_bytes;
    if (const NativePicaTemporalState* temporal = inputs.temporal) {
        desc.previous_vertex_uniforms_present = temporal->previous_present;
        // Set for tracked and untracked draws alike, so a reader can tell a mode without bit 0
        // from a missing history.
        if (temporal->previous_frame) {
            desc.previous_vertex_uniforms = inputs.previous_vertex_uniforms;
            desc.previous_vertex_uniform_bytes = temporal->previous_uniforms;
        } else {
            // Keeps the offset but puts zero in the second member, so the record claims no
            // previous uniforms when the shader does not read them.
            desc.previous_vertex_uniforms = {inputs.previous_vertex_uniforms.offset, 0};
        }
    }

    desc.vertex_buffer = inputs.vertex_buffer;
    desc.vertex_buffer_size = inputs.vertex_buffer_size;
    desc.vertex_bindings = inputs.vertex_bindings;
    desc.indexed = inputs.indexed ? 1 : 0;
    desc.index_offset = inputs.index_offset;
    // Counts indices for an indexed draw and vertices otherwise, so it has to be read together
    // with indexed.
    desc.draw_count = inputs.indexed ? inputs.element_count : view.vertex_count;

    desc.textures = textures;
    if (const std::optional<NativePicaSceneTextureImage>& table = inputs.lookup_table) {
        desc.lookup_table = NativePicaSceneLookupTableBinding(table->image, table->width, table->height);
    }
    desc.perspective = inputs.perspective ? 1 : 0;
    desc.directional_caster_eligible = inputs.caster_eligible ? 1 : 0;
    return desc;
}

}  // namespace Fast

// The backend's stages over the functions above.

namespace Fast {

namespace {

// Reads the first four bytes of the vertex uniforms as one word in host byte order; a shorter span
// gives 0. The callers pass the bytes after the header separately.
std::uint32_t BooleanUniforms(std::span<const std::uint8_t> vertexUniforms) {
    std::uint32_t word = 0;
    if (vertexUniforms.size() >= sizeof(word)) std::memcpy(&word, vertexUniforms.data(), sizeof(word));
    return word;
}

}  // namespace

// Publishes the current scene view and camera for an opaque world draw, then lets the grass plan
// decide whether the draw supplies a grass surface. The publication has to come first, because the
// plan and the resolved camera both read from it.
void VulkanPicaDrawSteps::PublishNativePicaDrawScene(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                                     bool opaqueWorldScene, std::uint8_t grassFlag, bool perspective) {
    // Dependency flushes, draws outside the opaque world scene and frames without a valid grass
    // plan publish nothing and leave no ledger entry.
    if (!opaqueWorldScene ||
        r.mPicaCompositionSchedule->Purpose() == Renderer3ds::PicaCompositionSchedule::kDependencyFlush ||
        !r.mFrameSettings->grassGeometryPlan.Valid()) {
        return;
    }
    std::optional<Renderer3ds::PicaPerspectiveCameraState> camera =
        Tavro::SceneViewRuntime::Instance().LatestPerspective();
    if (camera) {
        // The draw's own projection, then its own world-to-view matrix, refine the latest runtime
        // camera, so the published camera matches what this draw was rendered with. If there is no
        // runtime camera, an empty one is published.
        if (const std::optional<Tavro::SampleProjection> projection =
                Tavro::DecodePicaPerspectiveProjection(view.vertex_uniform_bytes)) {
            camera = Tavro::ApplySampleProjection(*camera, *projection);
        }
        if (view.light_binding.worldToView) {
            camera = Tavro::ResolveSamplePerspective(*camera, *view.light_binding.worldToView);
        }
    }
    r.mDisplayPath->mNativeSceneView.Publish(r.mFrame->mFrameCounter, r.mPicaScene->mSceneFrames[0], camera);
    // Takes the scene view published on the line before, so these two calls must stay in this
    // order.
    r.mPicaScene->mScenePublication.Publish(r.mFrame->mFrameCounter, r.mPicaScene->mSceneFrames[0],
                                            r.mDisplayPath->mNativeSceneView);
    const Renderer3ds::PicaPerspectiveCameraState* resolvedCamera =
        r.mPicaScene->mScenePublication.ResolvePerspectiveCamera();
    const Tavro::EffectGeometryProviderDecision decision =
        r.mFrameSettings->grassGeometryPlan.ResolveInputs(r.mPicaScene->mScenePublication.View());
    bool published = false;
    // An authorised decision is not enough on its own; without a resolved camera the draw is
    // recorded as not published.
    if (decision == Tavro::EffectGeometryProviderDecision::Authorized && resolvedCamera != nullptr) {
        // The position found here is passed on as the draw's order within the sequence.
        const auto position = r.mPicaSequence->mPicaSequencePositions.find(view.submission_id);
        // A draw the sequence does not know has no order for grass; it is still recorded.
        if (position == r.mPicaSequence->mPicaSequencePositions.end()) {
            ++r.mPicaSequence->mPicaSequenceGrassUnordered;
        } else {
            published = PublishNativePicaGrassSurface(
                view, r.mFrame->mFrameCounter, r.mPicaSequence->mPicaSequenceGrassSurfaces,
                r.mFrameSettings->settings.Grass, true, grassFlag != 0, perspective, r.mPicaScene->mGrassGeometry,
                r.mPicaScene->mGrassDrawMemo, r.mPicaCompositionSchedule->SequenceId(), position->second, false);
        }
    }
    // Reached for every draw that passed the first gate, so refused and unordered draws are
    // counted too, with published false.
    r.mFrameSettings->grassGeometryLedger.RecordSourceInspection(decision, published);
}

void VulkanPicaDrawSteps::ObserveNativePicaReflectionEnvironment(std::uint64_t frameCounter,
                                                                 NativePicaRenderTarget& target,
                                                                 const Renderer3ds::PicaDrawView& view, bool sceneDraw,
                                                                 std::uint64_t fragmentShader) {
    // Differs from NativePicaDrawWritesOpaqueSurface by requiring a scene draw and by ignoring the
    // alpha test. Draws that are not opaque are still passed on, with the flag false.
    const bool opaque = sceneDraw && view.fragment_operation_mode == 0 && view.depth_test_enabled &&
                        view.depth_write_enabled && (view.color_write_mask & 0x7u) != 0;
    target.reflection_environment.Observe(frameCounter, view.fragment_source, view.fragment_uniform_bytes, opaque,
                                          fragmentShader);
}

// Gathers the inputs of ResolveNativePicaTemporalState from the frame settings, the view and the
// shader result, runs the history tracker when the draw qualifies, and reports the outcome.
NativePicaTemporalState VulkanPicaDrawStages::ResolveNativePicaDrawTemporalState(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, const NativePicaRenderTarget& target,
    const Tavro::PicaShaderPipelineResult& shader, bool sceneDraw, std::uint8_t viewTemporalMode) {
    const bool presentation =
        r.mPicaCompositionSchedule->Purpose() != Renderer3ds::PicaCompositionSchedule::kDependencyFlush;
    NativePicaTemporalInputs inputs;
    inputs.vertex_uniforms = view.vertex_uniform_bytes;
    inputs.flipped = view.flipped;
    inputs.rigid_layout_usable = view.temporal_vertex_program.hook_layout.transform.Available();
    // The helper takes a dependency-flush flag, hence the negated presentation; a flush or a frame
    // without temporal antialiasing gets zero jitter.
    inputs.jitter_uv = NativePicaJitterUv(r.mFrameSettings->jitter, target.width, target.height, !presentation,
                                          r.mFrameSettings->features.temporalAa);
    inputs.track_ran =
        r.mFrameSettings->features.temporalHistory && NativePicaDrawTracksTemporally(view, sceneDraw, presentation);
    if (inputs.track_ran) {
        // Stored in clip units, the same scale as the push block, because a later frame gets it
        // back as the previous jitter and halves it in the rigid estimate.
        const std::array<float, 2> jitter{inputs.jitter_uv[0] * 2.0f, inputs.jitter_uv[1] * 2.0f};
        // Tracking must come before the state is resolved: its status and previous entry decide
        // whether any history is used. The call also hands the history this draw's current jitter.
        const Renderer3ds::PicaTemporalTrackResult track = r.mFrameSettings->temporalHistory.Track(
            view, r.mFrame->mFrameCounter, r.mPicaScene->mSceneFrames[0].TemporalSample(), jitter);
        inputs.status = track.status;
        inputs.previous = track.previous;
    }
    inputs.view_temporal_mode = viewTemporalMode;
    inputs.vertex_temporal_output = shader.vertex_temporal_outputs != 0;
    inputs.shader_temporal_mode = shader.fragment_outcome.temporal_modes[0];
    NativePicaTemporalState state = ResolveNativePicaTemporalState(inputs);
    // Only draws that went through the tracker reach the diagnostics, so the counters are not
    // diluted by draws that never qualified.
    if (state.report) {
        r.mDiagnostics->RecordTemporalCorrespondence(static_cast<std::uint32_t>(inputs.status), state.correspondence);
        r.mDiagnostics->RecordTemporalDraw(state.rigid.valid, state.previous_frame, state.deformed, state.ambiguous);
    }
    return state;
}

// Finds or builds the directional shadow caster of a draw. It prefers one prepared earlier in the
// sequence and otherwise builds it from the packed geometry, through the geometry's cache when
// that is persistent.
GfxRenderingAPIVulkan::NativePicaDrawCaster VulkanPicaDrawStages::CaptureNativePicaDrawCaster(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, bool opaqueWorldScene,
    const PicaDrawVertexInput& input, const Tavro::PicaGeometryResolveResult& resolved) {
    NativePicaDrawCaster result;
    result.eligible =
        opaqueWorldScene && input.LayoutUsable() && r.mFrameSettings->directionalShadowBarriers.Valid() &&
        Tavro::PicaExtensionPassEnabled(r.mFrameSettings->graph, Tavro::PicaExtensionPass::DirectionalShadowLighting) &&
        NativePicaDrawWritesOpaqueSurface(view);
    if (!result.eligible) return result;
    // A prepared caster is looked up by submission and copied out, which skips the geometry checks
    // and the build. The anchor stays null on this path.
    if (const auto prepared = r.mPicaSequence->mPicaSequenceShadowCasters.find(view.submission_id);
        prepared != r.mPicaSequence->mPicaSequenceShadowCasters.end()) {
        result.caster = prepared->second;
        r.mDiagnostics->RecordNriDirectionalShadowPreparedReuse();
        return result;
    }
    const Tavro::PicaPreparedGeometry* geometry = resolved.geometry;
    const std::span<const std::uint8_t> uniforms = view.vertex_uniform_bytes;
    std::array<float, 16> viewToWorld{};
    // The matrix is tested before it is dereferenced by the inversion at the end of the chain. The
    // size test protects the later subspan, which is undefined past the end of the span. On
    // failure the draw stays eligible with an empty caster.
    if (geometry == nullptr || !geometry->packedAvailable || !view.light_binding.worldToView ||
        uniforms.size() < kPicaVertexUniformHeaderBytes ||
        !Tavro::InvertDirectionalShadowMatrix(*view.light_binding.worldToView, viewToWorld)) {
        return result;
    }
    // A throwaway cache for geometry that does not persist, paired with key 0; it lives only for
    // this call.
    Renderer3ds::PicaShadowCasterCache fresh;
    Renderer3ds::PicaShadowCasterCache* cache = &fresh;
    std::uint64_t key = 0;
    if (resolved.persistent) {
        // A persistent geometry uses the cache in its table entry, so later draws can find it
        // again. If the entry is absent the local cache serves, still with the real key.
        if (const auto entry = r.mPicaGeometry->mNativePicaGeometry.find(geometry->identityKey);
            entry != r.mPicaGeometry->mNativePicaGeometry.end()) {
            cache = &entry->second.casterCache;
        }
        // The vertex shader is part of the key because the same vertices under another program can
        // end up in other positions.
        key = NativePicaGeometryCasterKey(geometry->contentHash, geometry->identityVersion, geometry->identityKey,
                                          view.vertex_shader_key);
        result.anchor =
            r.ShadowCasterAnchor(geometry->identityKey, Renderer3ds::TemporalIdentityOf(view), view.submission_id);
    }
    // Kept as a named local because its view is handed to the builder and has to stay alive
    // through that call.
    const PicaDrawShadowGeometry shadowGeometry(*geometry, input, view.base_vertex);
    // The uniforms are split in two: the leading word holds the boolean uniforms, and the rest
    // starts after the header.
    result.caster = r.mPicaSequence->mPicaSequenceHooks.buildShadowCaster(
        shadowGeometry.view, view.temporal_vertex_program.hook_layout, BooleanUniforms(uniforms),
        uniforms.subspan(kPicaVertexUniformHeaderBytes), viewToWorld, key, *cache, result.anchor);
    return result;
}

// Notes what this draw reveals about the frame on the target: its view matrix, its water and its
// projection. Views and projections come only from opaque world draws, water from any scene draw.
void VulkanPicaDrawStages::RecordNativePicaSceneTargetStatistics(GfxRenderingAPIVulkan& r,
                                                                 NativePicaRenderTarget& target,
                                                                 const Renderer3ds::PicaDrawView& view, bool sceneDraw,
                                                                 bool opaqueWorldScene,
                                                                 const NativePicaWaterSurface& water) {
    const std::uint64_t frame = r.mFrame->mFrameCounter;
    if (opaqueWorldScene && view.light_binding.worldToView) {
        // The slot is the frame number modulo the ring size; with three slots, frame 7 would use
        // slot 1. Frames a full ring apart share a slot, so the frame number goes along with the
        // matrix.
        target.sample_views[frame % target.sample_views.size()].Observe(frame, *view.light_binding.worldToView);
    }
    if (sceneDraw) {
        const NativePicaDrawWater drawWater{water.fallbackBody, water.triangles, water.trianglesKey};
        // The water serial moves only when a body was seen, so a draw that brings nothing but
        // triangles leaves it unchanged.
        if (AddNativePicaDrawWater(target, frame, view.light_binding.waterBodies, drawWater)) {
            r.mDisplayPath->mWaterFrameSerial = frame;
        }
    }
    if (opaqueWorldScene) {
        // A draw whose uniforms do not decode as a perspective projection adds nothing to the
        // ring.
        if (const std::optional<Tavro::SampleProjection> projection =
                Tavro::DecodePicaPerspectiveProjection(view.vertex_uniform_bytes)) {
            target.sample_projections[frame % target.sample_projections.size()].Observe(frame, *projection);
        }
    }
}

// Offers an opaque draw to the scene distance field as a world-space instance. The cheap tests
// come first, then the one-time setup of the pass, then the tests that need its state or a matrix
// inversion.
void VulkanPicaDrawStages::SubmitNativePicaSceneDistanceField(GfxRenderingAPIVulkan& r,
                                                              const Renderer3ds::PicaDrawView& view,
                                                              const PicaDrawVertexInput& input,
                                                              const Tavro::PicaGeometryResolveResult& resolved) {
    const std::span<const std::uint8_t> uniforms = view.vertex_uniform_bytes;
    if (!Tavro::PicaExtensionPassEnabled(r.mFrameSettings->graph, Tavro::PicaExtensionPass::SceneDistanceField) ||
        !input.LayoutUsable() || view.vertex_bindings.empty() || !NativePicaDrawWritesOpaqueSurface(view) ||
        !view.light_binding.worldToView || uniforms.size() < kPicaVertexUniformHeaderBytes) {
        return;
    }
    if (!r.mPasses->mBrixelizerScene.Available() && !r.mPicaDraw->mSceneDistanceFieldTried) {
        // Set before the attempt, so a failed setup is not repeated by each following draw.
        r.mPicaDraw->mSceneDistanceFieldTried = true;
        if (!r.mPasses->mBrixelizerScene.Initialize(r.mCore->mPhysicalDevice, r.mCore->mDevice, 2)) {
            static std::atomic<bool> reported{false};
            // The exchange lets the message through once per process, even if several threads or
            // backend instances get here.
            if (!reported.exchange(true)) {
                std::fprintf(stderr, "CORVANE_SCENE_DISTANCE_FIELD unavailable=\"%s\"\n",
                             r.mPasses->mBrixelizerScene.UnavailableReason().c_str());
            }
        }
    }
    std::array<float, 16> viewToWorld{};
    const Tavro::PicaPreparedGeometry* geometry = resolved.geometry;
    // Interpolated samples are left out, so only geometry from uninterpolated ones goes in. The
    // inversion stands last because it is the step that fills viewToWorld, and the matrix was
    // already checked above.
    if (r.mPicaScene->mSceneFrames[0].TemporalSample().interpolated || geometry == nullptr ||
        !geometry->packedAvailable ||
        !r.mPasses->mBrixelizerScene.AcceptsExecution(r.mFrame->mFrameCounter,
                                                      r.mPicaCompositionSchedule->SequenceId()) ||
        !Tavro::InvertDirectionalShadowMatrix(*view.light_binding.worldToView, viewToWorld)) {
        return;
    }
    Renderer3ds::PicaGiGeometryCache fresh;
    Renderer3ds::PicaGiGeometryCache* cache = &fresh;
    std::uint64_t key = 0;
    if (resolved.persistent) {
        // Same scheme as in the caster stage, but with the entry's own distance-field cache; the
        // two kinds of derived data share a key and never a cache.
        if (const auto entry = r.mPicaGeometry->mNativePicaGeometry.find(geometry->identityKey);
            entry != r.mPicaGeometry->mNativePicaGeometry.end()) {
            cache = &entry->second.giCache;
        }
        key = NativePicaGeometryCasterKey(geometry->contentHash, geometry->identityVersion, geometry->identityKey,
                                          view.vertex_shader_key);
    }
    const PicaDrawShadowGeometry shadowGeometry(*geometry, input, view.base_vertex);
    // Unlike the shadow caster, this build also needs the topology, converted to the scene's own
    // enumeration.
    const Renderer3ds::PicaGiInstance instance = Renderer3ds::BuildPicaGiInstance(
        shadowGeometry.view, ToPicaSceneTopology(view.topology), view.temporal_vertex_program.hook_layout,
        BooleanUniforms(uniforms), uniforms.subspan(kPicaVertexUniformHeaderBytes), viewToWorld, key, *cache);
    r.mPasses->mBrixelizerScene.Submit(instance);
}

// Completes the record inputs with target and device facts, describes the bound textures, reports
// emission and records the draw in the scene frame. inputs is taken by value, so filling it in
// here does not alter the caller's copy.
Tavro::PicaSceneRecordStatus VulkanPicaDrawStages::RecordNativePicaSceneDraw(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, NativePicaSceneRecordInputs inputs,
    const NativePicaRenderTarget& target, const std::array<const TextureRecord*, 3>& slots,
    const std::array<bool, 3>& shadowSlots, const TextureRecord* lookupTable) {
    inputs.target = &target;
    inputs.sample_count = static_cast<std::uint32_t>(VulkanPicaTargetCalls::SampleCount(*r.mPicaTargets));
    inputs.depth_vk_format = static_cast<std::uint32_t>(r.mSwapchainState->DepthFormat());
    std::array<NativePicaSceneTextureImage, 3> images{};
    for (std::size_t slot = 0; slot < images.size(); ++slot) {
        // An empty slot keeps a default image, so its binding still exists with its unit number
        // set.
        if (const TextureRecord* record = slots[slot]) {
            // The native handle is stored as an integer for identification; the record does not
            // take ownership of the image through it.
            images[slot] = {record->image,
                            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record->nriImage)),
                            record->width,
                            record->height,
                            record->mipLevels,
                            record->nriOwned,
                            shadowSlots[slot]};
        }
    }
    if (lookupTable != nullptr) {
        // The lookup table is described with one mip level, no native resource and neither format
        // flag set.
        inputs.lookup_table = NativePicaSceneTextureImage{lookupTable->image, 0, lookupTable->width,
                                                          lookupTable->height, 1, false, false};
    }
    const std::array<Renderer3ds::PicaSceneTextureBinding, 3> textures = BuildNativePicaSceneTextureBindings(view, images);

    Renderer3ds::PicaSurfaceEmissionRegistry& emission = Renderer3ds::PicaSurfaceEmissionRegistry::Instance();
    // Computed at most once per draw, and only if a bound texture with a known hash is followed.
    // The strength depends on the draw's uniforms and blend state, not on the texture, so all
    // followed textures of the draw share it.
    std::optional<float> strength;
    for (const Renderer3ds::PicaSceneTextureBinding& binding : textures) {
        if (binding.bound == 0 || binding.content_hash_known == 0 || !emission.Follows(binding.content_hash)) continue;
        if (!strength) strength = NativePicaDrawSurfaceEmission(view.fragment_uniform_bytes, NativePicaViewBlendState(view));
        emission.Observe(binding.content_hash, *strength);
    }

    // The texture array and the inputs are locals of this function and outlive the call, so the
    // description can refer to them until Record returns.
    return r.mPicaScene->mSceneFrames[0].Record(BuildNativePicaSceneDrawRecord(view, inputs, textures));
}

}  // namespace Fast
