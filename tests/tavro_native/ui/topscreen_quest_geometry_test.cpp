/*
 * Checks how quest quads are moved, scaled, hidden or copied, first on plain TopScreenQuad values
 * and then through the headers, streams and owner pointers that the tests write into a HudMemory.
 * Such a test builds a small graph of guest objects, runs one function on it and reads raw
 * positions back, so an expected number may have a quad's separate offset subtracted from it.
 * Failing reads are checked by their full error text. The last test covers pause composition
 * targets and uses plain values only.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "topscreen_hud_test_memory.h"
#include "tavro_native/ui/topscreen_pause_targets.h"
#include "tavro_native/ui/topscreen_quest_b_copies.h"
#include "tavro_native/ui/topscreen_quest_geometry.h"
#include "tavro_native/ui/topscreen_quest_models.h"

namespace {

using namespace TavroNativeGame;
using TavroNativeGame::test::HudMemory;
using TavroNativeGame::test::kHudHeap;

// A quad of w x h centred at (x, y), vertices in strip order, z 7.
TopScreenQuad QuestQuad(float x, float y, float w, float h) {
    // Vertex 0 carries the smallest x and y, the centre minus half the size, and many checks below
    // read only that vertex. For (50, 200, 10, 10) it is (45, 195).
    return {TopScreenVec3{x - w / 2, y - h / 2, 7.0f}, TopScreenVec3{x - w / 2, y + h / 2, 7.0f},
            TopScreenVec3{x + w / 2, y - h / 2, 7.0f}, TopScreenVec3{x + w / 2, y + h / 2, 7.0f}};
}

// Rebuilds the wanted quad from its centre and size. The tolerance on x and y absorbs float
// rounding in products such as 112 * 0.8, while z must still be exactly 7, which shows that the
// transform leaves depth alone.
void ExpectQuad(const TopScreenQuad& got, float x, float y, float w, float h) {
    const TopScreenQuad want = QuestQuad(x, y, w, h);
    for (int v = 0; v < 4; ++v) {
        EXPECT_NEAR(got[v].x, want[v].x, 1e-3f) << "vertex " << v;
        EXPECT_NEAR(got[v].y, want[v].y, 1e-3f) << "vertex " << v;
        EXPECT_EQ(got[v].z, 7.0f);
    }
}

// Centre and size after the transform, then the counters in the order quads, moved, scaled,
// hidden: {1, 1, 0, 1} is one quad seen, moved and hidden but not scaled.
struct ExpectedQuestGeometry {
    float x, y, w, h;
    TopScreenQuestGeometryResult result;
};

// One quad per row, so the counters belong to that quad alone. A hidden quad is parked with its
// centre at (500, 300), outside the 400 x 240 area whose edges the scaling rows work from; it
// keeps its size and counts as moved too.
TEST(TransformTopScreenQuestGeometry, EachCornerOfThePage) {
    const struct {
        const char* name;
        // Shape matters as well as place. At (360, 200) a 20 x 20 quad becomes 32 x 32, but a 40 x
        // 20 one keeps its proportions at 40 * 0.68 = 27.2 by 20 * 0.68 = 13.6. With alternate_hud
        // the wide one is hidden while the square one still docks.
        TopScreenQuad quad;
        // Null leaves the context at its defaults.
        void (*change)(TopScreenQuestGeometryContext&);
        // Scaling shrinks the distance to the edge a quad is tied to. At 0.8, (380, 140) gives 400
        // - 20 * 0.8 = 384 and 240 - 100 * 0.8 = 160, while (40, 20) goes to (32, 16). A B button
        // is docked at (288, 24) with side 32 before that: 400 - 112 * 0.8 = 310.4, 24 * 0.8 =
        // 19.2 and 32 * 0.8 = 25.6. Scaling it first would tie its y to the bottom edge instead of
        // the top.
        ExpectedQuestGeometry want;
    } cases[] = {
        {"lower-left hidden", QuestQuad(50, 200, 10, 10), nullptr, {500, 300, 10, 10, {1, 1, 0, 1}}},
        {"lower-left follows the projection", QuestQuad(50, 200, 10, 10),
         [](TopScreenQuestGeometryContext& c) { c.projection_offset_x = 12; }, {62, 200, 10, 10, {1, 1, 0, 0}}},
        {"lower-left keeps out of the HUD scale", QuestQuad(50, 200, 10, 10),
         [](TopScreenQuestGeometryContext& c) {
             // A y offset alone is enough to keep this quad from being hidden, at 200 + 3 = 203.
             // Its size stays 10 and scaled stays 0 in spite of the HUD scale of 0.5.
             c.projection_offset_y = 3;
             c.hud_scale = 0.5f;
         },
         {50, 203, 10, 10, {1, 1, 0, 0}}},
        {"square B button", QuestQuad(360, 200, 20, 20), nullptr, {288, 24, 32, 32, {1, 1, 1, 0}}},
        {"wide B button", QuestQuad(360, 200, 40, 20), nullptr, {288, 24, 27.2f, 13.6f, {1, 1, 1, 0}}},
        {"wide B button, other HUD", QuestQuad(360, 200, 40, 20),
         [](TopScreenQuestGeometryContext& c) { c.alternate_hud = true; }, {500, 300, 40, 20, {1, 1, 0, 1}}},
        {"square B button, other HUD", QuestQuad(360, 200, 20, 20),
         [](TopScreenQuestGeometryContext& c) { c.alternate_hud = true; }, {288, 24, 32, 32, {1, 1, 1, 0}}},
        {"B button in a button group", QuestQuad(360, 200, 20, 20),
         [](TopScreenQuestGeometryContext& c) {
             // The group scale applies to the docked button and the offsets are added afterwards,
             // unscaled: x is 400 - 112 * 0.5 + 4 = 348, y is 24 * 0.5 + 2 = 14 and the side is 32
             // * 0.5 = 16.
             c.button_group_scale = 0.5f;
             c.button_group_offset_x = 4;
             c.button_group_offset_y = 2;
         },
         {348, 14, 16, 16, {1, 1, 1, 0}}},
        {"special mode low corner", QuestQuad(360, 196, 20, 20),
         [](TopScreenQuestGeometryContext& c) { c.special_mode = true; }, {500, 300, 20, 20, {1, 1, 0, 1}}},
        {"touch state 12", QuestQuad(360, 200, 20, 20),
         [](TopScreenQuestGeometryContext& c) { c.touch_button_state = 12; }, {500, 300, 20, 20, {1, 1, 0, 1}}},
        {"scale toward the top left", QuestQuad(40, 20, 10, 10),
         [](TopScreenQuestGeometryContext& c) { c.hud_scale = 0.8f; }, {32, 16, 8, 8, {1, 0, 1, 0}}},
        {"scale toward the bottom right", QuestQuad(380, 140, 10, 10),
         [](TopScreenQuestGeometryContext& c) { c.hud_scale = 0.8f; }, {384, 160, 8, 8, {1, 0, 1, 0}}},
        {"B button, then scaled from where it went", QuestQuad(380, 220, 10, 10),
         [](TopScreenQuestGeometryContext& c) { c.hud_scale = 0.8f; }, {310.4f, 19.2f, 25.6f, 25.6f, {1, 1, 1, 0}}},
        {"beyond x 430", QuestQuad(431, 20, 10, 10), [](TopScreenQuestGeometryContext& c) { c.hud_scale = 0.8f; },
         {431, 20, 10, 10, {1, 0, 0, 0}}},
        {"margins alone", QuestQuad(40, 100, 10, 10),
         [](TopScreenQuestGeometryContext& c) {
             // Margins shift the centre to (40 + 4, 100 + 2) without a change of size, yet the
             // quad counts as scaled and not as moved. The scaled counter therefore stands for HUD
             // placement, not for a different size.
             c.hud_margin_x = 4;
             c.hud_margin_y = 2;
         },
         {44, 102, 10, 10, {1, 0, 1, 0}}},
        {"no rule", QuestQuad(200, 100, 10, 10), nullptr, {200, 100, 10, 10, {1, 0, 0, 0}}},
        {"open page", QuestQuad(50, 200, 10, 10), [](TopScreenQuestGeometryContext& c) { c.page_open = true; },
         {50, 200, 10, 10, {0, 0, 0, 0}}},
    };
    // Two rows expect an untouched quad for different reasons. At x 431 it is counted but left out
    // of HUD scaling; with page_open set even the quads counter stays 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh context for each row keeps one row's change out of the next.
        TopScreenQuestGeometryContext context;
        if (c.change) c.change(context);
        // The transform works in place, so it gets a copy of the table's constant quad.
        TopScreenQuad quad = c.quad;
        const TopScreenQuestGeometryResult r = TransformTopScreenQuestGeometry({&quad, 1}, context);
        ExpectQuad(quad, c.want.x, c.want.y, c.want.w, c.want.h);
        EXPECT_EQ(r.quads, c.want.result.quads);
        EXPECT_EQ(r.moved, c.want.result.moved);
        EXPECT_EQ(r.scaled, c.want.result.scaled);
        EXPECT_EQ(r.hidden, c.want.result.hidden);
    }
}

TEST(TransformTopScreenQuestGeometry, QuadFiveOfSixIsTheTimer) {
    // The first five quads match no rule, so whatever the counters show comes from index 5.
    std::vector<TopScreenQuad> quads(6, QuestQuad(200, 100, 10, 10));
    quads[5] = QuestQuad(50, 220, 10, 10);  // low enough for the timer rule, and would dock otherwise
    TopScreenQuestGeometryContext context;
    const auto r = TransformTopScreenQuestGeometry(quads, context);
    EXPECT_EQ(r.quads, 6u);
    EXPECT_EQ(r.moved, 1u);
    EXPECT_EQ(r.hidden, 0u);
    // The timer moves by -9 in x and by 0.4 * 30 + 18 = 30 in y, which takes (50, 220) to (41,
    // 190) at the same size.
    ExpectQuad(quads[5], 41, 220 - ((1.0f - 0.6f) * 30 + 18), 10, 10);
    // Five quads: index 5 does not exist and nothing is a timer.
    std::vector<TopScreenQuad> five(5, QuestQuad(50, 220, 10, 10));
    // The very quad that was a timer at index 5 is hidden here in all five places, so the timer
    // rule depends on the index and not just on the position.
    EXPECT_EQ(TransformTopScreenQuestGeometry(five, context).hidden, 5u);
}

// Header and stream lie 0x100 apart, which leaves the header words at +0 and +16 clear of the
// positions. The stream itself takes 8 * 48 = 384 bytes.
constexpr std::uint32_t kBuffer = kHudHeap + 0x100;
constexpr std::uint32_t kQuestStream = kHudHeap + 0x200;

// The header holds the quad count at +0 and the address of the position stream at +16. Positions
// are packed floats, 12 bytes a vertex and 48 a quad, and the transform writes its result back
// into that stream.
TEST(TransformTopScreenQuestRenderBuffer, TheEightQuadContract) {
    HudMemory memory;
    memory.Put<std::uint32_t>(kBuffer, 8);
    memory.Put<std::uint32_t>(kBuffer + 16, kQuestStream);
    for (std::uint32_t q = 0; q < 8; ++q) {
        // Only quad 0 sits where a rule applies; the other seven at x 200 must come through
        // unchanged.
        const TopScreenQuad quad = QuestQuad(q == 0 ? 50.0f : 200.0f, 200, 10, 10);
        for (std::uint32_t v = 0; v < 4; ++v) {
            memory.Put(kQuestStream + 48 * q + 12 * v, quad[v].x);
            memory.Put(kQuestStream + 48 * q + 12 * v + 4, quad[v].y);
            memory.Put(kQuestStream + 48 * q + 12 * v + 8, quad[v].z);
        }
    }
    TopScreenQuestGeometryContext context;
    // With a projection offset quad 0 is shifted instead of hidden, which gives a small, exact
    // value to check.
    context.projection_offset_x = 12;
    TopScreenQuestRenderBufferStats stats;
    std::string error;
    ASSERT_TRUE(TransformTopScreenQuestRenderBuffer(memory.Memory(), kBuffer, context, &stats, &error)) << error;
    EXPECT_EQ(stats.header_count, 8u);
    EXPECT_EQ(stats.result.quads, 8u);
    EXPECT_EQ(stats.result.moved, 1u);
    // The centre goes from 50 to 62, so vertex 0 is at 62 - 5 = 57. Its z is still 7, and quad 1
    // keeps its left edge at 200 - 5 = 195.
    EXPECT_FLOAT_EQ(memory.GetFloat(kQuestStream), 57.0f);
    EXPECT_FLOAT_EQ(memory.GetFloat(kQuestStream + 8), 7.0f);
    EXPECT_FLOAT_EQ(memory.GetFloat(kQuestStream + 48), 195.0f);

    // A count other than 8 and a null stream break the contract. The third row passes both checks
    // but starts 100 bytes before kHudHeap + 0x20000, too close for the 384 bytes that eight quads
    // need, so it fails at the stream access instead.
    const struct {
        std::uint32_t count, stream;
        const char* message;
    } failures[] = {
        {7, kQuestStream, "native Quest render-buffer contract mismatch"},
        {8, 0, "native Quest render-buffer contract mismatch"},
        {8, kHudHeap + 0x20000 - 100, "native Quest materialized position stream is unavailable"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        // Both header words are rewritten for each row, so a bad value from one row cannot cause
        // the next row's failure.
        memory.Put<std::uint32_t>(kBuffer, f.count);
        memory.Put<std::uint32_t>(kBuffer + 16, f.stream);
        EXPECT_FALSE(TransformTopScreenQuestRenderBuffer(memory.Memory(), kBuffer, context, &stats, &error));
        EXPECT_EQ(error, f.message);
    }
    // Here the header address itself cannot be read. Stats are optional: null is passed and the
    // error is still reported.
    EXPECT_FALSE(TransformTopScreenQuestRenderBuffer(memory.Memory(), 0x100, context, nullptr, &error));
    EXPECT_EQ(error, "cannot read native Quest render-buffer header");
}

// The reader fills the state words, the special mode and the projection offsets. The HUD scale and
// the button group belong to the caller and must survive the call, which is why they are set to
// unusual values beforehand.
TEST(ReadTopScreenQuestGeometryContext, FillsTheGuestFieldsOnly) {
    HudMemory memory;
    memory.Put<std::uint32_t>(0x50AF68, 9);
    memory.Put<std::uint32_t>(0x506CE8, 2);
    memory.Put<std::uint32_t>(0x4FC690, 4);
    TopScreenPauseProjectionState projection;
    projection.offset_x = 356;
    projection.offset_y = 3000;
    TopScreenQuestGeometryContext context;
    context.hud_scale = 0.7f;
    context.button_group_offset_x = 3;
    std::string error;
    ASSERT_TRUE(ReadTopScreenQuestGeometryContext(memory.Memory(), &context, &projection, &error)) << error;
    EXPECT_EQ(context.touch_button_state, 9u);
    EXPECT_TRUE(context.page_open);
    EXPECT_TRUE(context.alternate_hud);
    EXPECT_FALSE(context.special_mode);
    EXPECT_EQ(context.projection_offset_x, 356.0f);
    EXPECT_EQ(context.projection_offset_y, 3000.0f);
    EXPECT_EQ(context.hud_scale, 0.7f);
    EXPECT_EQ(context.button_group_offset_x, 3.0f);
    // A null projection resets the offsets to 0 instead of keeping the 356 of the previous call,
    // so one context can be reused.
    ASSERT_TRUE(ReadTopScreenQuestGeometryContext(memory.Memory(), &context, nullptr, &error));
    EXPECT_EQ(context.projection_offset_x, 0.0f);

    // Mode 3 variant 2 needs its extension.
    const std::uint32_t play = kHudHeap + 0x1000;
    // The word at 0x5043E0 points to the play object, whose bytes at +0x100 and +0x101 hold the
    // mode and variant. For 3 and 2 the reader also follows the pointer at +0x20AC, and it fails
    // until the test has written that pointer.
    memory.Put<std::uint32_t>(0x5043E0, play);
    memory.Put<std::uint8_t>(play + 0x100, 3);
    memory.Put<std::uint8_t>(play + 0x101, 2);
    EXPECT_FALSE(ReadTopScreenQuestGeometryContext(memory.Memory(), &context, nullptr, &error));
    EXPECT_EQ(error, "cannot read Quest special-mode owner");
    memory.Put<std::uint32_t>(play + 0x20AC, kHudHeap + 0x3000);
    // With the value 5 at +0x12B8 of the extension, special_mode comes out true.
    memory.Put<std::uint32_t>(kHudHeap + 0x3000 + 0x12B8, 5);
    ASSERT_TRUE(ReadTopScreenQuestGeometryContext(memory.Memory(), &context, nullptr, &error)) << error;
    EXPECT_TRUE(context.special_mode);
    EXPECT_FALSE(ReadTopScreenQuestGeometryContext(memory.Memory(), nullptr, nullptr, &error));
    EXPECT_EQ(error, "missing Quest geometry context output");
}

// A model buffer of `quads` quads (10 x 10 around the given centres) with per-quad offsets.
void PutModel(HudMemory& memory, std::uint32_t buffer, const std::vector<std::array<float, 4>>& quads) {
    // The offsets start after room for 16 quads of positions (48 * 16 = 768 bytes). A longer list
    // would make positions run into offsets, so keep models within 16.
    const std::uint32_t positions = buffer + 0x40, offsets = buffer + 0x40 + 48 * 16;
    // The header words used here are the count at +0, the positions pointer at +12 and the offsets
    // pointer at +28. The drawn place of a vertex is its position plus its quad's offset.
    memory.Put<std::uint32_t>(buffer, static_cast<std::uint32_t>(quads.size()));
    memory.Put<std::uint32_t>(buffer + 12, positions);
    memory.Put<std::uint32_t>(buffer + 28, offsets);
    for (std::uint32_t q = 0; q < quads.size(); ++q) {
        const TopScreenQuad quad = QuestQuad(quads[q][0], quads[q][1], 10, 10);
        for (std::uint32_t v = 0; v < 4; ++v) {
            memory.Put(positions + 48 * q + 12 * v, quad[v].x);
            memory.Put(positions + 48 * q + 12 * v + 4, quad[v].y);
        }
        memory.Put(offsets + 8 * q, quads[q][2]);
        memory.Put(offsets + 8 * q + 4, quads[q][3]);
    }
}
// Returns the stored position without the quad's offset, from the fixed place PutModel uses and
// not through the header pointer.
float ModelX(HudMemory& memory, std::uint32_t buffer, std::uint32_t q, std::uint32_t v) {
    return memory.GetFloat(buffer + 0x40 + 48 * q + 12 * v);
}
float ModelY(HudMemory& memory, std::uint32_t buffer, std::uint32_t q, std::uint32_t v) {
    return memory.GetFloat(buffer + 0x40 + 48 * q + 12 * v + 4);
}

// Selection goes by the centre with its offset added. Quad 3 at (310, 140) lies exactly on the y
// limit of 140 and stays out, so that limit is exclusive. Selected quads are scaled about their
// mean centre, moved to the target, and stored with their own offset taken off again.
TEST(TransformTopScreenModelRegion, GathersTheSelectedQuadsOntoTheTarget) {
    HudMemory memory;
    // Centres with offsets: (310, 150) and (330, 170) selected; (200, 200) and (310, 140) not.
    PutModel(memory, kBuffer, {{300, 150, 10, 0}, {330, 160, 0, 10}, {200, 200, 0, 0}, {310, 140, 0, 0}});
    TopScreenModelRegionStats stats;
    std::string error;
    // The region spans x 300 to 430 with y above 140; its target is (100, 50) at scale 0.5.
    ASSERT_TRUE(TransformTopScreenModelRegion(memory.Memory(), kBuffer, {300, 430, 140, 100, 50, 0.5f}, &stats, &error))
        << error;
    EXPECT_TRUE(stats.applied);
    EXPECT_EQ(stats.quads, 4u);
    EXPECT_EQ(stats.selected, 2u);
    EXPECT_EQ(stats.vertices_written, 8u);
    // Mean (320, 160); quad 0 vertex 0 at (295 + 10 - 320) * 0.5 + 100 - 10 = 82.5.
    EXPECT_FLOAT_EQ(ModelX(memory, kBuffer, 0, 0), 82.5f);
    // This is 42.5; quad 0 has no y offset, so nothing is subtracted from it.
    EXPECT_FLOAT_EQ(ModelY(memory, kBuffer, 0, 0), (145.0f - 160.0f) * 0.5f + 50.0f);
    EXPECT_FLOAT_EQ(ModelX(memory, kBuffer, 2, 0), 195.0f);
    EXPECT_FLOAT_EQ(ModelX(memory, kBuffer, 3, 0), 305.0f);

    // Counts of 0 and 256 succeed with applied false, and so does a null buffer address below. A
    // caller must look at applied, not just at the return value, to know whether anything moved.
    for (const std::uint32_t count : {0u, 256u}) {
        memory.Put<std::uint32_t>(kBuffer, count);
        ASSERT_TRUE(TransformTopScreenModelRegion(memory.Memory(), kBuffer, {}, &stats, &error));
        EXPECT_FALSE(stats.applied);
    }
    ASSERT_TRUE(TransformTopScreenModelRegion(memory.Memory(), 0, {}, &stats, &error));
    memory.Put<std::uint32_t>(kBuffer, 4);
    // A plausible count with an unreadable offset stream is a real failure, unlike the skipped
    // cases above.
    memory.Put<std::uint32_t>(kBuffer + 28, 0x100);
    EXPECT_FALSE(TransformTopScreenModelRegion(memory.Memory(), kBuffer, {}, &stats, &error));
    EXPECT_EQ(error, "cannot read TopScreen model-region streams");
}

// The objects are 0x1000 apart. The largest fixture, from PutBRenderer, takes 0x40 + 0x4C0 = 0x500
// bytes, so neighbours do not overlap.
constexpr std::uint32_t kQuestOwner = kHudHeap + 0x4000;
constexpr std::uint32_t kMain = kHudHeap + 0x5000;
constexpr std::uint32_t kChildOwner = kHudHeap + 0x6000;
constexpr std::uint32_t kChild = kHudHeap + 0x7000;

// The owner found through 0x4FC688 has its main model at +0x10C, the number of child slots at
// +0x224 and the slots themselves from +12 on. A child slot leads to an object whose model pointer
// is at +8.
TEST(ApplyTopScreenQuestSubmitModelTransforms, MainModelLeavesAndChildrenJoinTheButtonGroup) {
    HudMemory memory;
    memory.Put<std::uint32_t>(0x4FC688, kQuestOwner);
    memory.Put<std::uint32_t>(kQuestOwner + 0x10C, kMain);
    memory.Put<std::uint32_t>(kQuestOwner + 0x224, 2);
    memory.Put<std::uint32_t>(kQuestOwner + 12, kChildOwner);
    // The second of the two slots is null. It is skipped without an error, so children is 1 and
    // not 2.
    memory.Put<std::uint32_t>(kQuestOwner + 16, 0);
    memory.Put<std::uint32_t>(kChildOwner + 8, kChild);
    PutModel(memory, kMain, {{350, 200, 0, 0}});
    PutModel(memory, kChild, {{350, 200, 0, 0}});
    TopScreenUiConfig config;
    config.hud_layout = TopScreenHudLayout::Restoration;
    config.hud_scale = 1.0f;
    config.hud_margin_x = 4;
    config.hud_margin_y = 2;
    TopScreenQuestModelTransformStats stats;
    std::string error;
    ASSERT_TRUE(ApplyTopScreenQuestSubmitModelTransforms(memory.Memory(), config, &stats, &error)) << error;
    EXPECT_EQ(stats.main_adjusted, 1u);
    EXPECT_EQ(stats.children, 1u);
    EXPECT_EQ(stats.children_adjusted, 1u);
    // The main model's quad is parked with its centre at x 500, so its left edge is 500 - 5 = 495.
    EXPECT_FLOAT_EQ(ModelX(memory, kMain, 0, 0), 495.0f);
    // Restoration anchor (-42 + 400 - 4, 68 + 2), scale 0.6.
    EXPECT_FLOAT_EQ(ModelX(memory, kChild, 0, 0), 354.0f - 3.0f);
    // A single quad is its own mean and lands exactly on the anchor (354, 70). Half its size is 5
    // * 0.6 = 3.
    EXPECT_FLOAT_EQ(ModelY(memory, kChild, 0, 0), 70.0f - 3.0f);

    // Without an owner there is nothing to do and the call succeeds. The counters start again from
    // 0 on each call, so the earlier child does not show.
    memory.Put<std::uint32_t>(0x4FC688, 0);
    ASSERT_TRUE(ApplyTopScreenQuestSubmitModelTransforms(memory.Memory(), config, &stats, &error));
    EXPECT_EQ(stats.children, 0u);
}

// The scene context is passed in by address here, and model_adjusted in the projection state
// records that the model was already placed. The call must set it only when it really adjusts;
// otherwise a gate that is closed at first would use up the visit.
TEST(ApplyTopScreenQuestDrawModelTransform, OncePerPageVisitBehindItsGates) {
    HudMemory memory;
    const std::uint32_t context = kHudHeap + 0x1000;
    memory.Put<std::uint8_t>(context + 0x100, 3);
    memory.Put<std::uint8_t>(context + 0x101, 2);
    memory.Put<std::uint32_t>(context + 0x20AC, kHudHeap + 0x3000);
    memory.Put<std::uint32_t>(0x5043F0, 1);
    memory.Put<std::uint32_t>(0x50AF68, 3);
    memory.Put<std::uint32_t>(0x4FC688, kQuestOwner);
    memory.Put<std::uint32_t>(kQuestOwner + 0x428, 5);
    memory.Put<std::uint32_t>(kQuestOwner + 12, kChildOwner);
    memory.Put<std::uint32_t>(kChildOwner + 8, kChild);
    PutModel(memory, kChild, {{100, 100, 0, 0}});
    TopScreenUiConfig config;
    config.hud_scale = 1.0f;
    config.hud_margin_x = 0;
    config.hud_margin_y = 0;
    TopScreenPauseProjectionState projection;
    TopScreenQuestModelTransformStats stats;
    std::string error;

    memory.Put<std::uint32_t>(0x588E3C, 1);  // a closed gate
    ASSERT_TRUE(ApplyTopScreenQuestDrawModelTransform(memory.Memory(), context, config, projection, &stats, &error));
    EXPECT_FALSE(projection.model_adjusted);
    memory.Put<std::uint32_t>(0x588E3C, 0);

    ASSERT_TRUE(ApplyTopScreenQuestDrawModelTransform(memory.Memory(), context, config, projection, &stats, &error))
        << error;
    EXPECT_TRUE(projection.model_adjusted);
    EXPECT_EQ(stats.draw_adjusted, 1u);
    // Normal anchor (248, 24) plus (8, 10), scale 0.7.
    EXPECT_FLOAT_EQ(ModelX(memory, kChild, 0, 0), 256.0f - 3.5f);
    EXPECT_FLOAT_EQ(ModelY(memory, kChild, 0, 0), 34.0f - 3.5f);
    // Once: a second call does nothing.
    ASSERT_TRUE(ApplyTopScreenQuestDrawModelTransform(memory.Memory(), context, config, projection, &stats, &error));
    // The stats are per call, so this one reports 0 although the model remains adjusted.
    EXPECT_EQ(stats.draw_adjusted, 0u);
    EXPECT_FLOAT_EQ(ModelX(memory, kChild, 0, 0), 252.5f);

    // Clearing the flag by hand makes a new adjustment possible again, so the unchanged result
    // below is due to the 4 at +0x428 and not to the earlier call.
    projection.model_adjusted = false;
    memory.Put<std::uint32_t>(kQuestOwner + 0x428, 4);
    ASSERT_TRUE(ApplyTopScreenQuestDrawModelTransform(memory.Memory(), context, config, projection, &stats, &error));
    EXPECT_FALSE(projection.model_adjusted);
    EXPECT_FALSE(ApplyTopScreenQuestDrawModelTransform(memory.Memory(), 0x100, config, projection, &stats, &error));
    EXPECT_EQ(error, "cannot read TopScreen Quest draw scene context");
}

// A B-button renderer of `w` x `h` with quads centred at the given points.
void PutBRenderer(HudMemory& memory, std::uint32_t renderer, float w, float h,
                  const std::vector<std::array<float, 2>>& centres) {
    // Each stream has room for 8 quads, at 48 bytes a quad for positions, 32 for texcoords, 64 for
    // colours and 8 for offsets. More centres than that would overwrite the next stream.
    const std::uint32_t positions = renderer + 0x40, texcoords = positions + 48 * 8, colors = texcoords + 32 * 8,
                        offsets = colors + 64 * 8;
    memory.Put<std::uint32_t>(renderer, static_cast<std::uint32_t>(centres.size()));
    memory.Put(renderer + 4, w);
    memory.Put(renderer + 8, h);
    memory.Put<std::uint32_t>(renderer + 12, positions);
    memory.Put<std::uint32_t>(renderer + 20, texcoords);
    memory.Put<std::uint32_t>(renderer + 24, colors);
    memory.Put<std::uint32_t>(renderer + 28, offsets);
    for (std::uint32_t q = 0; q < centres.size(); ++q) {
        // Positions around (c - 2, c - 1), the offset (2, 1) bringing them to c.
        const TopScreenQuad quad = QuestQuad(centres[q][0] - 2, centres[q][1] - 1, 10, 10);
        for (std::uint32_t v = 0; v < 4; ++v) {
            memory.Put(positions + 48 * q + 12 * v, quad[v].x);
            memory.Put(positions + 48 * q + 12 * v + 4, quad[v].y);
            memory.Put(texcoords + 32 * q + 8 * v, 0.1f * v);
            memory.Put(texcoords + 32 * q + 8 * v + 4, 0.2f);
            // Vertex 0 gets exactly 0.25, 0.5, 0.75, 1 and later vertices are 0.01 lower per step,
            // so the colour check can tell which vertex the copy took.
            for (std::uint32_t c = 0; c < 4; ++c) memory.Put(colors + 64 * q + 16 * v + 4 * c, 0.25f * (c + 1) - 0.01f * v);
        }
        memory.Put(offsets + 8 * q, 2.0f);
        memory.Put(offsets + 8 * q + 4, 1.0f);
    }
}

// A quad is copied when its centre, offset included, lies within the tolerance of the anchor on
// both axes. (250, 30) is 2 and 6 away, (273, 24) is 25 away in x and stays, and the child at
// (248, 48) is exactly 24 away in y and still counts.
TEST(CaptureTopScreenQuestBButtonCopies, CopiesTheQuadsAtTheButtonAnchorAndHidesThem) {
    HudMemory memory;
    memory.Put<std::uint32_t>(0x4FC688, kQuestOwner);
    memory.Put<std::uint32_t>(kQuestOwner + 0x10C, kMain);
    memory.Put<std::uint32_t>(kQuestOwner + 0x224, 1);
    memory.Put<std::uint32_t>(kQuestOwner + 12, kChildOwner);
    memory.Put<std::uint32_t>(kChildOwner + 8, kChild);
    TopScreenUiConfig config;
    config.hud_scale = 1.0f;
    config.hud_margin_x = 0;
    config.hud_margin_y = 0;
    // Anchor (248, 24), tolerance 24: the first quad is in, the second just out.
    PutBRenderer(memory, kMain, 512, 512, {{250, 30}, {273, 24}});
    PutBRenderer(memory, kChild, 256, 128, {{248, 48}});
    // Three stale entries go in and two copies come out, so the vector is replaced and not
    // appended to.
    std::vector<TopScreenQuestCopiedQuad> copies(3);
    std::string error;
    ASSERT_TRUE(CaptureTopScreenQuestBButtonCopies(memory.Memory(), config, &copies, &error)) << error;
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_FALSE(copies[0].from_child);
    EXPECT_TRUE(copies[1].from_child);
    // Copies hold final coordinates with the offset already added: 250 - 5 = 245 and 30 - 5 = 25.
    EXPECT_FLOAT_EQ(copies[0].positions[0][0], 245.0f);
    EXPECT_FLOAT_EQ(copies[0].positions[0][1], 25.0f);
    EXPECT_FLOAT_EQ(copies[0].texcoords[2][0], 0.2f);
    EXPECT_EQ(copies[0].color, (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    // The copied quad left the screen, positions without the offset.
    EXPECT_FLOAT_EQ(memory.GetFloat(kMain + 0x40), 500.0f - 5.0f - 2.0f);
    EXPECT_FLOAT_EQ(memory.GetFloat(kMain + 0x40 + 4), 300.0f - 5.0f - 1.0f);
    // The quad that was just out keeps its stored position of 273 - 2 - 5 = 266.
    EXPECT_FLOAT_EQ(memory.GetFloat(kMain + 0x40 + 48), 273.0f - 2.0f - 5.0f);

    // Another texture size: skipped without failing.
    memory.Put(kChild + 4, 512.0f);
    ASSERT_TRUE(CaptureTopScreenQuestBButtonCopies(memory.Memory(), config, &copies, &error)) << error;
    EXPECT_TRUE(copies.empty());  // the main quad is already gone

    // An owner without a main renderer is a failure, while a missing owner, tested last, is an
    // ordinary state that succeeds.
    memory.Put<std::uint32_t>(kQuestOwner + 0x10C, 0);
    EXPECT_FALSE(CaptureTopScreenQuestBButtonCopies(memory.Memory(), config, &copies, &error));
    EXPECT_EQ(error, "cannot copy the TopScreen Quest B quads");
    EXPECT_FALSE(CaptureTopScreenQuestBButtonCopies(memory.Memory(), config, nullptr, &error));
    EXPECT_EQ(error, "missing Quest B copy output");
    memory.Put<std::uint32_t>(0x4FC688, 0);
    ASSERT_TRUE(CaptureTopScreenQuestBButtonCopies(memory.Memory(), config, &copies, &error));
}

// In the expected plans the last number is the viewport width. A width of 320 with a start of 40
// is centred in 400, since 40 + 320 + 40 = 400; routed page plans start at 0 instead.
TEST(ResolveTopScreenPauseCompositionTargetCommand, PlansForBothTargets) {
    using Plan = TopScreenPauseTargetPlan;
    // An unrecognised command such as 7 still gives an active plan, but with no target and an
    // empty viewport. Not routed and inactive both give a default plan. With route, redraw and
    // system all set, the routed plan comes out.
    const struct {
        const char* name;
        TopScreenPauseTargetCommand command;
        bool route, redraw, system;
        Plan plan;
    } cases[] = {
        {"page target on a tab redraw", {true, 1024, false}, false, true, false, {true, true, 60, 1024, 0, 40, 480, 320}},
        {"page target routed", {true, 1024, false}, true, false, false, {true, true, 60, 1024, 0, 0, 240, 320}},
        {"page target, System open", {true, 1024, false}, true, true, true, {true, true, 60, 1024, 0, 0, 240, 320}},
        {"shell target", {true, 1025, false}, true, false, false, {true, true, 56, 1025, 0, 40, 480, 320}},
        {"half shell target", {true, 1025, true}, false, true, false, {true, true, 56, 1025, 0, 40, 240, 320}},
        {"other command", {true, 7, false}, true, false, false, {true, false, 0, 7, 0, 0, 0, 0}},
        {"not routed", {true, 1024, false}, false, false, false, {}},
        {"inactive", {false, 1024, false}, true, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveTopScreenPauseCompositionTargetCommand(c.command, c.route, c.redraw, c.system), c.plan);
    }
    Plan plan = ResolveTopScreenPauseCompositionTargetCommand({true, 1024, false}, false, true, false);
    // Without a page the plan keeps its 320. With one, the start goes from 40 to 0 and the width
    // from 320 to 400.
    WidenTopScreenPauseTargetForPage(plan, false);
    EXPECT_EQ(plan.viewport_width, 320u);
    WidenTopScreenPauseTargetForPage(plan, true);
    EXPECT_EQ(plan, (Plan{true, true, 60, 1024, 0, 0, 480, 400}));
    Plan routed = ResolveTopScreenPauseCompositionTargetCommand({true, 1024, false}, true, false, false);
    // A routed plan stays at 320 even with a page open, so widening applies to the redraw plan and
    // not to target 1024 as such.
    WidenTopScreenPauseTargetForPage(routed, true);
    EXPECT_EQ(routed.viewport_width, 320u);
}

}  // namespace
