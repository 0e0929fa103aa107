// The scene-view command with the real scene environment runtime and the real settings runtime: a
// profile file in the configuration folder reaches the renderer's next settings snapshot.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_resolution.h"
#include "tavro_native/scene/scene_environment_validation.h"
#include "tavro_native/session/native_scene_view_publication.h"
#include "tavro_test/graphics_settings_restore.h"
#include "tavro_test/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace TavroA32Window;
using Fast::Tavro::GraphicsSettingsRuntime;
using TavroNativeGame::SceneEnvironmentRuntime;

// Fills record, time and placement, so the command takes its path for a shown scene, and only the
// scene id differs from call to call.
NativeSceneViewCapture Capture(std::uint16_t scene) {
    NativeSceneViewCapture capture;
    TavroNativeGame::NativeA32SceneViewSnapshot record;
    record.play_state_address = 0x08100000;
    record.eye = {0.0f, 60.0f, 300.0f};
    record.at = {0.0f, 50.0f, 0.0f};
    record.camera_available = true;
    record.scene = scene;
    capture.record = record;
    TavroNativeGame::SceneEnvironmentTime time;
    time.mode = 1;
    time.clock = 0x8000;
    time.sceneInstance = record.play_state_address;
    capture.time = time;
    capture.placement = TavroNativeGame::ScenePlayerPlacement{{1.0f, 2.0f, 3.0f}, 0.0f};
    return capture;
}

// The lambdas hold the environment by reference, so it has to outlive the returned targets.
// publishSceneView stays empty: no view is offered to a title backend, and the two counters the
// test passes in stay at 0.
NativeSceneViewTargets Targets(SceneEnvironmentRuntime& environment) {
    NativeSceneViewTargets targets;
    targets.observeScene = [&environment](std::optional<std::uint16_t> scene,
                                          const TavroNativeGame::SceneEnvironmentTime& time,
                                          const std::optional<TavroNativeGame::ScenePlayerPlacement>& placement) {
        environment.ObserveScene(scene, time, placement);
    };
    targets.pollProfileFiles = [&environment] { environment.PollProfileFiles(); };
    targets.roomShadowShellsWanted = [] { return false; };
    targets.setRoomShadowShells = [](bool) {};
    targets.publishLightGizmo = [&environment](const std::optional<std::array<float, 3>>& eye, bool keep) {
        environment.PublishLightGizmo(eye, keep);
    };
    return targets;
}

TEST(SceneViewEnvironment, AProfileFileReachesTheRenderingSnapshotAndABrokenOneDisablesTheScene) {
    const tavro_test::TempDir config;
    const fs::path folder = config.Path() / "environments";
    TavroNativeGame::SceneEnvironmentProfile profile = TavroNativeGame::BaseSceneEnvironmentProfile();
    profile.enabled = true;
    profile.directionalLights[0].intensity = 2.5f;
    profile.directionalLights[0].azimuth = 90.0f;
    profile.directionalLights[0].elevation = 30.0f;
    fs::create_directories(folder);
    // The stream is a temporary that closes at the end of the statement, so the file is fully
    // written before the runtime looks for it. Its name carries the scene id as four hex digits:
    // 0x41 gives scene-0041.
    std::ofstream(folder / "scene-0041.environment.json")
        << TavroNativeGame::FormatSceneEnvironment(TavroNativeGame::EncodeSceneEnvironment(profile, 0x41, false));
    // Left unclosed, so scene 0x43 has a file that cannot be parsed.
    std::ofstream(folder / "scene-0043.environment.json") << "{\"schema\": 7";

    GraphicsSettingsRuntime& settings = GraphicsSettingsRuntime::Instance();
    // The settings runtime is one instance shared by the whole process, so the guard has to exist
    // before the first change below; otherwise later tests would start with these preferences.
    const tavro_test::GraphicsSettingsRestore restore;
    Fast::Tavro::GraphicsSettings chosen;
    chosen.Preset = Fast::Tavro::GraphicsPreset::Custom;
    chosen.Effects.SurfaceLighting = Fast::Tavro::SurfaceLightingMode::PerPixel;
    settings.RestorePreferences(chosen, false);
    // The session's forwarding callable.
    SceneEnvironmentRuntime environment(
        folder,
        [](const Fast::Renderer3ds::PicaEnvironmentLighting& lighting) {
            // Goes into the same instance that settings refers to, which is how a profile file
            // ends up in SnapshotForRendering.
            GraphicsSettingsRuntime::Instance().PublishSceneEnvironment(lighting);
        },
        {});

    std::uint64_t last = 0, published = 0;
    ApplyNativeSceneView(Capture(0x41), Targets(environment), last, published);
    const Fast::Renderer3ds::PicaEnvironmentLighting lit = settings.SnapshotForRendering().Environment;
    const Fast::Renderer3ds::PicaEnvironmentLighting resolved = TavroNativeGame::ResolveSceneEnvironment(profile, 0x41, false);
    // The identity is the scene id plus one: 0x41 + 1 = 0x42.
    EXPECT_EQ(lit.scopeIdentity, 0x42u);
    EXPECT_TRUE(lit.enabled);
    // The expected light is resolved from the profile in memory, so equality shows that encoding,
    // formatting and reading back the file lost nothing of this light.
    EXPECT_TRUE(lit.directionalLights[0] == resolved.directionalLights[0]);
    EXPECT_EQ(lit.directionalLights[0].intensity, 2.5f);
    EXPECT_NE(lit.revision, 0u);

    ApplyNativeSceneView(Capture(0x43), Targets(environment), last, published);
    const Fast::Renderer3ds::PicaEnvironmentLighting broken = settings.SnapshotForRendering().Environment;
    // 0x43 + 1 = 0x44, so the lighting of scene 0x41 has been replaced and does not linger when
    // the next scene's file is broken.
    EXPECT_EQ(broken.scopeIdentity, 0x44u);
    EXPECT_FALSE(broken.enabled);
    // rfind with position 0 can match only at the start, so a result of 0 means the error begins
    // with the file name. The text after the prefix is left open.
    EXPECT_EQ(environment.Snapshot().error.rfind("scene-0043.environment.json: ", 0), 0u)
        << environment.Snapshot().error;
}

}  // namespace
