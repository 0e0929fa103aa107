// The free camera: ownership, the orbit and its field of view, the binary sine, and the six phases
// played through the title's routines by a scripted dispatcher standing for the session's chaining.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_free_camera.h"
#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"

namespace {

using namespace TavroNativeGame;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;

constexpr std::uint32_t kCameraHook = 0x2D84C4;
// One 4-byte instruction after the hook, so a frame that ends here has replaced the instruction at
// the hook.
constexpr std::uint32_t kCameraResume = 0x2D84C8;
constexpr std::uint32_t kFreeCameraPlay = GuestHookMemory::kHeapBase + 0x1000;
// The camera is embedded in the play object. Offsets from either base address the same block: play
// + 0x35C, checked further down, ends 4 bytes before the camera begins.
constexpr std::uint32_t kCamera = kFreeCameraPlay + 0x364;
constexpr std::uint32_t kFreeCameraPlayer = GuestHookMemory::kHeapBase + 0x8000;
constexpr std::uint32_t kCameraData = GuestHookMemory::kHeapBase + 0xA000;
constexpr std::uint32_t kCameraTable = GuestHookMemory::kHeapBase + 0xA100;
constexpr std::uint32_t kAngleOut = GuestHookMemory::kHeapBase + 0xB000;
constexpr std::uint32_t kStackPointer = 0x10003000;
// 256 bytes below the interrupted stack pointer, 0x10002F00. The phases keep their work vectors
// from here upwards, and the title's routines get this address as their stack pointer, so their
// frames grow away from both the work vectors and the interrupted frame.
constexpr std::uint32_t kScratch = kStackPointer - 256;

void PutVec(GuestHookMemory& m, std::uint32_t address, float x, float y, float z) {
    m.PutFloat(address, x);
    m.PutFloat(address + 4, y);
    m.PutFloat(address + 8, z);
}

TopScreenCameraVec3 GetVec(const GuestHookMemory& m, std::uint32_t address) {
    return {m.GetFloat(address), m.GetFloat(address + 4), m.GetFloat(address + 8)};
}

float Length(const TopScreenCameraVec3& a, const TopScreenCameraVec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// A gameplay scene the free camera may own: the main camera of the play object, a player, status 7.
struct CameraScene {
    // Every field that can block ownership gets a value that does not, so a test needs to change
    // just one to see its effect. The option is switched on last, through the same config call
    // that the tests use.
    CameraScene() {
        m.Put32(kCamera + 0xD4, kFreeCameraPlay);
        m.Put32(kCamera + 0xD8, kFreeCameraPlayer);
        m.Put16(kFreeCameraPlay + 0x104, 12);
        m.Put16(kCamera + 0x188, 7);
        m.Put16(kCamera + 0x18A, 1);
        // The title's own pitch and yaw. The free camera copies them while it is idle, so a
        // takeover starts from the view already on screen.
        m.Put16(kCamera + 0x182, 0x0800);
        m.Put16(kCamera + 0x184, 0x1234);
        PutVec(m, kFreeCameraPlayer + 0x28, 100.0f, 0.0f, 50.0f);
        // Exactly 50 above the player, where the free camera wants its focus, so easing towards it
        // leaves it in place.
        PutVec(m, kCamera + 0x80, 100.0f, 50.0f, 50.0f);
        PutVec(m, kCamera + 0x8C, 100.0f, 50.0f, -50.0f);  // 100 from the focus
        m.PutFloat(kCamera + 0x144, 60.0f);
        m.Put32(kFreeCameraPlayer + 0x7C, 0x8100000);
        TopScreenUiConfig config;
        config.free_camera_enabled = true;
        config.camera_fov_percent = 140;
        ApplyTopScreenFreeCameraConfig(runtime.state, config);
    }

    // The session's chaining of the phases: each phase, then the title's routine of that step with
    // r14 back at the camera hook and the work stack at the scratch.
    ScriptedGuestDispatcher::Outcome Frame(std::int16_t x, std::int16_t y, bool held = false) {
        // The dispatcher and registers are new for each frame, but runtime and guest memory belong
        // to the scene. Ownership, angles and distance therefore carry over from one Frame call to
        // the next.
        ScriptedGuestDispatcher dispatcher(m);
        dispatcher.AddHookPc(kCameraHook);
        dispatcher.AddResumePc(kCameraResume);
        // These results come back in r0 and are read by the phase that follows the routine:
        // 0x4787E8 feeds phase 4 and 0x47BFF8 feeds phase 5.
        dispatcher.ScriptReturn(0x47BFF8, {quakeReturn});
        dispatcher.ScriptReturn(0x4787E8, {quake ? 1u : 0u});
        if (onCall) dispatcher.OnCall(onCall);
        tavro::recomp::a32::GuestState state{};
        state.r[0] = kAngleOut;
        state.r[1] = kCamera;
        state.r[13] = kStackPointer;
        // Differs from the hook address, so the link register checks can only succeed if the
        // chaining set it.
        state.r[14] = 0x2D0000;
        state.r[15] = kCameraHook;
        // Leaves for a title routine. With r14 at the hook, the routine's return lands there again
        // and execute runs the next phase. Only r13 to r15 are written, so a caller may set
        // argument registers after this.
        auto call = [this](tavro::recomp::a32::GuestState& s, tavro::recomp::a32::ExecutionResult* result,
                           std::uint32_t routine) {
            s.r[13] = runtime.scratch;
            s.r[14] = kCameraHook;
            s.r[15] = routine;
            *result = {tavro::recomp::a32::kExitBranch, routine, {}, kCameraHook};
        };
        // Runs once per arrival at the hook. The phase functions advance runtime.phase themselves,
        // and the switch only picks the step that is due. Returning false leaves the frame to the
        // title's own block.
        auto execute = [&](tavro::recomp::a32::GuestState& s, tavro::recomp::a32::ExecutionResult* result,
                           std::uint32_t* blocks) {
            *blocks = 1;
            bool ok = true;
            switch (runtime.phase) {
                case 0: {
                    bool active = false;
                    // Only this phase reads r0, r1 and r13 as the hook found them. Later phases
                    // work from what it stored in runtime, since the routines called in between
                    // overwrite r0 and r13 has moved to the scratch.
                    ok = BeginTopScreenFreeCameraGuestUpdate(m.Memory(), s.r[0], s.r[1], s.r[13], x, y, held, &runtime,
                                                             &active, &error);
                    // An inactive camera is an ordinary outcome, so this path leaves before the
                    // EXPECT_TRUE below.
                    if (!ok || !active) return false;
                    call(s, result, 0x2D06A0);
                    return true;
                }
                case 1:
                    ok = ApplyTopScreenFreeCameraEnvironment(m.Memory(), &runtime, &error);
                    if (ok) call(s, result, 0x330D84);
                    break;
                case 2:
                    ok = PrepareTopScreenFreeCameraCollision(m.Memory(), &runtime, &error);
                    if (ok && runtime.phase == 5) {  // no player: the sequence ends here
                        // Phase 5 is not going to run, so the phase is put back to 0 by hand;
                        // otherwise the next frame would begin in the middle of the sequence.
                        runtime.phase = 0;
                        s.r[15] = kCameraResume;
                        *result = {tavro::recomp::a32::kExitBranch, kCameraResume, {}, 0};
                        return true;
                    }
                    if (ok) {
                        call(s, result, 0x3553FC);
                        // The two end points of the collision test. Their distance apart is the
                        // orbit distance, which the first test measures.
                        s.r[1] = runtime.scratch + 32;
                        s.r[2] = runtime.scratch + 48;
                    }
                    break;
                case 3:
                    ok = CommitTopScreenFreeCameraCollision(m.Memory(), &runtime, &error);
                    if (ok) {
                        call(s, result, 0x4787E8);
                        // The buffer the quake routine fills: two vectors at 0 and 12 and a 16-bit
                        // angle at 28.
                        s.r[1] = runtime.scratch + 96;
                    }
                    break;
                case 4:
                    ok = ApplyTopScreenFreeCameraQuake(m.Memory(), &runtime, s.r[0] != 0, &error);
                    if (ok) call(s, result, 0x47BFF8);
                    break;
                case 5:
                    // The cast keeps the sign: the default quakeReturn of 0xFFFF arrives as -1,
                    // while 2 stays 2.
                    ok = ApplyTopScreenFreeCameraData(m.Memory(), &runtime, static_cast<std::int16_t>(s.r[0]), &error);
                    if (ok) {
                        s.r[15] = kCameraResume;
                        *result = {tavro::recomp::a32::kExitBranch, kCameraResume, {}, 0};
                    }
                    break;
            }
            EXPECT_TRUE(ok) << error;
            return ok;
        };
        return dispatcher.Play(state, execute);
    }

    static std::vector<std::uint32_t> Routines(const ScriptedGuestDispatcher::Outcome& outcome) {
        std::vector<std::uint32_t> routines;
        for (const auto& c : outcome.calls) routines.push_back(c.routine);
        return routines;
    }

    GuestHookMemory m;
    TopScreenFreeCameraGuestRuntime runtime;
    std::string error;
    bool quake = false;
    std::uint32_t quakeReturn = 0xFFFF;
    // Called for the title routines as they are reached, so a test can write to memory what the
    // real routine would have left there.
    std::function<void(const ScriptedGuestDispatcher::Call&, std::size_t)> onCall;
};

TEST(TopScreenFreeCamera, TheSticksFirstMovementTakesOverAndThePhasesRunThroughTheTitlesRoutines) {
    CameraScene scene;
    // 20 and 20 lie inside the dead zone: 400 + 400 = 800, and the squared length has to exceed
    // 900. The next frame's 22 and 21 give 484 + 441 = 925.
    auto idle = scene.Frame(20, 20);
    EXPECT_EQ(idle.end, ScriptedGuestDispatcher::End::TitleBlockRuns);
    EXPECT_TRUE(idle.calls.empty());
    EXPECT_EQ(scene.runtime.state.active, 0);
    EXPECT_EQ(scene.runtime.state.pitch, 0x0800);  // follows the title while not owned
    EXPECT_EQ(scene.runtime.state.yaw, 0x1234u);

    auto owned = scene.Frame(22, 21);
    ASSERT_EQ(owned.end, ScriptedGuestDispatcher::End::Resumed) << scene.error;
    EXPECT_EQ(CameraScene::Routines(owned),
              (std::vector<std::uint32_t>{0x2D06A0, 0x330D84, 0x3553FC, 0x4787E8, 0x47BFF8}));
    for (const auto& c : owned.calls) {
        EXPECT_EQ(c.lr, kCameraHook);
        // kScratch is also where the work vectors start, so a routine that pushes registers writes
        // beneath them and not over them.
        EXPECT_EQ(c.sp, kScratch);  // the routines' frames lie below the scratch
    }
    EXPECT_EQ(owned.calls[2].r[1], kScratch + 32);
    EXPECT_EQ(owned.calls[2].r[2], kScratch + 48);
    EXPECT_EQ(owned.calls[3].r[1], kScratch + 96);
    EXPECT_EQ(scene.runtime.phase, 0);
    EXPECT_EQ(scene.runtime.state.active, 1);
    EXPECT_EQ(scene.runtime.blockers, 0u);
    // Written back: the field of view at 140 %, the up vector and the orbit angles.
    EXPECT_FLOAT_EQ(scene.m.GetFloat(kFreeCameraPlay + 0x198), 84.0f);
    EXPECT_EQ(GetVec(scene.m, kFreeCameraPlay + 0x1D0), (TopScreenCameraVec3{0.0f, 1.0f, 0.0f}));
    const auto pitch = static_cast<std::uint16_t>(scene.runtime.state.pitch);
    const auto yaw = static_cast<std::uint16_t>(scene.runtime.state.yaw);
    // One stick unit turns 6 angle units at the default speed. Pitch goes from 2048 to 2048 + 126
    // = 2174, and yaw falls from 4660 to 4660 - 132 = 4528.
    EXPECT_EQ(pitch, 0x0800 + 21 * 6);
    EXPECT_EQ(yaw, 0x1234 - 22 * 6);
    // The angles are written as three 16-bit values to the caller's output and to two places in
    // the camera. The second of those is also where the idle camera reads its starting pitch and
    // yaw.
    for (std::uint32_t at : {kAngleOut, kCamera + 0x17C, kCamera + 0x182}) {
        EXPECT_EQ(scene.m.Get16(at), pitch);
        EXPECT_EQ(scene.m.Get16(at + 2), yaw);
        EXPECT_EQ(scene.m.Get16(at + 4), 0);
    }
    // The focus moves 30 % of the way to the player's head, 50 above the player.
    EXPECT_FLOAT_EQ(GetVec(scene.m, kCamera + 0x80).y, 50.0f);
    // Without a quake the play object's focus and eye are plain copies of the camera's.
    EXPECT_EQ(GetVec(scene.m, kFreeCameraPlay + 0x1C4), GetVec(scene.m, kCamera + 0x80));
    EXPECT_EQ(GetVec(scene.m, kFreeCameraPlay + 0x1B8), GetVec(scene.m, kCamera + 0x8C));
    EXPECT_EQ(GetVec(scene.m, kCamera + 0xA4), GetVec(scene.m, kCamera + 0x8C));
    // Compared as raw bits, and it is 100, not the eased orbit distance worked out below.
    EXPECT_EQ(scene.m.Get32(kCamera + 0xDC), std::bit_cast<std::uint32_t>(100.0f));
    // The orbit distance goes halfway from the title's 100 to the target for this pitch.
    const float target = -50.0f * TopScreenBinarySine(pitch) + 200.0f;
    EXPECT_FLOAT_EQ(scene.runtime.state.distance, 100.0f + (target - 100.0f) * 0.5f);
    EXPECT_NEAR(Length(GetVec(scene.m, kScratch + 32), GetVec(scene.m, kScratch + 48)), scene.runtime.state.distance,
                0.1f);
    // The stack above the scratch is the interrupted frame: untouched.
    for (std::uint32_t at = kStackPointer; at < GuestHookMemory::kStackTop; at += 4) EXPECT_EQ(scene.m.Get32(at), 0u);

    // Once owned, a resting stick keeps the camera.
    EXPECT_EQ(scene.Frame(0, 0).end, ScriptedGuestDispatcher::End::Resumed);
}

TEST(TopScreenFreeCamera, BlockersReleaseTheCamera) {
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t size;
        std::uint32_t value;
        std::uint32_t bit;
    };
    const Case cases[] = {
        {"cut-scene", 0x587960, 4, 0xFFF0, 0x01},
        {"game mode", 0x588E3C, 4, 1, 0x01},
        {"scene 69", kFreeCameraPlay + 0x104, 2, 69, 0x02},
        {"no player", kCamera + 0xD8, 4, 0, 0x08},
        {"player flags", kFreeCameraPlayer + 0x1710, 4, 0x8000, 0x10},
        {"player flags 2", kFreeCameraPlayer + 0x1714, 4, 0x40000, 0x20},
        {"status", kCamera + 0x188, 2, 6, 0x40},
        {"setting 35", kCamera + 0x18A, 2, 35, 0x80},
        {"setting 70", kCamera + 0x18A, 2, 70, 0x80},
    };
    for (const Case& c : cases) {
        CameraScene scene;
        // The camera must be owned before the blocker appears, so that the second frame shows a
        // release and not just a refused takeover. A new scene per case keeps one blocker from
        // leaking into the next.
        ASSERT_EQ(scene.Frame(22, 21).end, ScriptedGuestDispatcher::End::Resumed) << c.name;
        if (c.size == 4) scene.m.Put32(c.address, c.value);
        if (c.size == 2) scene.m.Put16(c.address, static_cast<std::uint16_t>(c.value));
        // The stick still points beyond the dead zone, so the blocker has to win over a movement
        // that would otherwise take the camera.
        auto frame = scene.Frame(22, 21);
        EXPECT_EQ(frame.end, ScriptedGuestDispatcher::End::TitleBlockRuns) << c.name;
        EXPECT_EQ(scene.runtime.state.active, 0) << c.name;
        // Masked, because one change may raise further blocker bits besides the one under test.
        EXPECT_EQ(scene.runtime.blockers & c.bit, c.bit) << c.name;
    }
    // A cut-scene index just below the limit and setting 36 block nothing.
    CameraScene scene;
    scene.m.Put32(0x587960, 0xFFEF);
    scene.m.Put16(kCamera + 0x18A, 36);
    EXPECT_EQ(scene.Frame(22, 21).end, ScriptedGuestDispatcher::End::Resumed);
    // Switching the option off releases it as well.
    TopScreenUiConfig off;
    // The default config has the option off. Applying it drops ownership at once, before another
    // frame runs, and the stick cannot take it back afterwards.
    ApplyTopScreenFreeCameraConfig(scene.runtime.state, off);
    EXPECT_EQ(scene.runtime.state.active, 0);
    EXPECT_EQ(scene.Frame(22, 21).end, ScriptedGuestDispatcher::End::TitleBlockRuns);
}

TEST(TopScreenFreeCamera, OrbitClampsPitchWrapsYawAndEasesTheDistance) {
    TopScreenFreeCameraState state;
    state.speed = 16;
    state.pitch = 12000;
    state.yaw = 0xFFF0;
    state.distance = 100.0f;
    TopScreenFreeCameraOrbitInput input;
    input.stick_x = -1;
    input.stick_y = 127;
    input.stick_held = true;
    BuildTopScreenFreeCameraOrbit(state, input);
    // 12000 + 127 * 16 would be 14032, so the pitch stops at the limit of 12288, which is 67.5
    // degrees.
    EXPECT_EQ(state.pitch, 12288);
    EXPECT_EQ(state.yaw, 0x0000u);  // 0xFFF0 + 16 wraps
    EXPECT_FLOAT_EQ(state.distance, 100.0f + (-50.0f * TopScreenBinarySine(12288) + 200.0f - 100.0f) * 0.5f);
    input.stick_y = -127;
    // Value 2 inverts the vertical axis: -127 now pushes upwards and the pitch stays at its upper
    // limit.
    state.invert = 2;
    BuildTopScreenFreeCameraOrbit(state, input);
    EXPECT_EQ(state.pitch, 12288);
    state.invert = 0;
    // Each frame moves 127 * 16 = 2032 units, and the way from 12288 to -12288 is 24576. That
    // takes 13 frames, so 20 are enough to reach the lower limit and show that it holds.
    for (int i = 0; i < 20; ++i) BuildTopScreenFreeCameraOrbit(state, input);
    EXPECT_EQ(state.pitch, -12288);

    // Pitch 0, adult, zoom 100: the target is 200 and the distance goes halfway each frame.
    TopScreenFreeCameraState level;
    level.distance = 100.0f;
    TopScreenFreeCameraOrbitInput still;
    still.player_position = {1.0f, 2.0f, 3.0f};
    auto orbit = BuildTopScreenFreeCameraOrbit(level, still);
    EXPECT_FLOAT_EQ(level.distance, 150.0f);
    EXPECT_EQ(orbit.focus, (TopScreenCameraVec3{1.0f, 52.0f, 3.0f}));
    EXPECT_NEAR(Length(orbit.focus, orbit.eye), 150.0f, 0.1f);  // the polynomial's cosine of 0 is 0.99984
    // The second step halves what is left: 150 + (200 - 150) / 2 = 175.
    orbit = BuildTopScreenFreeCameraOrbit(level, still);
    EXPECT_FLOAT_EQ(level.distance, 175.0f);
    // A lowered child looks from 19 above the player, towards a target of 150.
    still.child = true;
    still.lowered = true;
    // Zoom scales the target and not the distance directly: 150 * 50 % = 75, and halfway from 175
    // to 75 is 125.
    level.zoom_percent = 50;
    orbit = BuildTopScreenFreeCameraOrbit(level, still);
    EXPECT_FLOAT_EQ(orbit.focus.y, 21.0f);
    EXPECT_FLOAT_EQ(level.distance, 175.0f + (75.0f - 175.0f) * 0.5f);
    // Mirrored worlds turn the other way.
    TopScreenFreeCameraState turn;
    TopScreenFreeCameraOrbitInput mirrored;
    mirrored.stick_x = 10;
    mirrored.stick_held = true;
    mirrored.mirror = true;
    // 10 * 6 = 60 is added here; without the mirror flag the same stick would subtract it and wrap
    // to 65476.
    BuildTopScreenFreeCameraOrbit(turn, mirrored);
    EXPECT_EQ(turn.yaw, 60u);
}

TEST(TopScreenFreeCamera, OwnershipDeadZoneAndConfig) {
    struct Case {
        std::int16_t x;
        std::int16_t y;
        bool held;
        bool takes;
    };
    // The dead zone is a circle whose edge still counts as rest: (-30, -1) gives 901 and takes the
    // camera, (0, -30) gives exactly 900 and does not. A held stick skips the dead zone but still
    // has to move, so (1, 0) takes it and (0, 0) does not.
    const Case cases[] = {{20, 20, false, false}, {22, 21, false, true}, {1, 0, true, true},
                          {0, 0, true, false},    {-30, -1, false, true}, {0, -30, false, false}};
    for (const Case& c : cases) {
        TopScreenFreeCameraState state;
        state.enabled = 1;
        TopScreenFreeCameraOwnershipInput input;
        input.is_main_camera = input.has_player = true;
        input.status = 7;
        input.right_stick_x = c.x;
        input.right_stick_y = c.y;
        input.stick_held = c.held;
        EXPECT_EQ(UpdateTopScreenFreeCameraOwnership(state, input), c.takes) << c.x << "," << c.y;
    }
    TopScreenUiConfig config;
    // Above the highest level, so it is stored as 6, which means speed 16. Level 0 at the end of
    // the test gives the slowest speed, 2.
    config.free_camera_speed_level = 9;
    config.free_camera_invert_y = true;
    config.camera_zoom_percent = 80;
    TopScreenFreeCameraState state;
    state.active = 1;
    ApplyTopScreenFreeCameraConfig(state, config);
    EXPECT_EQ(state.speed_level, 6);
    EXPECT_EQ(state.speed, 16);
    EXPECT_EQ(state.invert, 2);
    // The config leaves the free camera off, which clears ownership, while the zoom of 80 %
    // becomes active all the same.
    EXPECT_EQ(state.active, 0);
    EXPECT_TRUE(state.zoom_active);
    config.free_camera_speed_level = 0;
    ApplyTopScreenFreeCameraConfig(state, config);
    EXPECT_EQ(state.speed, 2);
}

TEST(TopScreenFreeCamera, FieldOfViewAndBinaryAngles) {
    struct Fov {
        float degrees;
        std::uint8_t percent;
        float result;
    };
    // The percentage is applied first and the result is kept between 20 and 110 degrees: 70 * 2 =
    // 140 becomes 110, and 60 * 0.1 = 6 becomes 20.
    for (const Fov& c : {Fov{60.0f, 140, 84.0f}, Fov{70.0f, 200, 110.0f}, Fov{60.0f, 10, 20.0f}, Fov{45.0f, 100, 45.0f}}) {
        EXPECT_FLOAT_EQ(ResolveTopScreenCameraFovDegrees(c.degrees, c.percent), c.result) << c.degrees;
    }
    // Non-finite input comes back as it is; infinity is not pulled down to the limit of 110.
    EXPECT_TRUE(std::isinf(ResolveTopScreenCameraFovDegrees(INFINITY, 50)));
    EXPECT_TRUE(std::isnan(ResolveTopScreenCameraFovDegrees(NAN, 50)));

    // A full turn is 0x10000, so 0x4000 is a quarter. The polynomial peaks slightly below 1, which
    // is why lengths built from it need a tolerance.
    EXPECT_NEAR(TopScreenBinarySine(0x4000), 0.99984f, 0.00001f);
    EXPECT_NEAR(TopScreenBinarySine(0xC000), -0.99984f, 0.00001f);
    EXPECT_EQ(TopScreenBinarySine(0x8000), 0.0f);
    EXPECT_EQ(TopScreenBinarySine(0), 0.0f);
    EXPECT_EQ(TopScreenBinarySine(0x6000), TopScreenBinarySine(0x2000));
    EXPECT_NEAR(TopScreenBinarySine(0x2000), std::sin(M_PI / 4), 0.00001);
    EXPECT_EQ(TopScreenBinaryCosine(0x0000), TopScreenBinarySine(0x4000));
    // Cosine is the sine a quarter turn further on: 0xC000 + 0x4000 wraps to 0, where the sine is
    // exactly 0.
    EXPECT_EQ(TopScreenBinaryCosine(0xC000), 0.0f);

    EXPECT_FALSE(ResolveTopScreenCameraFovOwnership({0, 1, 0}).owned);
    // Same play address as the owned case below; only the last field differs, and 3 there is
    // enough to lose ownership.
    EXPECT_FALSE(ResolveTopScreenCameraFovOwnership({kFreeCameraPlay, 1, 3}).owned);
    const auto owned = ResolveTopScreenCameraFovOwnership({kFreeCameraPlay, 1, 0});
    EXPECT_TRUE(owned.owned);
    EXPECT_EQ(owned.fov_address, kFreeCameraPlay + 0x198);

    std::vector<tavro::ui::UiPrimitive> primitives(2);
    // With a default state nothing is appended, and the two primitives already in the list stay.
    EXPECT_EQ(AppendTopScreenFreeCameraOptionPresentation(TopScreenFreeCameraState{}, primitives), 0u);
    EXPECT_EQ(primitives.size(), 2u);
}

TEST(TopScreenFreeCamera, APhaseCalledOutOfTurnChangesNothing) {
    CameraScene scene;
    for (std::uint8_t phase = 0; phase <= 5; ++phase) {
        scene.runtime.phase = phase;
        // All addresses are valid for the scene, so the wrong phase is the only reason left for a
        // call to fail.
        scene.runtime.camera = kCamera;
        scene.runtime.play = kFreeCameraPlay;
        scene.runtime.player = kFreeCameraPlayer;
        scene.runtime.scratch_top = kStackPointer;
        scene.runtime.scratch = kScratch;
        scene.runtime.angle_out = kAngleOut;
        const auto before = scene.m.Capture();
        const TopScreenFreeCameraGuestRuntime copy = scene.runtime;
        struct Call {
            std::uint8_t phase;
            const char* message;
            // A plain function pointer, so the lambdas capture nothing and get the scene as an
            // argument.
            bool (*run)(CameraScene&);
        };
        const Call calls[] = {
            {1, "TopScreen camera environment phase mismatch",
             [](CameraScene& s) { return ApplyTopScreenFreeCameraEnvironment(s.m.Memory(), &s.runtime, &s.error); }},
            {2, "TopScreen camera collision preparation phase mismatch",
             [](CameraScene& s) { return PrepareTopScreenFreeCameraCollision(s.m.Memory(), &s.runtime, &s.error); }},
            {3, "TopScreen camera collision commit phase mismatch",
             [](CameraScene& s) { return CommitTopScreenFreeCameraCollision(s.m.Memory(), &s.runtime, &s.error); }},
            {4, "TopScreen camera quake phase mismatch",
             [](CameraScene& s) { return ApplyTopScreenFreeCameraQuake(s.m.Memory(), &s.runtime, true, &s.error); }},
            {5, "TopScreen camera-data phase mismatch",
             [](CameraScene& s) { return ApplyTopScreenFreeCameraData(s.m.Memory(), &s.runtime, 3, &s.error); }},
        };
        for (const Call& c : calls) {
            // The call whose turn it is would really run, so it is left out. Phase 0 matches no
            // entry and has all five refused.
            if (c.phase == phase) continue;
            scene.error.clear();
            EXPECT_FALSE(c.run(scene));
            EXPECT_EQ(scene.error, c.message);
            EXPECT_EQ(scene.runtime.phase, phase);
            EXPECT_EQ(0, std::memcmp(&copy.state, &scene.runtime.state, sizeof copy.state));
            EXPECT_EQ(scene.runtime.distortion_angle, copy.distortion_angle);
        }
        // The empty list allows no changed range, so guest memory must be as it was before the
        // refused calls.
        scene.m.ExpectChangesWithin(before, {});
    }
}

TEST(TopScreenFreeCamera, UnwritableScratchAndBadArgumentsFail) {
    CameraScene scene;
    bool active = true;
    // The scratch would lie in the read-only code region.
    EXPECT_FALSE(BeginTopScreenFreeCameraGuestUpdate(scene.m.Memory(), kAngleOut, kCamera, 0x200000, 22, 21, false,
                                                     &scene.runtime, &active, &scene.error));
    EXPECT_EQ(scene.error, "TopScreen camera scratch stack is not writable");
    // A failed begin leaves the phase at 0, so the next arrival at the hook starts over and does
    // not continue a sequence that never began.
    EXPECT_EQ(scene.runtime.phase, 0);
    // Straddling the bottom of the stack region.
    EXPECT_FALSE(BeginTopScreenFreeCameraGuestUpdate(scene.m.Memory(), kAngleOut, kCamera,
                                                     GuestHookMemory::kStackBase + 128, 22, 21, false, &scene.runtime,
                                                     &active, &scene.error));
    // The scratch would start at 128 - 256 = -128 from the stack base, half of it outside the
    // region, so testing only its upper end would not catch this.
    EXPECT_EQ(scene.runtime.phase, 0);
    EXPECT_FALSE(BeginTopScreenFreeCameraGuestUpdate(scene.m.Memory(), kAngleOut, 0, kStackPointer, 0, 0, false,
                                                     &scene.runtime, &active, &scene.error));
    EXPECT_EQ(scene.error, "invalid TopScreen camera guest update arguments");
    // Not zero, so it gets past the argument check and fails only when the camera's fields are
    // read.
    EXPECT_FALSE(BeginTopScreenFreeCameraGuestUpdate(scene.m.Memory(), kAngleOut, 0x7000000, kStackPointer, 0, 0,
                                                     false, &scene.runtime, &active, &scene.error));
    EXPECT_EQ(scene.error, "cannot decode native TopScreen camera ownership state");
    // The camera itself is readable again. Now the failure comes one step later, when its player
    // pointer is followed.
    scene.m.Put32(kCamera + 0xD8, 0x7000000);
    EXPECT_FALSE(BeginTopScreenFreeCameraGuestUpdate(scene.m.Memory(), kAngleOut, kCamera, kStackPointer, 0, 0, false,
                                                     &scene.runtime, &active, &scene.error));
    EXPECT_EQ(scene.error, "cannot decode native TopScreen player camera flags");

    scene.runtime.phase = 3;
    scene.runtime.camera = kCamera;
    ResetTopScreenFreeCameraGuestUpdate(&scene.runtime);
    EXPECT_EQ(scene.runtime.phase, 0);
    EXPECT_EQ(scene.runtime.camera, 0u);
    EXPECT_EQ(scene.runtime.scratch, 0u);
}

TEST(TopScreenFreeCamera, QuakeDistortionAndCameraDataReachTheTitlesObjects) {
    CameraScene scene;
    scene.quake = true;
    // Plays the quake routine's part by filling the buffer passed in r1; phase 4 then reads it
    // because the scripted return value is 1.
    scene.onCall = [&](const ScriptedGuestDispatcher::Call& call, std::size_t) {
        if (call.routine != 0x4787E8) return;
        PutVec(scene.m, call.r[1], 1.0f, 2.0f, 3.0f);
        PutVec(scene.m, call.r[1] + 12, -1.0f, -2.0f, -3.0f);
        scene.m.Put16(call.r[1] + 28, 1000);
    };
    // A floor of camera data: index 2 names setting 9.
    scene.m.Put8(kFreeCameraPlayer + 0x81, 50);
    scene.m.PutFloat(kFreeCameraPlayer + 0x2C, 10.0f);
    scene.m.PutFloat(kFreeCameraPlayer + 0x84, 9.0f);
    scene.m.Put32(kFreeCameraPlay + 0xA98, kCameraData);
    scene.m.Put32(kCameraData + 0x24, kCameraTable);
    // Table entries are 8 bytes apart, so index 2 lies at offset 16. The same 2 is returned by
    // 0x47BFF8 and handed to phase 5.
    scene.m.Put16(kCameraTable + 2 * 8, 9);
    scene.quakeReturn = 2;
    // The flag 0x08 wobble with timer 40.
    scene.m.Put16(kCamera + 0x19A, 0x08);
    scene.m.Put16(kCamera + 0x198, 40);
    ASSERT_EQ(scene.Frame(22, 21).end, ScriptedGuestDispatcher::End::Resumed) << scene.error;
    // The quake's angle is added before the percentage: 1000 units are about 5.49 degrees, and (60
    // + 5.49) * 1.4 is about 91.7.
    EXPECT_FLOAT_EQ(scene.m.GetFloat(kFreeCameraPlay + 0x198), (60.0f + 1000 * 0.00549325f) * 1.4f);
    const auto focus = GetVec(scene.m, kCamera + 0x80);
    const auto playFocus = GetVec(scene.m, kFreeCameraPlay + 0x1C4);
    // The shake goes only into the play object's copy. The camera's own focus stays clear of it,
    // so the next frame does not ease from a shaken position.
    EXPECT_FLOAT_EQ(playFocus.x, focus.x + 1.0f);
    EXPECT_FLOAT_EQ(playFocus.z, focus.z + 3.0f);
    EXPECT_EQ(scene.m.Get16(kCamera + 0x190), 2);
    EXPECT_EQ(scene.m.Get16(kCamera + 0x18A), 9);
    EXPECT_EQ(scene.m.Get16(kCamera + 0x19C), 1);
    // 182.04167 is the number of angle units per degree. -60 degrees gives -10922 after rounding,
    // which is 54614 as an unsigned 16-bit angle.
    const std::uint16_t angle = static_cast<std::uint16_t>(static_cast<std::int32_t>(-60.0f * 182.04167f + 0.5f));
    EXPECT_EQ(scene.runtime.distortion_angle, angle);
    // The sine of -60 degrees is about -0.866, so this scale is about 1.095; with a cosine near
    // 0.5 the next one is about 1.03.
    EXPECT_FLOAT_EQ(scene.m.GetFloat(kFreeCameraPlay + 0x338), 1.0f + TopScreenBinarySine(angle) * -0.22f * 0.5f);
    EXPECT_FLOAT_EQ(scene.m.GetFloat(kFreeCameraPlay + 0x33C), 1.0f + 0.12f * 0.5f * TopScreenBinaryCosine(angle));
    EXPECT_FLOAT_EQ(scene.m.GetFloat(kFreeCameraPlay + 0x35C), 0.06666667f);
    // Bit 0x40 is set while the wobble runs and must be cleared again along with the scales.
    EXPECT_EQ(scene.m.Get16(kCamera + 0x194) & 0x40, 0x40);
    // Without a flag the scales return to 1.
    scene.m.Put16(kCamera + 0x19A, 0);
    // The stick rests, so this frame runs only because the camera is still owned from the one
    // before.
    ASSERT_EQ(scene.Frame(0, 0).end, ScriptedGuestDispatcher::End::Resumed);
    EXPECT_EQ(scene.m.GetFloat(kFreeCameraPlay + 0x338), 1.0f);
    EXPECT_EQ(scene.m.Get16(kCamera + 0x194) & 0x40, 0);
}

}  // namespace
