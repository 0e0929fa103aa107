/*
 * Runs the fire emitter capture over a table of actors, each with the smallest set of guest fields
 * that makes it shine. One row serves several checks: the expected lights, darkness after a single
 * failed read, and darkness when the actor's lit word is zero. Rows overwrite common fields, so
 * the common state has to be written first. Thresholds and counters that the table does not vary
 * are covered in a separate test that reuses one bus, where earlier pokes stay in force.
 */
#include "tavro_native/scene/native_fire_emitters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tavro_test/sparse_memory_bus.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::PicaScenePointLight;
using tavro_test::SparseMemoryBus;

// Nothing is written at the play address in these tests; the emitters are driven by the actor's
// fields and a few fixed guest addresses.
constexpr std::uint32_t kFirePlay = 0x00900000;
constexpr std::uint32_t kActor = 0x02000000;
constexpr std::uint32_t kHeld = 0x03000000;

void PokeVector(SparseMemoryBus& bus, std::uint32_t address, float x, float y, float z) {
    bus.PokeFloat(address, x);
    bus.PokeFloat(address + 4, y);
    bus.PokeFloat(address + 8, z);
}

// Position (100, 200, 300), scale 0.01 on every axis, no focus offset, lit.
void PokeCommon(SparseMemoryBus& bus) {
    // Must run before a row's setup, because several rows replace parts of the scale written here,
    // such as actor 12 with its own y scale.
    PokeVector(bus, kActor + 0x28, 100.0f, 200.0f, 300.0f);
    PokeVector(bus, kActor + 0x54, 0.01f, 0.01f, 0.01f);
    bus.PokeFloat(kActor + 0xC4, 0.0f);
    bus.Poke32(kActor + 0x140, 1);
}

// The capture function fills a vector it is given; starting from an empty one here means the
// result holds this call's lights only.
std::vector<PicaScenePointLight> Capture(SparseMemoryBus& bus, std::uint16_t id, std::uint16_t parameters) {
    std::vector<PicaScenePointLight> lights;
    CaptureNativeFireEmitters(bus, kFirePlay, kActor, id, parameters, lights);
    return lights;
}

// One actor with its parameters, the state that makes it shine and the result expected from it.
// The setup is applied on top of PokeCommon.
struct Row {
    std::uint16_t id;
    std::uint16_t parameters;
    std::function<void(SparseMemoryBus&)> setup;
    std::size_t lights;
    float reach;             // of the first light
    float intensity;         // of the first light, by its red channel over the colour's red
    std::uint32_t refused;   // a read whose failure leaves the actor dark
};

std::vector<Row> Rows() {
    return {
        {0, 0, [](SparseMemoryBus& b) {
             // The burning stick held by actor 0; these are the same fields that the scene capture
             // test sets on the player.
             b.Poke8(kActor + 0x1A9, 6);
             b.Poke16(kActor + 0x2248, 30);
             b.PokeFloat(kActor + 0x2244, 1.0f);
             PokeVector(b, kActor + 0x22A8, 1, 2, 3);
         }, 1, 250.0f, 0.3f, kActor + 0x22A8},
        {12, 0, [](SparseMemoryBus& b) { b.PokeFloat(kActor + 0x58, 0.05f); }, 1, 707.10675f, 0.5f, kActor + 0x58},
        {18, 0, [](SparseMemoryBus& b) {
             b.Poke32(kActor + 0x97C, 0x3DC074);
             b.Poke32(kActor + 0x978, 3);
             b.PokeFloat(kActor + 0x1E0, 30.5f);
         }, 1, 400.0f, 245.0f / 255.0f, kActor + 0x1E0},
        {19, 0, [](SparseMemoryBus& b) {
             b.Poke8(kActor + 0x250, 1);
             PokeVector(b, kActor + 0x1A4, 100, 210, 300);
             PokeVector(b, kActor + 0x1B0, 100, 220, 300);
         }, 1, 300.0f, 1.0f, kActor + 0x1B0},
        {56, 0, [](SparseMemoryBus& b) { b.PokeFloat(kActor + 0x46C, 0.3f); }, 1, 250.0f, 0.5f, kActor + 0x46C},
        {68, 0, [](SparseMemoryBus& b) { b.Poke16(kActor + 0xBE, 0x4000); }, 2, 400.0f, 1.0f, kActor + 0x1BC},
        {69, 0, [](SparseMemoryBus& b) { b.Poke16(kActor + 0x1C0, 10); }, 2, 450.0f, 1.0f, kActor + 0x1C8},
        {70, 1, [](SparseMemoryBus& b) {
             b.Poke32(kActor + 0x1BC, 0x3DFD44);
             b.Poke16(kActor + 0x1C0, 20);
         }, 1, 450.0f, 1.0f, kActor + 0x1C0},
        {73, 0, [](SparseMemoryBus& b) {
             // The byte 51 gives the intensity 51 / 255 = 0.2. The reach scales with the actor:
             // 600 x 0.01 / 0.09 is about 66.7.
             b.Poke32(kActor + 0x208, 1);
             b.Poke8(kActor + 0x1AB, 51);
         }, 1, 600.0f * 0.01f / 0.09f, 0.2f, kActor + 0x1AB},
        {74, 0xFFFF, [](SparseMemoryBus& b) { b.PokeFloat(0x5135B4, 0.004f); }, 2, 500.0f, 0.5f, 0x5135B4},
        {93, 0xFFFE, [](SparseMemoryBus& b) { b.PokeFloat(kActor + 0x478, 127.5f); }, 1, 250.0f, 0.25f, kActor + 0x478},
        {139, 0x1207, [](SparseMemoryBus& b) {
             b.Poke32(kActor + 0x2A0, 0x262D34);
             b.Poke32(kActor + 0x2A8, 1);
             b.Poke8(kActor + 0x28A, 255);
         }, 1, 400.0f, 0.5f, kActor + 0x2A0},
        {141, 0, [](SparseMemoryBus& b) {
             b.Poke32(kActor + 0x204, 1);
             b.PokeFloat(kActor + 0xC, 0.0f);
         }, 3, 50.0f, 1.0f, kActor + 0xC},
        {153, 0, [](SparseMemoryBus& b) {
             // The particle's fields are written as distances back from its vector at +0xE6C, so
             // -20 is +0xE58 and -5 is +0xE67.
             b.PokeFloat(kActor + 0x628, 255.0f);
             b.Poke8(kActor + 0xE6C - 20, 2);
             b.Poke8(kActor + 0xE6C - 5, 255);
             b.PokeFloat(kActor + 0xE6C - 16, 2.0f);
             b.Poke8(kActor + 0xE6C - 8, 255);
             PokeVector(b, kActor + 0xE6C, 1, 2, 3);
         }, 1, 500.0f, 0.7f, kActor + 0x628},
        {159, 0, [](SparseMemoryBus& b) {
             b.Poke16(kActor + 0x208, 1);
             b.Poke32(kActor + 0x210, 1);
             b.PokeFloat(kActor + 0x1FC, 0.5f);
         }, 1, 10.0f, 0.5f, kActor + 0x1FC},
        {163, 0, [](SparseMemoryBus& b) {
             b.Poke32(kActor + 0x210, 1);
             b.PokeFloat(kActor + 0x204, 1.5f);
         }, 1, 175.0f, 0.5f, kActor + 0x204},
        {181, 0, [](SparseMemoryBus& b) {
             b.Poke16(kActor + 0x1E4, 3);
             // Replaces the x scale alone; the y and z scales keep the common 0.01.
             b.PokeFloat(kActor + 0x54, 0.006f);
         }, 1, 120.0f, 1.0f, kActor + 0x1E4},
        {225, 0, [](SparseMemoryBus& b) {
             b.Poke32(kActor + 0x258, 1);
             b.PokeFloat(kActor + 0x54, 0.5f);
             PokeVector(b, kActor + 0x1B8, 1, 2, 3);
         }, 1, 200.0f, 0.5f, kActor + 0x1B8},
        {266, 0, [](SparseMemoryBus& b) {
             // This actor's light depends on a second record, reached through the word at +0x124.
             // The read refused for this row lies in that record, so a failure there must darken
             // the actor as well.
             b.Poke32(kActor + 0x124, kHeld);
             b.Poke32(kActor + 0x1C4, 1);
             b.Poke16(kActor + 0x1BE, 8);
             b.Poke8(kActor + 0x1C0, 255);
             b.Poke32(kActor + 0x1B8, 0x10ECE4);
             b.Poke32(kHeld + 0x13C, 1);
             PokeVector(b, kHeld + 0x28, 5, 6, 7);
         }, 1, 600.0f, 1.0f, kHeld + 0x13C},
        {284, 1, [](SparseMemoryBus& b) { b.PokeFloat(kActor + 0x54, 0.004f); }, 1, 500.0f, 1.0f, kActor + 0x54},
        {374, 0, [](SparseMemoryBus& b) {
             b.Poke8(kActor + 0x1E8, 1);
             b.Poke16(kActor + 0x1EA, 255);
             b.PokeFloat(kActor + 0x1B8, 2.0f);
             PokeVector(b, kActor + 0x1C4, 1, 2, 3);
             b.Poke8(kActor + 0x1F0, 200);
         }, 1, 800.0f, 0.6f, kActor + 0x1E8},
    };
}

TEST(CaptureNativeFireEmitters, EveryActorLightsFromItsStateAndGoesDarkOnAFailedRead) {
    const std::vector<Row> rows = Rows();
    for (const Row& row : rows) {
        EXPECT_TRUE(IsNativeFireEmitterActor(row.id)) << row.id;
        SparseMemoryBus bus;
        PokeCommon(bus);
        row.setup(bus);
        const std::vector<PicaScenePointLight> lights = Capture(bus, row.id, row.parameters);
        // Stops the test on a wrong count, since the next line takes the first element.
        ASSERT_EQ(lights.size(), row.lights) << "actor " << row.id;
        const PicaScenePointLight& light = lights[0];
        EXPECT_NEAR(light.radius, row.reach, 1e-2f) << "actor " << row.id;
        // The table stores intensity without the flame's own colour, so the base red is multiplied
        // back in: actor 93 expects 0.5 x 0.25 = 0.125 and actor 139 expects 0.6 x 0.5 = 0.3.
        const float base_red = row.id == 93 ? 0.5f : row.id == 139 ? 0.6f : 1.0f;
        const bool particles = row.id == 153 || row.id == 374;  // colour normalised to its largest channel
        EXPECT_NEAR(light.colour[0], particles ? row.intensity : base_red * row.intensity, 1e-5f) << "actor " << row.id;
        EXPECT_EQ(light.group, 2u);
        EXPECT_TRUE(light.shadow);
        EXPECT_EQ(light.id, kActor + 0x28u) << "actor " << row.id;
        for (std::size_t i = 1; i < lights.size(); ++i) {
            // The low 32 bits of an id name the actor's position field and the high 32 bits the
            // light's index, so several lights of one actor stay distinct and keep their ids
            // between captures.
            EXPECT_EQ(lights[i].id, kActor + 0x28u + (std::uint64_t{i} << 32)) << "actor " << row.id;
        }
        for (const PicaScenePointLight& each : lights) {
            for (const float v : each.position) EXPECT_TRUE(std::isfinite(v)) << "actor " << row.id;
        }

        // Everything else on the bus is as it was for the successful capture, so the refused read
        // alone causes the change. Actors with two or three lights must also return none, not a
        // partial list.
        bus.RefuseReadsAt(row.refused);
        EXPECT_TRUE(Capture(bus, row.id, row.parameters).empty()) << "actor " << row.id << " with a failed read";
    }
}

TEST(CaptureNativeFireEmitters, AnUnlitActorGivesNothing) {
    for (const Row& row : Rows()) {
        SparseMemoryBus bus;
        PokeCommon(bus);
        row.setup(bus);
        // Written after the setup, so the actor's other state is complete and only the lit word
        // differs.
        bus.Poke32(kActor + 0x140, 0);
        EXPECT_TRUE(Capture(bus, row.id, row.parameters).empty()) << "actor " << row.id;
    }
    EXPECT_FALSE(IsNativeFireEmitterActor(8));
    // Id 24 is the fairy, whose light the scene capture takes from its nodes instead.
    EXPECT_FALSE(IsNativeFireEmitterActor(24));
    SparseMemoryBus bus;
    PokeCommon(bus);
    // The lit word is set here, so the empty result comes from the id alone.
    EXPECT_TRUE(Capture(bus, 8, 0).empty());
}

TEST(CaptureNativeFireEmitters, StateEdges) {
    // One bus for the whole test: each block changes a few fields and relies on those poked before
    // it.
    SparseMemoryBus bus;
    PokeCommon(bus);

    // Actor 12: raised by 20 above its focus, reach 707, intensity 0.5.
    bus.PokeFloat(kActor + 0x58, 0.05f);
    bus.PokeFloat(kActor + 0xC4, 100.0f);
    std::vector<PicaScenePointLight> lights = Capture(bus, 12, 0);
    ASSERT_EQ(lights.size(), 1u);
    // The focus offset is scaled by the y scale: 100 x 0.05 = 5. With the base height of 200 and
    // the raise of 20 the light sits at 225.
    EXPECT_FLOAT_EQ(lights[0].position[1], 200.0f + 5.0f + 20.0f);
    EXPECT_NEAR(lights[0].radius, 707.1f, 0.1f);
    // Green of the flame colour, 0.6, times the intensity 0.5 gives 0.3.
    EXPECT_FLOAT_EQ(lights[0].colour[1], 0.6f * 0.5f);

    // Actor 181: reach 120 for a small flame, 800 for a large one.
    bus.Poke16(kActor + 0x1E4, 3);
    bus.PokeFloat(kActor + 0x54, 0.09f);
    lights = Capture(bus, 181, 0);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_FLOAT_EQ(lights[0].radius, 800.0f);
    // Value 3 in this field lights the actor and 4 does not, with the scale left unchanged.
    bus.Poke16(kActor + 0x1E4, 4);
    EXPECT_TRUE(Capture(bus, 181, 0).empty());

    // Actor 225 on its last stage needs a scale of at least 1.1.
    bus.Poke32(kActor + 0x258, 1);
    bus.Poke16(kActor + 0x1B6, 5);
    // The stage picks one of the 12-byte vectors starting at +0x1B8: stage 5 is 5 x 12 = 60 bytes
    // in. Stage 6 has none and gives no light.
    PokeVector(bus, kActor + 0x1B8 + 60, 1, 2, 3);
    bus.PokeFloat(kActor + 0x54, 1.09f);
    EXPECT_TRUE(Capture(bus, 225, 0).empty());
    bus.PokeFloat(kActor + 0x54, 1.1f);
    lights = Capture(bus, 225, 0);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights[0].position, (std::array<float, 3>{1, 2, 3}));
    bus.Poke16(kActor + 0x1B6, 6);
    EXPECT_TRUE(Capture(bus, 225, 0).empty());

    // Actor 74 lights only while the word at 0x588E40 is not 12.
    bus.PokeFloat(0x5135B4, 0.004f);
    EXPECT_EQ(Capture(bus, 74, 0xFFFF).size(), 2u);
    bus.Poke32(0x588E40, 12);
    EXPECT_TRUE(Capture(bus, 74, 0xFFFF).empty());
    bus.Poke32(0x588E40, 11);
    EXPECT_EQ(Capture(bus, 74, 0xFFFF).size(), 2u);
    // The word is 11 again, which allowed two lights just above; only the parameters differ, and
    // they alone keep this actor dark.
    EXPECT_TRUE(Capture(bus, 74, 0xFFFE).empty());

    // Fire jets of 54 steps or more have no segments; 53 still has one.
    bus.Poke16(kActor + 0x1C0, 54);
    EXPECT_TRUE(Capture(bus, 69, 0).empty());
    bus.Poke16(kActor + 0x1C0, 53);
    EXPECT_EQ(Capture(bus, 69, 0).size(), 2u);
    // Together with the 54 above, this checks both ends of the range: too few steps and too many
    // both give no segment.
    bus.Poke16(kActor + 0x1C0, 1);  // too short for a segment
    EXPECT_TRUE(Capture(bus, 69, 0).empty());
    // With parameters, four spouts with lengths of their own.
    bus.Poke16(kActor + 0x1C0, 10);
    // Each spout has a 16-bit length, so +0x1C0 belongs to spout 0 and +0x1C4 to spout 2. Spouts 1
    // and 3 are left at zero.
    bus.Poke16(kActor + 0x1C4, 10);
    lights = Capture(bus, 69, 1);
    ASSERT_EQ(lights.size(), 2u);
    // The index in the id counts spouts, not lights produced: spout 1 is silent, yet the second
    // light keeps number 2. A light's id therefore does not change when a neighbouring spout
    // stops.
    EXPECT_EQ(lights[1].id >> 32, 2u);

    // A non-finite scale darkens the actor.
    bus.PokeFloat(kActor + 0x5C, std::nanf(""));
    EXPECT_TRUE(Capture(bus, 12, 0).empty());
}

TEST(CaptureNativeFireEmitters, ReadsNearTheTopOfGuestMemoryAreRefused) {
    SparseMemoryBus bus;
    std::vector<PicaScenePointLight> lights;
    // The actor's first fields still fit below the 32-bit limit, but 0xFFFFFF00 + 0x140 would wrap
    // round to 0x40 and read unrelated low memory. Both calls share one vector, so the final check
    // covers the two together.
    CaptureNativeFireEmitters(bus, kFirePlay, 0xFFFFFF00u, 12, 0, lights);
    CaptureNativeFireEmitters(bus, kFirePlay, 0xFFFFFF00u, 374, 0, lights);
    EXPECT_TRUE(lights.empty());
}

}  // namespace
}  // namespace TavroNativeGame
