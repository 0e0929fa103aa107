#pragma once

// The scene view a refresh publishes: the title's camera, scene, time of day and player position,
// read from guest memory on the main thread, then handed to the scene environment, the room shadow
// shell switch, the light gizmo and the renderer by one command on the presentation side.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

#include "fast/records/title_scene_view_submission.h"
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/scene/scene_environment_runtime.h"

namespace Fast::Tavro {
struct VersionedGraphicsSettings;
}  // namespace Fast::Tavro

namespace TavroNativeGame {

inline constexpr std::uint32_t kSceneClockFollowsOffset = 0x3237;
inline constexpr std::uint32_t kSceneClockHeldOffset = 0x31B0;
inline constexpr std::uint32_t kGameClockAddress = 0x588F00;
inline constexpr std::uint32_t kSceneClockFlagAddress = 0x587968;

// What the environment runtime gets when no time could be read.
inline SceneEnvironmentTime DefaultSceneEnvironmentTime() { return SceneEnvironmentTime{}; }

// The time-of-day inputs of the scene at `playState`; nothing for a zero or wrapping address or a
// failed read. Group and room key are left for the group classification.
template <class Memory>
std::optional<SceneEnvironmentTime> CaptureSceneEnvironmentTime(std::uint32_t playState, Memory& memory) {
    if (static_cast<std::uint32_t>(playState + kSceneClockFollowsOffset) <= kSceneClockFollowsOffset) {
        return std::nullopt;
    }
    std::uint8_t held = 0;
    std::uint8_t follows = 0;
    std::uint16_t clock = 0;
    std::uint32_t flag = 0;
    if (!memory.Read8(playState + kSceneClockHeldOffset, &held) ||
        !memory.Read8(playState + kSceneClockFollowsOffset, &follows) || !memory.Read16(kGameClockAddress, &clock) ||
        !memory.Read32(kSceneClockFlagAddress, &flag)) {
        return std::nullopt;
    }
    SceneEnvironmentTime time;
    time.mode = follows == 0xFF && held == 0 ? 1 : 0;
    time.clock = clock;
    time.marker = flag != 0 ? 1 : 0;
    time.sceneInstance = playState;
    return time;
}

inline constexpr float kGuestAngleDegrees = 0.005493164f;  // 360 / 65536

// The player's world position and facing; nothing for a zero actor, a failed read or a position that
// is not finite.
template <class Memory>
std::optional<ScenePlayerPlacement> CaptureScenePlayerPlacement(std::uint32_t actor, Memory& memory) {
    if (actor == 0) return std::nullopt;
    std::array<std::uint32_t, 3> bits{};
    std::uint16_t angle = 0;
    if (!memory.Read32(actor + 0x28, &bits[0]) || !memory.Read32(actor + 0x2C, &bits[1]) ||
        !memory.Read32(actor + 0x30, &bits[2]) || !memory.Read16(actor + 0xBE, &angle)) {
        return std::nullopt;
    }
    ScenePlayerPlacement placement;
    for (std::size_t i = 0; i < 3; ++i) {
        placement.position[i] = std::bit_cast<float>(bits[i]);
        if (!std::isfinite(placement.position[i])) return std::nullopt;
    }
    placement.yaw = static_cast<float>(static_cast<std::int16_t>(angle)) * kGuestAngleDegrees;
    return placement;
}

}  // namespace TavroNativeGame

namespace TavroA32Window {

// One publication as the main thread captured it; the command owns it by value.
struct NativeSceneViewCapture {
    std::optional<TavroNativeGame::NativeA32SceneViewSnapshot> record;  // empty: not valid
    std::optional<TavroNativeGame::SceneEnvironmentTime> time;
    std::optional<TavroNativeGame::ScenePlayerPlacement> placement;
    bool gizmoSelected = false;
    // Since a state load the title has not shown its view yet: without a record the environment keeps
    // the scene it has, so the loaded game's first pictures are not lit as if no scene were running.
    bool sceneAwaited = false;
};

// The probe's serials start at 0; revisions start at 1, so 0 stays "nothing published yet".
inline std::uint64_t SceneViewRevision(const TavroNativeGame::NativeA32SceneViewSnapshot& record) {
    return record.serial + 1;
}

// The renderer's form of a probe record; the scene key is the scene id plus 1, 0 without one.
Fast::Tavro::TitleSceneViewSubmission BuildTitleSceneViewSubmission(
    const TavroNativeGame::NativeA32SceneViewSnapshot& record);

// Room shadow shells are used exactly with single-cascade directional shadows and a scene
// environment that casts from interior shells.
bool RoomShadowShellsWanted(const Fast::Tavro::VersionedGraphicsSettings& settings);

// Where the command delivers a publication. An empty `publishSceneView` means the renderer offers no
// title interface.
struct NativeSceneViewTargets {
    std::function<void(std::optional<std::uint16_t>, const TavroNativeGame::SceneEnvironmentTime&,
                       const std::optional<TavroNativeGame::ScenePlayerPlacement>&)>
        observeScene;
    std::function<void()> pollProfileFiles;
    std::function<bool()> roomShadowShellsWanted;
    std::function<void(bool)> setRoomShadowShells;
    std::function<void(const std::optional<std::array<float, 3>>&, bool)> publishLightGizmo;
    std::function<bool(const Fast::Tavro::TitleSceneViewSubmission&)> publishSceneView;
};

// The command's body. The environment, shell switch and gizmo hear every publication; the renderer
// only a revision it has not accepted yet, so a refused view is offered again next time.
void ApplyNativeSceneView(const NativeSceneViewCapture& capture, const NativeSceneViewTargets& targets,
                          std::uint64_t& lastPublished, std::uint64_t& published);

}  // namespace TavroA32Window
