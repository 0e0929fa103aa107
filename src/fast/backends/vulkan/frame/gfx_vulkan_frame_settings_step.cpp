/*
 * Carries the graphics settings into a frame: Run takes a snapshot, adjusts its own copy, resets
 * histories that a change makes stale, resolves the features and recompiles the effect graph when
 * the requests differ. Its order matters, because the new snapshot has to be compared with the
 * stored settings and environment before it replaces them. HoldEffects looks ahead to a graph
 * whose reflections are still being prepared, while CompileGraph builds the one used now. The
 * step's members carry state from one call to the next, and the ports do the work outside it.
 */
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/temporal_jitter.h"

namespace Fast {
namespace {

using namespace Tavro;
using Renderer3ds::PicaEnvironmentLighting;

// The title ID the texture packs name their folders by is not known to this build;
// "TAVRO_RAZIZI_TITLE_ID" replaces it inside the texture-pack runtime.
constexpr std::uint64_t kTexturePackTitleId = 0;

// Process-wide, so the smoke line is printed once; exchange lets a single caller see false even if
// several arrive together.
std::atomic<bool> gGrassSmokeReported{false};

bool EnvironmentIs(const char* name, const char* value) {
    const char* set = std::getenv(name);
    return set != nullptr && std::strcmp(set, value) == 0;
}

// A NaN on either side counts as a change.
bool Differs(float a, float b) {
    return !(a == b);
}

// The scene, the publication and the three mode bytes.
bool IdentityDiffers(const PicaEnvironmentLighting& a, const PicaEnvironmentLighting& b) {
    // The revision is part of the identity, so a new publication counts as different even when its
    // lights are the same as before.
    return a.scopeIdentity != b.scopeIdentity || a.revision != b.revision || a.enabled != b.enabled ||
           a.keyLightDirection != b.keyLightDirection || a.shadowCasterFaces != b.shadowCasterFaces;
}

// Compares exactly, without a tolerance, and looks only at the two key light offsets and the
// direction of light 0. Changes to other lights or to colours go unnoticed.
bool KeyLightDiffers(const PicaEnvironmentLighting& a, const PicaEnvironmentLighting& b) {
    for (std::size_t i = 0; i < 2; ++i) {
        if (Differs(a.keyLightOffsetRadians[i], b.keyLightOffsetRadians[i])) {
            return true;
        }
    }
    const auto& da = a.directionalLights[0].directionTowardSource;
    const auto& db = b.directionalLights[0].directionTowardSource;
    for (std::size_t i = 0; i < 3; ++i) {
        if (Differs(da[i], db[i])) {
            return true;
        }
    }
    return false;
}

bool IsPbr(SurfaceLightingMode mode) {
    return mode == SurfaceLightingMode::PerPixelPBR || mode == SurfaceLightingMode::NativePBR;
}

void RunGrassSmokeTest(FrameSettingsPorts& ports) {
    GraphicsSettings current = ports.CurrentSettings();
    // Grass sources already present in the settings end the run, so rules set by the user are not
    // replaced.
    if (!current.Grass.Sources.empty()) {
        return;
    }
    const std::vector<GrassTextureSelector> selectors = ports.GrassTextures();
    if (selectors.empty()) {
        return;
    }
    if (!gGrassSmokeReported.exchange(true)) {
        std::fprintf(stderr, "TAVRO grass smoke: %zu source meshes, %zu texture selectors\n", ports.GrassMeshCount(),
                     selectors.size());
    }
    std::vector<GrassPlacementRule> rules = BuildGrassSmokeRules(selectors, std::getenv("TAVRO_GRAPHICS_GRASS_HASH"));
    // The selectors are not empty here, so an empty list means that the hash filter matched none
    // of them; the settings are then left alone.
    if (!rules.empty()) {
        ports.ApplySettings(GrassSmokeSettings(std::move(current), std::move(rules)));
    }
}

}  // namespace

void FrameSettingsStep::Run(FrameSettingsPorts& ports, const FrameDeviceFacts& device) {
    // Every TAA reset in Run goes through this pair, so the renderer's history and this step's
    // record of it are dropped together.
    const auto resetTaa = [&] {
        ports.ResetTaaHistory();
        ForgetTaaHistory();
    };

    // Developer path: grass rules for every grass texture seen so far.
    if (EnvironmentIs("TAVRO_GRAPHICS_GRASS_AUTO", "1")) {
        RunGrassSmokeTest(ports);
    }

    // The rendering snapshot; water-only reflections change this frame's copy, never the stored document.
    VersionedGraphicsSettings snapshot = ports.RenderingSnapshot();
    // This is a reference into the snapshot, and its content is moved into the member further
    // down. After that move, read the settings from the member.
    GraphicsSettings& next = snapshot.Settings;
    ReflectionSettings& reflections = next.Effects.Reflections;
    const SurfaceLightingMode lighting = next.Effects.SurfaceLighting;
    waterOnlyReflections = false;
    if (reflections.Mode == ReflectionMode::Off && reflections.Water &&
        (lighting == SurfaceLightingMode::PerPixel || lighting == SurfaceLightingMode::PerPixelPBR)) {
        // Copying the capabilities costs an allocation each; only this case reads them.
        const GraphicsCapabilities capabilities = ports.Capabilities();
        // Both capabilities are needed; with one missing, reflections stay off for water as well.
        waterOnlyReflections = capabilities.Has(GraphicsCapability::NriInterop) &&
                               capabilities.Has(GraphicsCapability::ViewMetadata);
    }
    if (waterOnlyReflections) {
        reflections.Mode = ReflectionMode::HiZ;
        reflections.Materials.clear();
        reflections.Strength = 1.0f;
        // The negated test also catches a NaN, which a plain "less than 3000" would let through. A
        // distance of 1000 becomes 3000, and 5000 stays.
        if (!(reflections.MaxDistance >= 3000.0f)) {
            reflections.MaxDistance = 3000.0f;
        }
    }

    // Reflections wait for their pipelines the first time they are asked for.
    heldEffects.reset();
    if (reflections.Mode != ReflectionMode::Off && !reflectionsPrepared) {
        // The port decides from the number of frames held so far. Nothing in Run clears
        // reflectionsPrepared again, so turning reflections off and on later does not bring back
        // the wait.
        if (ports.HeldEffectsReady(heldFrames, fixedPreparationFrames)) {
            reflectionsPrepared = true;
        } else {
            // Both this call and heldEffects must see reflections still switched on, as they
            // describe what is being prepared. The mode is turned off in the frame's copy only
            // afterwards.
            HoldEffects(ports, next, device);
            heldEffects = next.Effects;
            reflections.Mode = ReflectionMode::Off;
            waterOnlyReflections = false;
            ++heldFrames;
        }
    } else if (!reflectionsPrepared) {
        // Giving up on reflections before they were ready starts the count from 0 at the next
        // request.
        heldFrames = 0;
    }

    // Histories the change of environment or settings makes stale.
    if (!(snapshot.Environment == environment)) {
        const bool identity = IdentityDiffers(snapshot.Environment, environment);
        // With a stored revision other than 0, a difference outside the identity fields is just
        // stored. If both revisions are 0 and the identity matches, any difference resets TAA, but
        // the shadow history goes only when the key light moved.
        if (environment.revision == 0 || identity) {
            resetTaa();
            if (identity || KeyLightDiffers(snapshot.Environment, environment)) {
                ports.InvalidateDirectionalShadowHistory();
            }
        }
        environment = snapshot.Environment;
    }
    // The stored settings still belong to the previous call here, so these comparisons must stay
    // above the move that overwrites them.
    const EffectsSettings& was = settings.Effects;
    const EffectsSettings& now = next.Effects;
    if (was.DirectionalShadows.Mode != now.DirectionalShadows.Mode || was.PointShadows.Mode != now.PointShadows.Mode ||
        was.SurfaceLighting != now.SurfaceLighting) {
        ports.InvalidateDirectionalShadowHistory();
    }
    // A stored revision of 0 skips this reset, unlike the shadow check above. The modes compared
    // are those left after the water-only and hold steps, so the frame that releases held
    // reflections goes from Off to a real mode and resets the history too.
    if (revision != 0 &&
        (settings.Grass.Quality != next.Grass.Quality || was.Toon.Mode != now.Toon.Mode ||
         was.SurfaceLighting != now.SurfaceLighting || was.Toon.OutlineEnabled != now.Toon.OutlineEnabled ||
         was.AO.Mode != now.AO.Mode || was.Reflections.Mode != now.Reflections.Mode)) {
        resetTaa();
    }
    settings = std::move(next);
    revision = snapshot.Revision;
    // Instrumented variants live as long as the settings they were built for.
    ports.BeginPipelineCacheFrame(revision);

    // Texture packs follow the settings revision; new materials invalidate the TAA history under PBR.
    if (texturePackRevision != revision) {
        const RaziziTexturePackSettings& packs = settings.TexturePacks.Razizi;
        ports.ConfigureTexturePacks({.dumpTextures = packs.DumpTextures,
                                     .loadCustomTextures = packs.LoadCustomTextures,
                                     .titleId = kTexturePackTitleId,
                                     .userDirectory = {},
                                     .loadDirectory = packs.LoadDirectory,
                                     .dumpDirectory = packs.DumpDirectory});
        // Recorded after the call, so a configuration that throws is tried again on the next run.
        texturePackRevision = revision;
    }
    texturePackGeneration = ports.TexturePackGeneration();
    const std::uint64_t materials = ports.MaterialRevision();
    if (materials != materialRevision && IsPbr(settings.Effects.SurfaceLighting)) {
        resetTaa();
    }
    // Stored under every lighting mode, so material changes made without PBR are not held against
    // a later frame; the switch to PBR has its own reset above.
    materialRevision = materials;

    // Feature flags and attachment requests.
    features = ResolveFrameFeatures(settings, ReadFrameFeatureSwitches(), device);

    // The effect graph, compiled only when the requests change.
    if (!cachedRequestsValid || !(cachedRequests == features.requests)) {
        CompileGraph(ports, features.requests);
    }
    // Runs for each frame, also when the plan is reused, so that the ledger starts afresh.
    grassGeometryLedger.Reset(grassGeometryPlan);

    const std::uint8_t contract = graph.guide_mask;
    if (contract != attachmentContract) {
        // The guides both graphs read keep what the draws wrote: a frame that draws nothing shows them again.
        const std::uint8_t added = static_cast<std::uint8_t>(contract & ~attachmentContract);
        // Bits newly set are the ones marked: going from 0x03 to 0x06 gives 0x06 & ~0x03 = 0x04. A
        // contract that merely loses bits marks nothing.
        if (added != 0) ports.MarkRenderTargetGuidesStale(added);
        attachmentContract = contract;
    }
    if (contract != 0 && features.nativeFidelity) {
        throw std::runtime_error("Native Fidelity requested auxiliary PICA attachments");
    }

    // The sequence frame is read but not advanced here. Without temporal anti-aliasing the offset
    // is zero, so the image stays still.
    jitter = features.temporalAa ? TemporalJitterForFrame(jitterSequenceFrame, features.jitterPhaseCount)
                                 : std::array<float, 2>{0.0f, 0.0f};
    if (!features.temporalHistory) {
        temporalHistory = Renderer3ds::PicaTemporalHistory{};
    }
    // Repeated for as long as temporal anti-aliasing is off, so that turning it on later does not
    // blend with an image from before the gap.
    if (!features.temporalAa) {
        resetTaa();
    }
    if (settings.Effects.AO.Mode == AmbientOcclusionMode::Off) {
        ambientOcclusionHistory = false;
    }
}

// Works out which guides the held effects will need, from settings that still have reflections on.
// Only the guide mask of the built graph is kept; the graph in use is not touched.
void FrameSettingsStep::HoldEffects(FrameSettingsPorts& ports, const GraphicsSettings& held,
                                    const FrameDeviceFacts& device) {
    const FrameFeatures heldFeatures = ResolveFrameFeatures(held, ReadFrameFeatureSwitches(), device);
    if (heldRequestsValid_ && heldRequests_ == heldFeatures.requests) return;
    const CompiledEffectGraph compiled = ports.BuildExtensionGraph(heldFeatures.requests);
    // A graph that cannot be used fails its frames once they run; nothing is prepared for it.
    heldAttachmentContract = compiled.error.empty() ? compiled.guide_mask : 0;
    // A graph with an error is remembered as well, so the same requests are not built again on
    // each held frame.
    heldRequests_ = heldFeatures.requests;
    heldRequestsValid_ = true;
}

// Everything is built and checked in locals, and the members are assigned at the end. A throw
// therefore leaves the previous graph, plans and cached requests in place, and the next frame with
// the new requests compiles again.
void FrameSettingsStep::CompileGraph(FrameSettingsPorts& ports, const Renderer3ds::PicaAttachmentFeatureRequests& requests) {
    CompiledEffectGraph compiled = ports.BuildExtensionGraph(requests);
    if (!compiled.error.empty()) {
        throw std::runtime_error("PICA extension graph is invalid: " + compiled.error);
    }
    using Kind = Renderer::ExtensionContractKind;
    const std::string_view directionalName = PicaExtensionPassName(PicaExtensionPass::DirectionalShadowMap);
    const std::string_view pointName = PicaExtensionPassName(PicaExtensionPass::PointShadowMap);
    EffectPassBarrierPlan directionalBarriers = BuildEffectPassBarrierPlan(compiled, directionalName);
    Renderer::ExtensionPassSchedulePlan directionalSchedule =
        BuildPicaEffectPassSchedulePlan(compiled, directionalName, Kind::AuxiliaryOutput);
    EffectPassBarrierPlan pointBarriers = BuildEffectPassBarrierPlan(compiled, pointName);
    Renderer::ExtensionPassSchedulePlan pointSchedule =
        BuildPicaEffectPassSchedulePlan(compiled, pointName, Kind::AuxiliaryOutput);
    EffectGeometryProviderPlan grassPlan =
        BuildEffectGeometryProviderPlan(compiled, PicaExtensionPassName(PicaExtensionPass::InteractiveGrass));

    // The shadow plans are built whether requested or not, and an invalid one is an error only for
    // a requested effect. The map pass needs valid barriers and a valid schedule, and the lighting
    // pass that reads the map must be enabled too.
    if (requests.point_shadows &&
        !(pointBarriers.Valid() && pointSchedule.Valid() &&
          PicaExtensionPassEnabled(compiled, PicaExtensionPass::PointShadowLighting))) {
        throw std::runtime_error("PICA extension graph did not compile point shadow contracts");
    }
    if (requests.directional_shadows &&
        !(directionalBarriers.Valid() && directionalSchedule.Valid() &&
          PicaExtensionPassEnabled(compiled, PicaExtensionPass::DirectionalShadowLighting))) {
        throw std::runtime_error("PICA extension graph did not compile directional shadow contracts");
    }
    if (requests.interactive_grass && !grassPlan.Valid()) {
        throw std::runtime_error("PICA extension graph did not compile the interactive grass geometry-provider contract");
    }

    // The member still holds the old graph here, so this has to come before the assignment below.
    // Only the step from enabled to disabled resets the history.
    if (PicaExtensionPassEnabled(graph, PicaExtensionPass::SceneDistanceField) &&
        !PicaExtensionPassEnabled(compiled, PicaExtensionPass::SceneDistanceField)) {
        ports.ResetGlobalIlluminationHistory();
    }
    cachedRequests = requests;
    cachedRequestsValid = true;
    graph = std::move(compiled);
    directionalShadowBarriers = directionalBarriers;
    directionalShadowSchedule = directionalSchedule;
    pointShadowBarriers = pointBarriers;
    pointShadowSchedule = pointSchedule;
    grassGeometryPlan = grassPlan;
}

}  // namespace Fast
