// The scene environment runtime over one profile file of any content: selection, the file chain,
// the file operations and the gizmo lines of whatever profile it loaded.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_targets.h"
#include "tavro_native/scene/placed_light_gizmo.h"
#include "tavro_native/scene/scene_environment_runtime.h"

namespace tavro_fuzz_scene_environment_runtime {

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

}  // namespace

// The first byte chooses where the file lies (bit 0: the night file, bit 1: in the defaults folder as
// well, bit 2: the group is known, bit 3: fixed lighting); the rest is the file. An unusable own file
// is never written over, and every loaded profile yields drawable gizmo lines.
TAVRO_FUZZ_TARGET(scene_environment_runtime) {
    using namespace TavroNativeGame;
    if (size == 0) return;
    static const fs::path root = fs::temp_directory_path() / ("scene_environment_runtime_fuzz_" + std::to_string(::getpid()));
    const fs::path profiles = root / "profiles";
    const fs::path defaults = root / "defaults";
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(profiles);
    fs::create_directories(defaults);

    const std::uint8_t flags = data[0];
    const bool night = (flags & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string name = night ? "scene-0052.night.environment.json" : "scene-0052.environment.json";
    std::ofstream(profiles / name, std::ios::binary) << text;
    if ((flags & 2) != 0) std::ofstream(defaults / name, std::ios::binary) << text;

    SceneEnvironmentRuntime runtime(profiles, [](const Fast::Renderer3ds::PicaEnvironmentLighting&) {}, defaults,
                                    [] { return SceneEnvironmentRuntime::TimePoint{}; });
    SceneEnvironmentTime time;
    time.mode = (flags & 8) != 0 ? 0 : 1;
    time.clock = 12000;
    time.sceneInstance = 0x08100000;
    if ((flags & 4) != 0) time.group = 0;
    runtime.ObserveScene(0x52, time, ScenePlayerPlacement{});

    const SceneEnvironmentSnapshot snapshot = runtime.Snapshot();
    const bool unusable = !(night ? snapshot.nightError : snapshot.error).empty();
    if (night) runtime.SelectTab(true);
    runtime.Save();
    runtime.CreateNightProfile();
    runtime.Reload();
    if (unusable && Read(profiles / name) != text) std::abort();

    const SceneEnvironmentSnapshot after = runtime.Snapshot();
    const Fast::Tavro::WorldDebugLineSet lines =
        BuildPlacedLightGizmo(after.profile.placedLights, after.profile.placedLights.empty() ? 0 : after.profile.placedLights[0].id,
                              {0.0f, 50.0f, 500.0f});
    std::array<float, 16> viewProjection{};
    viewProjection[0] = viewProjection[5] = 1.0f;
    viewProjection[10] = -1.0f;
    viewProjection[11] = -1.0f;
    viewProjection[14] = 1.0f;
    const auto vertices = Fast::Tavro::BuildWorldDebugLineVertices(lines, viewProjection, {0.0f, 0.0f});
    if (vertices.size() % 6 != 0 || vertices.size() > 6 * lines.lines.size()) std::abort();
    fs::remove_all(root, ignored);
}

}  // namespace tavro_fuzz_scene_environment_runtime
