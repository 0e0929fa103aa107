// Scene-view publication: the time-of-day and player reads from guest memory, and the command that
// hands one capture to the environment, the shell switch, the gizmo and a recording title backend.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/scene/native_environment_group.h"
#include "tavro_native/session/native_scene_view_publication.h"

namespace {

using namespace TavroA32Window;
using TavroNativeGame::NativeA32SceneViewSnapshot;
using TavroNativeGame::SceneEnvironmentTime;

// Byte-addressed guest memory; an access touching an unset byte fails.
struct Memory {
    // Sparse on purpose: a byte that was never put is missing, which is different from a byte
    // holding 0.
    std::map<std::uint32_t, std::uint8_t> bytes;
    // Start address of each read in call order. It is logged before the lookup, so failed reads
    // appear too.
    std::vector<std::uint32_t> reads;

    // Stores the low byte first: Put(0x588F00, 0x4321, 2) leaves 0x21 at 0x588F00 and 0x43 at
    // 0x588F01. The size may be at most 4, because a larger one would shift past the 32-bit value.
    void Put(std::uint32_t address, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes[address + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    // Rebuilds the value from its bytes, lowest address first, and gives up at the first missing
    // byte without touching the output. T may be at most 32 bits wide, the size of the
    // accumulator.
    template <class T>
    bool Read(std::uint32_t address, T* out) {
        reads.push_back(address);
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < sizeof(T); ++i) {
            const auto found = bytes.find(address + i);
            if (found == bytes.end()) return false;
            value |= std::uint32_t{found->second} << (8 * i);
        }
        *out = static_cast<T>(value);
        return true;
    }
    bool Read8(std::uint32_t a, std::uint8_t* out) { return Read(a, out); }
    bool Read16(std::uint32_t a, std::uint16_t* out) { return Read(a, out); }
    bool Read32(std::uint32_t a, std::uint32_t* out) { return Read(a, out); }
};

constexpr std::uint32_t kPlayState = 0x08100000;

// Two of the four values sit at offsets from the play state and vary per test; the other two have
// fixed addresses and fixed contents, 0x4321 for the clock and 7 for the word that becomes the
// marker.
Memory SceneMemory(std::uint8_t follows, std::uint8_t held) {
    Memory memory;
    memory.Put(kPlayState + 0x3237, follows, 1);
    memory.Put(kPlayState + 0x31B0, held, 1);
    memory.Put(0x588F00, 0x4321, 2);
    memory.Put(0x587968, 7, 4);
    return memory;
}

TEST(SceneEnvironmentTime, TheClockFollowsOnlyWhenMarkedAndNotHeld) {
    struct Case {
        std::uint8_t follows, held, mode;
    };
    // Mode 1 needs both conditions: the follow byte equal to 0xFF and the held byte 0. The 0xFE
    // row shows that a merely non-zero follow byte is not enough.
    for (const Case c : {Case{0xFF, 0, 1}, Case{0xFF, 1, 0}, Case{0xFE, 0, 0}}) {
        Memory memory = SceneMemory(c.follows, c.held);
        const auto time = TavroNativeGame::CaptureSceneEnvironmentTime(kPlayState, memory);
        ASSERT_TRUE(time.has_value());
        EXPECT_EQ(time->mode, c.mode);
        EXPECT_EQ(time->clock, 0x4321);
        // The word in memory is 7, so the marker is reduced to 0 or 1 and is not a copy of the
        // word.
        EXPECT_EQ(time->marker, 1);
        EXPECT_EQ(time->sceneInstance, kPlayState);
        // This read fills neither the group nor the room key; both keep their empty values.
        EXPECT_FALSE(time->group.has_value());
        EXPECT_EQ(time->roomKey, 0u);
        // Pins the order and the number of reads: held byte, follow byte, clock, marker word, each
        // read once.
        EXPECT_EQ(memory.reads,
                  (std::vector<std::uint32_t>{kPlayState + 0x31B0, kPlayState + 0x3237, 0x588F00, 0x587968}));
    }
}

TEST(SceneEnvironmentTime, AZeroOrWrappingPlayStateOrAFailedReadGivesNoTime) {
    // The second address is the first that wraps: 0xFFFFFFFF - 0x3236 = 0xFFFFCDC9, and adding
    // 0x3237 passes the end of the 32-bit space and lands on 0.
    for (const std::uint32_t address : {0u, 0xFFFFFFFFu - 0x3236u, 0xFFFFFFF0u}) {
        Memory memory = SceneMemory(0xFF, 0);
        EXPECT_FALSE(TavroNativeGame::CaptureSceneEnvironmentTime(address, memory).has_value()) << address;
        // The address is rejected before memory is touched, although the fixed addresses could
        // have been read.
        EXPECT_TRUE(memory.reads.empty());
    }
    Memory missingClock = SceneMemory(0xFF, 0);
    // Removes only the upper byte of the clock, so the two reads before it succeed and the 16-bit
    // read fails. The result is then no time at all, not one with some fields filled.
    missingClock.bytes.erase(0x588F01);
    EXPECT_FALSE(TavroNativeGame::CaptureSceneEnvironmentTime(kPlayState, missingClock).has_value());
    // The highest address that does not wrap still reads.
    Memory high;
    // One below the first wrapping address, 0xFFFFCDC8, so the follow byte lies at 0xFFFFFFFF, the
    // last byte there is.
    const std::uint32_t top = 0xFFFFFFFFu - 0x3237u;
    high.Put(top + 0x3237, 0xFF, 1);
    high.Put(top + 0x31B0, 0, 1);
    high.Put(0x588F00, 1, 2);
    high.Put(0x587968, 0, 4);
    const auto time = TavroNativeGame::CaptureSceneEnvironmentTime(top, high);
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(time->marker, 0);
}

constexpr std::uint32_t kActor = 0x08200000;

// The coordinates are stored as their float bit patterns in three consecutive words, and the
// facing is a separate 16-bit value.
Memory PlayerMemory(float x, float y, float z, std::int16_t angle) {
    Memory memory;
    memory.Put(kActor + 0x28, std::bit_cast<std::uint32_t>(x), 4);
    memory.Put(kActor + 0x2C, std::bit_cast<std::uint32_t>(y), 4);
    memory.Put(kActor + 0x30, std::bit_cast<std::uint32_t>(z), 4);
    memory.Put(kActor + 0xBE, static_cast<std::uint16_t>(angle), 2);
    return memory;
}

TEST(ScenePlayerPlacement, PositionAndFacingInDegrees) {
    Memory memory = PlayerMemory(1.5f, -2.0f, 300.0f, -16384);
    const auto placement = TavroNativeGame::CaptureScenePlayerPlacement(kActor, memory);
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->position, (std::array<float, 3>{1.5f, -2.0f, 300.0f}));
    // A full turn is 65536 units, so -16384 / 65536 * 360 = -90. Reading the halfword as unsigned
    // would give 49152 and a yaw of 270.
    EXPECT_NEAR(placement->yaw, -90.0f, 1e-3f);
}

TEST(ScenePlayerPlacement, NoActorAFailedReadOrANonFinitePositionGiveNone) {
    Memory good = PlayerMemory(1.0f, 2.0f, 3.0f, 0);
    // The memory is complete for kActor, so the zero address alone causes the refusal.
    EXPECT_FALSE(TavroNativeGame::CaptureScenePlayerPlacement(0, good).has_value());
    Memory nan = PlayerMemory(1.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f, 0);
    EXPECT_FALSE(TavroNativeGame::CaptureScenePlayerPlacement(kActor, nan).has_value());
    Memory infinite = PlayerMemory(1.0f, 2.0f, std::numeric_limits<float>::infinity(), 0);
    EXPECT_FALSE(TavroNativeGame::CaptureScenePlayerPlacement(kActor, infinite).has_value());
    Memory noAngle = PlayerMemory(1.0f, 2.0f, 3.0f, 0);
    // All three coordinates can still be read, yet the half-missing angle discards the whole
    // placement.
    noAngle.bytes.erase(kActor + 0xBF);
    EXPECT_FALSE(TavroNativeGame::CaptureScenePlayerPlacement(kActor, noAngle).has_value());
}

// Every call the command makes, in order.
struct Recording {
    std::vector<std::string> calls;
    // Starts at a value no test passes in, so a test can tell an observeScene call that carried no
    // scene from a call that never came.
    std::optional<std::uint16_t> scene{123};
    SceneEnvironmentTime time;
    std::optional<TavroNativeGame::ScenePlayerPlacement> placement;
    std::optional<std::array<float, 3>> gizmo;
    bool shells = false;
    bool wantShells = false;
    std::vector<Fast::Tavro::TitleSceneViewSubmission> views;
    bool accept = true;
    bool titleBackend = true;

    // The lambdas capture this, so the Recording must stay alive and in place while the targets
    // are used. accept and wantShells are read when a target is called and can change between
    // passes; titleBackend is read here and only affects targets built afterwards.
    NativeSceneViewTargets Targets() {
        NativeSceneViewTargets targets;
        targets.observeScene = [this](std::optional<std::uint16_t> s, const SceneEnvironmentTime& t,
                                      const std::optional<TavroNativeGame::ScenePlayerPlacement>& p) {
            calls.push_back("observe");
            scene = s;
            time = t;
            placement = p;
        };
        targets.pollProfileFiles = [this] { calls.push_back("poll"); };
        // The query is not logged, so the expected call lists hold only the switch that follows
        // it.
        targets.roomShadowShellsWanted = [this] { return wantShells; };
        targets.setRoomShadowShells = [this](bool on) {
            calls.push_back("shells");
            shells = on;
        };
        targets.publishLightGizmo = [this](const std::optional<std::array<float, 3>>& position, bool selected) {
            calls.push_back(selected ? "gizmo selected" : "gizmo");
            gizmo = position;
        };
        if (titleBackend) {
            targets.publishSceneView = [this](const Fast::Tavro::TitleSceneViewSubmission& view) {
                calls.push_back("view");
                views.push_back(view);
                // Returned after the view is stored, so views also holds the refused ones.
                return accept;
            };
        }
        return targets;
    }
};

NativeA32SceneViewSnapshot Record(std::uint64_t serial, std::optional<std::uint16_t> scene) {
    NativeA32SceneViewSnapshot record;
    record.serial = serial;
    record.play_state_address = kPlayState;
    record.guest_function = 0x2FDE9C;
    record.guest_return_address = 0x2FE010;
    record.frustum = {-1.0f, 1.0f, -0.6f, 0.6f, 1.0f, 1000.0f};
    record.eye = {1.0f, 2.0f, 3.0f};
    record.at = {1.0f, 2.0f, -7.0f};
    record.camera_available = true;
    record.scene = scene;
    return record;
}

TEST(SceneViewCommand, WithoutAValidRecordTheEnvironmentGetsTheDefaultTimeAndNoScene) {
    Recording recording;
    recording.wantShells = true;
    std::uint64_t last = 0, published = 0;
    ApplyNativeSceneView(NativeSceneViewCapture{}, recording.Targets(), last, published);
    // A backend is present, but no "view" entry follows: without a record there is nothing to
    // publish. The other steps still run in their usual order.
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"observe", "poll", "shells", "gizmo"}));
    EXPECT_FALSE(recording.scene.has_value());
    // The default time stands at 0x8000, the middle of the 16-bit range, with a clock that does
    // not follow.
    EXPECT_EQ(recording.time.clock, 0x8000);
    EXPECT_EQ(recording.time.mode, 0);
    EXPECT_EQ(recording.time.sceneInstance, 0u);
    EXPECT_FALSE(recording.placement.has_value());
    EXPECT_FALSE(recording.gizmo.has_value());
    EXPECT_TRUE(recording.shells);
    EXPECT_EQ(published, 0u);
}

// After a state load, until the title shows its view again, the environment keeps the scene it has;
// the first record it hears is the loaded game's.
TEST(SceneViewCommand, AwaitingTheLoadedSceneTheEnvironmentHearsOnlyARecord) {
    Recording recording;
    std::uint64_t last = 0, published = 0;
    NativeSceneViewCapture awaited;
    awaited.sceneAwaited = true;
    ApplyNativeSceneView(awaited, recording.Targets(), last, published);
    // Only "observe" is missing; polling, the shell switch and the gizmo do not wait for the
    // loaded scene.
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"poll", "shells", "gizmo"}));
    EXPECT_EQ(recording.scene, std::optional<std::uint16_t>(123));
    // sceneAwaited is still set here, so the presence of a record is what lets the environment
    // hear the scene again.
    awaited.record = Record(0, 41);
    ApplyNativeSceneView(awaited, recording.Targets(), last, published);
    EXPECT_EQ(recording.scene, std::optional<std::uint16_t>(41));
    EXPECT_EQ(published, 1u);
}

TEST(SceneViewCommand, TheSameRevisionIsPublishedOnceWhileTheEnvironmentHearsEveryCapture) {
    Recording recording;
    std::uint64_t last = 0, published = 0;
    NativeSceneViewCapture capture;
    capture.record = Record(0, 41);
    ApplyNativeSceneView(capture, recording.Targets(), last, published);
    ApplyNativeSceneView(capture, recording.Targets(), last, published);
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"observe", "poll", "shells", "gizmo", "view", "observe",
                                                         "poll", "shells", "gizmo"}));
    EXPECT_EQ(published, 1u);
    // The stored revision is the record's serial plus one. Serial 0 therefore becomes 1 and
    // differs from the starting value 0, so the very first record is published.
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(recording.scene, std::optional<std::uint16_t>(41));
    EXPECT_EQ(recording.gizmo, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));

    ASSERT_EQ(recording.views.size(), 1u);
    const Fast::Tavro::TitleSceneViewSubmission& view = recording.views[0];
    EXPECT_EQ(view.source_block, 0x2FDE9Cu);
    EXPECT_EQ(view.source_return, 0x2FE010u);
    EXPECT_EQ(view.left, -1.0f);
    EXPECT_EQ(view.far, 1000.0f);
    // The difference of the record's two points, (1, 2, -7) - (1, 2, 3) = (0, 0, -10), passed on
    // without being normalised.
    EXPECT_EQ(view.forward, (std::array<float, 3>{0.0f, 0.0f, -10.0f}));
    EXPECT_TRUE(view.has_camera);
    // Scene id plus one, 41 + 1 = 42, which keeps scene 0 apart from the 0 used when there is no
    // scene id.
    EXPECT_EQ(view.scene_source_identity, 42u);
}

TEST(SceneViewCommand, ARefusedOrUndeliverableViewIsOfferedAgain) {
    Recording recording;
    recording.accept = false;
    std::uint64_t last = 0, published = 0;
    NativeSceneViewCapture capture;
    capture.record = Record(4, std::nullopt);
    ApplyNativeSceneView(capture, recording.Targets(), last, published);
    EXPECT_EQ(published, 0u);
    // The revision moves only when the backend accepts. Were it stored on a refusal, the next pass
    // would take the view for one already published and drop it.
    EXPECT_EQ(last, 0u);
    recording.accept = true;
    ApplyNativeSceneView(capture, recording.Targets(), last, published);
    EXPECT_EQ(published, 1u);
    EXPECT_EQ(last, 5u);
    // The refused attempt and the accepted one both reached the backend.
    ASSERT_EQ(recording.views.size(), 2u);
    EXPECT_EQ(recording.views[1].scene_source_identity, 0u);  // no scene id: key 0

    Recording noBackend;
    noBackend.titleBackend = false;
    capture.record = Record(9, 1);
    ApplyNativeSceneView(capture, noBackend.Targets(), last, published);
    // Serial 9 would have stored 10. With no backend to take the view, both counters keep their
    // values, so this record still counts as unpublished.
    EXPECT_EQ(last, 5u);
    EXPECT_EQ(published, 1u);
}

TEST(SceneViewCommand, TheGizmoFollowsTheEyeOnlyWithACamera) {
    Recording recording;
    std::uint64_t last = 0, published = 0;
    NativeSceneViewCapture capture;
    capture.record = Record(0, 3);
    capture.record->camera_available = false;
    ApplyNativeSceneView(capture, recording.Targets(), last, published);
    // A missing camera empties the gizmo position but does not hold back the view, which goes out
    // with has_camera false.
    EXPECT_FALSE(recording.gizmo.has_value());
    EXPECT_FALSE(recording.views.at(0).has_camera);
}

TEST(RoomShadowShells, OnlySingleCascadeShadowsWithInteriorShellCasters) {
    struct Case {
        Fast::Tavro::DirectionalShadowMode mode;
        Fast::Renderer3ds::ShadowCasterFaces faces;
        bool wanted;
    };
    using Mode = Fast::Tavro::DirectionalShadowMode;
    using Faces = Fast::Renderer3ds::ShadowCasterFaces;
    // The first row meets both conditions and each later row breaks exactly one, so neither the
    // mode nor the caster faces can decide alone.
    for (const Case c : {Case{Mode::VirtualShadowMaps, Faces::InteriorShells, true},
                         Case{Mode::Off, Faces::InteriorShells, false},
                         Case{Mode::VirtualShadowMaps, Faces::Both, false},
                         Case{Mode::VirtualShadowMaps, Faces::Native, false}}) {
        Fast::Tavro::VersionedGraphicsSettings settings;
        settings.Settings.Effects.DirectionalShadows.Mode = c.mode;
        settings.Environment.shadowCasterFaces = c.faces;
        EXPECT_EQ(RoomShadowShellsWanted(settings), c.wanted);
    }
}

TEST(EnvironmentGroup, APlayContextWithoutARoomGivesNoGroupClearsTheKeyAndWritesNothing) {
    // Reads succeed and give 0, so the missing group comes from the zero values and not from a
    // failed read. Writes also succeed and are only counted, so a stray one shows up in the final
    // check.
    struct Bus : tavro::recomp::a32::MemoryBus {
        int writes = 0;
        bool Read32(std::uint32_t, std::uint32_t* out) override {
            *out = 0;
            return true;
        }
        bool Write32(std::uint32_t, std::uint32_t) override {
            ++writes;
            return true;
        }
    } bus;
    // Non-zero to begin with, so the test can see that the key is actually cleared.
    std::uint64_t roomKey = 0x1234;
    EXPECT_FALSE(TavroNativeGame::CaptureNativeEnvironmentGroup(kPlayState, bus, &roomKey).has_value());
    EXPECT_EQ(roomKey, 0u);
    EXPECT_EQ(bus.writes, 0);
}

}  // namespace
