/*
 * Checks two passes that edit guest vertex data in place: one moves the pause map and its
 * indicators, the other makes large System menu panels transparent. The projection keeps a record
 * of the guest's own values beside the ones it wrote, so running it again starts from the guest's
 * value and does not add the offset twice. The caller must therefore keep one state for as long as
 * the same guest memory is in use. The tests also cover what happens when that record is lost, and
 * the pointers that cannot be read.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "topscreen_hud_test_memory.h"
#include "tavro_native/ui/topscreen_pause_projection.h"
#include "tavro_native/ui/topscreen_system_menu_layer.h"

namespace {

using namespace TavroNativeGame;
using TavroNativeGame::test::HudMemory;
using TavroNativeGame::test::kHudHeap;

constexpr std::uint32_t kRoot = kHudHeap + 0x100;
constexpr std::uint32_t kMapVertices = kHudHeap + 0x200;
constexpr std::uint32_t kMapPosition = kHudHeap + 0x300;
constexpr std::uint32_t kGroupRoot = kHudHeap + 0x400;
constexpr std::uint32_t kGroupRenderer = kHudHeap + 0x500;
constexpr std::uint32_t kIndicators = kHudHeap + 0x600;

// A map quad spanning x 0 to 64 at (10, 100) and, in group 1, three indicators at x 50, 120 and 400.
class ProjectionMemory : public HudMemory {
public:
    // Two pointer chains start from fixed addresses. The map's leads to its vertices and its
    // position; its width comes from the x values at byte 0 and byte 36. The group's leads through
    // a renderer to indicator positions 8 bytes apart, with their count in the group root at
    // offset 12.
    ProjectionMemory() {
        Put<std::uint32_t>(0x4FDA84, kRoot);
        Put<std::uint32_t>(kRoot + 12, kMapVertices);
        Put<std::uint32_t>(kRoot + 28, kMapPosition);
        Put(kMapVertices, 0.0f);
        Put(kMapVertices + 36, 64.0f);
        Put(kMapPosition, 10.0f);
        Put(kMapPosition + 4, 100.0f);
        Put<std::uint32_t>(0x4FDA90, kGroupRoot);
        Put<std::uint32_t>(kGroupRoot + 8, kGroupRenderer);
        Put<std::uint32_t>(kGroupRoot + 12, 3);
        Put<std::uint32_t>(kGroupRenderer + 28, kIndicators);
        Put(kIndicators, 50.0f);
        Put(kIndicators + 8, 120.0f);
        Put(kIndicators + 16, 400.0f);
    }
};

TopScreenUiConfig Margin(std::int8_t margin) {
    TopScreenUiConfig config;
    config.hud_margin_x = margin;
    return config;
}

// The offset puts the right side of the map at the edge less the margin: 366 + 64 = 430 = 438 - 8.
// Indicators on the map take the same offset, 50 + 356 = 406 and 120 + 356 = 476. The second pass
// must give the same numbers, which it can only do by working from the recorded 10 and not the 366
// now in memory.
TEST(ApplyTopScreenPauseProjection, MovesTheMapToTheRightEdgeOnce) {
    ProjectionMemory memory;
    TopScreenPauseProjectionState projection;
    projection.visible = true;
    const TopScreenUiConfig config = Margin(8);
    std::string error;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, &config)) << error;
        EXPECT_FLOAT_EQ(projection.offset_x, 356.0f);  // 438 - (64 + 10) - 0 - 8
        EXPECT_EQ(projection.offset_y, 0.0f);
        EXPECT_FLOAT_EQ(memory.GetFloat(kMapPosition), 366.0f);
        EXPECT_FLOAT_EQ(memory.GetFloat(kMapPosition + 4), 100.0f);
        EXPECT_FLOAT_EQ(memory.GetFloat(kIndicators), 406.0f);
        EXPECT_FLOAT_EQ(memory.GetFloat(kIndicators + 8), 476.0f);
        // 400 is the x given to an indicator when the map is hidden, so one that already stands
        // there is passed over.
        EXPECT_FLOAT_EQ(memory.GetFloat(kIndicators + 16), 400.0f);
    }
    // The record has 64 places for each group, so group 1 starts at index 64.
    EXPECT_TRUE(projection.icons[64 + 0].valid);
    EXPECT_EQ(projection.icons[64 + 0].address, kIndicators);
    // Left alone entirely, not even tracked as written.
    EXPECT_EQ(projection.icons[64 + 2].written, 0u);

    // The title writes a new map x: projected from that.
    memory.Put(kMapPosition, 20.0f);
    ASSERT_TRUE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, &config)) << error;
    EXPECT_FLOAT_EQ(projection.offset_x, 346.0f);
    EXPECT_FLOAT_EQ(memory.GetFloat(kMapPosition), 366.0f);
}

// Each case changes one term of the offset. No config means a margin of 4, giving 360; layout 1
// moves the edge from 438 to 425, giving 343; the inset byte takes off a further 36, giving 320.
TEST(ApplyTopScreenPauseProjection, EdgeInsetAndMarginChoices) {
    const struct {
        const char* name;
        std::uint32_t layout;
        std::uint8_t inset;
        bool withConfig;
        float offset;
    } cases[] = {
        {"default margin", 0, 0, false, 438.0f - 74.0f - 4.0f},
        {"layout 1", 1, 0, true, 425.0f - 74.0f - 8.0f},
        {"inset", 0, 1, true, 438.0f - 74.0f - 36.0f - 8.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectionMemory memory;
        memory.Put<std::uint32_t>(0x4FDABC, c.layout);
        memory.Put<std::uint8_t>(0x587966, c.inset);
        TopScreenPauseProjectionState projection;
        projection.visible = true;
        const TopScreenUiConfig config = Margin(8);
        std::string error;
        ASSERT_TRUE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, c.withConfig ? &config : nullptr))
            << error;
        EXPECT_FLOAT_EQ(projection.offset_x, c.offset);
    }
}

TEST(ApplyTopScreenPauseProjection, AHiddenMapLeavesAndComesBackEvenWithoutItsRecord) {
    ProjectionMemory memory;
    TopScreenPauseProjectionState projection;
    std::string error;
    // A new state is not visible, so this first pass hides the map: its y goes up by 3000 and the
    // two live indicators are parked at 400.
    ASSERT_TRUE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, nullptr)) << error;
    EXPECT_EQ(projection.offset_y, 3000.0f);
    EXPECT_FLOAT_EQ(memory.GetFloat(kMapPosition + 4), 3100.0f);
    EXPECT_FLOAT_EQ(memory.GetFloat(kIndicators), 400.0f);
    EXPECT_FLOAT_EQ(memory.GetFloat(kIndicators + 8), 400.0f);
    // Applied again, hidden still: the title's 100 stays the value projected from.
    ASSERT_TRUE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, nullptr)) << error;
    EXPECT_FLOAT_EQ(memory.GetFloat(kMapPosition + 4), 3100.0f);

    // The record is lost (a fresh one), and the map is shown: 3100 is past 1500, so it comes back.
    TopScreenPauseProjectionState fresh;
    fresh.visible = true;
    ASSERT_TRUE(ApplyTopScreenPauseProjection(memory.Memory(), fresh, &error, nullptr)) << error;
    EXPECT_FLOAT_EQ(memory.GetFloat(kMapPosition + 4), 100.0f);
    // The record holds the raw bits of the float, not a converted number, so the comparison is
    // made on bits.
    EXPECT_EQ(fresh.map_y.guest_value, std::bit_cast<std::uint32_t>(100.0f));
    EXPECT_EQ(fresh.offset_y, 0.0f);
    // The indicators at 400 were left alone by the fresh record.
    EXPECT_FLOAT_EQ(memory.GetFloat(kIndicators), 400.0f);

    // The same record brings the indicators back from their tracked values.
    projection.visible = true;
    ASSERT_TRUE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, nullptr)) << error;
    // Memory held only 400 at this point, so the 50 can have come from nowhere but this record.
    // That is why the fresh record above could not bring the indicators back.
    EXPECT_FLOAT_EQ(memory.GetFloat(kIndicators), 50.0f + projection.offset_x);
}

// Each block builds its own memory and changes one thing, so a gate or a bad pointer can't affect
// the next block. The address 0x100 stands for a pointer that is set but cannot be read, which
// must fail with a message and not count as absent.
TEST(ApplyTopScreenPauseProjection, GatesAndFailures) {
    {
        // An open tab: the quest gate is computed, the map is not touched.
        ProjectionMemory memory;
        memory.Put<std::uint32_t>(0x50672C, 1);
        memory.Put<std::uint32_t>(0x4FC688, kHudHeap + 0x900);
        memory.Put<std::uint32_t>(0x50AF68, 11);
        TopScreenPauseProjectionState projection;
        // Any value other than zero will do: it shows that the early exit clears an old offset.
        projection.offset_x = 5.0f;
        std::string error;
        ASSERT_TRUE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, nullptr)) << error;
        EXPECT_TRUE(projection.quest_gate);
        EXPECT_EQ(projection.offset_x, 0.0f);
        EXPECT_FLOAT_EQ(memory.GetFloat(kMapPosition), 10.0f);
    }
    {
        // Special mode: play state in mode 3 variant 2 with a nested owner.
        ProjectionMemory memory;
        const std::uint32_t context = kHudHeap + 0xA000, extension = kHudHeap + 0xC000;
        memory.Put<std::uint32_t>(0x5043E0, context);
        memory.Put<std::uint8_t>(context + 0x100, 3);
        memory.Put<std::uint8_t>(context + 0x101, 2);
        memory.Put<std::uint32_t>(context + 0x20AC, extension);
        memory.Put<std::uint32_t>(extension + 0x12B8, 1);
        memory.Put<std::uint32_t>(0x4FC688, kHudHeap + 0x900);
        TopScreenPauseProjectionState projection;
        std::string error;
        ASSERT_TRUE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, nullptr)) << error;
        EXPECT_TRUE(projection.quest_gate);
        // The same play state gave a quest gate a moment ago. Only the nested pointer is now
        // unreadable, so the error belongs to that read alone.
        memory.Put<std::uint32_t>(context + 0x20AC, 0x100);
        EXPECT_FALSE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, nullptr));
        EXPECT_EQ(error, "cannot read pause projection nested owner");
    }
    {
        ProjectionMemory memory;
        memory.Put<std::uint32_t>(kRoot + 28, 0x100);
        TopScreenPauseProjectionState projection;
        std::string error;
        EXPECT_FALSE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, nullptr));
        EXPECT_EQ(error, "cannot read pause projection values");
        // The map pointer has to be mended first, because the map values are read before the
        // indicators and would fail again.
        memory.Put<std::uint32_t>(kRoot + 28, kMapPosition);
        memory.Put<std::uint32_t>(kGroupRenderer + 28, 0x100);
        EXPECT_FALSE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, nullptr));
        EXPECT_EQ(error, "cannot read minimap indicator position");
    }
    {
        // Counts beyond 64 and a zero renderer skip the group.
        ProjectionMemory memory;
        // One more than the 64 places a group has in the record. The map itself is still
        // projected, and if the group were not skipped its first indicator would move to 50 + 360
        // = 410.
        memory.Put<std::uint32_t>(kGroupRoot + 12, 65);
        TopScreenPauseProjectionState projection;
        projection.visible = true;
        std::string error;
        ASSERT_TRUE(ApplyTopScreenPauseProjection(memory.Memory(), projection, &error, nullptr)) << error;
        EXPECT_FLOAT_EQ(memory.GetFloat(kIndicators), 50.0f);
    }
}

// A System menu layer of two quads: 131 x 81 and 130 x 200.
TEST(ApplyTopScreenSystemMenuLayerSuppression, OnlyPanelsWiderAndTallerThanTheLimitsGoTransparent) {
    HudMemory memory;
    const std::uint32_t renderer = kHudHeap + 0x100, positions = kHudHeap + 0x200, colors = kHudHeap + 0x400;
    memory.Put<std::uint32_t>(0x50A530, 1);
    memory.Put<std::uint32_t>(0x50A510, renderer);
    memory.Put<std::uint32_t>(renderer, 4);
    memory.Put<std::uint32_t>(renderer + 12, positions);
    memory.Put<std::uint32_t>(renderer + 24, colors);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float spans[4][2] = {
        {131.0f, 81.0f}, {130.0f, 200.0f}, {200.0f, std::numeric_limits<float>::quiet_NaN()}, {0.0f, 200.0f}};
    for (std::uint32_t q = 0; q < 4; ++q) {
        // The last quad lies wholly at x = +inf: its span is inf - inf.
        const float left = q == 3 ? kInf : 5.0f;
        const float xs[4] = {left, left, left + spans[q][0], left + spans[q][0]};
        const float ys[4] = {7.0f, 7.0f + spans[q][1], 7.0f, 7.0f + spans[q][1]};
        for (std::uint32_t v = 0; v < 4; ++v) {
            // Positions take 12 bytes a vertex and 48 a quad, colours 16 bytes a vertex and 64 a
            // quad.
            memory.Put(positions + 48 * q + 12 * v, xs[v]);
            memory.Put(positions + 48 * q + 12 * v + 4, ys[v]);
            // Starting every channel at 0.5 makes both kinds of write visible: suppression sets
            // the first channel to 1 and the alpha to 0.
            for (std::uint32_t c = 0; c < 4; ++c) memory.Put(colors + 64 * q + 16 * v + 4 * c, 0.5f);
        }
    }
    TopScreenSystemMenuLayerStats stats;
    std::string error;
    ASSERT_TRUE(ApplyTopScreenSystemMenuLayerSuppression(memory.Memory(), &stats, &error)) << error;
    EXPECT_TRUE(stats.owner_present);
    EXPECT_EQ(stats.renderer, renderer);
    EXPECT_EQ(stats.quads, 4u);
    EXPECT_EQ(stats.suppressed, 3u);
    for (std::uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(memory.GetFloat(colors + 16 * v), 1.0f);
        EXPECT_EQ(memory.GetFloat(colors + 16 * v + 12), 0.0f);
        EXPECT_EQ(memory.GetFloat(colors + 64 + 16 * v + 12), 0.5f) << "130 wide is not wider than 130";
        EXPECT_EQ(memory.GetFloat(colors + 128 + 16 * v + 12), 0.0f) << "a NaN span counts as larger";
        EXPECT_EQ(memory.GetFloat(colors + 192 + 16 * v + 12), 0.0f) << "so does an infinite one";
    }

    memory.Put<std::uint32_t>(0x50A530, 0);
    ASSERT_TRUE(ApplyTopScreenSystemMenuLayerSuppression(memory.Memory(), &stats, &error));
    EXPECT_FALSE(stats.owner_present);
    memory.Put<std::uint32_t>(0x50A530, 1);
    // A count of 256 is refused without an error: the renderer is still reported, but no quads are
    // visited.
    memory.Put<std::uint32_t>(renderer, 256);
    ASSERT_TRUE(ApplyTopScreenSystemMenuLayerSuppression(memory.Memory(), &stats, &error));
    EXPECT_EQ(stats.renderer, renderer);
    EXPECT_EQ(stats.quads, 0u);
    memory.Put<std::uint32_t>(0x50A510, 0x100);
    // The statistics are optional, so a null pointer is passed here; an unreadable renderer still
    // fails the call.
    EXPECT_FALSE(ApplyTopScreenSystemMenuLayerSuppression(memory.Memory(), nullptr, &error));
    EXPECT_EQ(error, "cannot read TopScreen system-menu layer streams");
}

}  // namespace
