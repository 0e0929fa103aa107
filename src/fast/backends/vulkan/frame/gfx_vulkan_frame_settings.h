#pragma once

// The frame start's settings step: the frame's settings copy, the histories a change invalidates, the
// per-frame feature flags, the attachment requests, the cached effect graph with its pass plans, the
// temporal jitter and the internal resolution scale. Render thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "fast/pica/pica_preparation_queue.h"
#include "fast/pica/pica_temporal_history.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/graph/compiled_effect_graph.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/effects/portable/extension_pass_schedule.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "fast/tavro/settings/graphics_capabilities.h"
#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/grass_rules.h"
#include "tavro_native/scene/pica_environment_lighting.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"

namespace Fast {

// What the device decides about a frame's features.
struct FrameDeviceFacts {
    bool depthResolve = false;               // the device has a depth-resolve mode
    std::uint32_t supportedSampleCounts = 1;  // colour and depth framebuffer sample counts, Vulkan bits
    bool uiOverlayAvailable = false;          // the upscaler's separate interface overlay pass
    // Without a working grass pass its geometry contract can never compile; asking for it would fail
    // every frame, so grass settings then request nothing.
    bool interactiveGrassAvailable = true;
};

// The diagnostic switches "TAVRO_GRAPHICS_TAA" and "TAVRO_GRAPHICS_MOTION".
struct FrameFeatureSwitches {
    bool taa = false;
    bool motion = false;
};

// Each switch counts only when exactly "1".
FrameFeatureSwitches ReadFrameFeatureSwitches();

// The per-frame feature flags and attachment requests of one settings value.
struct FrameFeatures {
    bool nativeFidelity = true;
    bool temporalAa = false;                // forced off under native fidelity
    bool upscaleOrMotionComposite = false;  // forced off under native fidelity
    bool taaOrSmaa = false;                 // forced off under native fidelity
    bool uiOverlayPass = false;
    bool temporalHistory = false;
    bool globalIllumination = false;
    bool screenSpaceGi = false;
    std::uint32_t fxaa = 0;  // 0 or 1
    std::uint32_t msaaSamples = 1;
    std::uint32_t jitterPhaseCount = 8;
    float internalScale = 1.0f;
    Renderer3ds::PicaAttachmentFeatureRequests requests;
};

// 1 / the upscaler's scaling factor within [1/3, 1] under the upscaler; otherwise the render scale
// within [1/3, 2], or 1 when it is not finite.
float ResolveInternalScale(Tavro::AntiAliasingMode mode, float upscalerScalingFactor, float renderScale);

FrameFeatures ResolveFrameFeatures(const Tavro::GraphicsSettings& settings, const FrameFeatureSwitches& switches,
                                   const FrameDeviceFacts& device);

inline constexpr std::size_t kMaximumGrassSmokeRules = 128;

// The developer grass smoke test's rules: one per selector whose hash matches `hashFilter` (every
// selector when it is null, not wholly hexadecimal or zero), at most 128, numbered from 1.
std::vector<Tavro::GrassPlacementRule> BuildGrassSmokeRules(const std::vector<Tavro::GrassTextureSelector>& selectors,
                                                            const char* hashFilter);

// The smoke test's settings: Custom, medium grass with a fixed budget, density and wind, and `rules`.
Tavro::GraphicsSettings GrassSmokeSettings(Tavro::GraphicsSettings settings,
                                           std::vector<Tavro::GrassPlacementRule> rules);

// Everything the step reads from and does to the rest of the renderer and the process.
class FrameSettingsPorts {
public:
    virtual ~FrameSettingsPorts() = default;

    // The settings runtime.
    virtual Tavro::GraphicsSettings CurrentSettings() = 0;
    virtual void ApplySettings(Tavro::GraphicsSettings settings) = 0;
    virtual Tavro::VersionedGraphicsSettings RenderingSnapshot() = 0;
    virtual Tavro::GraphicsCapabilities Capabilities() = 0;
    // The grass scene bridge.
    virtual std::vector<Tavro::GrassTextureSelector> GrassTextures() = 0;
    virtual std::size_t GrassMeshCount() = 0;
    // Histories.
    virtual void ResetTaaHistory() = 0;
    virtual void InvalidateDirectionalShadowHistory() = 0;
    virtual void ResetGlobalIlluminationHistory() = 0;
    // The shader pipeline cache's frame, keyed by the settings revision.
    virtual void BeginPipelineCacheFrame(std::uint64_t revision) = 0;
    // Texture packs.
    virtual void ConfigureTexturePacks(::Tavro::Renderer::RaziziTexturePackConfiguration configuration) = 0;
    virtual std::uint64_t TexturePackGeneration() = 0;
    virtual std::uint64_t MaterialRevision() = 0;
    // The effect graph and what depends on it.
    virtual Tavro::CompiledEffectGraph BuildExtensionGraph(const Renderer3ds::PicaAttachmentFeatureRequests& requests) = 0;
    // The guides (bits of `CompiledEffectGraph::guide_mask`) the new graph reads that the old one did not: no
    // draw wrote them while they were left out, so every target clears them before its next draw.
    virtual void MarkRenderTargetGuidesStale(std::uint8_t guides) = 0;
    // Whether the pipelines the held effects' frames draw with are ready, after `heldFrames` frames that
    // ran without them and prepared them; with `fixedFrames` (not 0) ready from that many frames on,
    // waiting for what is still being made. A renderer that builds nothing in the background is ready.
    virtual bool HeldEffectsReady(std::uint32_t heldFrames, std::uint32_t fixedFrames) {
        (void)heldFrames;
        (void)fixedFrames;
        return true;
    }
};

// The frame settings step and the state every later stage of the frame reads.
class FrameSettingsStep {
public:
    // Throws std::runtime_error when the frame's effect graph cannot be used; the frame is then not
    // opened, and the cached graph, requests and plans stay as they were.
    void Run(FrameSettingsPorts& ports, const FrameDeviceFacts& device);

    // The TAA history is gone, and its jitter sequence starts again with the next one: the frames
    // after depend on what is drawn from here, not on how many frames drew before (at another frame
    // rate, or before a loaded state).
    void ForgetTaaHistory() {
        taaHasHistory = false;
        jitterSequenceFrame = 0;
    }

    // The frame's settings and their revision (0 before the first frame).
    Tavro::GraphicsSettings settings;
    std::uint64_t revision = 0;
    Renderer3ds::PicaEnvironmentLighting environment;
    std::optional<std::uint64_t> texturePackRevision;  // the revision the packs were configured for
    std::uint64_t texturePackGeneration = 0;
    std::uint64_t materialRevision = 0;
    bool waterOnlyReflections = false;

    // Reflections' first use needs new programs in every draw and in the scan-out. Until they are made
    // in the background the frames run without reflections, as before the switch, and the effects they
    // would run are held here for the draws to prepare theirs; empty while nothing is held.
    std::optional<Tavro::EffectsSettings> heldEffects;
    bool reflectionsPrepared = false;
    std::uint32_t heldFrames = 0;  // frames that ran without the held effects so far, this one included
    // The guides the held effects' graph asks of the draws: their pipelines are prepared for them.
    std::uint8_t heldAttachmentContract = 0;
    // "TAVRO_GRASS_PREPARATION_FRAMES": a fixed count of such frames for tests that judge their
    // pictures by frame number; 0 holds the effects until the preparation is done.
    std::uint32_t fixedPreparationFrames = Renderer3ds::ParsePicaPreparationFrames(
        std::getenv("TAVRO_GRASS_PREPARATION_FRAMES"));

    // The frame's features; `features.requests` are this frame's attachment requests.
    FrameFeatures features;
    std::array<float, 2> jitter{0.0f, 0.0f};
    std::uint8_t attachmentContract = 0;

    // Marks the passes set once they hold history; this step clears them.
    bool taaHasHistory = false;
    bool ambientOcclusionHistory = false;
    // The jitter sequence's position: ended frames whose scene held at least one draw with temporal
    // anti-aliasing on and showed a whole picture (not one between two guest frames), since its
    // history was last dropped (frame end counts them).
    std::uint64_t jitterSequenceFrame = 0;
    Renderer3ds::PicaTemporalHistory temporalHistory;

    // The cached effect graph and its plans; replaced only by a successful compile.
    Renderer3ds::PicaAttachmentFeatureRequests cachedRequests;
    bool cachedRequestsValid = false;
    Tavro::CompiledEffectGraph graph;
    Tavro::EffectPassBarrierPlan directionalShadowBarriers;
    Renderer::ExtensionPassSchedulePlan directionalShadowSchedule;
    Tavro::EffectPassBarrierPlan pointShadowBarriers;
    Renderer::ExtensionPassSchedulePlan pointShadowSchedule;
    Tavro::EffectGeometryProviderPlan grassGeometryPlan;
    Tavro::EffectGeometryProviderExecutionLedger grassGeometryLedger;

private:
    void CompileGraph(FrameSettingsPorts& ports, const Renderer3ds::PicaAttachmentFeatureRequests& requests);
    // The held effects' attachment contract, compiled when their requests change.
    void HoldEffects(FrameSettingsPorts& ports, const Tavro::GraphicsSettings& held, const FrameDeviceFacts& device);

    Renderer3ds::PicaAttachmentFeatureRequests heldRequests_;
    bool heldRequestsValid_ = false;
};

}  // namespace Fast
