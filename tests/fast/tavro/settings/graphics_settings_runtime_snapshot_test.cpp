/*
 * Compares the settings a runtime stores with those it hands out for a frame, where the native
 * override, missing capabilities and the lighting model can switch modes off. Apply corrects a
 * mode whose capability is missing, while RestorePreferences keeps it and leaves the decision to
 * SnapshotForRendering. Both paths log a reason once until the mode runs again or an apply no
 * longer needs the correction. The last test follows a published scene environment, which appears
 * only in the snapshot for rendering.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime_test_support.h"
#include "settings_field_walk.h"

namespace Fast::Tavro {
namespace {

using Fast::Renderer3ds::PicaEnvironmentLighting;
using Fast::Renderer3ds::ShadowCasterFaces;
using TestFields::Flatten;
using TestRuntime::WarningCapture;

// Turns on a mode in each effect group, so a mode that ends up off was switched off by the
// runtime. The preset must be Custom, since Authentic keeps its default effects, and PerPixelPBR
// is the lighting under which the shadows and global illumination can run.
GraphicsSettings Enhanced() {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    EffectsSettings& effects = settings.Effects;
    settings.Grass.Quality = GrassQuality::High;
    effects.Toon.Mode = ToonMode::PicaMaterial;
    effects.Toon.OutlineEnabled = true;
    effects.AO.Mode = AmbientOcclusionMode::MXAO;
    effects.Reflections.Mode = ReflectionMode::HiZ;
    effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    effects.DirectionalShadows.Mode = DirectionalShadowMode::VirtualShadowMaps;
    effects.PointShadows.Mode = PointShadowMode::CubeMaps;
    effects.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
    return settings;
}

TEST(GraphicsSettingsRuntimeSnapshot, TheNativeOverrideSwitchesEveryEnhancementOffAndBack) {
    const auto runtime = TestRuntime::Make();
    // Has to come before the apply, which would otherwise store MXAO and other modes that need a
    // capability as Off.
    TestRuntime::PublishEveryCapability(*runtime);
    runtime->Apply(Enhanced(), false);
    const VersionedGraphicsSettings before = runtime->SnapshotForRendering();
    // Makes sure the modes were really on; if they had been corrected away, the checks for Off
    // below would pass without proving anything.
    ASSERT_EQ(before.Settings.Effects.GlobalIllumination.Mode, GlobalIlluminationMode::BrixelizerGI);
    ASSERT_EQ(before.Settings.Grass.Quality, GrassQuality::High);

    runtime->ToggleNativePresentationOverride();
    EXPECT_TRUE(runtime->NativePresentationOverrideActive());
    const VersionedGraphicsSettings native = runtime->SnapshotForRendering();
    // The toggle counts as a change even though the stored settings stay the same, so a reader
    // that compares revisions notices it.
    EXPECT_EQ(native.Revision, before.Revision + 1);
    const EffectsSettings& effects = native.Settings.Effects;
    EXPECT_EQ(native.Settings.Grass.Quality, GrassQuality::Off);
    EXPECT_EQ(effects.Toon.Mode, ToonMode::Off);
    EXPECT_FALSE(effects.Toon.OutlineEnabled);
    EXPECT_EQ(effects.AO.Mode, AmbientOcclusionMode::Off);
    EXPECT_EQ(effects.Reflections.Mode, ReflectionMode::Off);
    EXPECT_EQ(effects.SurfaceLighting, SurfaceLightingMode::Native);
    EXPECT_EQ(effects.DirectionalShadows.Mode, DirectionalShadowMode::Off);
    EXPECT_EQ(effects.PointShadows.Mode, PointShadowMode::Off);
    EXPECT_EQ(effects.GlobalIllumination.Mode, GlobalIlluminationMode::Off);
    // Stored settings are untouched.
    EXPECT_EQ(runtime->Snapshot().Effects.AO.Mode, AmbientOcclusionMode::MXAO);

    runtime->ToggleNativePresentationOverride();
    EXPECT_FALSE(runtime->NativePresentationOverrideActive());
    const VersionedGraphicsSettings restored = runtime->SnapshotForRendering();
    // Switching back adds one more instead of returning to the old number: from 2 the revisions
    // run 3, then 4.
    EXPECT_EQ(restored.Revision, before.Revision + 2);
    // Compares the flattened settings as a whole, so a value the override failed to give back
    // shows up even if no line here names it.
    EXPECT_EQ(Flatten(restored.Settings), Flatten(before.Settings));
}

// One row takes a single capability away from an otherwise complete set. The expected modes are
// those of the frame; the stored ones must stay as requested.
struct LateCapabilityCase {
    std::string name;
    SurfaceLightingMode lighting;
    GlobalIlluminationMode gi;
    AmbientOcclusionMode ao;
    GraphicsCapability withdrawn;
    GlobalIlluminationMode expectedGi;
    AmbientOcclusionMode expectedAo;
};

// Capabilities published after the settings were applied still decide this frame's modes.
TEST(GraphicsSettingsRuntimeSnapshot, ModesNeedingLateCapabilitiesAreCheckedEveryFrame) {
    using G = GlobalIlluminationMode;
    using A = AmbientOcclusionMode;
    using C = GraphicsCapability;
    const SurfaceLightingMode pbr = SurfaceLightingMode::PerPixelPBR;
    // Rows come in pairs where it matters: CACAO goes off without its own capability but stays on
    // without that of MXAO, and BrixelizerGI does not care about the screen-space one. This
    // catches a check that looks at the wrong capability.
    const std::vector<LateCapabilityCase> cases = {
        {"Brixelizer without 32", pbr, G::BrixelizerGI, A::GTAO, C::GlobalIllumination, G::Off, A::GTAO},
        {"Brixelizer without 34", pbr, G::BrixelizerGI, A::GTAO, C::ScreenSpaceGlobalIllumination,
         G::BrixelizerGI, A::GTAO},
        {"screen-space GI without 34", pbr, G::ScreenSpaceGI, A::GTAO,
         C::ScreenSpaceGlobalIllumination, G::Off, A::GTAO},
        {"MXAO without 33", pbr, G::Off, A::MXAO, C::Mxao, G::Off, A::Off},
        {"CACAO without 24", pbr, G::Off, A::CACAO, C::Cacao, G::Off, A::Off},
        {"CACAO without 33", pbr, G::Off, A::CACAO, C::Mxao, G::Off, A::CACAO},
        {"GTAO needs no late capability", pbr, G::Off, A::GTAO, C::Cacao, G::Off, A::GTAO},
    };
    for (const LateCapabilityCase& c : cases) {
        const auto runtime = TestRuntime::Make();
        GraphicsSettings settings = Enhanced();
        settings.Effects.SurfaceLighting = c.lighting;
        settings.Effects.GlobalIllumination.Mode = c.gi;
        settings.Effects.AO.Mode = c.ao;
        // Runs before any capability is published, and the modes are still stored as given. Apply
        // would correct them here, and the frame would have nothing left to decide.
        runtime->RestorePreferences(settings, false);
        TestRuntime::PublishEveryCapability(*runtime);
        // Must follow the call that publishes everything, which would make the capability
        // available again.
        runtime->SetCapability(c.withdrawn, false, "withdrawn");
        const EffectsSettings effects = runtime->SnapshotForRendering().Settings.Effects;
        EXPECT_EQ(effects.GlobalIllumination.Mode, c.expectedGi) << c.name;
        EXPECT_EQ(effects.AO.Mode, c.expectedAo) << c.name;
        // No row withdraws anything the directional shadows need, so they show that one missing
        // capability does not switch off unrelated effects.
        EXPECT_EQ(effects.DirectionalShadows.Mode, DirectionalShadowMode::VirtualShadowMaps) << c.name;
        // The current settings keep what was applied.
        EXPECT_EQ(runtime->Snapshot().Effects.AO.Mode, c.ao) << c.name;
    }
}

TEST(GraphicsSettingsRuntimeSnapshot, NativeLightingRendersNoShadowsOrBouncedLight) {
    // Both native models count, also the PBR one. With all capabilities published, the lighting
    // model is the only reason left for the modes to be off.
    for (const SurfaceLightingMode lighting :
         {SurfaceLightingMode::Native, SurfaceLightingMode::NativePBR}) {
        const auto runtime = TestRuntime::Make();
        GraphicsSettings settings = Enhanced();
        settings.Effects.SurfaceLighting = lighting;
        runtime->RestorePreferences(settings, false);
        TestRuntime::PublishEveryCapability(*runtime);
        const EffectsSettings effects = runtime->SnapshotForRendering().Settings.Effects;
        EXPECT_EQ(effects.DirectionalShadows.Mode, DirectionalShadowMode::Off);
        EXPECT_EQ(effects.PointShadows.Mode, PointShadowMode::Off);
        EXPECT_EQ(effects.GlobalIllumination.Mode, GlobalIlluminationMode::Off);
        // Reflections do not depend on the lighting model, so the stored mode passes through.
        EXPECT_EQ(effects.Reflections.Mode, ReflectionMode::HiZ);
    }
}

// A stored mode the frame cannot run is logged with its reason when it starts to be off, not every frame;
// one that runs again and is dropped once more is logged again. The capabilities are withdrawn after the
// settings are taken, as a renderer publishes them late.
TEST(GraphicsSettingsRuntimeSnapshot, ModesTheFrameCannotRunAreLoggedOnceWithTheirReason) {
    WarningCapture log;
    const auto runtime = TestRuntime::Make();
    // Puts the runtime into a known state: all capabilities, then the settings, then the
    // withdrawals. The closing Take drops what the setup logged, so the next one returns only
    // warnings from SnapshotForRendering. What the runtime remembers as already logged is kept
    // between calls, and the steps below build on that.
    const auto restore = [&](const GraphicsSettings& settings, std::vector<GraphicsCapability> withdrawn) {
        TestRuntime::PublishEveryCapability(*runtime);
        runtime->RestorePreferences(settings, false);
        for (const GraphicsCapability id : withdrawn) {
            // The text given here must come back word for word at the end of the warning.
            runtime->SetCapability(id, false,
                                   id == GraphicsCapability::Mxao ? "the iMMERSE module (corvane_immerse.so) is not installed"
                                                                  : "its kernels did not build");
        }
        log.Take();
    };
    const std::string directionalOff =
        "TAVRO graphics Graphics.Effects.DirectionalShadows.Mode VirtualShadowMaps is not run: active only with the "
        "Modern lighting model";
    const std::string pointOff =
        "TAVRO graphics Graphics.Effects.PointShadows.Mode CubeMaps is not run: active only with the Modern lighting "
        "model";
    GraphicsSettings settings = Enhanced();
    settings.Effects.SurfaceLighting = SurfaceLightingMode::Native;
    restore(settings, {GraphicsCapability::Mxao});
    // Three frames with the same four modes off must give four warnings, not twelve.
    for (int frame = 0; frame < 3; ++frame) runtime->SnapshotForRendering();
    // The comparison includes the order: ambient occlusion, global illumination, directional
    // shadows, point shadows. Global illumination names the lighting model because its own
    // capability is present.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{
                              "TAVRO graphics Graphics.Effects.AO.Mode MXAO is not run: MXAO unavailable: the iMMERSE "
                              "module (corvane_immerse.so) is not installed",
                              "TAVRO graphics Graphics.Effects.GlobalIllumination.Mode BrixelizerGI is not run: active "
                              "only with the Modern lighting model",
                              directionalOff, pointOff}));

    // Modern lighting: the shadows run; screen-space GI now waits for its capability, MXAO still for its module.
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    settings.Effects.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI;
    restore(settings, {GraphicsCapability::Mxao, GraphicsCapability::ScreenSpaceGlobalIllumination});
    runtime->SnapshotForRendering();
    runtime->SnapshotForRendering();
    // MXAO is off for the same reason as before, so it is not logged again, although the settings
    // were restored in between. Global illumination has a new mode and a new reason and is logged.
    // The shadows run in these frames, which makes them due for a warning the next time they drop
    // out.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"TAVRO graphics Graphics.Effects.GlobalIllumination.Mode "
                                                    "ScreenSpaceGI is not run: Screen-space GI unavailable: its "
                                                    "kernels did not build"}));

    settings.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    restore(settings, {GraphicsCapability::Mxao, GraphicsCapability::ScreenSpaceGlobalIllumination});
    runtime->SnapshotForRendering();
    // GTAO runs, so MXAO no longer counts as dropped. Screen-space GI is still off for the reason
    // already logged and stays silent.
    EXPECT_TRUE(log.Take().empty());
    // Back to native lighting: the missing capability, not the lighting model, keeps screen-space GI off.
    settings.Effects.SurfaceLighting = SurfaceLightingMode::Native;
    restore(settings, {GraphicsCapability::Mxao, GraphicsCapability::ScreenSpaceGlobalIllumination});
    runtime->SnapshotForRendering();
    // Two reasons now hold for screen-space GI. The missing capability comes first and was logged
    // before, so only the shadows, which ran in the meantime, are reported.
    EXPECT_EQ(log.Take(), (std::vector<std::string>{directionalOff, pointOff}));
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    settings.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
    restore(settings, {GraphicsCapability::Mxao, GraphicsCapability::ScreenSpaceGlobalIllumination});
    runtime->SnapshotForRendering();
    // The one warning is for MXAO, which the GTAO frames made new again. Screen-space GI has been
    // off for the same reason throughout.
    EXPECT_EQ(log.Take().size(), 1u);
}

// A choice an apply corrects (the settings window, a loaded preset) is logged with its reason once,
// however often the same correction repeats (a dragged control applies every frame), and again when it
// comes back after an apply without it.
TEST(GraphicsSettingsRuntimeSnapshot, AChoiceAnApplyCorrectsIsLoggedOnceWithItsReason) {
    WarningCapture log;
    const auto runtime = TestRuntime::Make();
    TestRuntime::PublishEveryCapability(*runtime);
    runtime->SetCapability(GraphicsCapability::Mxao, false, "the iMMERSE module (corvane_immerse.so) is not installed");
    // Drops anything the capability calls logged, so the comparisons below see only the applies.
    log.Take();
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    settings.Effects.AO.Mode = AmbientOcclusionMode::MXAO;
    const std::string mxaoCorrected =
        "TAVRO graphics config Graphics.Effects.AO.Mode: the iMMERSE module (corvane_immerse.so) is not installed";
    for (int frame = 0; frame < 3; ++frame) {
        // The strength goes through 1.0, 1.1 and 1.2, so the applies differ while the correction
        // stays the same. A log that compared whole settings would repeat the warning.
        settings.Effects.AO.Strength = 1.0f + 0.1f * static_cast<float>(frame);
        // Only the log is limited to one entry; each apply still returns its issue to the caller.
        EXPECT_EQ(runtime->Apply(settings, false).Issues.size(), 1u);
    }
    EXPECT_EQ(runtime->Snapshot().Effects.AO.Mode, AmbientOcclusionMode::Off);
    EXPECT_EQ(log.Take(), std::vector<std::string>{mxaoCorrected});

    GraphicsSettings gtao = settings;
    gtao.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    // An apply without the correction clears the memory of it, which is why the same settings are
    // logged again right after.
    EXPECT_TRUE(runtime->Apply(gtao, false).Issues.empty());
    EXPECT_TRUE(log.Take().empty());
    runtime->Apply(settings, false);
    EXPECT_EQ(log.Take(), std::vector<std::string>{mxaoCorrected});

    // A scripted step logs its issues under its own source: its apply logs none, and the check of the
    // settings finds the same and changes nothing.
    runtime->Apply(gtao, false);
    // Read before the check and compared after it, to show that checking settings is not counted
    // as a change.
    const std::uint64_t revision = runtime->SnapshotWithRevision().Revision;
    const GraphicsSettingsValidation checked = runtime->Check(settings);
    EXPECT_EQ(runtime->SnapshotWithRevision().Revision, revision);
    // The GTAO apply before this made the warning due again, so the empty log at the end proves
    // that the step held it back. The step still applies the corrected settings and returns the
    // issue for its caller to log.
    const GraphicsSettingsValidation stepped = runtime->ApplyStep(settings, false);
    ASSERT_EQ(stepped.Issues.size(), 1u);
    ASSERT_EQ(checked.Issues.size(), 1u);
    EXPECT_EQ(checked.Issues[0].Message, stepped.Issues[0].Message);
    EXPECT_EQ(runtime->Snapshot().Effects.AO.Mode, AmbientOcclusionMode::Off);
    EXPECT_EQ(log.Take(), std::vector<std::string>{});
}

// Gives values to the identity, the ambient part, a light group, the caster faces, a placed light
// and the rim, so the comparison can tell which of them got through. The rim intensity is 6 even
// with the rim off, which is what the reset case needs.
PicaEnvironmentLighting Published(bool enabled, bool rim) {
    PicaEnvironmentLighting environment;
    environment.scopeIdentity = 0x10042;
    environment.revision = 9;
    environment.enabled = enabled;
    environment.ambientIntensity = 1.5f;
    environment.scenePointLightGroups[2].intensity = 3.0f;
    environment.shadowCasterFaces = ShadowCasterFaces::Both;
    environment.placedLightCount = 1;
    environment.placedLights[0].reach = 200.0f;
    environment.rimLight.enabled = rim;
    environment.rimLight.intensity = 6.0f;
    return environment;
}

// The published environment is what the runtime is given, the expected one what the frame should
// carry. An empty expected value means that nothing of it gets through.
struct EnvironmentCase {
    std::string name;
    GraphicsPreset preset;
    SurfaceLightingMode lighting;
    bool nativeOverride;
    PicaEnvironmentLighting published;
    PicaEnvironmentLighting expected;
};

TEST(GraphicsSettingsRuntimeSnapshot, TheSceneEnvironmentReachesOnlyPerPixelLighting) {
    // What remains of a disabled environment: identity, light groups and caster faces. The
    // revision, ambient intensity, placed light and rim stay at their defaults, although Published
    // sets them.
    PicaEnvironmentLighting disabledPart;
    disabledPart.scopeIdentity = 0x10042;
    disabledPart.scenePointLightGroups[2].intensity = 3.0f;
    disabledPart.shadowCasterFaces = ShadowCasterFaces::Both;
    // The rim is off in both, but the published one still holds intensity 6. The frame gets a
    // default rim instead, so leftover parameters do not make two environments differ.
    PicaEnvironmentLighting withoutRim = Published(true, false);
    withoutRim.rimLight = {};

    const auto custom = GraphicsPreset::Custom;
    const auto perPixel = SurfaceLightingMode::PerPixel;
    // The last three rows publish the same full environment as the first and change one condition
    // each: the lighting, the preset or the override. Any one of them is enough to hold it back.
    const std::vector<EnvironmentCase> cases = {
        {"enabled, with rim", custom, perPixel, false, Published(true, true), Published(true, true)},
        {"enabled, rim off resets its parameters", custom, SurfaceLightingMode::PerPixelPBR, false,
         Published(true, false), withoutRim},
        {"disabled keeps identity, groups and casters", custom, perPixel, false,
         Published(false, true), disabledPart},
        {"native lighting", custom, SurfaceLightingMode::NativePBR, false, Published(true, true), {}},
        {"authentic preset", GraphicsPreset::Authentic, perPixel, false, Published(true, true), {}},
        {"native override", custom, perPixel, true, Published(true, true), {}},
    };
    for (const EnvironmentCase& c : cases) {
        const auto runtime = TestRuntime::Make();
        GraphicsSettings settings = Enhanced();
        settings.Preset = c.preset;
        settings.Effects.SurfaceLighting = c.lighting;
        // No capability is published in this test, and the environment still arrives under
        // per-pixel lighting, so it does not depend on one.
        runtime->RestorePreferences(settings, false);
        if (c.nativeOverride) {
            runtime->ToggleNativePresentationOverride();
        }
        // Published after the settings and the override are in place, so the filter has to act
        // when the frame snapshot is taken or later than the restore.
        runtime->PublishSceneEnvironment(c.published);
        EXPECT_TRUE(runtime->SnapshotForRendering().Environment == c.expected) << c.name;
        // The snapshot with the revision carries a default environment in each case, also where
        // the frame receives the full one.
        EXPECT_TRUE(runtime->SnapshotWithRevision().Environment == PicaEnvironmentLighting{}) << c.name;
    }
}

}  // namespace
}  // namespace Fast::Tavro
