/*
 * Lets the right stick take over the camera and orbit it around the player. The configuration is
 * copied into the state first; the ownership update then decides whether the free camera is
 * active, and the orbit step turns the stick into angles and an eye position. Ownership has to run
 * before the orbit, because it supplies the distance and, until a takeover, the angles the orbit
 * starts from. The field-of-view helpers stand apart and do not use that state.
 */
#include "tavro_native/ui/topscreen_free_camera.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace TavroNativeGame {
namespace {

constexpr std::array<std::uint8_t, 7> kSpeeds{2, 3, 4, 6, 8, 12, 16};
constexpr std::uint32_t kBlockedPlayerFlags = 0x20938230;
constexpr std::uint32_t kBlockedPlayerFlags2 = 0x40000;
constexpr std::uint64_t kBlockedSettings = 0x41000000082E3;  // bits over settings 20 to 70
constexpr float kPitchLimit = 12288.0f;

// With held set, any deflection counts. Otherwise (30, 0) gives 900 and is ignored, while (30, 1)
// gives 901 and moves.
bool StickMoves(std::int16_t x, std::int16_t y, bool held) {
    if (held) return x != 0 || y != 0;
    const std::int32_t xi = x;
    const std::int32_t yi = y;
    return xi * xi + yi * yi >= 901;  // a dead zone of radius 30
}

}  // namespace

void ApplyTopScreenFreeCameraConfig(TopScreenFreeCameraState& state, const TopScreenUiConfig& config) {
    // Capped at 6, the last index of kSpeeds, so a larger configured level selects speed 16.
    state.speed_level = std::min<std::uint8_t>(config.free_camera_speed_level, 6);
    state.speed = kSpeeds[state.speed_level];
    // Bit 0 inverts x and bit 1 inverts y; the orbit step tests the same bits.
    state.invert = static_cast<std::uint8_t>((config.free_camera_invert_y ? 2 : 0) | (config.free_camera_invert_x ? 1 : 0));
    state.enabled = config.free_camera_enabled ? 1 : 0;
    if (!state.enabled) state.active = 0;
    state.zoom_percent = config.camera_zoom_percent;
    state.fov_percent = config.camera_fov_percent;
    state.zoom_active = state.zoom_percent != 100;
}

// Collects every reason that applies as its own bit instead of stopping at the first. The
// ownership update needs just zero or non-zero.
std::uint32_t ResolveTopScreenFreeCameraBlockers(const TopScreenFreeCameraOwnershipInput& input) {
    std::uint32_t mask = 0;
    if (input.game_mode != 0 || input.cutscene_index >= 0xFFF0) mask |= 0x01;
    if (input.scene == 69) mask |= 0x02;
    if (!input.is_main_camera) mask |= 0x04;
    if (!input.has_player) mask |= 0x08;
    if ((input.player_state_flags_1 & kBlockedPlayerFlags) != 0) mask |= 0x10;
    if ((input.player_state_flags_2 & kBlockedPlayerFlags2) != 0) mask |= 0x20;
    if (input.status != 7) mask |= 0x40;
    // The range test comes first so that the shift stays between 0 and 50. Setting 25 tests bit 5,
    // which is set and blocks; setting 22 tests bit 2, which is clear.
    if (input.setting >= 20 && input.setting <= 70 && ((kBlockedSettings >> (input.setting - 20)) & 1) != 0) {
        mask |= 0x80;
    }
    return mask;
}

bool UpdateTopScreenFreeCameraOwnership(TopScreenFreeCameraState& state, const TopScreenFreeCameraOwnershipInput& input) {
    state.distance = input.distance;
    if (!state.enabled) {
        state.active = 0;
        return false;
    }
    // A takeover starts the orbit where the title's camera is.
    if (!state.active) {
        state.pitch = static_cast<std::int16_t>(input.camera_pitch);
        state.yaw = input.camera_yaw;
    }
    // Active persists after the stick returns to rest. The blockers are checked afterwards and
    // clear it, so once a block ends the stick has to move again to take over.
    if (StickMoves(input.right_stick_x, input.right_stick_y, input.stick_held)) state.active = 1;
    if (ResolveTopScreenFreeCameraBlockers(input) != 0) {
        state.active = 0;
        return false;
    }
    return state.active != 0;
}

TopScreenFreeCameraOrbit BuildTopScreenFreeCameraOrbit(TopScreenFreeCameraState& state,
                                                       const TopScreenFreeCameraOrbitInput& input) {
    if (StickMoves(input.stick_x, input.stick_y, input.stick_held)) {
        const std::int32_t dx = input.stick_x * state.speed;
        const bool invertX = (state.invert & 1) != 0;
        // Inversion and mirroring cancel each other out when both are on.
        const std::uint32_t yaw = invertX != input.mirror ? state.yaw + static_cast<std::uint32_t>(dx)
                                                          : state.yaw - static_cast<std::uint32_t>(dx);
        // Wraps to a 16-bit angle: yaw 100 minus 240 becomes 65396.
        state.yaw = yaw & 0xFFFF;
        const std::int32_t dy = input.stick_y * state.speed;
        const float pitch = static_cast<float>(state.pitch) + static_cast<float>((state.invert & 2) != 0 ? -dy : dy);
        // Clamped as a float before narrowing, so a large step cannot wrap the 16-bit pitch. A
        // full turn is 65536, which makes the limit 67.5 degrees either way.
        state.pitch = static_cast<std::int16_t>(std::clamp(pitch, -kPitchLimit, kPitchLimit));
    }
    const float height = (input.child ? 38.0f : 50.0f) * (input.lowered ? 0.5f : 1.0f);
    TopScreenFreeCameraOrbit orbit;
    orbit.focus = {input.player_position.x, input.player_position.y + height, input.player_position.z};

    const auto pitch = static_cast<std::uint16_t>(state.pitch);
    const auto yaw = static_cast<std::uint16_t>(state.yaw);
    const float sinPitch = TopScreenBinarySine(pitch);
    const float cosPitch = TopScreenBinaryCosine(pitch);
    // Raising the pitch pulls the camera in. For an adult at 100 percent zoom the target is 200
    // when level and about 154 at the upper limit.
    const float target =
        (-50.0f * sinPitch + (input.child ? 150.0f : 200.0f)) * static_cast<float>(state.zoom_percent) * 0.01f;
    // Covers half the remaining gap per call: from 300 towards 200 it goes to 250.
    state.distance += (target - state.distance) * 0.5f;
    const float d = state.distance;
    orbit.eye = {orbit.focus.x + -d * cosPitch * TopScreenBinarySine(yaw), orbit.focus.y + -d * sinPitch,
                 orbit.focus.z + -d * cosPitch * TopScreenBinaryCosine(yaw)};
    return orbit;
}

TopScreenCameraVec3 InterpolateTopScreenFreeCameraPosition(const TopScreenCameraVec3& a, const TopScreenCameraVec3& b,
                                                           float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

TopScreenCameraFovOwnership ResolveTopScreenCameraFovOwnership(const TopScreenCameraFovOwnershipInput& input) {
    TopScreenCameraFovOwnership ownership;
    if (input.play == 0 || input.fov_override != 0) return ownership;
    ownership.owned = true;
    ownership.fov_address = input.play + 0x198;
    return ownership;
}

float ResolveTopScreenCameraFovDegrees(float degrees, std::uint8_t percent) {
    // NaN and infinity pass through unchanged. Finite angles are scaled and limited, so 60 degrees
    // at 200 percent gives 110, not 120.
    if (!std::isfinite(degrees)) return degrees;
    return std::clamp(degrees * (static_cast<float>(percent) * 0.01f), 20.0f, 110.0f);
}

float TopScreenBinarySine(std::uint16_t angle) {
    // Folds the angle into the first quarter turn, where the short series is accurate: the second
    // half is the negated first half, and the second quarter mirrors the first. 0xC000 becomes
    // minus the sine of 0x4000.
    if (angle > 0x8000) return -TopScreenBinarySine(static_cast<std::uint16_t>(angle & 0x7FFF));
    if (angle >= 0x4001) angle = static_cast<std::uint16_t>(0x8000 - angle);
    const float x = static_cast<float>(static_cast<std::int16_t>(angle)) * 9.58738e-5f;
    const float x2 = x * x;
    // Taylor terms of the sine up to the seventh power, each built from the one before; t7 already
    // carries its minus sign.
    const float t3 = x2 * 0.16666667f * x;
    const float t5 = x2 * 0.05f * t3;
    const float t7 = x2 * -0.023809524f * t5;
    return ((x - t3) + t5) + t7;
}

// Cosine is the sine a quarter turn ahead; the cast lets angles from 0xC000 up wrap around.
float TopScreenBinaryCosine(std::uint16_t angle) { return TopScreenBinarySine(static_cast<std::uint16_t>(angle + 0x4000)); }

std::size_t AppendTopScreenFreeCameraOptionPresentation(const TopScreenFreeCameraState&,
                                                        std::vector<tavro::ui::UiPrimitive>&) {
    return 0;
}

}  // namespace TavroNativeGame
