/*
 * Prepares a published composition sequence for the effect passes and runs those passes at their
 * places between the replayed draws. Publishing compiles the sequence into a schedule and opens
 * the second scene frame; preparation then captures grass surfaces and shadow casters draw by
 * draw. At replay, the anchor step runs shadow maps, grass and the pre-UI work just before the
 * draw each is anchored to. These stages share the schedule, the sequence state and the frame
 * counter, so a sequence must be published in the same frame before its draws are prepared. Hooks
 * in the sequence state can replace several decisions and passes.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_state.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_sequence_state.h"
#include "fast/backends/vulkan/gfx_vulkan_arithmetic.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_geometry.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lookup.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_view_state.h"
#include "fast/directional_shadow_matrix.h"
#include "fast/pica/pica_extension_schedule.h"
#include "fast/pica_perspective_projection.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "tavro_native/scene/world_debug_line_runtime.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/device/gfx_vulkan_adapter_facts.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_sequence_steps.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_constants.h"

namespace Fast {
namespace {

using Renderer3ds::PicaCompositionSchedule;
using Clock = std::chrono::steady_clock;

// Serves both as the allowed idle time and as the interval between prunes. An anchor last used
// exactly 600 frames before a prune survives it and is dropped by the next one, so it can stay for
// about 1200 frames.
constexpr std::uint64_t kAnchorLifetimeFrames = 600;
// The exact size an alpha-tested caster's fragment uniform block must have; a draw with any other
// size is not captured.
constexpr std::size_t kCasterFragmentUniformBytes = 6112;
constexpr std::uint8_t kUiDomain = 2;
constexpr std::uint8_t kOpaqueWorldLayer = 1;
constexpr std::uint8_t kTransparentWorldLayer = 2;
constexpr std::uint8_t kTriangleFan = 2;
constexpr std::uint8_t kAlphaNever = 0;
constexpr std::uint8_t kAlphaAlways = 1;
constexpr std::uint8_t kShadowTextureType = 3;
constexpr auto kPreUiStage = static_cast<Renderer::ExtensionStage>(9);

// The result depends on the order of the mixed values, so callers must feed fields in a fixed
// order to get the same key again. Unsigned overflow wraps and is part of the mixing.
std::uint64_t Combine(std::uint64_t seed, std::uint64_t value) {
    return seed ^ (value + kPicaDrawGoldenRatio + (seed << 6) + (seed >> 2));
}

// What a silhouette depends on beyond the texture's own hash: the pack replacement's pixels, never the
// image handle, which changes on every re-creation and may be reused after a pack swap.
std::uint64_t ReplacementIdentity(const GfxRenderingAPIVulkan::TextureRecord& record) {
    return record.packPayload != nullptr ? record.packPayload->contentHash : 0;
}

// Callers may pass a null error pointer; the message is then dropped and only their false result
// reports the failure.
void Fail(std::string* error, const std::exception& failure) {
    if (error != nullptr) *error = failure.what();
}

// "CORVANE_GRASS_MASK_DIAGNOSTICS": per frame counter, the preparation's grass captures. Process-wide,
// used on the replay thread only.
struct GrassMaskDiagnostics {
    bool enabled = std::getenv("CORVANE_GRASS_MASK_DIAGNOSTICS") != nullptr;
    std::uint64_t frame = 0;
    std::size_t draws = 0;
    std::size_t captured = 0;
    double milliseconds = 0.0;

    // A frame's totals are printed when the first note of another frame arrives. For notes in
    // frames 7, 7 and 9, the line for frame 7 with two draws appears during frame 9; the totals of
    // the last noted frame stay unprinted.
    void Note(std::uint64_t frameCounter, bool capture, double spent) {
        if (!enabled) return;
        if (frameCounter != frame) {
            if (draws != 0) {
                std::fprintf(stderr, "CORVANE_GRASS_MASK frame=%llu preparation_draws=%zu captured=%zu cpu_ms=%.3f\n",
                             static_cast<unsigned long long>(frame), draws, captured, milliseconds);
            }
            frame = frameCounter;
            draws = 0;
            captured = 0;
            milliseconds = 0.0;
        }
        ++draws;
        if (capture) ++captured;
        milliseconds += spent;
    }
};

GrassMaskDiagnostics& GrassMask() {
    // Built on the first call, which is also when the environment variable is read; setting it
    // later has no effect.
    static GrassMaskDiagnostics diagnostics;
    return diagnostics;
}

bool gWorldDebugLinesReported = false;

// The hook offsets the alpha-tested caster program splices at, beyond what ValidFor checks: the
// lighting block's start and end.
bool AlphaCasterHooksPresent(const Renderer3ds::PicaShaderHookLayout& layout, std::string_view source) {
    return layout.ValidFor(source) && layout.lighting_offset != Renderer3ds::kPicaShaderOffsetNone &&
           layout.lighting_end_offset != Renderer3ds::kPicaShaderOffsetNone;
}

// The slot limit does more than filter: the capture indexes its three-element arrays with
// texture.slot and relies on this test having run. Textures with GPU copy references are refused,
// and a type other than 0 is accepted only as the shadow type in slot 0.
bool AlphaCasterTexturesUsable(const Renderer3ds::PicaDrawView& view) {
    for (const Renderer3ds::PicaTextureView& texture : view.textures) {
        if (texture.slot > 2 || !texture.copy_references.empty()) return false;
        if (texture.type != 0 && !(texture.slot == 0 && texture.type == kShadowTextureType)) return false;
    }
    return true;
}

}  // namespace

// Tells which passes would use prepared draws this frame. A hook replaces the whole answer;
// otherwise a shadow pass counts only if its barriers and schedule are valid and the frame graph
// has the pass enabled, so no draws are captured for a pass that cannot run.
GfxRenderingAPIVulkan::NativePicaSequenceConsumers VulkanPicaSequenceSteps::PicaSequenceConsumers(
    const GfxRenderingAPIVulkan& r) {
    if (r.mPicaSequence->mPicaSequenceHooks.consumers != nullptr) return *r.mPicaSequence->mPicaSequenceHooks.consumers;
    const FrameSettingsStep& frame = *r.mFrameSettings;
    NativePicaSequenceConsumers consumers;
    consumers.directionalShadows =
        frame.directionalShadowBarriers.Valid() && frame.directionalShadowSchedule.Valid() &&
        Tavro::PicaExtensionPassEnabled(frame.graph, Tavro::PicaExtensionPass::DirectionalShadowLighting);
    consumers.pointShadows = frame.pointShadowBarriers.Valid() && frame.pointShadowSchedule.Valid() &&
                             Tavro::PicaExtensionPassEnabled(frame.graph, Tavro::PicaExtensionPass::PointShadowLighting);
    consumers.grass = frame.grassGeometryPlan.Valid();
    return consumers;
}

// Derives the switches from the frame's features. A hook overrides all of them together, so it
// must fill in every switch and not only the one it wants to change.
GfxRenderingAPIVulkan::NativePicaSequenceSwitches VulkanPicaSequenceSteps::PicaSequenceSwitches(
    const GfxRenderingAPIVulkan& r) {
    const FrameFeatures& features = r.mFrameSettings->features;
    NativePicaSequenceSwitches switches;
    switches.effectsDisabled = features.nativeFidelity;
    switches.temporalHistory = features.temporalHistory;
    // The scene is composed before the interface whenever a temporal composite or upscaler would
    // otherwise smear the interface; the overlay pass draws the interface over a committed scene.
    switches.preUiComposition = features.upscaleOrMotionComposite;
    switches.preUiSceneCommit = features.uiOverlayPass;
    switches.sceneBeforeUiSnapshot = features.uiOverlayPass;
    if (r.mPicaSequence->mPicaSequenceHooks.switches != nullptr) {
        switches = *r.mPicaSequence->mPicaSequenceHooks.switches;
    }
    return switches;
}

// Makes a sequence the current one. It is compiled into a local schedule first, so a sequence that
// fails the checks or the compilation leaves the previous schedule in place. Exceptions do not
// leave the function: they become a false result and a message.
bool GfxRenderingAPIVulkan::PublishPicaCompositionSequence(const Renderer3ds::PicaCompositionSequenceView& sequence,
                                                           std::string* error) {
    try {
        if (!mFrame->mFrameActive) {
            throw std::runtime_error("native PICA composition sequence published outside an active Vulkan frame");
        }
        // Replacing a schedule that still has open draws would lose them, so the consumed count
        // must equal the published one: 11 of 12 is refused. The identity check comes second and
        // catches the same sequence being published twice in a row.
        if (mPicaCompositionSchedule->Valid()) {
            if (mPicaCompositionSchedule->ConsumedDrawCount() !=
                mPicaCompositionSchedule->Stats().published_draw_count) {
                throw std::runtime_error("previous native PICA composition sequence was not fully consumed");
            }
            if (mPicaCompositionSchedule->SequenceId() == sequence.sequence_id) {
                throw std::runtime_error("native PICA composition sequence identity was reused");
            }
        }
        PicaCompositionSchedule compiled;
        std::string compileError;
        if (!compiled.Compile(sequence, &compileError)) {
            throw std::runtime_error("native PICA composition schedule failed: " + compileError);
        }
        const std::uint64_t frame = mFrame->mFrameCounter;
        Renderer3ds::PicaTemporalHistory& history = mFrameSettings->temporalHistory;
        // The order of the tests matters: PrepareSequence runs only while temporal history is
        // switched on, and the message only when it fails with the duplicate count at exactly one.
        // Publication continues in either case.
        if (VulkanPicaSequenceSteps::PicaSequenceSwitches(*this).temporalHistory &&
            !history.PrepareSequence(sequence, frame) && history.DuplicateTargetCount() == 1) {
            std::fprintf(stderr,
                         "CORVANE_TEMPORAL_DUPLICATE_TARGET frame=%llu: a target was presented twice in one host "
                         "frame; its second sequence draws without motion history\n",
                         static_cast<unsigned long long>(frame));
        }
        *mPicaCompositionSchedule = std::move(compiled);

        // Positions and surfaces belong to one sequence. They are cleared even without a grass
        // consumer, so that a submission id of the previous sequence cannot be found again.
        mPicaSequence->mPicaSequencePositions.clear();
        mPicaSequence->mPicaSequenceGrassSurfaces.clear();
        if (VulkanPicaSequenceSteps::PicaSequenceConsumers(*this).grass &&
            mPicaCompositionSchedule->Purpose() == PicaCompositionSchedule::kPresentation) {
            for (std::size_t position = 0; position < sequence.draws.size(); ++position) {
                // If a submission id occurs twice, the later position wins: an id at positions 3
                // and 8 is stored as 8.
                mPicaSequence->mPicaSequencePositions.insert_or_assign(sequence.draws[position].submission_id, position);
            }
        }
        // Stamps the frame counter into the scene frame; PreparePicaSequenceDraw compares it to
        // refuse draws of a sequence published in another frame.
        mPicaScene->mSceneFrames[1].BeginFrame(mFrame->Slot(), frame);
        mPicaSequence->mPicaSequenceShadowCasters.clear();
        VulkanPicaSequenceSteps::PruneNativePicaShadowCasterAnchors(*this);
        mDiagnostics->RecordPicaCompositionSchedule(mPicaCompositionSchedule->Stats());
        return true;
    } catch (const std::exception& failure) {
        Fail(error, failure);
        return false;
    }
}

// Called for every published sequence but walks the map at most once per 600 frames: after a prune
// in frame 1000 the next one comes no earlier than frame 1600.
void VulkanPicaSequenceSteps::PruneNativePicaShadowCasterAnchors(GfxRenderingAPIVulkan& r) {
    const std::uint64_t frame = r.mFrame->mFrameCounter;
    if (frame < r.mPicaSequence->mPicaShadowCasterAnchorNextPrune) return;
    r.mPicaSequence->mPicaShadowCasterAnchorNextPrune = frame + kAnchorLifetimeFrames;
    // last use + 600 < frame, without overflowing the sum.
    std::erase_if(r.mPicaSequence->mPicaShadowCasterAnchors, [frame](const auto& entry) {
        const std::uint64_t lastUse = entry.second.lastUseFrame;
        return lastUse < frame && frame - lastUse > kAnchorLifetimeFrames;
    });
}

// A cheap filter that needs only the draw reference, not the full view. It answers no unless a
// presentation sequence is current, at least one consumer is active and owned draws are enabled.
// PreparePicaSequenceDraw applies it again, so both always agree on the same state.
bool GfxRenderingAPIVulkan::WantsPicaSequenceDrawPreparation(const Renderer3ds::PicaCompositionDrawReference& draw) const {
    if (!mFrame->mFrameActive || !mPicaCompositionSchedule->Valid() ||
        mPicaCompositionSchedule->Purpose() != PicaCompositionSchedule::kPresentation) {
        return false;
    }
    const NativePicaSequenceConsumers consumers = VulkanPicaSequenceSteps::PicaSequenceConsumers(*this);
    if (!consumers.directionalShadows && !consumers.pointShadows && !consumers.grass) return false;
    const bool ownedDraws = mPicaSequence->mPicaSequenceHooks.ownedDraws != nullptr
                                ? *mPicaSequence->mPicaSequenceHooks.ownedDraws
                                : mPicaPipelines->mNriPicaPipelineBridge.OwnedDrawsEnabled();
    if (!ownedDraws || draw.composition_domain != kPicaDrawSceneDomain) return false;
    // Opaque world draws serve shadows and grass alike, whereas transparent ones are wanted for
    // grass alone. Draws marked as projected shadows are left out of both.
    const bool world = draw.composition_layer == kOpaqueWorldLayer ||
                       (draw.composition_layer == kTransparentWorldLayer && consumers.grass);
    return world && !draw.native_projected_shadow;
}

// Decides whether a draw can cast a shadow and, in the same step, computes its view-to-world
// matrix. The matrix is the output of the last test, so callers may use it only when the result is
// not Ineligible.
VulkanPicaSequenceSteps::NativePicaSequenceCasterForm VulkanPicaSequenceSteps::ClassifyPicaSequenceCaster(
    const Renderer3ds::PicaDrawView& view, std::array<float, 16>& viewToWorld) {
    using Form = NativePicaSequenceCasterForm;
    // A caster must test and write depth and write at least one of the three low colour-mask bits:
    // a mask of 0x8 is refused, 0x9 passes.
    if (view.fragment_operation_mode != 0 || !view.depth_test_enabled || !view.depth_write_enabled ||
        (view.color_write_mask & 0x7u) == 0) {
        return Form::Ineligible;
    }
    // An alpha test that always passes discards nothing, so such a draw counts as Plain and needs
    // neither textures nor fragment uniforms. One that never passes leaves nothing to cast and is
    // ineligible.
    const bool alphaTested = view.alpha_test_enabled && view.alpha_test_function != kAlphaAlways;
    if (alphaTested && (view.alpha_test_function == kAlphaNever ||
                        !AlphaCasterHooksPresent(view.fragment_hook_layout, view.fragment_source) ||
                        view.fragment_uniform_bytes.size() != kCasterFragmentUniformBytes ||
                        !AlphaCasterTexturesUsable(view))) {
        return Form::Ineligible;
    }
    // The order of these tests matters. worldToView is checked for presence before it is
    // dereferenced, and the inversion comes last because it writes the output. The minimum uniform
    // size is what allows the capture to skip the header and pass on the rest of the block.
    if (view.topology == kTriangleFan || view.vertex_source.empty() || view.fragment_source.empty() ||
        view.vertex_count == 0 || view.vertex_bindings.empty() || view.vertex_attributes.empty() ||
        view.vertex_uniform_bytes.size() < kPicaVertexUniformHeaderBytes ||
        !Tavro::UsesPicaPerspectiveProjection(view.vertex_uniform_bytes) || !view.light_binding.worldToView ||
        !Tavro::InvertDirectionalShadowMatrix(*view.light_binding.worldToView, viewToWorld)) {
        return Form::Ineligible;
    }
    return alphaTested ? Form::AlphaTested : Form::Plain;
}

// Prepares one draw ahead of its replay, first as a grass surface and then as a shadow caster. A
// draw that is unsuitable for either still returns true; false means that an exception was caught,
// with its message in error.
bool GfxRenderingAPIVulkan::PreparePicaSequenceDraw(const Renderer3ds::PicaDrawView& view, std::string* error) {
    try {
        const Tavro::PicaSceneFrame& sequenceFrame = mPicaScene->mSceneFrames[1];
        if (!mFrame->mFrameActive || !mPicaCompositionSchedule->Valid() || !sequenceFrame.Active() ||
            sequenceFrame.FrameId() != mFrame->mFrameCounter) {
            throw std::runtime_error("native PICA draw prepared outside its published sequence");
        }
        if (!WantsPicaSequenceDrawPreparation(PicaCompositionDrawReferenceOf(view))) return true;
        const NativePicaSequenceConsumers consumers = VulkanPicaSequenceSteps::PicaSequenceConsumers(*this);

        // Actor geometry never becomes a grass surface, though it can still be captured as a
        // caster below.
        if (consumers.grass && !view.native_actor_geometry) {
            const Clock::time_point start = Clock::now();
            const auto position = mPicaSequence->mPicaSequencePositions.find(view.submission_id);
            // Looks at bit 0 of the mask alone: 0b101 gives true, 0b110 gives false.
            const bool sample0 = (view.fragment_hook_layout.sampled_textures & 1u) != 0;
            // A draw the sequence does not know has no order for grass; the replay goes on.
            bool captured = false;
            if (position == mPicaSequence->mPicaSequencePositions.end()) {
                ++mPicaSequence->mPicaSequenceGrassUnordered;
            } else {
                // Unlike the render hooks, this one has no built-in alternative here, so it must
                // be set before draws are prepared.
                captured = mPicaSequence->mPicaSequenceHooks.publishGrassSurface(
                    view, mFrame->mFrameCounter, mPicaSequence->mPicaSequenceGrassSurfaces,
                    mFrameSettings->settings.Grass, true, sample0,
                    Tavro::UsesPicaPerspectiveProjection(view.vertex_uniform_bytes), mPicaScene->mGrassGeometry,
                    mPicaScene->mGrassDrawMemo, mPicaCompositionSchedule->SequenceId(), position->second, true);
            }
            GrassMask().Note(mFrame->mFrameCounter, captured, MillisecondsSince(start));
        } else {
            // Draws that were not tried for grass are counted too, so the printed draw total
            // covers all draws that passed the filter.
            GrassMask().Note(mFrame->mFrameCounter, false, 0.0);
        }

        // Transparent world draws are let through the filter for grass only and stop here; shadow
        // casters come from the opaque layer.
        if ((!consumers.directionalShadows && !consumers.pointShadows) || view.composition_layer != kOpaqueWorldLayer) {
            return true;
        }
        std::array<float, 16> viewToWorld{};
        using Steps = VulkanPicaSequenceSteps;
        const Steps::NativePicaSequenceCasterForm form = Steps::ClassifyPicaSequenceCaster(view, viewToWorld);
        bool transient = false;
        // An ineligible form skips the capture, so transient keeps its false and the draw is
        // recorded as not captured.
        const bool captured =
            form != Steps::NativePicaSequenceCasterForm::Ineligible &&
            VulkanPicaSequenceSteps::CaptureNativePicaSequenceCaster(*this, view, form, viewToWorld, transient);
        mDiagnostics->RecordNriDirectionalShadowPreparation(captured, transient);
        return true;
    } catch (const std::exception& failure) {
        Fail(error, failure);
        return false;
    }
}

// Turns an eligible draw into a recorded shadow caster: resolve geometry, look up textures, place
// vertices, upload uniforms, build the caster, record it. False means the draw is skipped, while
// unprepared geometry throws. The texture, layout and arena checks come before placement and
// upload, so a draw they reject uses no arena or uniform space.
bool VulkanPicaSequenceSteps::CaptureNativePicaSequenceCaster(GfxRenderingAPIVulkan& r,
                                                              const Renderer3ds::PicaDrawView& view,
                                                              NativePicaSequenceCasterForm form,
                                                              const std::array<float, 16>& viewToWorld,
                                                              bool& transient) {
    const bool alphaTested = form == NativePicaSequenceCasterForm::AlphaTested;
    const PicaDrawVertexInput input = BuildPicaDrawVertexInput(view);
    const Tavro::PicaGeometryResolveResult resolved = r.mPicaGeometry->mPicaGeometryRegistry.Resolve(
        BuildPicaDrawGeometryRequest(view, input, r.mFrame->mFrameCounter));
    if (resolved.geometry == nullptr) throw std::runtime_error("native PICA geometry preparation failed");
    // Resolving may push other geometries out of the registry. Their buffers have to be retired
    // here, or the buffer map would keep entries whose identity the registry has dropped.
    for (const std::uint64_t evicted : r.mPicaGeometry->mPicaGeometryRegistry.TakeEvictedIdentities()) {
        r.RetireNativePicaGeometry(evicted);
    }
    const Tavro::PicaPreparedGeometry& geometry = *resolved.geometry;
    transient = !resolved.persistent;

    // Units without a texture of their own keep the white fallback, so an alpha-tested caster has
    // a valid record in each of the three slots.
    std::array<TextureRecord*, 3> slots{&r.mTextureTables->mWhiteFallbackTexture,
                                        &r.mTextureTables->mWhiteFallbackTexture,
                                        &r.mTextureTables->mWhiteFallbackTexture};
    TextureRecord* lookupTable = nullptr;
    if (alphaTested) {
        // The loop goes on after a failure, so the remaining textures are still requested before
        // the draw is given up.
        bool resolvedAll = true;
        std::string ignored;
        for (const Renderer3ds::PicaTextureView& texture : view.textures) {
            const std::uint64_t* hash = texture.content_hash_available ? &texture.content_hash : nullptr;
            TextureRecord* record = r.GetOrCreateNativePicaTexture(
                texture, &ignored, r.mFrameSettings->texturePackGeneration, view.target_namespace, hash);
            if (record != nullptr) {
                // The slot is at most 2 here, because an alpha-tested form is granted only after
                // AlphaCasterTexturesUsable.
                slots[texture.slot] = record;
            } else {
                resolvedAll = false;
            }
        }
        if (resolvedAll && !view.lighting_luts.words.empty()) {
            lookupTable = r.GetOrCreateNativePicaLightingLut(view.lighting_luts, &ignored);
            resolvedAll = lookupTable != nullptr;
        }
        r.mDiagnostics->RecordNriDirectionalShadowPreparedAlpha(resolvedAll);
        if (!resolvedAll) return false;
    }

    if (!geometry.packedAvailable || !input.LayoutUsable()) return false;
    // Repeats the fit test of PlaceNativePicaGeometry, so that a caster which would need a larger
    // arena is skipped instead of making it grow. With 4194304 bytes and 4194200 used, the offset
    // becomes 4194208: 96 bytes still fit, 97 do not.
    if (!resolved.persistent) {
        const NativePicaGeometryArena& arena = r.mPicaGeometry->mNativePicaGeometryArenas[r.mFrame->Slot() % 2];
        const VkDeviceSize offset = AlignUp(arena.used, 16);
        if (offset > arena.buffer.size || geometry.bytes.size() > arena.buffer.size - offset) return false;
    }
    const NativePicaGeometryPlacement placement = r.PlaceNativePicaGeometry(resolved, nullptr);
    std::vector<Renderer3ds::PicaSceneVertexBufferBinding> vertexBindings;
    for (const Tavro::PicaPreparedGeometryBinding& binding : geometry.packedBindings) {
        // Binding offsets are relative to the geometry's byte image and must be moved to its place
        // in the buffer: offset 64 in an image placed at 4096 becomes 4160.
        vertexBindings.push_back({binding.binding, placement.offset + binding.offset, binding.size, binding.stride});
    }

    // At least 1, so that rounding up to the alignment also works for an adapter value of zero.
    const VkDeviceSize alignment = std::max<VkDeviceSize>(r.mAdapter->mUniformBufferAlignment, 1);
    const std::span<const std::uint8_t> vertexUniforms = view.vertex_uniform_bytes;
    const std::span<const std::uint8_t> fragmentUniforms =
        alphaTested ? view.fragment_uniform_bytes : std::span<const std::uint8_t>();
    // Room for both blocks is requested before either is written, since the uploads below do not
    // check the buffer's end. With an alignment of 256, blocks of 300 and 6112 bytes ask for 512 +
    // 6144 = 6656 bytes.
    r.EnsureFrameUniformCapacity(
        AlignUp(vertexUniforms.size(), alignment) + AlignUp(fragmentUniforms.size(), alignment), alignment);
    FrameResources& frameResources = r.mFrame->Resources();
    // Appends a block at the next aligned offset and leaves the cursor at its unaligned end; the
    // next upload aligns again. With the cursor at 1000 and an alignment of 256, 300 bytes go to
    // 1024 and the cursor moves to 1324.
    const auto upload = [&](std::span<const std::uint8_t> bytes) {
        const VkDeviceSize offset = AlignUp(frameResources.uniformCursor, alignment);
        if (!bytes.empty()) {
            std::memcpy(static_cast<std::uint8_t*>(frameResources.uniformBuffer.mapped) + offset, bytes.data(),
                        bytes.size());
        }
        frameResources.uniformCursor = offset + bytes.size();
        return Renderer3ds::PicaUniformRange{offset, bytes.size()};
    };
    const Renderer3ds::PicaUniformRange vertexRange = upload(vertexUniforms);
    const Renderer3ds::PicaUniformRange fragmentRange =
        alphaTested ? upload(fragmentUniforms) : Renderer3ds::PicaUniformRange{};

    // Transient geometry uses this local cache, which is gone when the function returns.
    // Persistent geometry uses the cache in its buffer entry, so results can be reused in later
    // frames; the placement above has already created that entry.
    Renderer3ds::PicaShadowCasterCache fresh;
    Renderer3ds::PicaShadowCasterCache* cache = &fresh;
    std::uint64_t casterKey = 0;
    Renderer3ds::PicaShadowCasterAnchor* anchor = nullptr;
    if (resolved.persistent) {
        if (const auto entry = r.mPicaGeometry->mNativePicaGeometry.find(geometry.identityKey);
            entry != r.mPicaGeometry->mNativePicaGeometry.end()) {
            cache = &entry->second.casterCache;
        }
        // Multiplication binds tighter than the exclusive or. Content, version, identity and
        // vertex shader all enter the key, so new vertices under the same identity yield a
        // different key. Transient geometry keeps key 0.
        casterKey = geometry.contentHash * kPicaDrawGoldenRatio ^ geometry.identityVersion ^ geometry.identityKey ^
                    view.vertex_shader_key;
        // May be null even for persistent geometry, when the temporal identity is incomplete or
        // shared by two draws; the code below works without an anchor.
        anchor = r.ShadowCasterAnchor(geometry.identityKey, Renderer3ds::TemporalIdentityOf(view), view.submission_id);
    }

    // Has to stay alive until the caster is built, because the builder receives its view.
    const PicaDrawShadowGeometry shadowGeometry(geometry, input, view.base_vertex);
    std::uint32_t boolUniforms = 0;
    // The boolean uniforms sit at the start of the block. They are copied out because a byte span
    // promises no alignment for a 32-bit read.
    std::memcpy(&boolUniforms, vertexUniforms.data(), sizeof(boolUniforms));
    Renderer3ds::VirtualShadowCaster caster = r.mPicaSequence->mPicaSequenceHooks.buildShadowCaster(
        shadowGeometry.view, view.temporal_vertex_program.hook_layout, boolUniforms,
        vertexUniforms.subspan(kPicaVertexUniformHeaderBytes), viewToWorld, casterKey, *cache, anchor);
    // The geometry stamp alone would miss a change of the cut-out shape, so the material and the
    // replacement textures are mixed in for alpha-tested casters. A stamp of 0 is left at 0.
    if (alphaTested && caster.contentStamp != 0) {
        std::array<std::uint64_t, 3> identities{};
        for (std::size_t slot = 0; slot < slots.size(); ++slot) {
            identities[slot] = ReplacementIdentity(*slots[slot]);
        }
        caster.contentStamp = Combine(caster.contentStamp,
                                      r.mPicaSequence->mPicaSequenceHooks.hashAlphaCasterMaterial(view, identities));
    }

    Tavro::PicaSceneDrawRecordDesc desc = BuildNativePicaSceneViewRecord(view);
    if (anchor != nullptr) desc.shadow_caster_anchor = *anchor;
    desc.shadow_caster = caster;
    desc.target.sample_count = static_cast<std::uint32_t>(r.mPicaTargets->mNativePicaSampleCount);

    Tavro::PicaSceneShaderSource fragment{view.fragment_shader_key, view.fragment_source};
    Renderer3ds::PicaShaderSourceIdentity fragmentIdentity = view.fragment_source_identity;
    Renderer3ds::PicaShaderHookLayout fragmentHooks;
    // A plain caster keeps an empty hook layout, even though its fragment source is recorded as
    // well.
    if (alphaTested) {
        fragmentHooks = view.fragment_hook_layout;
        // The uber program is taken only if its hook layout fits its source. Source, identity and
        // hooks are exchanged together, since hook offsets are meaningful only for the text they
        // were made for.
        if (!view.uber_fragment_source.empty() && view.uber_fragment_hook_layout.ValidFor(view.uber_fragment_source)) {
            fragment = {view.uber_fragment_key, view.uber_fragment_source};
            fragmentIdentity = view.uber_fragment_source_identity;
            fragmentHooks = view.uber_fragment_hook_layout;
        }
    }
    desc.pipeline_vertex = desc.native_vertex;
    desc.native_fragment = desc.pipeline_fragment = fragment;
    desc.pipeline_vertex_identity = desc.native_vertex_identity;
    desc.native_fragment_identity = desc.pipeline_fragment_identity = fragmentIdentity;

    desc.geometry_persistent = resolved.persistent ? 1 : 0;
    desc.packed_bindings = input.layout.bindings;
    desc.packed_attributes = input.layout.attributes;

    const BufferAllocation& uniforms = frameResources.uniformBuffer;
    desc.uniform_buffer = uniforms.buffer;
    desc.uniform_buffer_size = uniforms.size;
    desc.vertex_uniforms = vertexRange;
    desc.fragment_uniforms = fragmentRange;
    desc.vertex_buffer = placement.buffer;
    desc.vertex_buffer_size = placement.bufferSize;
    desc.vertex_bindings = vertexBindings;
    desc.indexed = geometry.indexed ? 1 : 0;
    desc.index_offset = placement.offset + geometry.indexOffset;
    // Indexed geometry counts its prepared elements, which need not equal the vertex count of the
    // view.
    desc.draw_count = geometry.indexed ? geometry.elementCount : view.vertex_count;

    std::array<Renderer3ds::PicaSceneTextureBinding, 3> textures{};
    if (alphaTested) {
        // Binds all three units, used or not. The loop after it applies the view's texture state
        // only to slots the draw really uses, so the others keep the plain fallback binding.
        for (std::size_t slot = 0; slot < textures.size(); ++slot) {
            const TextureRecord& record = *slots[slot];
            Renderer3ds::PicaSceneTextureBinding& binding = textures[slot];
            binding.image = record.image;
            binding.native_resource = reinterpret_cast<std::uintptr_t>(record.nriImage);
            binding.width = record.width;
            binding.height = record.height;
            binding.mip_levels = record.mipLevels;
            binding.native_format = record.nriOwned ? 1 : 0;
            binding.unit = static_cast<std::uint8_t>(slot);
            binding.bound = 1;
        }
        for (const Renderer3ds::PicaTextureView& texture : view.textures) {
            ApplyNativePicaSceneTextureView(texture, textures[texture.slot]);
        }
        desc.textures = textures;
        if (lookupTable != nullptr) {
            desc.lookup_table =
                NativePicaSceneLookupTableBinding(lookupTable->image, lookupTable->width, lookupTable->height);
        }
    }
    // Constant, because the classification has already refused draws without a perspective
    // projection.
    desc.perspective = 1;
    desc.directional_caster_eligible = 1;
    desc.fragment_hooks = fragmentHooks;
    desc.fragment_uniform_bytes = fragmentUniforms;

    Tavro::PicaSceneFrame& sequenceFrame = r.mPicaScene->mSceneFrames[1];
    // The draw just recorded is the last in the list, and it is looked up only after recording
    // succeeded, so size() - 1 cannot wrap. If the frame does not accept it as a directional
    // caster, the record stays but the submission id gets no caster.
    if (sequenceFrame.Record(desc) != Tavro::PicaSceneRecordStatus::Recorded ||
        !sequenceFrame.DirectionalShadowCaster(sequenceFrame.Draws().size() - 1)) {
        return false;
    }
    // Stored only after every check has passed, so an entry here always has a matching record in
    // the scene frame. A repeated submission id replaces the earlier caster.
    r.mPicaSequence->mPicaSequenceShadowCasters.insert_or_assign(view.submission_id, caster);
    return true;
}

// Returns the anchor kept between frames for one geometry and temporal identity, or null when no
// unambiguous one exists. Calling it counts as a use: it refreshes the frame that pruning looks
// at.
Renderer3ds::PicaShadowCasterAnchor* GfxRenderingAPIVulkan::ShadowCasterAnchor(
    std::uint64_t geometryIdentity, const Renderer3ds::PicaTemporalIdentity& temporal, std::uint64_t drawIdentity) {
    // Zero in any of these means the draw cannot be recognised again. Owner and slot may be zero;
    // they only take part in the key.
    if (geometryIdentity == 0 || temporal.instance == 0 || temporal.part == 0 || temporal.lifetime == 0) {
        return nullptr;
    }
    std::uint64_t key = (geometryIdentity - 0x436b563d7c8d624bull) ^ 0x14650fb0739d0383ull;
    for (const std::uint64_t value : {temporal.owner, temporal.instance, temporal.part, temporal.slot, temporal.lifetime}) {
        key = Combine(key, value);
    }
    const std::uint64_t frame = mFrame->mFrameCounter;
    // Two different draws with one key in the same frame would share an anchor. If draws 5 and 6
    // meet in frame 40, 5 gets the anchor, while 6 marks the conflict and gets null. From then on
    // both get null until the entry is pruned. The same draw asking twice is no conflict.
    const auto [found, created] = mPicaSequence->mPicaShadowCasterAnchors.try_emplace(key);
    VulkanPicaSequenceState::NativePicaShadowCasterAnchorEntry& entry = found->second;
    // A fresh entry has no earlier use, also in frame 0.
    if (!created && entry.lastUseFrame == frame && entry.lastDrawIdentity != drawIdentity) entry.conflict = true;
    entry.lastUseFrame = frame;
    entry.lastDrawIdentity = drawIdentity;
    return entry.conflict ? nullptr : &entry.anchor;
}

// Runs whatever is anchored directly before this draw: shadow maps first, then grass, then the
// pre-UI steps. It must be called before the draw itself is recorded. The two millisecond totals
// are added to, not reset, and only while diagnostics are on.
void GfxRenderingAPIVulkan::ExecuteNativePicaBeforeDrawAnchors(NativePicaRenderTarget& target,
                                                               const Renderer3ds::PicaDrawView& view,
                                                               double& shadowMilliseconds, double& grassMilliseconds) {
    const PicaCompositionSchedule& schedule = *mPicaCompositionSchedule;
    if (schedule.Purpose() == PicaCompositionSchedule::kDependencyFlush) return;
    const Renderer3ds::PicaCompositionTargetReference reference = Renderer3ds::CompositionTargetOf(view);
    const bool timed = mDiagnostics->Enabled();
    const Tavro::GraphicsSettings& settings = mFrameSettings->settings;

    const Clock::time_point shadowStart = timed ? Clock::now() : Clock::time_point{};
    // Yields the pass's anchor on this target only if it names this very draw. Anchors at the end
    // of the target are left out, as no draw follows them here.
    const auto beforeThisDraw = [&](const Renderer::ExtensionPassSchedulePlan& plan) {
        const Renderer3ds::PicaCompositionStageAnchor* anchor = Renderer3ds::FindPicaEffectPassAnchor(schedule, plan, reference);
        return anchor != nullptr && !anchor->at_target_end && anchor->draw_identity == view.submission_id ? anchor
                                                                                                          : nullptr;
    };
    if (const auto* anchor = beforeThisDraw(mFrameSettings->directionalShadowSchedule)) {
        if (const auto hook = mPicaSequence->mPicaSequenceHooks.renderDirectionalShadowMap) {
            hook(target, settings, *anchor);
        } else {
            TryRenderDirectionalShadowMap(target, settings, *anchor);
        }
    }
    if (const auto* anchor = beforeThisDraw(mFrameSettings->pointShadowSchedule)) {
        if (const auto hook = mPicaSequence->mPicaSequenceHooks.renderPointShadowMaps) {
            hook(target, settings, *anchor);
        } else {
            TryRenderPointShadowMaps(target, settings, *anchor);
        }
    }
    if (timed) shadowMilliseconds += MillisecondsSince(shadowStart);

    const Clock::time_point grassStart = timed ? Clock::now() : Clock::time_point{};
    const bool grassProvider = mPicaSequence->mPicaSequenceHooks.consumers != nullptr
                                   ? mPicaSequence->mPicaSequenceHooks.consumers->grass
                                   : mFrameSettings->grassGeometryPlan.Valid();
    if (grassProvider) {
        // Grass takes its place from the schedule's published geometry rather than from a pass
        // plan, but the same two conditions apply: not at the target's end, and anchored to this
        // draw.
        const Renderer3ds::PicaCompositionStageAnchor* anchor = schedule.FindPublishedGeometryAnchor(reference);
        if (anchor != nullptr && !anchor->at_target_end && anchor->draw_identity == view.submission_id) {
            if (mPicaSequence->mPicaSequenceHooks.renderInteractiveGrass != nullptr) {
                mPicaSequence->mPicaSequenceHooks.renderInteractiveGrass(target, settings, 0);
            } else {
                TryRenderInteractiveGrass(target, settings, 0);
            }
        }
    }
    if (timed) grassMilliseconds += MillisecondsSince(grassStart);

    const NativePicaSequenceSwitches switches = VulkanPicaSequenceSteps::PicaSequenceSwitches(*this);
    // Disabled effects stop only the steps below; shadows and grass have already been handled by
    // their own plans.
    if (switches.effectsDisabled || view.composition_domain != kUiDomain) return;
    const Renderer3ds::PicaCompositionStageAnchor* uiTail =
        schedule.FindAnchorBeforeDraw(kPreUiStage, reference, view.submission_id);
    if (uiTail == nullptr) return;
    // The debug lines follow these steps so that they are drawn over the finished scene and do not
    // end up in the snapshot taken before the interface.
    VulkanPicaSequenceSteps::RunNativePicaPreUiSteps(*this, target, view, *uiTail);
    TryRenderWorldDebugLines(target);
}

// Finishes the scene on the target before the first interface draw covers it. Depending on the
// settings it composes the effects and copies the result back, or merely marks the present content
// as resolved; a snapshot may follow. Failures throw, because the draws after it build on the
// result.
void VulkanPicaSequenceSteps::RunNativePicaPreUiSteps(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target,
                                                      const Renderer3ds::PicaDrawView& view,
                                                      const Renderer3ds::PicaCompositionStageAnchor& anchor) {
    const NativePicaSequenceSwitches switches = PicaSequenceSwitches(r);
    const Tavro::EffectsSettings& effects = r.mFrameSettings->settings.Effects;
    // Toon shading asks for composition only when its outlines are on; the toon mode alone does
    // not.
    const bool effectComposition = effects.AO.Mode != Tavro::AmbientOcclusionMode::Off ||
                                   effects.Reflections.Mode != Tavro::ReflectionMode::Off ||
                                   effects.GlobalIllumination.Mode != Tavro::GlobalIlluminationMode::Off ||
                                   (effects.Toon.Mode != Tavro::ToonMode::Off && effects.Toon.OutlineEnabled);
    const bool composition = effectComposition || switches.preUiComposition;
    // Leaves before the snapshot as well, so a snapshot needs composition or the scene commit to
    // be active.
    if (!composition && !switches.preUiSceneCommit) return;

    if (composition) {
        GpuTextureCopySourceImport composed;
        std::string error;
        if (!r.ComposeNativePicaSceneForCopy(target, view.submission_id, composed, &error, &anchor)) {
            throw std::runtime_error(error);
        }
        // The copy is needed only if the composition ended in another image than the target's own.
        if (composed.image != VK_NULL_HANDLE && composed.image != target.color.image) {
            Tavro::NriPicaDisplayCopyDesc copy;
            copy.frame_slot = r.mFrame->Slot();
            copy.frame_serial = r.mFrame->mFrameCounter;
            copy.source = composed.image;
            copy.destination = target.color.image;
            copy.format = VK_FORMAT_R8G8B8A8_UNORM;
            copy.source_width = copy.destination_width = target.width;
            copy.source_height = copy.destination_height = target.height;
            copy.source_rests_as_shader_resource = composed.sourceShaderReadable;
            copy.preserve_destination = 0;  // the composed scene covers the whole target
            if (!r.mDisplayPath->mNriPicaDisplayCopy.Execute(copy)) {
                throw std::runtime_error("native pre-UI scene commit failed");
            }
            r.mDiagnostics->RecordNriPicaDisplayCopy(true, r.mDisplayPath->mNriPicaDisplayCopy.LastBarrierCount());
            // The copy changed the target's pixels, so the content gets a new number first and the
            // resolved generation is set to it: content 41 becomes 42, and both then read 42.
            target.content_generation = r.mPicaTargets->NextContentGeneration();
            target.scene_effects_resolved_generation = target.content_generation;
        } else if (switches.preUiSceneCommit) {
            // No pixels were copied, so the content keeps its generation and is only marked as
            // resolved.
            target.scene_effects_resolved_generation = target.content_generation;
        }
    } else {
        target.scene_effects_resolved_generation = target.content_generation;
    }

    // A snapshot is taken only of resolved, unchanged content. Zero stands for nothing resolved,
    // so two zero generations do not count as a match.
    if (!switches.sceneBeforeUiSnapshot || target.scene_effects_resolved_generation == 0 ||
        target.scene_effects_resolved_generation != target.content_generation) {
        return;
    }
    // Vulkan does not allow image copies inside a render pass, so open passes are ended before the
    // snapshot.
    r.EndNativePicaAndLegacyPasses();
    NativePicaDisplayImage& snapshot =
        r.GetOrCreateNativePicaDisplayImage(r.mPicaTargets->SceneBeforeUiImages(0), target.key.render_target_namespace,
                                            target.key.color_physical_address, target.width, target.height);
    Tavro::NriPicaDisplayCopyDesc copy;
    copy.frame_slot = r.mFrame->Slot();
    copy.frame_serial = r.mFrame->mFrameCounter;
    copy.source = target.color.image;
    copy.destination = snapshot.slot.image;
    copy.format = VK_FORMAT_R8G8B8A8_UNORM;
    copy.source_width = copy.destination_width = target.width;
    copy.source_height = copy.destination_height = target.height;
    copy.preserve_destination = snapshot.initialized ? 1 : 0;
    if (!r.mDisplayPath->mNriPicaDisplayCopy.Execute(copy)) {
        throw std::runtime_error("native scene before UI snapshot failed");
    }
    // Set only after the copy has succeeded. The first copy has no earlier content to preserve;
    // later ones pass the preserve flag.
    snapshot.initialized = true;
    // Records which content the snapshot shows, so it can be told apart from one taken of older
    // content.
    target.scene_before_ui_generation = target.content_generation;
    r.mDiagnostics->RecordSceneBeforeUi(true, false);
}

// Draws the grass mask highlight and the latest debug lines in one go. Without lines, or without a
// camera for this target, it returns before opening a render pass.
void GfxRenderingAPIVulkan::TryRenderWorldDebugLines(NativePicaRenderTarget& target) {
    Tavro::WorldDebugLineSet lines = Tavro::GrassSceneBridge::Instance().MaskHighlight(
        {mFrame->mFrameCounter, target.key.render_target_namespace, target.key.color_physical_address});
    const std::shared_ptr<const Tavro::WorldDebugLineSet> latest = mPicaSequence->mPicaSequenceHooks.latestWorldDebugLines != nullptr
                                                                       ? mPicaSequence->mPicaSequenceHooks.latestWorldDebugLines()
                                                                       : Tavro::WorldDebugLineRuntime::Instance().Latest();
    if (latest != nullptr) {
        // One width and one hidden opacity apply to the merged set. Highlight lines keep theirs,
        // and the other set's values are used only when there is no highlight.
        if (lines.lines.empty()) {
            lines.width = latest->width;
            lines.hiddenOpacity = latest->hiddenOpacity;
        }
        lines.lines.insert(lines.lines.end(), latest->lines.begin(), latest->lines.end());
    }
    if (lines.lines.empty()) return;
    const std::optional<Renderer3ds::PicaPerspectiveCameraState> camera = SamplePerspective(&target);
    if (!camera || !camera->has_camera) return;

    std::array<float, 2> jitter{};
    if (mFrameSettings->features.temporalAa) {
        // Converts pixels to clip space, which is 2 units wide: a jitter of 0.25 pixels on a
        // 400-pixel target gives 2 * 0.25 / 400 = 0.00125. The lower bound of 1 avoids a division
        // by zero.
        jitter = {2.0f * mFrameSettings->jitter[0] / static_cast<float>(std::max(target.width, 1u)),
                  2.0f * mFrameSettings->jitter[1] / static_cast<float>(std::max(target.height, 1u))};
    }
    BeginNativePicaRenderPass(target);
    const bool drawn = mPasses->mWorldDebugLines.Draw(mFrame->CommandBuffer(), mFrame->Slot(), mFrame->mFrameCounter,
                                                      target.width, target.height, lines, camera->world_to_clip, jitter,
                                                      ActivePicaAttachmentRequirements());
    if (drawn) EndNativePicaRenderPass();

    const std::string& reason = mPasses->mWorldDebugLines.UnavailableReason();
    // Reports once per process, at the first successful draw or the first stated reason. An
    // attempt that gives neither keeps the report for a later one.
    if (!gWorldDebugLinesReported && (drawn || !reason.empty())) {
        gWorldDebugLinesReported = true;
        std::fprintf(stderr, "CORVANE_WORLD_DEBUG_LINES drawn=%d lines=%zu target=%ux%u reason=%s\n", drawn ? 1 : 0,
                     lines.lines.size(), target.width, target.height, drawn ? "" : reason.c_str());
    }
}

}  // namespace Fast
