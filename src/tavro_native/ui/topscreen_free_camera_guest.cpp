// The six phases of the free camera's guest update. Between them the session runs the title's own
// routines with the work stack at the scratch, so their frames lie below it; every phase checks the
// phase it expects first, so one called out of turn changes nothing.

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_free_camera.h"
#include "tavro_native/ui/topscreen_guest_access.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {
namespace {

namespace access = topscreen_access;

// These are fixed guest addresses and are read as they stand, while the camera, play and player
// constants further down are offsets that must be added to an object pointer.
constexpr std::uint32_t kEntranceIndex = 0x587958;
constexpr std::uint32_t kChildWord = 0x58795C;
constexpr std::uint32_t kCutsceneIndex = 0x587960;
constexpr std::uint32_t kMirrorByte = 0x587966;
constexpr std::uint32_t kGameMode = 0x588E3C;
constexpr std::uint32_t kCollisionByte = 0x4FC648;
// An offset into the play object despite its place among the addresses. A camera counts as the
// main one only when its address is exactly play plus this, so play 0x08000000 has its main camera
// at 0x08000364.
constexpr std::uint32_t kMainCameraOffset = 0x364;

// Camera object.
constexpr std::uint32_t kCamFocus = 0x80;
// The camera stores the focus before the eye, but the play object stores the eye (0x1B8) before
// the focus (0x1C4), so the two pairs can't be copied as one block.
constexpr std::uint32_t kCamEye = 0x8C;
// This is the y of the eye (0x8C + 4), not a field of its own, so the distortion that reads it
// follows the camera's height.
constexpr std::uint32_t kCamDistortionA = 0x90;
constexpr std::uint32_t kCamEyeCopy = 0xA4;
constexpr std::uint32_t kCamPlay = 0xD4;
constexpr std::uint32_t kCamPlayer = 0xD8;
// Takes 20 bytes, up to 0xF0, copied from the player's position onward.
constexpr std::uint32_t kCamPlayerCopy = 0xDC;
constexpr std::uint32_t kCamDistortionB = 0x128;
constexpr std::uint32_t kCamBaseFov = 0x144;
constexpr std::uint32_t kCamDistortionC = 0x15C;
// Three halfwords start here and end where kCamPitch begins, so two WriteAngles calls fill 0x17C
// to 0x187 without a gap.
constexpr std::uint32_t kCamAngles = 0x17C;
constexpr std::uint32_t kCamPitch = 0x182;
constexpr std::uint32_t kCamYaw = 0x184;
constexpr std::uint32_t kCamStatus = 0x188;
constexpr std::uint32_t kCamSetting = 0x18A;
constexpr std::uint32_t kCamDataIndex = 0x190;
constexpr std::uint32_t kCamCollisionA = 0x192;
constexpr std::uint32_t kCamAppliedFlags = 0x194;
constexpr std::uint32_t kCamDistortionTimer = 0x198;
constexpr std::uint32_t kCamDistortionFlags = 0x19A;
constexpr std::uint32_t kCamPreviousSetting = 0x19C;
constexpr std::uint32_t kCamCollisionB = 0x1A6;
// Play object.
constexpr std::uint32_t kPlayScene = 0x104;
constexpr std::uint32_t kPlayFov = 0x198;
constexpr std::uint32_t kPlayEye = 0x1B8;
constexpr std::uint32_t kPlayFocus = 0x1C4;
constexpr std::uint32_t kPlayUp = 0x1D0;
constexpr std::uint32_t kPlayScaleX = 0x338;
constexpr std::uint32_t kPlayScaleY = 0x33C;
constexpr std::uint32_t kPlayScaleZ = 0x35C;
constexpr std::uint32_t kPlayCameraData = 0xA98;
constexpr std::uint32_t kPlayDistortionA = 0x4C32;
constexpr std::uint32_t kPlayDistortionB = 0x4C37;
// Player.
constexpr std::uint32_t kPlayerPosition = 0x28;
// The y of kPlayerPosition (0x28 + 4) under a second name.
constexpr std::uint32_t kPlayerHeightA = 0x2C;
constexpr std::uint32_t kPlayerFloor = 0x7C;
constexpr std::uint32_t kPlayerFloorType = 0x81;
constexpr std::uint32_t kPlayerHeightB = 0x84;
constexpr std::uint32_t kPlayerFlags1 = 0x1710;
constexpr std::uint32_t kPlayerFlags2 = 0x1714;

using topscreen_hud::Fail;

// Addresses are 64-bit here and in the callers, so a base near the top of the guest space plus an
// offset can't wrap to a low address. A failure part way leaves out with the components read so
// far.
bool ReadVec(const NativeA32Memory& memory, std::uint64_t address, TopScreenCameraVec3& out) {
    return access::Read(memory, address, &out.x) && access::Read(memory, address + 4, &out.y) &&
           access::Read(memory, address + 8, &out.z);
}

// The components are three separate writes, so a failure at the second or third leaves the earlier
// ones changed in guest memory.
bool WriteVec(NativeA32Memory& memory, std::uint64_t address, const TopScreenCameraVec3& v) {
    return access::Write(memory, address, v.x) && access::Write(memory, address + 4, v.y) &&
           access::Write(memory, address + 8, v.z);
}

// Writes a triple of halfwords whose third is always zero, six bytes in all.
bool WriteAngles(NativeA32Memory& memory, std::uint64_t address, std::uint16_t pitch, std::uint16_t yaw) {
    return access::Write(memory, address, pitch) && access::Write(memory, address + 2, yaw) &&
           access::Write(memory, address + 4, std::uint16_t{0});
}

// The first test protects the subtraction that made runtime.scratch: a stack pointer of 0x80 less
// 256 wraps to 0xFFFFFF80, which the range check alone would take for an ordinary address.
bool ScratchWritable(const NativeA32Memory& memory, const TopScreenFreeCameraGuestRuntime& runtime) {
    return runtime.scratch_top >= kTopScreenCameraScratchSize &&
           access::Writable(memory, runtime.scratch, kTopScreenCameraScratchSize);
}

// The phase and the scratch a phase needs; on failure nothing has been changed.
bool Enter(const NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime, std::uint8_t phase,
           const char* mismatch, bool scratch, std::string* error) {
    // A null runtime is reported with the same message as a phase out of turn.
    if (!runtime || runtime->phase != phase) return Fail(error, mismatch);
    if (scratch && !ScratchWritable(memory, *runtime)) return Fail(error, "TopScreen camera scratch stack is not writable");
    return true;
}

// One frame's distortion settings. t scales both amplitudes, speed sets how far the angle turns
// per call, and third goes to kPlayScaleZ as it is, without a further factor of t.
struct Distortion {
    float t = 0.0f;
    float amplitudeX = 0.0f;
    float amplitudeY = 0.0f;
    float speed = 0.0f;
    float third = 0.0f;
};

}  // namespace

// Only reads guest memory. All reads go to locals first, so a failed one leaves the runtime, its
// phase and *active as they were. Once the reads succeed, the runtime is refilled whether or not
// the free camera takes over, which makes the last input and the blockers available in both cases.
bool BeginTopScreenFreeCameraGuestUpdate(NativeA32Memory& memory, std::uint32_t angle_out, std::uint32_t camera,
                                         std::uint32_t stack_pointer, std::int16_t stick_x, std::int16_t stick_y,
                                         bool stick_held, TopScreenFreeCameraGuestRuntime* runtime, bool* active,
                                         std::string* error) {
    if (camera == 0 || angle_out == 0 || !runtime || !active) {
        return Fail(error, "invalid TopScreen camera guest update arguments");
    }
    std::uint32_t play = 0;
    std::uint32_t player = 0;
    TopScreenFreeCameraOwnershipInput input;
    TopScreenCameraVec3 focus;
    TopScreenCameraVec3 eye;
    // The order matters: play must have been read before its scene can be, and the chain stops at
    // the first failure.
    if (!access::Read(memory, std::uint64_t{camera} + kCamPlay, &play) ||
        !access::Read(memory, std::uint64_t{camera} + kCamPlayer, &player) ||
        !access::Read(memory, std::uint64_t{play} + kPlayScene, &input.scene) ||
        !access::Read(memory, std::uint64_t{camera} + kCamStatus, &input.status) ||
        !access::Read(memory, std::uint64_t{camera} + kCamSetting, &input.setting) ||
        !access::Read(memory, std::uint64_t{camera} + kCamPitch, &input.camera_pitch) ||
        !access::Read(memory, std::uint64_t{camera} + kCamYaw, &input.camera_yaw) ||
        !ReadVec(memory, std::uint64_t{camera} + kCamFocus, focus) ||
        !ReadVec(memory, std::uint64_t{camera} + kCamEye, eye) ||
        !access::Read(memory, kEntranceIndex, &input.entrance_index) ||
        !access::Read(memory, kCutsceneIndex, &input.cutscene_index) ||
        !access::Read(memory, kGameMode, &input.game_mode)) {
        return Fail(error, "cannot decode native TopScreen camera ownership state");
    }
    // Having no player is a valid state, not an error. The flags then stay zero and has_player
    // carries the news to the ownership decision.
    if (player != 0 && (!access::Read(memory, std::uint64_t{player} + kPlayerFlags1, &input.player_state_flags_1) ||
                        !access::Read(memory, std::uint64_t{player} + kPlayerFlags2, &input.player_state_flags_2))) {
        return Fail(error, "cannot decode native TopScreen player camera flags");
    }
    input.is_main_camera = camera == play + kMainCameraOffset;
    input.has_player = player != 0;
    const float dx = focus.x - eye.x;
    const float dy = focus.y - eye.y;
    const float dz = focus.z - eye.z;
    // The straight-line length from focus to eye: differences of 3, 0 and 4 give 5.
    input.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    input.right_stick_x = stick_x;
    input.right_stick_y = stick_y;
    input.stick_held = stick_held;

    runtime->last_input = input;
    runtime->blockers = ResolveTopScreenFreeCameraBlockers(input);
    *active = UpdateTopScreenFreeCameraOwnership(runtime->state, input);
    runtime->angle_out = angle_out;
    runtime->camera = camera;
    runtime->play = play;
    runtime->player = player;
    runtime->stick_x = stick_x;
    runtime->stick_y = stick_y;
    runtime->stick_held = stick_held;
    runtime->scratch_top = stack_pointer;
    runtime->scratch = stack_pointer - kTopScreenCameraScratchSize;
    runtime->phase = *active ? 1 : 0;
    // The scratch is tested only when phases will follow, so an idle update succeeds even with an
    // unusable stack. On failure the phase drops back to 0 so that phase 1 refuses to run; *active
    // is already set by then, so the return value has to be looked at first.
    if (*active && !ScratchWritable(memory, *runtime)) {
        runtime->phase = 0;
        return Fail(error, "TopScreen camera scratch stack is not writable");
    }
    return true;
}

// Chooses at most one distortion from the camera's flags, advances its angle and writes three
// scales to the play object. Each successful path ends in phase 2, including those that change no
// scale.
bool ApplyTopScreenFreeCameraEnvironment(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                         std::string* error) {
    if (!Enter(memory, runtime, 1, "TopScreen camera environment phase mismatch", false, error)) return false;
    const std::uint64_t camera = runtime->camera;
    const std::uint64_t play = runtime->play;
    std::uint16_t flags = 0;
    std::uint16_t applied = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    if (!access::Read(memory, camera + kCamDistortionFlags, &flags) ||
        !access::Read(memory, camera + kCamAppliedFlags, &applied) ||
        !access::Read(memory, play + kPlayDistortionA, &first) || !access::Read(memory, play + kPlayDistortionB, &second)) {
        return Fail(error, "cannot decode native TopScreen distortion state");
    }
    // Bit 0 is worked out afresh on each call from the two play bytes, while the other bits are
    // kept. The result is stored back before it is used, so the guest sees the same flags as this
    // code.
    flags = static_cast<std::uint16_t>(flags & ~1u);
    if (first == 3 || second != 0) flags |= 1;
    if (!access::Write(memory, camera + kCamDistortionFlags, flags)) return false;

    if (flags == 0) {
        // Bit 0x40 records that this phase has changed the scales. They are put back to 1 once,
        // when the distortion ends, and then left alone, so values set elsewhere are not
        // overwritten on each frame.
        if ((applied & 0x40) != 0) {
            if (!access::Write(memory, play + kPlayScaleX, 1.0f) || !access::Write(memory, play + kPlayScaleY, 1.0f) ||
                !access::Write(memory, play + kPlayScaleZ, 1.0f) ||
                !access::Write(memory, camera + kCamAppliedFlags, static_cast<std::uint16_t>(applied & ~0x40u))) {
                return false;
            }
        }
        runtime->phase = 2;
        return true;
    }

    std::int16_t timer = 0;
    Distortion d;
    // The first match wins, in the order 0x04, 0x08, 0x02, 0x01. Flags of 0x05 therefore use the
    // timed settings of 0x04 and ignore bit 0.
    if ((flags & 0x04) != 0) {
        if (!access::Read(memory, camera + kCamDistortionTimer, &timer)) {
            return Fail(error, "cannot decode native TopScreen distortion state");
        }
        // A timer of 30 gives t = 0.5, which halves both amplitudes to 0.005 in size; the third
        // scale stays at 0.4 whatever the timer says.
        d = {static_cast<float>(timer) / 60.0f, -0.01f, 0.01f, 340.0f, 0.40000004f};
    } else if ((flags & 0x08) != 0) {
        if (!access::Read(memory, camera + kCamDistortionTimer, &timer)) {
            return Fail(error, "cannot decode native TopScreen distortion state");
        }
        d = {static_cast<float>(timer) / 80.0f, -0.22f, 0.12f, -180.0f, 0.06666667f};
    } else if ((flags & 0x02) != 0) {
        float a = 0.0f;
        float b = 0.0f;
        float c = 0.0f;
        if (!access::Read(memory, camera + kCamDistortionC, &c) || !access::Read(memory, camera + kCamDistortionA, &a) ||
            !access::Read(memory, camera + kCamDistortionB, &b)) {
            return Fail(error, "cannot decode native TopScreen distortion state");
        }
        // Grows with the height of c above the eye and is capped at 150, though only at the upper
        // end. A span of 75 with b = 0 gives t = 0.5 * 0.45 = 0.225, and third = 0.6666667 * 0.225
        // * 0.08 = 0.012.
        const float span = c - a;
        d.t = (span > 150.0f ? 1.0f : span / 150.0f) * 0.45f + b * 0.45f;
        d.amplitudeX = 0.09f;
        d.amplitudeY = 0.09f;
        d.speed = -37.0f;
        d.third = 0.6666667f * d.t * 0.08f;
    } else if ((flags & 0x01) != 0) {
        d = {1.0f, -0.01f, 0.01f, 300.0f, 0.40000004f};
    } else {
        // Reached when only bits above 0x08 are set. The scales and the 0x40 mark keep their last
        // values.
        runtime->phase = 2;
        return true;
    }
    // Turns degrees into binary angle units, about 182.04 to a degree. A speed of 300 is 100
    // degrees per call: 18204.167 plus 0.5, cut to 18204. The cut is toward zero, so negative
    // speeds round differently from positive ones.
    const auto step = static_cast<std::int32_t>(d.speed / 3.0f * 182.04167f + 0.5f);
    // The unsigned sum keeps its low 16 bits, so the angle wraps at a full turn in both
    // directions: 0 with a step of -10922 becomes 54614.
    runtime->distortion_angle = static_cast<std::uint16_t>(runtime->distortion_angle + static_cast<std::uint32_t>(step));
    // X follows the sine and Y the cosine, so they peak a quarter turn apart. With bit 0 alone and
    // an angle of 0, X is 1 and Y is 1.01.
    const float scaleX = 1.0f + TopScreenBinarySine(runtime->distortion_angle) * d.amplitudeX * d.t;
    const float scaleY = 1.0f + d.amplitudeY * d.t * TopScreenBinaryCosine(runtime->distortion_angle);
    if (!access::Write(memory, play + kPlayScaleX, scaleX) || !access::Write(memory, play + kPlayScaleY, scaleY) ||
        !access::Write(memory, play + kPlayScaleZ, d.third) ||
        !access::Write(memory, camera + kCamAppliedFlags, static_cast<std::uint16_t>(applied | 0x40))) {
        return false;
    }
    runtime->phase = 2;
    return true;
}

// Works out the wanted focus and eye and leaves them in the scratch, not in the camera. The commit
// phase reads the same two slots back after the title's collision has had its turn.
bool PrepareTopScreenFreeCameraCollision(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                         std::string* error) {
    if (!Enter(memory, runtime, 2, "TopScreen camera collision preparation phase mismatch", true, error)) return false;
    // Cleared before the player is tested, so it is zero even when the orbit is skipped.
    if (!access::Write(memory, kCollisionByte, std::uint8_t{0})) return false;
    if (runtime->player == 0) {
        // Without a player there is nothing to orbit, so the collision commit and quake phases are
        // passed over; calling either now fails as a mismatch. The camera-data phase then does no
        // more than return to 0.
        runtime->phase = 5;
        return true;
    }
    const std::uint64_t camera = runtime->camera;
    const std::uint64_t player = runtime->player;
    std::uint32_t floor = 0;
    std::uint32_t flags1 = 0;
    std::uint32_t child = 0;
    std::uint8_t mirror = 0;
    TopScreenFreeCameraOrbitInput input;
    if (!access::Read(memory, player + kPlayerFloor, &floor) || !access::Read(memory, player + kPlayerFlags1, &flags1) ||
        !access::Read(memory, kChildWord, &child) || !access::Read(memory, kMirrorByte, &mirror) ||
        !ReadVec(memory, player + kPlayerPosition, input.player_position) ||
        !ReadVec(memory, camera + kCamFocus, input.focus) || !ReadVec(memory, camera + kCamEye, input.eye)) {
        return Fail(error, "cannot decode native TopScreen orbit state");
    }
    // A zero floor word sets one halfword and clears the other. With a floor present, both keep
    // what the title put there.
    if (floor == 0 && (!access::Write(memory, camera + kCamCollisionB, std::uint16_t{1}) ||
                       !access::Write(memory, camera + kCamCollisionA, std::uint16_t{0}))) {
        return false;
    }
    // Copied as raw bytes: the position is the first 12, and the 8 that follow it are carried
    // along uninterpreted. The range is checked before the 64-bit address is narrowed for
    // WriteBytes.
    std::array<std::uint8_t, 20> copy{};
    if (!access::ReadBytes(memory, player + kPlayerPosition, copy) ||
        !access::InGuestSpace(camera + kCamPlayerCopy, copy.size()) ||
        !memory.WriteBytes(static_cast<std::uint32_t>(camera + kCamPlayerCopy), copy)) {
        return false;
    }
    input.child = child != 0;
    input.lowered = (flags1 & 0x2000) != 0;
    input.mirror = mirror != 0;
    input.stick_x = runtime->stick_x;
    input.stick_y = runtime->stick_y;
    input.stick_held = runtime->stick_held;
    // The state is passed by reference and can change, so this belongs to one call per update. The
    // quake phase later publishes the pitch and yaw held in that state.
    const TopScreenFreeCameraOrbit orbit = BuildTopScreenFreeCameraOrbit(runtime->state, input);
    if (!WriteVec(memory, std::uint64_t{runtime->scratch} + kTopScreenCameraScratchFocus, orbit.focus) ||
        !WriteVec(memory, std::uint64_t{runtime->scratch} + kTopScreenCameraScratchEye, orbit.eye)) {
        return false;
    }
    runtime->phase = 3;
    return true;
}

// Moves the camera from its present place toward the points in the scratch with t = 0.3, rather
// than jumping there, so a collision or a quick turn of the stick is spread over several frames.
bool CommitTopScreenFreeCameraCollision(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                        std::string* error) {
    if (!Enter(memory, runtime, 3, "TopScreen camera collision commit phase mismatch", true, error)) return false;
    const std::uint64_t camera = runtime->camera;
    const std::uint64_t play = runtime->play;
    TopScreenCameraVec3 correctedFocus;
    TopScreenCameraVec3 correctedEye;
    TopScreenCameraVec3 focus;
    TopScreenCameraVec3 eye;
    if (!ReadVec(memory, std::uint64_t{runtime->scratch} + kTopScreenCameraScratchFocus, correctedFocus) ||
        !ReadVec(memory, std::uint64_t{runtime->scratch} + kTopScreenCameraScratchEye, correctedEye) ||
        !ReadVec(memory, camera + kCamFocus, focus) || !ReadVec(memory, camera + kCamEye, eye)) {
        return false;
    }
    const TopScreenCameraVec3 newFocus = InterpolateTopScreenFreeCameraPosition(focus, correctedFocus, 0.3f);
    const TopScreenCameraVec3 newEye = InterpolateTopScreenFreeCameraPosition(eye, correctedEye, 0.3f);
    // The camera's own vectors are the starting point of the next frame's interpolation; the play
    // object's are the ones the quake phase shifts afterwards. Keeping the shake out of the
    // camera's copies stops it from building up from frame to frame. The 36 quake bytes are
    // cleared so that whatever the quake routine doesn't write reads as a zero offset.
    if (!WriteVec(memory, camera + kCamFocus, newFocus) || !WriteVec(memory, play + kPlayFocus, newFocus) ||
        !WriteVec(memory, camera + kCamEye, newEye) || !WriteVec(memory, camera + kCamEyeCopy, newEye) ||
        !WriteVec(memory, play + kPlayEye, newEye) ||
        !memory.Fill(runtime->scratch + kTopScreenCameraScratchQuake, 36, 0)) {
        return false;
    }
    runtime->phase = 4;
    return true;
}

// Adds the shake if there is one, then publishes the up vector, field of view and angles. The
// second part runs without a quake too, so this phase can't be skipped when quake_active is false.
bool ApplyTopScreenFreeCameraQuake(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                   bool quake_active, std::string* error) {
    if (!Enter(memory, runtime, 4, "TopScreen camera quake phase mismatch", true, error)) return false;
    const std::uint64_t camera = runtime->camera;
    const std::uint64_t play = runtime->play;
    const std::uint64_t quake = std::uint64_t{runtime->scratch} + kTopScreenCameraScratchQuake;
    std::uint16_t setting = 0;
    float fov = 0.0f;
    if (!access::Read(memory, camera + kCamSetting, &setting) || !access::Read(memory, camera + kCamBaseFov, &fov)) {
        return false;
    }
    // Setting 56 ignores the offsets even while a quake is active.
    if (quake_active && setting != 56) {
        TopScreenCameraVec3 focusOffset;
        TopScreenCameraVec3 eyeOffset;
        TopScreenCameraVec3 focus;
        TopScreenCameraVec3 eye;
        std::int16_t fovOffset = 0;
        // Layout of the quake block: focus offset at 0, eye offset at 12 and a signed halfword for
        // the field of view at 28. The other bytes are not read.
        if (!ReadVec(memory, quake, focusOffset) || !ReadVec(memory, quake + 12, eyeOffset) ||
            !access::Read(memory, quake + 28, &fovOffset) || !ReadVec(memory, play + kPlayFocus, focus) ||
            !ReadVec(memory, play + kPlayEye, eye)) {
            return false;
        }
        focus = {focus.x + focusOffset.x, focus.y + focusOffset.y, focus.z + focusOffset.z};
        eye = {eye.x + eyeOffset.x, eye.y + eyeOffset.y, eye.z + eyeOffset.z};
        if (!WriteVec(memory, play + kPlayFocus, focus) || !WriteVec(memory, play + kPlayEye, eye)) return false;
        // An offset of 182 adds very nearly one degree.
        fov += static_cast<float>(fovOffset) * 0.00549325f;  // binary angle to degrees
    }
    // Keeps the bits of a signed pitch, so -0x1000 is stored as 0xF000, the same angle a turn
    // later.
    const auto pitch = static_cast<std::uint16_t>(runtime->state.pitch);
    const auto yaw = static_cast<std::uint16_t>(runtime->state.yaw);
    // The percentage is applied after the quake's offset and so scales it too. The result goes
    // only to the play object; the camera's base value stays unscaled, which keeps the percentage
    // from compounding. The same two angles go to the caller's output and to both camera triples,
    // so that they agree.
    if (!WriteVec(memory, play + kPlayUp, {0.0f, 1.0f, 0.0f}) ||
        !access::Write(memory, play + kPlayFov, ResolveTopScreenCameraFovDegrees(fov, runtime->state.fov_percent)) ||
        !WriteAngles(memory, runtime->angle_out, pitch, yaw) || !WriteAngles(memory, camera + kCamAngles, pitch, yaw) ||
        !WriteAngles(memory, camera + kCamPitch, pitch, yaw)) {
        return false;
    }
    runtime->phase = 5;
    return true;
}

// Lets the camera data under the player change the camera's setting, and closes the update by
// returning the phase to 0. An index of -1 or a missing player skips the lookup and still closes
// it.
bool ApplyTopScreenFreeCameraData(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime* runtime,
                                  std::int16_t camera_data_index, std::string* error) {
    if (!Enter(memory, runtime, 5, "TopScreen camera-data phase mismatch", false, error)) return false;
    if (runtime->player != 0 && camera_data_index != -1) {
        const std::uint64_t camera = runtime->camera;
        const std::uint64_t player = runtime->player;
        std::uint8_t floorType = 0;
        float heightA = 0.0f;
        float heightB = 0.0f;
        std::uint32_t child = 0;
        if (!access::Read(memory, player + kPlayerFloorType, &floorType) ||
            !access::Read(memory, player + kPlayerHeightA, &heightA) ||
            !access::Read(memory, player + kPlayerHeightB, &heightB) || !access::Read(memory, kChildWord, &child)) {
            return false;
        }
        if (floorType == 50) {
            std::uint32_t data = 0;
            std::uint32_t table = 0;
            std::uint16_t setting = 0;
            std::uint16_t current = 0;
            // Follows play to the data, the data to the table, and takes the first halfword of an
            // 8-byte entry: index 5 is at table + 40. A null pointer on the way is a failure,
            // which leaves the phase at 5.
            if (!access::Read(memory, std::uint64_t{runtime->play} + kPlayCameraData, &data) || data == 0 ||
                !access::Read(memory, std::uint64_t{data} + 0x24, &table) || table == 0 ||
                !access::Read(memory, std::uint64_t{table} + static_cast<std::int64_t>(camera_data_index) * 8, &setting) ||
                !access::Read(memory, camera + kCamSetting, &current)) {
                return false;
            }
            // A zero setting is no entry, and 53 is taken only when the child word is set. The
            // height test is one-sided: 10 over 9 passes, 12 over 10 does not, and a player below
            // the second height always passes.
            if (setting != 0 && (setting != 53 || child != 0) && heightA - heightB < 2.0f) {
                if (!access::Write(memory, camera + kCamDataIndex, camera_data_index)) return false;
                // The previous setting is saved only on a real change. Otherwise a second frame on
                // the same floor would overwrite it with the current one.
                if (setting != current && (!access::Write(memory, camera + kCamPreviousSetting, current) ||
                                           !access::Write(memory, camera + kCamSetting, setting))) {
                    return false;
                }
            }
        }
    }
    runtime->phase = 0;
    return true;
}

// Abandons an update at any phase, after which phases 1 to 5 refuse to run until a new begin. The
// camera state, last input, blockers and distortion angle are kept, so the orbit and the wobble go
// on from where they were.
void ResetTopScreenFreeCameraGuestUpdate(TopScreenFreeCameraGuestRuntime* runtime) {
    if (!runtime) return;
    runtime->phase = 0;
    runtime->angle_out = 0;
    runtime->camera = 0;
    runtime->play = 0;
    runtime->player = 0;
    runtime->scratch_top = 0;
    runtime->scratch = 0;
    runtime->stick_x = 0;
    runtime->stick_y = 0;
    runtime->stick_held = false;
}

}  // namespace TavroNativeGame
