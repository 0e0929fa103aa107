/*
 * Builds a small play context in sparse guest memory, lets the probe walk it with
 * CaptureSceneLights, and inspects the snapshots that CaptureRenderer then returns. The probe
 * carries smoothing state, a scene number and a continuity epoch from one capture to the next, so
 * the number and order of captures are part of what many tests check. Directional lights come from
 * a node list, point lights from the actor lists. Water boxes are read by a separate function that
 * needs no probe.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tavro_native/scene/lights/native_a32_lighting_probe.h"
#include "tavro_test/sparse_memory_bus.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kPlay = 0x08100000;
constexpr std::uint32_t kNodes = 0x08200000;
// The clock sits at a fixed guest address, outside the play context. It spans 16 bits, so 0x8000
// is half a day, noon.
constexpr std::uint32_t kClock = 0x587964;
constexpr std::uint32_t kFairy = 0x08400000;
constexpr std::uint32_t kFairyEntry = 0x08500000;

// A play context whose two environment lights are both in the light-node list.
struct PlayContext {
    tavro_test::SparseMemoryBus bus;

    PlayContext() {
        bus.Poke16(kPlay + 0x104, 0x0051);
        bus.Poke16(kClock, 0x8000);
        bus.Poke8(kPlay + 0x3237, 0xFF);  // no override: time mode
        bus.Poke32(kPlay + 0xA70, kNodes);
        // A list node holds the light's address at +0 and the next node at +8. The second node's
        // link is not written, and unwritten memory reads as zero, which ends the list.
        bus.Poke32(kNodes, kPlay + 0x31BC);
        bus.Poke32(kNodes + 8, kNodes + 16);
        bus.Poke32(kNodes + 16, kPlay + 0x31D4);
        SetLight(0, {0, 120, 20}, {255, 200, 100});
        SetLight(1, {0, -120, -20}, {10, 20, 30});
    }
    // Writes one environment light: a type byte, three signed direction bytes at +4 and three
    // colour bytes at +7. The cast through int8 keeps the two's complement form, so -120 is stored
    // as 0x88.
    void SetLight(int index, std::array<int, 3> direction, std::array<int, 3> colour) {
        const std::uint32_t at = kPlay + (index == 0 ? 0x31BC : 0x31D4);
        bus.Poke8(at, 1);
        for (int c = 0; c < 3; ++c) {
            bus.Poke8(at + 4 + c, static_cast<std::uint8_t>(static_cast<std::int8_t>(direction[c])));
            bus.Poke8(at + 7 + c, static_cast<std::uint8_t>(colour[c]));
        }
    }
    // A fairy alone in actor list 6 whose first light node, at (10, 20, 30), is listed at `entry`.
    void AddFairy(std::uint32_t fairy, std::uint16_t parameters, std::uint8_t red, std::uint16_t radius,
                  std::uint32_t entry) {
        const std::uint32_t node = fairy + 0x948;
        // Each actor list is a pair of words, a count and the first actor. List 6 is at 0x2098 +
        // 48 = 0x20C8. Calling this again for list 6 replaces its head instead of adding a second
        // fairy.
        bus.Poke32(kPlay + 0x2098 + 8 * 6, 1);
        bus.Poke32(kPlay + 0x2098 + 8 * 6 + 4, fairy);
        bus.Poke16(fairy, 24);
        bus.Poke8(fairy + 2, 6);
        bus.Poke16(fairy + 0x1C, parameters);
        bus.Poke32(fairy + 0x13C, 1);
        for (std::uint32_t i = 0; i < 3; ++i) bus.PokeFloat(node + 4 + 4 * i, 10.0f * static_cast<float>(i + 1));
        bus.Poke8(node + 0x10, red);
        bus.Poke16(node + 0x14, radius);
        // Node and list entry refer to each other: the node stores the entry's address here and
        // the entry stores the node's. Tests break the second link to switch the light off.
        bus.Poke32(node + 0x18, entry);
        bus.Poke32(entry, node);
    }
    // The returned reference points into the snapshot reached through binding, which the next
    // Capture assigns anew, so read the result before capturing again. Renderer address 0 is
    // enough because the scene lights do not depend on any object's slots.
    const Fast::Renderer3ds::PicaSceneDirectionalLights& Capture(NativeA32LightingProbe& probe) {
        probe.CaptureSceneLights(kPlay, bus);
        binding = probe.CaptureRenderer(0, bus);
        EXPECT_NE(binding.directionalLights, nullptr);
        return *binding.directionalLights;
    }
    Fast::Renderer3ds::PicaNativeLightBinding binding;
};

TEST(NativeSceneLightCapture, NoonSunGetsTheExactClockDirection) {
    PlayContext play;
    NativeA32LightingProbe probe;
    const auto& lights = play.Capture(probe);
    ASSERT_EQ(lights.count, 2u);
    // A light is identified by the address of its direction bytes, 4 past the start of its record.
    EXPECT_EQ(lights.lights[0].source, kPlay + 0x31C0);
    EXPECT_NEAR(lights.lights[0].direction[0], 0.0f, 1e-6f);
    // Directions are the signed bytes over 127, not unit vectors: 120 / 127 = 0.9449 and 20 / 127
    // = 0.1575. At noon the clock formula agrees with the bytes poked above.
    EXPECT_NEAR(lights.lights[0].direction[1], 0.9449f, 1e-4f);
    EXPECT_NEAR(lights.lights[0].direction[2], 0.1575f, 1e-4f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(lights.lights[1].direction[c], -lights.lights[0].direction[c]);
    EXPECT_TRUE(lights.lights[0].sky);
    EXPECT_EQ(probe.LastScene(), 0x0051);
}

TEST(NativeSceneLightCapture, SmallStepsSpreadOverTheHoldTimeAndLargeOnesSnap) {
    PlayContext play;
    play.bus.Poke16(kClock, 0x2000);  // off the clock formula: directions follow the guest bytes
    play.SetLight(0, {100, 10, 10}, {255, 255, 255});
    play.SetLight(1, {-100, -10, -10}, {0, 0, 0});
    NativeA32LightingProbe probe;
    // Holds the direction for twelve captures, which sets the length over which the next small
    // step is spread.
    for (int i = 0; i < 12; ++i) play.Capture(probe);
    const std::uint64_t epoch = probe.ContinuityEpoch();
    play.SetLight(0, {101, 10, 10}, {255, 255, 255});
    // A step from 100 to 101 after a hold of twelve moves by one twelfth per capture, so the first
    // shows 100.083. Multiplying by 127 turns the direction back into byte units.
    EXPECT_NEAR(play.Capture(probe).lights[0].direction[0] * 127.0f, 100.0f + 1.0f / 12.0f, 1e-3f);
    // Ten captures here, after the one above, make the next one the twelfth, where the step must
    // be complete.
    for (int i = 2; i < 12; ++i) play.Capture(probe);
    EXPECT_NEAR(play.Capture(probe).lights[0].direction[0] * 127.0f, 101.0f, 1e-3f);
    // Smoothing a small step is not a cut, so the epoch stays as it was.
    EXPECT_EQ(probe.ContinuityEpoch(), epoch);

    // From 101 to 105 is four units at once, too large to smooth; the new direction applies in the
    // same capture.
    play.SetLight(0, {105, 10, 10}, {255, 255, 255});
    EXPECT_NEAR(play.Capture(probe).lights[0].direction[0] * 127.0f, 105.0f, 1e-4f);

    // Held 40 captures: the next step is spread over 30.
    for (int i = 0; i < 39; ++i) play.Capture(probe);
    // The capture that snapped to 105 plus the 39 repeats make 40. The spread is capped at 30
    // captures, so the first one shows 105 + 1/30 rather than 105 + 1/40.
    play.SetLight(0, {106, 10, 10}, {255, 255, 255});
    EXPECT_NEAR(play.Capture(probe).lights[0].direction[0] * 127.0f, 105.0f + 1.0f / 30.0f, 1e-3f);
}

TEST(NativeSceneLightCapture, LoopsAreBoundedAndDuplicateNodesGiveOneLight) {
    PlayContext play;
    // A node list that loops back on itself, both nodes naming light 0.
    play.bus.Poke32(kNodes + 16, kPlay + 0x31BC);
    // kNodes + 24 is the second node's next link, now leading back to the first. The walk has to
    // stop by itself, and light 1 is no longer named by any node, so one light remains.
    play.bus.Poke32(kNodes + 24, kNodes);
    NativeA32LightingProbe probe;
    EXPECT_EQ(play.Capture(probe).count, 1u);
}

TEST(NativeSceneLightCapture, UnchangedCapturesKeepTheirSnapshotsAndResetStartsANewEpoch) {
    PlayContext play;
    NativeA32LightingProbe probe;
    play.Capture(probe);
    const auto first = play.binding.directionalLights;
    play.Capture(probe);
    // Compares the pointers, not the contents: an unchanged capture must hand out the very same
    // snapshot.
    EXPECT_EQ(play.binding.directionalLights, first);
    const std::uint64_t epoch = probe.ContinuityEpoch();
    probe.Reset();
    // After a reset there is no snapshot until the scene is captured again.
    EXPECT_EQ(probe.CaptureRenderer(0, play.bus).directionalLights, nullptr);
    play.Capture(probe);
    EXPECT_EQ(play.binding.directionalLights->epoch, epoch + 2);  // the reset, then the cut after it
}

TEST(NativeSceneLightCapture, WithoutEnvironmentStateTheSceneIsUnknown) {
    PlayContext play;
    // One refused read in the environment state is enough. The light records and the scene number
    // at +0x104 are still readable, so the lights survive, but the scene number is reported as
    // 0xFFFF and the lights are not marked as sky.
    play.bus.RefuseReadsAt(kPlay + 0x3258);
    NativeA32LightingProbe probe;
    probe.SetRoomShadowShellsEnabled(true);
    const auto& lights = play.Capture(probe);
    EXPECT_EQ(lights.count, 2u);
    EXPECT_FALSE(lights.lights[0].sky);
    EXPECT_EQ(probe.LastScene(), 0xFFFF);
    // Room shadows need a known scene, so there are none even though the switch is on.
    EXPECT_EQ(play.binding.roomShadows, nullptr);
}

TEST(NativeSceneLightCapture, WaterBoxesBecomeWaterBodies) {
    tavro_test::SparseMemoryBus bus;
    constexpr std::uint32_t kHeader = 0x08300000;
    constexpr std::uint32_t kBoxes = 0x08300100;
    bus.Poke32(kPlay + 0xA98, kHeader);
    // The header holds the number of boxes at +0x14 and the address of the box array at +0x28.
    bus.Poke16(kHeader + 0x14, 2);
    bus.Poke32(kHeader + 0x28, kBoxes);
    // A box is x, surface height, z, x length and z length. The far edges are sums: -100 + 300 =
    // 200 and 20 + 40 = 60. Boxes are 16 bytes apart, with the properties word at +12.
    const std::int16_t box[] = {-100, 50, 20, 300, 40};
    for (int i = 0; i < 5; ++i) bus.Poke16(kBoxes + 2 * i, static_cast<std::uint16_t>(box[i]));
    bus.Poke32(kBoxes + 12, 0xABCD);
    bus.Poke16(kBoxes + 16 + 6, 0);  // second box has no length: skipped
    const auto water = CaptureNativeWaterBodies(kPlay, bus);
    ASSERT_EQ(water.count, 1u);
    EXPECT_EQ(water.bodies[0].minX, -100.0f);
    EXPECT_EQ(water.bodies[0].maxX, 200.0f);
    EXPECT_EQ(water.bodies[0].maxZ, 60.0f);
    EXPECT_EQ(water.bodies[0].surfaceY, 50.0f);
    EXPECT_EQ(water.bodies[0].properties, 0xABCDu);
    // Refuses a length of the second box. The first box was read well, yet the result is empty: a
    // failed read discards all bodies instead of returning some of them.
    bus.RefuseReadsAt(kBoxes + 16 + 8);
    EXPECT_EQ(CaptureNativeWaterBodies(kPlay, bus).count, 0u);
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

TEST(NativeSceneLightCapture, AFairyLightCountsOnlyWhileItsListEntryPointsBack) {
    PlayContext play;
    const std::uint32_t node = kFairy + 0x948;
    play.AddFairy(kFairy, 0, 255, 300, kFairyEntry);
    // Off by one from the node's address, so the link back does not match, although the node
    // itself still holds a complete light.
    play.bus.Poke32(kFairyEntry, node + 1);  // does not point back

    NativeA32LightingProbe probe;
    for (int i = 0; i < 10; ++i) probe.CaptureSceneLights(kPlay, play.bus);
    EXPECT_EQ(probe.CaptureRenderer(0, play.bus).pointLights, nullptr);

    play.bus.Poke32(kFairyEntry, node);
    for (int i = 0; i < 10; ++i) probe.CaptureSceneLights(kPlay, play.bus);
    const auto points = probe.CaptureRenderer(0, play.bus).pointLights;
    ASSERT_NE(points, nullptr);
    ASSERT_GE(points->count, 1u);
    // The light's id is the address of the node's position, at +4.
    EXPECT_EQ(points->lights[0].id, node + 4);
    EXPECT_EQ(points->lights[0].group, 0u);  // the companion
    EXPECT_EQ(points->lights[0].position, (std::array<float, 3>{10.0f, 20.0f, 30.0f}));
}

// The first node of another fairy with radius 0: its own glow when it has one, else the node's light as it is.
TEST(NativeSceneLightCapture, AFairyNodeWithoutReachKeepsItsLightOrTakesTheFairysGlow) {
    PlayContext play;
    const std::uint32_t node = kFairy + 0x948;
    // Red 51 gives 51 / 255 = 0.2, and the radius is 0. The nonzero parameter puts this fairy in
    // group 1, where the companion has group 0.
    play.AddFairy(kFairy, 3, 51, 0, kFairyEntry);  // not the companion

    NativeA32LightingProbe probe;
    probe.CaptureSceneLights(kPlay, play.bus);
    auto points = probe.CaptureRenderer(0, play.bus).pointLights;
    ASSERT_NE(points, nullptr);  // no glow: the node's own light, reaching nothing
    ASSERT_EQ(points->count, 1u);
    EXPECT_EQ(points->lights[0].id, node + 4);
    EXPECT_EQ(points->lights[0].group, 1u);
    EXPECT_EQ(points->lights[0].radius, 0.0f);
    EXPECT_EQ(points->lights[0].position, (std::array<float, 3>{10.0f, 20.0f, 30.0f}));
    EXPECT_FLOAT_EQ(points->lights[0].colour[0], 0.2f);

    play.bus.Poke32(kFairy + 0x140, 1);
    play.bus.PokeFloat(kFairy + 0x54, 0.01f);
    play.bus.PokeFloat(kFairy + 0x924, 0.5f);
    play.bus.PokeFloat(kFairy + 0x934, 255.0f);
    // The fairy's own position differs from its node's (10, 20, 30), so the check below tells
    // which of the two the light took.
    for (std::uint32_t i = 0; i < 3; ++i) play.bus.PokeFloat(kFairy + 0x28 + 4 * i, -5.0f);
    // The channels are 0, 255 and 510. Over 255 and clamped they become 0, 1 and 1, and the glow
    // of 0.5 halves them; without the clamp blue would come out as 1.0.
    for (std::uint32_t i = 0; i < 3; ++i) play.bus.PokeFloat(kFairy + 0x928 + 4 * i, 255.0f * i);
    probe.CaptureSceneLights(kPlay, play.bus);
    points = probe.CaptureRenderer(0, play.bus).pointLights;
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->count, 1u);
    EXPECT_EQ(points->lights[0].radius, 100.0f);
    EXPECT_EQ(points->lights[0].position, (std::array<float, 3>{-5.0f, -5.0f, -5.0f}));
    EXPECT_EQ(points->lights[0].colour, (std::array<float, 3>{0.0f, 0.5f, 0.5f}));  // clamp(C / 255) x glow 0.5
}

// The player both places the light selection and carries the burning stick, whose light follows it.
TEST(NativeSceneLightCapture, ThePlayersBurningStickLights) {
    PlayContext play;
    constexpr std::uint32_t kPlayer = 0x08600000;
    play.bus.Poke32(kPlay + 0x2098 + 8 * 2, 1);
    play.bus.Poke32(kPlay + 0x2098 + 8 * 2 + 4, kPlayer);
    play.bus.Poke8(kPlayer + 2, 2);  // id 0
    play.bus.Poke32(kPlayer + 0x13C, 1);
    play.bus.Poke32(kPlayer + 0x140, 1);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The body stands at 100 and the stick's point at +0x22A8 is at 110. The light must appear
        // at the stick, while its id still comes from the player's position field at +0x28.
        play.bus.PokeFloat(kPlayer + 0x28 + 4 * i, 100.0f);
        play.bus.PokeFloat(kPlayer + 0x54 + 4 * i, 0.01f);
        play.bus.PokeFloat(kPlayer + 0x22A8 + 4 * i, 110.0f);
    }
    play.bus.Poke8(kPlayer + 0x1A9, 6);
    play.bus.Poke16(kPlayer + 0x2248, 30);
    play.bus.PokeFloat(kPlayer + 0x2244, 1.0f);

    NativeA32LightingProbe probe;
    probe.CaptureSceneLights(kPlay, play.bus);
    const auto points = probe.CaptureRenderer(0, play.bus).pointLights;
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->count, 1u);
    EXPECT_EQ(points->lights[0].id, kPlayer + 0x28);
    EXPECT_EQ(points->lights[0].group, 2u);
    EXPECT_EQ(points->lights[0].position, (std::array<float, 3>{110.0f, 110.0f, 110.0f}));
    EXPECT_EQ(points->lights[0].radius, 250.0f);
}

TEST(NativeSceneLightCapture, ASceneChangeAtTheSamePlayContextIsACut) {
    PlayContext play;
    NativeA32LightingProbe probe;
    play.Capture(probe);
    play.Capture(probe);
    // Read after two captures, so the cut made by the first capture is already counted and the
    // scene change accounts for the single step.
    const std::uint64_t epoch = probe.ContinuityEpoch();
    play.bus.Poke16(kPlay + 0x104, 0x0052);
    play.Capture(probe);
    EXPECT_EQ(probe.ContinuityEpoch(), epoch + 1);
    EXPECT_EQ(probe.LastScene(), 0x0052);
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

// A looping actor list whose count claims far more actors than it holds: the walk takes 255 actors
// and stops, so a fairy 255th in line shines and one 256th does not.
TEST(NativeSceneLightCapture, TheActorWalkStopsAfter255ActorsOfALoopingList) {
    PlayContext play;
    constexpr std::uint32_t kActors = 0x08600000;
    constexpr std::uint32_t kStride = 0x1000;
    constexpr std::uint32_t kEntries = 0x08500000;
    constexpr std::uint32_t kChain = 300;
    const auto actorAt = [&](std::uint32_t k) { return kActors + kStride * k; };
    // With this count the list cannot end by running out of actors, and the links form a loop, so
    // only the walk's own limit stops it.
    play.bus.Poke32(kPlay + 0x2098 + 8 * 6, 0xFFFFFFFFu);
    play.bus.Poke32(kPlay + 0x2098 + 8 * 6 + 4, actorAt(0));
    for (std::uint32_t k = 0; k < kChain; ++k) {
        const std::uint32_t actor = actorAt(k);
        // k counts from 0, so 254 is the 255th actor and 255 the 256th. The other actors have an
        // id that is not the fairy's 24.
        const bool fairy = k == 254 || k == 255;
        play.bus.Poke16(actor, fairy ? 24 : 0x7FF0);
        play.bus.Poke8(actor + 2, 6);
        // Word +0x130 links to the next actor; the modulo joins actor 299 back to actor 0.
        play.bus.Poke32(actor + 0x130, actorAt((k + 1) % kChain));
        play.bus.Poke32(actor + 0x13C, 1);
        if (fairy) {
            const std::uint32_t node = actor + 0x948;
            // Each fairy gets an entry of its own, because an entry can point back to one node
            // only.
            const std::uint32_t entry = kEntries + 16 * k;
            play.bus.PokeFloat(node + 4, static_cast<float>(k));
            play.bus.Poke8(node + 0x10, 255);
            play.bus.Poke16(node + 0x14, 300);
            play.bus.Poke32(node + 0x18, entry);
            play.bus.Poke32(entry, node);
        }
    }

    NativeA32LightingProbe probe;
    for (int i = 0; i < 10; ++i) probe.CaptureSceneLights(kPlay, play.bus);
    const auto points = probe.CaptureRenderer(0, play.bus).pointLights;
    ASSERT_NE(points, nullptr);
    bool last = false;
    bool past = false;
    // Searches by id rather than by position in the array, so the result does not depend on how
    // the captured lights are ordered.
    for (std::uint32_t i = 0; i < points->count; ++i) {
        last = last || points->lights[i].id == actorAt(254) + 0x948 + 4;
        past = past || points->lights[i].id == actorAt(255) + 0x948 + 4;
    }
    EXPECT_TRUE(last);
    EXPECT_FALSE(past);
}

}  // namespace
}  // namespace TavroNativeGame
