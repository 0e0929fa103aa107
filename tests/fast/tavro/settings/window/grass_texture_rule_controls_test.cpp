/*
 * Drives the grass texture rule controls with synthetic mouse input, then checks both the text
 * drawn and the rule edited. Each test starts from one opaque white texture in the shared source
 * cache and a rule whose target matches it by hash and size. The fixture finds the preview from
 * the statistics line of a drawn frame, turns fractions of the preview into screen points and
 * feeds mouse events with a frame drawn after each. Because the cache is reached through a single
 * shared instance, it is cleared before and after each test so that textures do not carry over.
 */
#include "fast/tavro/settings/window/grass_texture_rule_controls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "window_frames.h"

namespace Fast::Tavro {
namespace {

using window_test::Frame;
using window_test::Gui;

constexpr std::uint64_t kTexture = 0x7E57'0001;

// A decoded 64 x 64 texture, previewed 320 x 180 right above the statistics line.
class GrassTextureRuleControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GrassTextureSourceCache::Instance().Clear();
        std::vector<std::uint8_t> rgba(64 * 64 * 4, 255);
        GrassTextureSourceCache::Instance().ObserveDecoded(kTexture, 64, 64, rgba);
        rule.Target.Rgba8Hash = kTexture;
        rule.Target.Width = 64;
        rule.Target.Height = 64;
        rule.InputBlack = 0.0f;
    }
    void TearDown() override { GrassTextureSourceCache::Instance().Clear(); }

    // Draws a frame to locate the preview: its top is the "Mean " line's y less one item spacing
    // and the 180 pixel height. With that line at y 300 and a spacing of 4, the top is 116 and v =
    // 0.5 gives 206. Fractions outside 0 to 1 give points off the preview.
    ImVec2 At(float u, float v) {
        const Frame frame = gui.Draw(draw);
        const window_test::TextLine* mean = nullptr;
        for (const window_test::TextLine& line : frame.lines) {
            if (line.text.rfind("Mean ", 0) == 0) mean = &line;
        }
        // A fatal gtest assertion needs a void function, so a missing preview throws instead, and
        // gtest reports that as a failure.
        if (mean == nullptr) throw std::runtime_error("no preview:\n" + frame.Dump());
        const ImVec2 origin(mean->pos.x, mean->pos.y - ImGui::GetStyle().ItemSpacing.y - 180.0f);
        return ImVec2(origin.x + u * 320.0f, origin.y + v * 180.0f);
    }
    // An immediate-mode widget sees input only while it is drawn, so every event gets its own
    // frame. The halfway move adds a frame with the button held between the ends, and the last one
    // parks the pointer far outside.
    void Drag(ImVec2 from, ImVec2 to) {
        Vorn::ImGuiCompat::AddMousePosEvent(from.x, from.y);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMousePosEvent((from.x + to.x) / 2, (from.y + to.y) / 2);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMousePosEvent(to.x, to.y);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        gui.Draw(draw);
    }
    // Press and release go in separate frames so that both states are seen; the pointer stays
    // where it clicked.
    void RightClick(ImVec2 at) {
        Vorn::ImGuiCompat::AddMousePosEvent(at.x, at.y);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(1, true);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(1, false);
        gui.Draw(draw);
    }

    Gui gui;
    GrassPlacementRule rule;
    bool surfaces = true;
    float strength = 1.0f;
    int changedFrames = 0;
    // Reads the members at each call, so a test may change them between frames. The counter counts
    // frames that report a change, which can exceed the number of edits.
    std::function<void()> draw = [this] {
        if (DrawGrassTextureRuleControls(rule, surfaces, strength)) ++changedFrames;
    };
};

TEST_F(GrassTextureRuleControlsTest, ADecodedTextureShowsItsMaskAndStatistics) {
    const Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Grass mask: ready (64x64)")) << frame.Dump();
    EXPECT_TRUE(frame.Has("Mean 1.000 | present 100.0% | full 100.0%"));
    EXPECT_TRUE(frame.Has("alpha-weighted average RGB 1.000, 1.000, 1.000"));
    EXPECT_TRUE(frame.Has("None: the whole mask applies. Drag on the preview to add one."));
    EXPECT_TRUE(frame.Has("Maximum surface slope"));
    // Half strength takes the white mask from 1.0 to 0.5: still present everywhere, but full
    // nowhere.
    strength = 0.5f;
    surfaces = false;
    const Frame half = gui.Draw(draw);
    EXPECT_TRUE(half.Has("Mean 0.500 | present 100.0% | full 0.0%")) << half.Dump();
    EXPECT_FALSE(half.Has("Maximum surface slope"));
    EXPECT_FALSE(half.Has("Surface offset"));
}

TEST_F(GrassTextureRuleControlsTest, DraggingOnThePreviewAddsTheNormalisedRectangle) {
    // The drag starts at the lower right, so the start must end up as the maximum corner. The
    // tolerance of 0.01 is 3.2 pixels across and 1.8 down.
    Drag(At(0.75f, 0.8f), At(0.25f, 0.2f));
    ASSERT_EQ(rule.ActiveRects.size(), 1u);
    EXPECT_GE(changedFrames, 1);
    EXPECT_NEAR(rule.ActiveRects[0].MinU, 0.25f, 0.01f);
    EXPECT_NEAR(rule.ActiveRects[0].MinV, 0.2f, 0.01f);
    EXPECT_NEAR(rule.ActiveRects[0].MaxU, 0.75f, 0.01f);
    EXPECT_NEAR(rule.ActiveRects[0].MaxV, 0.8f, 0.01f);

    // A drag leaving the preview stops at its edge.
    Drag(At(0.5f, 0.5f), At(1.5f, -0.5f));
    ASSERT_EQ(rule.ActiveRects.size(), 2u);
    EXPECT_FLOAT_EQ(rule.ActiveRects[1].MaxU, 1.0f);
    EXPECT_FLOAT_EQ(rule.ActiveRects[1].MinV, 0.0f);
    const Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Only inside them the mask applies; elsewhere it is 0 (right-click removes)."));
}

TEST_F(GrassTextureRuleControlsTest, ARightClickRemovesTheLaterOverlappingRectangle) {
    // The click at 0.5, 0.5 lies in both rectangles, which overlap from 0.4 to 0.6. A remaining
    // MaxU of 0.6 shows that the earlier entry stayed.
    rule.ActiveRects = {{0.0f, 0.0f, 0.6f, 0.6f}, {0.4f, 0.4f, 1.0f, 1.0f}};
    RightClick(At(0.5f, 0.5f));
    ASSERT_EQ(rule.ActiveRects.size(), 1u);
    EXPECT_FLOAT_EQ(rule.ActiveRects[0].MaxU, 0.6f);
}

TEST_F(GrassTextureRuleControlsTest, SixteenRectanglesOfferClearingButNoAdding) {
    rule.ActiveRects.assign(16, GrassMaskRect{0.1f, 0.1f, 0.2f, 0.2f});
    const Frame frame = gui.Draw(draw);
    EXPECT_FALSE(frame.Has("Add rectangle")) << frame.Dump();
    EXPECT_TRUE(frame.Has("Clear rectangles"));
    Drag(At(0.5f, 0.5f), At(0.9f, 0.9f));
    EXPECT_EQ(rule.ActiveRects.size(), 16u);
    gui.ClickText(draw, "Clear rectangles");
    EXPECT_TRUE(rule.ActiveRects.empty());
    EXPECT_TRUE(gui.Draw(draw).Has("Add rectangle"));
}

TEST_F(GrassTextureRuleControlsTest, RemovingTheFirstRowKeepsTheOthers) {
    rule.ActiveRects = {{0.1f, 0.1f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.4f, 0.4f}, {0.5f, 0.5f, 0.6f, 0.6f}};
    const Frame frame = gui.Draw(draw);
    const window_test::TextLine* first = nullptr;
    for (const window_test::TextLine& line : frame.lines) {
        // Takes the topmost button by its y, so the result does not depend on the order of the
        // recorded lines.
        if (line.text == "Remove rectangle" && (first == nullptr || line.pos.y < first->pos.y)) first = &line;
    }
    ASSERT_NE(first, nullptr);
    gui.Click(draw, ImVec2(first->pos.x + 3, first->pos.y + 3));
    ASSERT_EQ(rule.ActiveRects.size(), 2u);
    EXPECT_FLOAT_EQ(rule.ActiveRects[0].MinU, 0.3f);
    EXPECT_FLOAT_EQ(rule.ActiveRects[1].MinU, 0.5f);
}

TEST_F(GrassTextureRuleControlsTest, AnUndecodedOrShortMaskWaits) {
    // An 8 x 8 mask needs 64 values; this one has 63.
    GrassScalarMask shortMask{.width = 8, .height = 8, .values = std::vector<std::uint8_t>(63, 255)};
    // Starts as true, so the false checked below can only come from the call.
    bool changed = true;
    const Frame frame = gui.Draw([&] { changed = DrawMaskPreview(shortMask, rule, 1.0f); });
    EXPECT_FALSE(changed);
    EXPECT_TRUE(frame.Has("Mask preview unavailable")) << frame.Dump();
    // No texture was observed under this hash, so the status has no size to show.
    rule.Target.Rgba8Hash = 0x999;
    EXPECT_TRUE(gui.Draw(draw).Has("Grass mask: waiting (0x0)"));
}

}  // namespace
}  // namespace Fast::Tavro
