/*
 * Builds the lighting data a native draw hands to its shaders: the toon or uber effects block, the
 * surface lighting block with rim, global illumination and water, and the point and directional
 * shadow bindings. The free functions work on plain inputs and hold the rules; the backend members
 * at the end gather frame state and call them. The surface lighting block comes first, because the
 * directional receiver reads its lights and needs the view-to-world matrix produced with it. A
 * step that cannot be met yields an empty result rather than a partly valid one.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lighting.h"

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fast/directional_shadow_matrix.h"
#include "fast/pica/decode/pica_native_draw_environment.h"
#include "fast/tavro/settings/global_illumination_sources.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_builder.h"
#include "fast/tavro/shaders/variants/pica_surface_rim_assignment.h"
#include "fast/tavro/shaders/variants/pica_surface_water_assignment.h"
#include "fast/tavro/shaders/variants/pica_uber_effect_block.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_records.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_constants.h"

namespace Fast {

namespace {

using Renderer3ds::PicaSurfaceLightingUniforms;

// 2524 is 157 * 16 + 12, the fourth float of row 157. The number is tied to the block's layout and
// has to move with it.
constexpr std::size_t kFlowStrengthOffset = 2524;  // water_view_translation.w
constexpr std::uint8_t kCatalogueFloorFlag = 1u << 2;

// Copying the bytes avoids reading the block through an unrelated type. There is no bounds check,
// so offset + 4 must stay within the block.
float ReadFloat(const PicaSurfaceLightingUniforms& block, std::size_t offset) {
    float value = 0.0f;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(&block) + offset, sizeof(value));
    return value;
}

// The fourth component of float register `reg`, when it lies inside the uniforms and is finite.
std::optional<float> RegisterW(std::span<const std::uint8_t> uniforms, std::uint8_t reg) {
    // Registers are 16 bytes each and the fourth component starts 12 bytes in. Register 2 gives 80
    // + 32 + 12 = 124, so the uniforms must hold at least 128 bytes.
    const std::size_t offset = kPicaVertexUniformHeaderBytes + std::size_t{reg} * 16 + 12;
    if (offset + sizeof(float) > uniforms.size()) return std::nullopt;
    float value = 0.0f;
    std::memcpy(&value, uniforms.data() + offset, sizeof(value));
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

// Packs the toon settings as eight groups of four floats. The shader side relies on these
// positions, and slots without a setting, such as 13 and 15, stay zero.
std::array<float, 32> BuildPicaToonEffectBlock(const Tavro::ToonSettings& toon) {
    std::array<float, 32> b{};
    // Stores the band count less one, after clamping: 4 bands give 3, a setting of 0 gives 1 and a
    // setting of 9 gives 5.
    b[0] = static_cast<float>(std::clamp<int>(toon.LightBands, 2, 6) - 1);
    b[1] = toon.BandSoftness;
    b[2] = toon.Saturation;
    b[3] = toon.CustomLightBands ? 1.0f : 0.0f;
    std::copy(toon.ShadowTint.begin(), toon.ShadowTint.end(), b.begin() + 4);
    b[7] = toon.ShadowStrength;
    std::copy(toon.RimTint.begin(), toon.RimTint.end(), b.begin() + 8);
    b[11] = toon.RimStrength;
    b[12] = toon.Mode != Tavro::ToonMode::Off ? 1.0f : 0.0f;
    b[14] = toon.RimWidth;
    std::copy(toon.LightBandLevels.begin(), toon.LightBandLevels.end(), b.begin() + 16);
    // Thresholds start at 24, which leaves the levels slots 16 to 23; more than eight levels would
    // run into them.
    std::copy(toon.LightBandThresholds.begin(), toon.LightBandThresholds.end(), b.begin() + 24);
    return b;
}

PicaDrawEffectsBlock BuildPicaDrawEffectsBlock(const Tavro::ToonSettings& toon, bool uberProgram,
                                               const Tavro::PicaEffectDecisions& decisions) {
    PicaDrawEffectsBlock block;
    const std::array<float, 32> toonBlock = BuildPicaToonEffectBlock(toon);
    if (uberProgram) {
        const Tavro::PicaUberEffectBlock uber = Tavro::PackPicaUberEffectBlock(decisions, toonBlock);
        // The copy and the size below assume that the uber block fills the byte array exactly, so
        // a change to either type has to stop the build here.
        static_assert(sizeof(uber) == sizeof(block.bytes));
        std::memcpy(block.bytes.data(), &uber, sizeof(uber));
        block.size = sizeof(uber);
        return block;
    }
    // Only the leading toon bytes are written and the block keeps its default size. The constant
    // may not exceed the 128 bytes of the 32 floats.
    std::memcpy(block.bytes.data(), toonBlock.data(), kPicaToonEffectBlockBytes);
    return block;
}

// Turns a point shadow history into the atlas and slot identities the lighting block needs. No
// image, an invalid layout or no valid slot gives nothing, so a returned assignment has at least
// one usable row.
std::optional<Renderer3ds::PicaPointShadowAssignment> BuildPicaDrawPointShadowAssignment(
    const Tavro::NriPointShadowHistorySnapshot& h) {
    const Renderer3ds::PointShadowLayout layout{h.faceSize, h.tileSize, h.slotCount, h.atlasWidth, h.atlasHeight};
    // The layout is checked before the loop because its slot count bounds the indexing of the
    // history's slots.
    if (h.image == nullptr || !Renderer3ds::PointShadowLayoutValid(layout)) return std::nullopt;
    Renderer3ds::PicaPointShadowAssignment assignment;
    bool any = false;
    for (std::uint32_t row = 0; row < layout.slotCount; ++row) {
        if (!Renderer3ds::PointShadowSlotValid(h.slots[row])) continue;
        // Identities keep their row and are not packed together. With only rows 0 and 3 valid,
        // rows 1 and 2 hold the default identity.
        assignment.slotIdentities[row] = h.slots[row].identity;
        any = true;
    }
    if (!any) return std::nullopt;
    assignment.atlas = h.image;
    assignment.atlasWidth = layout.atlasWidth;
    assignment.atlasHeight = layout.atlasHeight;
    assignment.pointShadow = {h.range, h.strength, static_cast<float>(layout.faceSize), 2.0f};
    // The first two values are the size of one texel in atlas coordinates, for example 1/1024 for
    // a width of 1024. The layout check has to come first for these divisions.
    assignment.pointShadowAtlas = {1.0f / static_cast<float>(layout.atlasWidth),
                                   1.0f / static_cast<float>(layout.atlasHeight), Renderer3ds::kPointShadowNearFraction,
                                   1.0f};
    return assignment;
}

// Keeps a single view, for the last matrix asked for. The returned pointer refers to that storage,
// so the next call with another matrix overwrites what it points to. Null means that no view could
// be built.
const Renderer3ds::PicaSurfaceLightingView* PicaSurfaceLightingViewCache::Resolve(const std::array<float, 16>& matrix) {
    // Element-wise on purpose: NaN != NaN keeps a broken matrix from ever being reused.
    if (view_ && std::equal(matrix.begin(), matrix.end(), key_.begin())) return &*view_;
    // Counts attempts, including those that give no view.
    ++builds_;
    view_ = Renderer3ds::BuildPicaSurfaceLightingView(matrix);
    // The key is stored even when the build failed. The test for a held view above keeps such a
    // key from matching, so the same matrix is tried again next time.
    key_ = matrix;
    return view_ ? &*view_ : nullptr;
}

// Only NativePBR mode gives up the block, and only for a material that is not PBR.
bool PicaSurfaceLightingKeepsBlock(Tavro::SurfaceLightingMode mode, bool pbrMaterial) {
    return mode != Tavro::SurfaceLightingMode::NativePBR || pbrMaterial;
}

bool PicaDrawReceivesRim(const Renderer3ds::PicaDrawView& view, const PicaDrawClassification& c,
                         const Renderer3ds::PicaEnvironmentLighting& environment,
                         const Renderer3ds::PicaRimLightSettings& rim) {
    // Enabled blending with equation 0, source factor 1 and destination factor 0 counts as
    // replacing the target, the same as blending switched off.
    const bool replaces =
        !view.blend_enabled ||
        (view.blend_color_equation == 0 && view.blend_source_color == 1 && view.blend_destination_color == 0);
    // The Actors scope also needs the draw to be marked as actor geometry; a scope other than
    // these two targets nothing.
    const bool targeted = rim.scope == Renderer3ds::PicaRimLightScope::ActorsAndWorld ||
                          (rim.scope == Renderer3ds::PicaRimLightScope::Actors && view.native_actor_geometry);
    // Two switches are read on purpose: the environment's and the rim settings' own. For an
    // isolated draw the caller passes a copy of the environment with its rim off, while the
    // settings still point at the frame's, so the first switch is what stops the rim.
    return environment.rimLight.enabled && c.scene && rim.enabled && view.composition_layer == 1 &&
           !view.isolated_lighting && view.fragment_operation_mode == 0 && view.depth_test_enabled &&
           view.depth_write_enabled && !c.additive && !c.unlitPerPixel && !view.native_projected_shadow &&
           replaces && targeted;
}

// Fills the lighting block in stages: the base block from uniforms, light binding and environment,
// then the parts that depend on classification. Later stages overwrite fields of the base block,
// so they must stay after it. Water is added separately by the caller.
std::optional<PicaSurfaceLightingUniforms> BuildPicaDrawSurfaceLighting(const Renderer3ds::PicaDrawView& view,
                                                                        const PicaDrawClassification& c,
                                                                        const PicaDrawSurfaceLightingInputs& inputs,
                                                                        PicaSurfaceLightingViewCache& cache) {
    const std::span<const std::uint8_t> uniforms = view.vertex_uniform_bytes;
    // This guards both the four-byte read and the subspan below, which is undefined when it starts
    // past the end. Exactly 80 bytes pass and leave an empty register range.
    if (uniforms.size() < kPicaVertexUniformHeaderBytes || inputs.environment == nullptr) return std::nullopt;
    std::uint32_t booleans = 0;
    std::memcpy(&booleans, uniforms.data(), sizeof(booleans));

    const Renderer3ds::PicaSurfaceLightingView* lightingView = nullptr;
    // A draw without a matrix gets a null view, never the one cached for an earlier draw.
    if (view.light_binding.worldToView) lightingView = cache.Resolve(*view.light_binding.worldToView);

    Renderer3ds::PicaEnvironmentLighting isolatedEnvironment;
    const Renderer3ds::PicaEnvironmentLighting* environment = inputs.environment;
    // The frame's environment is shared between draws, so the rim is switched off in a copy. The
    // copy is declared outside this branch because the pointer is used until the function ends.
    if (c.isolated) {
        isolatedEnvironment = *inputs.environment;
        isolatedEnvironment.rimLight.enabled = false;
        environment = &isolatedEnvironment;
    }

    // The header is cut off here, so register 0 starts at offset 0 for the builder, whereas
    // RegisterW adds the header itself.
    std::optional<PicaSurfaceLightingUniforms> block = Renderer3ds::BuildPicaSurfaceLightingUniforms(
        view.temporal_vertex_program.hook_layout, booleans, uniforms.subspan(kPicaVertexUniformHeaderBytes),
        view.light_binding, *environment, lightingView, inputs.pointShadows);
    if (!block) return block;

    // The baked reference survives only for a per-pixel draw that is neither isolated nor lit by
    // fragment lighting; otherwise it is zeroed.
    if (!(c.perPixelMode && !c.isolated && !view.fragment_features.fragment_lighting)) {
        block->baked_reference_up = {};
    }
    if (inputs.rim != nullptr && PicaDrawReceivesRim(view, c, *environment, *inputs.rim)) {
        Renderer3ds::AssignPicaSurfaceRim(*block, *inputs.rim);
    }
    // Cleared first, so isolated draws and calls without settings carry zero weights instead of
    // what the builder left.
    block->gi_sources = {};
    if (!c.isolated && inputs.globalIllumination != nullptr) {
        const Tavro::GlobalIlluminationSourceWeights gi =
            Tavro::ResolveGlobalIlluminationSources(*inputs.globalIllumination);
        block->gi_sources = {gi.Weights[0], gi.Weights[1], gi.Weights[2], 0.0f};
    }
    // This component holds the reflection mode flag. The water flow step later writes components 0
    // to 2 only, which keeps it intact.
    block->water_flow[3] = inputs.reflections == Tavro::ReflectionMode::HiZ ? 1.0f : 0.0f;
    return block;
}

// The scene's own bodies win over the fallback, and the two are never mixed. With neither, the
// result has no bodies.
Renderer3ds::PicaSceneWaterBodies PicaDrawWaterBodies(const Renderer3ds::PicaSceneWaterBodies* scene,
                                                      const PicaDrawWaterInputs& water) {
    if (scene != nullptr && scene->count > 0) return *scene;
    Renderer3ds::PicaSceneWaterBodies bodies;
    if (water.fallbackBody) {
        bodies.bodies[0] = *water.fallbackBody;
        bodies.count = 1;
    }
    return bodies;
}

// A fallback body alone is not enough: the draw must be catalogued or the scene must have bodies.
// True also guarantees the bounds and a non-null view, which the caller dereferences without
// another test.
bool PicaDrawWantsWater(const PicaDrawWaterInputs& water, const Renderer3ds::PicaSurfaceLightingView* view,
                        const Renderer3ds::PicaSceneWaterBodies* scene) {
    const bool sceneBodies = scene != nullptr && scene->count > 0;
    return water.bounds.has_value() && view != nullptr && (sceneBodies || water.catalogued);
}

void ApplyPicaDrawWater(PicaSurfaceLightingUniforms& block, const Renderer3ds::PicaSurfaceLightingView& view,
                        const Renderer3ds::PicaSceneWaterBodies* scene, const PicaDrawWaterInputs& water,
                        float timeSeconds, const std::array<Renderer3ds::PicaWaterRing, 16>* rings) {
    if (!water.bounds) return;
    const auto& [minimum, maximum] = *water.bounds;
    const Renderer3ds::PicaSceneWaterBodies bodies = PicaDrawWaterBodies(scene, water);
    Renderer3ds::AssignPicaSurfaceWater(block, view, bodies, minimum, maximum, timeSeconds, water.catalogued, rings);
    if (water.catalogued && (water.catalogueFlags & kCatalogueFloorFlag) != 0) {
        const float height = maximum[1] - minimum[1];
        const float horizontal = std::max(maximum[0] - minimum[0], maximum[2] - minimum[2]);
        // Runs after the water assignment so that it overrides this component. A box 10 wide, 6
        // high and 8 deep qualifies, since 6 exceeds half of 10, and stores its lowest y; at
        // height 5 the value is left alone.
        if (height > 0.5f * horizontal) block.water_ripples[3] = minimum[1];
    }
}

// Derives a flow velocity from how the draw's texture offset moves between frames. True means the
// velocity was written; on false the block is unchanged, though a track may have advanced.
bool ApplyPicaDrawWaterFlow(PicaSurfaceLightingUniforms& block,
                            std::unordered_map<std::uint64_t, Renderer3ds::PicaWaterFlowTrack>& tracks,
                            const Renderer3ds::PicaDrawView& view, const Renderer3ds::PicaFrameTemporalSample& sample) {
    // The strength is read out of the block itself, so whatever fills that field has to run first.
    // The negated comparison also rejects NaN.
    if (!(ReadFloat(block, kFlowStrengthOffset) > 0.0f) || !sample.Available()) return false;
    const Renderer3ds::PicaVertexTextureCoordinateLayout& layout =
        view.temporal_vertex_program.hook_layout.texture_coordinates[0];
    if (!layout.Available()) return false;
    // Rows F and E of the affine transform carry the animated offset in their w.
    const std::optional<float> u = RegisterW(view.vertex_uniform_bytes, layout.bytes[12]);
    const std::optional<float> v = RegisterW(view.vertex_uniform_bytes, layout.bytes[13]);
    if (!u || !v) return false;
    // A full map is emptied as a whole rather than trimmed, which bounds its size. Tracked
    // surfaces then start over and lack flow until they have two samples again.
    if (tracks.size() >= kPicaWaterFlowTrackLimit) tracks.clear();
    // A missing key creates a fresh track. Draws with the same geometry identity share one, and so
    // share its samples.
    Renderer3ds::PicaWaterFlowTrack& track = tracks[view.geometry_identity];
    Renderer3ds::AdvancePicaWaterFlow(track, sample.currentSequence, sample.frameSeconds, {*u, *v});
    // A velocity needs two positions, so the first sample of a track yields no flow.
    if (track.samples < 2) return false;
    block.water_flow[0] = track.velocity[0];
    block.water_flow[1] = track.velocity[1];
    block.water_flow[2] = 1.0f;
    return true;
}

// Collects the lights that may be shadowed in fixed rows: 0 to 7 for the draw's lights, 8 for the
// environment's key light, 10 and 11 for scene points. Row 9 is not filled and stays disabled.
// Each row's slot equals its index.
std::optional<std::array<Tavro::PicaSurfaceShadowLight, Tavro::kPicaSurfaceShadowLightCount>>
BuildPicaSurfaceShadowLightTable(const PicaSurfaceLightingUniforms& block, bool materialWithFragmentLighting,
                                 std::span<const PicaDrawFragmentLight, 8> fragmentLights) {
    std::array<Tavro::PicaSurfaceShadowLight, Tavro::kPicaSurfaceShadowLightCount> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i].slot = static_cast<std::uint8_t>(i);
    // Rows 0 to 7 come from the fragment lights or from the block, never from both, because the
    // two describe different lighting paths.
    if (materialWithFragmentLighting) {
        for (std::size_t i = 0; i < fragmentLights.size(); ++i) {
            const PicaDrawFragmentLight& light = fragmentLights[i];
            table[i].direction = light.direction;
            table[i].enabled = light.present && light.enabled;
            table[i].positional = light.positional;
        }
    } else {
        for (std::size_t i = 0; i < block.lights.size(); ++i) {
            const auto& light = block.lights[i];
            // The fourth component is the enable flag, not part of the direction; likewise a
            // positive radius is what makes the light positional.
            table[i].direction = {light.direction_enabled[0], light.direction_enabled[1], light.direction_enabled[2]};
            table[i].enabled = light.direction_enabled[3] != 0.0f;
            table[i].positional = light.position_radius[3] > 0.0f;
        }
    }
    const bool key = block.environment_directions[0][3] != 0.0f;
    if (key) {
        const auto& d = block.environment_directions[0];
        table[8].direction = {d[0], d[1], d[2]};
        table[8].enabled = true;
    }
    // Only rows 10 and 11 exist for points, so a count of 5 is cut to 2 and the later points get
    // no row.
    const std::uint32_t points = std::min<std::uint32_t>(block.control[1], 2);
    for (std::uint32_t i = 0; i < points; ++i) {
        const auto& p = block.scene_points[i].position_radius;
        // For a positional row the direction field carries the light's position, which the
        // positional flag tells the reader.
        table[10 + i].direction = {p[0], p[1], p[2]};
        table[10 + i].enabled = true;
        table[10 + i].positional = true;
    }
    // Lights taken from the block do not justify a table on their own; without fragment lighting
    // it takes a key light or a scene point.
    if (!key && points == 0 && !materialWithFragmentLighting) return std::nullopt;
    return table;
}

bool PicaReceiverHistoryBound(const Tavro::PicaDirectionalShadowReceiverUniforms& receiver) {
    // Bit 0 of the flags byte tells about history and bit 1, tested below, selects the upload
    // size. Flags 3 mean bound history and the full size, flags 1 bound history and the short
    // size.
    return (receiver.block[Tavro::kPicaDirectionalShadowReceiverFlagsByte] & 1u) != 0;
}

std::size_t PicaReceiverUploadBytes(const Tavro::PicaDirectionalShadowReceiverUniforms& receiver) {
    return (receiver.block[Tavro::kPicaDirectionalShadowReceiverFlagsByte] & 2u) != 0
               ? Tavro::kPicaDirectionalShadowReceiverBytes
               : Tavro::kPicaDirectionalShadowReceiverShortBytes;
}

// ---- Backend members ----

std::optional<Renderer3ds::PicaPointShadowAssignment> VulkanPicaDrawStages::NativePicaPointShadowAssignment(
    const GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
    const PicaDrawClassification& classification) {
    // Testing the class first spares draws without point shadows the history lookup.
    if (!classification.pointShadowLighting) return std::nullopt;
    return BuildPicaDrawPointShadowAssignment(r.mPasses->mDirectionalShadows.FindLatestPointHistory(
        view.target_namespace, view.color_physical_address, r.mFrame->mFrameCounter));
}

// Produces the block and, when the draw has an invertible matrix, its view-to-world transform. An
// empty block means the draw goes without surface lighting.
GfxRenderingAPIVulkan::NativePicaSurfaceLighting VulkanPicaDrawStages::BuildNativePicaSurfaceLighting(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, const PicaDrawClassification& classification,
    const NativePicaWaterSurface& water, const Renderer3ds::PicaPointShadowAssignment* shadows) {
    NativePicaSurfaceLighting result;
    if (!classification.surfaceLightingCandidate) return result;
    const Tavro::EffectsSettings& effects = r.mFrameSettings->settings.Effects;
    const Renderer3ds::PicaEnvironmentLighting& environment = r.mFrameSettings->environment;
    const PicaDrawSurfaceLightingInputs inputs{.environment = &environment,
                                               .rim = &environment.rimLight,
                                               .globalIllumination = &effects.GlobalIllumination,
                                               .reflections = effects.Reflections.Mode,
                                               .pointShadows = shadows};
    // This call also refreshes the view cache when the draw has a matrix, which the cached lookup
    // below depends on.
    result.block =
        BuildPicaDrawSurfaceLighting(view, classification, inputs, r.mPicaDraw->mPicaSurfaceLightingViewCache);
    if (!result.block) return result;

    // Only this draw's own view: a view cached from another matrix would misplace the water.
    const Renderer3ds::PicaSurfaceLightingView* lightingView =
        view.light_binding.worldToView ? r.mPicaDraw->mPicaSurfaceLightingViewCache.Cached() : nullptr;
    const Renderer3ds::PicaSceneWaterBodies* scene = view.light_binding.waterBodies.get();
    const PicaDrawWaterInputs waterInputs{.bounds = water.bounds,
                                          .catalogued = water.catalogued,
                                          .fallbackBody = water.fallbackBody,
                                          .catalogueFlags = water.catalogueFlags};
    if (PicaDrawWantsWater(waterInputs, lightingView, scene)) {
        const float t =
            std::chrono::duration<float>(std::chrono::steady_clock::now() - r.mPicaDraw->mNativePicaStartTime).count();
        const std::array<Renderer3ds::PicaWaterRing, Renderer3ds::kPicaWaterRingCount>* rings = nullptr;
        if (scene != nullptr && scene->count > 0) {
            // Rings advance on a wrapped clock, clamped at zero first because fmod keeps the sign
            // of a negative time. They exist for scene bodies only; with a fallback body the
            // pointer stays null.
            rings =
                &r.AdvanceWaterRipples(*scene, std::fmod(std::max(t, 0.0f), Renderer3ds::kPicaSurfaceWaterClockPeriod));
        }
        ApplyPicaDrawWater(*result.block, *lightingView, scene, waterInputs, t, rings);
    }
    ApplyPicaDrawWaterFlow(*result.block, r.mPicaGeometry->mWaterFlowTracks, view,
                           r.mPicaScene->mSceneFrames[0].TemporalSample());

    if (view.light_binding.worldToView) {
        std::array<float, 16> inverted{};
        // A matrix that cannot be inverted costs a directional shadow receiver its whole block,
        // since it cannot be placed in world space. Other draws keep the block and merely lack the
        // transform.
        if (Tavro::InvertDirectionalShadowMatrix(*view.light_binding.worldToView, inverted)) {
            result.viewToWorld = inverted;
        } else if (classification.directionalShadowReceiver) {
            result.block.reset();
        }
    }
    return result;
}

// Finds the draw's shadow history and binds a receiver to it. The history is returned even when no
// receiver could be built, and the outcome is reported to the diagnostics in either case.
GfxRenderingAPIVulkan::NativePicaDirectionalReceiver VulkanPicaDrawStages::BuildNativePicaDirectionalReceiver(
    GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, const PicaDrawClassification& classification,
    std::uint8_t receiverMode, const NativePicaSurfaceLighting& lighting, bool materialWithFragmentLighting,
    bool surfaceShadowReception) {
    NativePicaDirectionalReceiver result;
    const bool attempted = (receiverMode == 2 || receiverMode == 3) && classification.directionalShadowReceiver;
    if (attempted) {
        result.history = r.mPasses->mDirectionalShadows.FindLatestHistory(
            view.target_namespace, view.color_physical_address, r.mFrame->mFrameCounter);
        const Tavro::NriDirectionalShadowHistorySnapshot& h = result.history;
        // Everything the binding needs is tested before the uniforms are decoded, so draws that
        // cannot receive skip that work.
        if (h.atlasImage != nullptr && h.atlasView != nullptr && h.currentKeyframeView != nullptr &&
            lighting.block && lighting.viewToWorld && surfaceShadowReception) {
            const Renderer3ds::PicaNativeDrawEnvironment environment = Tavro::DecodePicaNativeDrawEnvironment(
                view.vertex_uniform_bytes, view.fragment_uniform_bytes, view.fragment_features);
            std::array<PicaDrawFragmentLight, 8> lights{};
            const Renderer3ds::PicaFragmentLightingLayout& layout = view.fragment_features.fragment_lighting_layout;
            for (std::size_t i = 0; i < lights.size(); ++i) {
                const Renderer3ds::PicaNativeFragmentLight& source = environment.fragment_lights[i];
                lights[i].present = source.present != 0;
                lights[i].direction = source.position;
                lights[i].positional = !layout.lights[i].directional;
                // A light is on when its index appears among the first active entries of the
                // permutation. With a count of 2 and a permutation starting 3, 0, lights 3 and 0
                // are on. The size test guards against a count larger than the array.
                for (std::size_t k = 0; k < layout.active_light_count && k < layout.light_permutation.size(); ++k) {
                    lights[i].enabled = lights[i].enabled || layout.light_permutation[k] == i;
                }
            }
            // Both the material and the draw must use fragment lighting; otherwise the table falls
            // back to the block's lights.
            const bool materialLights = materialWithFragmentLighting && view.fragment_features.fragment_lighting;
            if (const auto table = BuildPicaSurfaceShadowLightTable(*lighting.block, materialLights, lights)) {
                result.receiver = Tavro::BuildPicaSurfaceShadowReceiverBinding(*lighting.viewToWorld, *table, h.state);
            }
        }
    }
    // No receiver counts as status 0. The flags below overlap: status 3 reports as nonzero, as at
    // least 2 and as exactly 3.
    const std::uint8_t status = result.receiver ? result.receiver->status : 0;
    r.mDiagnostics->RecordNriDirectionalShadowReceiver(attempted, status != 0, status >= 2, status == 2, status == 3,
                                                       status == 4,
                                                       result.receiver && PicaReceiverHistoryBound(*result.receiver));
    return result;
}

PicaDrawEffectsBlock VulkanPicaDrawStages::BuildNativePicaEffectsBlock(const GfxRenderingAPIVulkan& r, bool uberProgram,
                                                                       const Tavro::PicaEffectDecisions& decisions) {
    return BuildPicaDrawEffectsBlock(r.mFrameSettings->settings.Effects.Toon, uberProgram, decisions);
}

}  // namespace Fast
