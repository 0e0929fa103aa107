/*
 * Draws the texture catalogue viewer and its pixel preview in headless ImGui frames and checks the
 * text lines, quads and window state that come out. Observations go into the TextureCatalogRuntime
 * singleton, while the selection, the tags and the row limit sit in the fixture, whose draw
 * callback reads them afresh per frame. A test therefore changes the singleton or a member, draws,
 * and looks at the returned frame, the state and the result. Mouse events are fed in between
 * frames, so a click takes separate frames for hover, press and release before its effect can be
 * read.
 */
#include "fast/tavro/settings/window/texture_catalog_viewer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "window_frames.h"

namespace Fast::Tavro {
namespace {

using window_test::Gui;

class TextureCatalogViewerTest : public ::testing::Test {
protected:
    // The runtime is a singleton that outlives a test, so it is emptied on both sides: entries
    // left by another test would change the counts and the default selection.
    void SetUp() override { TextureCatalogRuntime::Instance().Clear(); }
    void TearDown() override { TextureCatalogRuntime::Instance().Clear(); }

    // Repeats one observation so that `times` becomes the count behind the popup order and its
    // "seen" figure. The trailing 4 is what the labels print as "fmt 4".
    void Observe(std::uint64_t hash, int times, std::uint16_t width = 32, std::uint16_t height = 32) {
        for (int i = 0; i < times; ++i) TextureCatalogRuntime::Instance().Observe(hash, 0x1000, width, height, 4);
    }

    Gui gui;
    TextureCatalogSelectionState state;
    std::vector<TextureCatalogTag> tags;
    std::uint64_t rows = 12;
    // Overwritten by the draw callback on each frame, so `changed` has to be read before the next
    // draw.
    TextureCatalogViewerResult result;
    std::function<void()> draw = [this] { result = DrawTextureCatalogViewer(state, tags, rows); };
};

TEST_F(TextureCatalogViewerTest, AnEmptyCatalogueSaysSoAndClearsTheSelection) {
    // Hash 7 is not in the empty catalogue, so this stale selection has to be gone after one
    // frame.
    state.selected = TextureCatalogIdentity{7, 8, 8, 0};
    const window_test::Frame frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Observed textures: 0 | assigned: 0")) << frame.Dump();
    EXPECT_TRUE(frame.Has("Order texture catalog by"));
    EXPECT_TRUE(frame.Has("Most observed"));
    EXPECT_TRUE(frame.Has("No observed texture"));
    EXPECT_TRUE(frame.Has("No texture has been observed in the current scene."));
    EXPECT_FALSE(frame.Has("Previous texture"));
    EXPECT_FALSE(frame.Has("Next texture"));
    EXPECT_FALSE(result.selection);
    EXPECT_FALSE(result.changed);
    EXPECT_FALSE(state.selected);
}

TEST_F(TextureCatalogViewerTest, TheFirstAssignedEntryIsSelectedWithoutAChange) {
    Observe(0x10, 5);
    Observe(0x20, 3);
    Observe(0x30, 1, 64, 16);
    // The tag for 0x99 matches no observed texture, so the selection moves on to 0x30. It still
    // counts in the header: three tags give "assigned: 3" although two of the observed textures
    // are tagged.
    tags = {{0x99, 0, 0, "GONE"}, {0x30, 0, 0, "METAL"}, {0x20, 0, 0, "WATER"}};
    window_test::Frame frame = gui.Draw(draw);
    ASSERT_TRUE(result.selection);
    EXPECT_EQ(result.selection->hash, 0x30u);  // the first tag listed wins, not the most observed
    EXPECT_FALSE(result.changed);
    EXPECT_TRUE(frame.Has("Observed textures: 3 | assigned: 3")) << frame.Dump();
    EXPECT_TRUE(frame.Has("0000000000000030 | 64x16 | fmt 4"));
    EXPECT_TRUE(frame.Has("Selected 0000000000000030 | 64x16 | METAL"));
    EXPECT_TRUE(frame.Has("Texture preview is waiting for decoded RGBA pixels."));

    tags.clear();
    // Without tags the fallback is the entry with the most observations, 0x10 with 5. The
    // selection is reset too because the state carries it from frame to frame.
    state.selected.reset();
    gui.Draw(draw);
    EXPECT_EQ(result.selection->hash, 0x10u);
    EXPECT_FALSE(result.changed);
}

TEST_F(TextureCatalogViewerTest, TagLabelsApplyBySizeAndShowOnce) {
    const TextureCatalogEntry entry{.hash = 0x5, .width = 32, .height = 16, .observations = 1};
    struct Case {
        std::vector<TextureCatalogTag> tags;
        const char* expected;
    };
    // A zero width or height in a tag matches any size, so {32, 0} fits the 32x16 entry and {64,
    // 0} does not. Matching labels are joined in list order, a repeated label appears once, and an
    // empty one counts as no label.
    const Case cases[] = {
        {{{0x5, 0, 0, "GRASS"}, {0x5, 32, 16, "MASK auto"}}, "GRASS+MASK auto"},
        {{{0x5, 0, 0, "MASK auto"}, {0x5, 0, 0, "GRASS"}}, "MASK auto+GRASS"},
        {{{0x5, 0, 0, "WATER"}, {0x5, 32, 0, "WATER"}, {0x5, 0, 16, "METAL"}}, "WATER+METAL"},
        {{{0x5, 64, 0, "WIDE"}, {0x5, 0, 8, "SHORT"}, {0x6, 0, 0, "OTHER"}}, "UNASSIGNED"},
        {{{0x5, 0, 0, ""}}, "UNASSIGNED"},
        {{}, "UNASSIGNED"},
    };
    for (const Case& c : cases) EXPECT_EQ(TagsForHash(c.tags, entry), c.expected);
}

TEST_F(TextureCatalogViewerTest, NextAndPreviousWrapAroundTheList) {
    Observe(0xA, 3);
    Observe(0xB, 2);
    Observe(0xC, 1);
    gui.Draw(draw);
    EXPECT_EQ(result.selection->hash, 0xAu);
    struct Step {
        const char* button;
        std::uint64_t expected;
    };
    // Steps build on each other: from 0xA, Previous wraps to the last entry 0xC, Next wraps back
    // to 0xA, and three more presses pass 0xB and 0xC to reach 0xA again.
    for (const Step step : {Step{"Previous texture", 0xC}, Step{"Next texture", 0xA}, Step{"Next texture", 0xB},
                            Step{"Next texture", 0xC}, Step{"Next texture", 0xA}}) {
        const window_test::TextLine button = gui.Draw(draw).Get(step.button);
        Vorn::ImGuiCompat::AddMousePosEvent(button.pos.x + 3, button.pos.y + 3);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
        gui.Draw(draw);
        Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
        gui.Draw(draw);  // pressed in this frame
        EXPECT_TRUE(result.changed) << step.button;
        ASSERT_TRUE(result.selection);
        EXPECT_EQ(result.selection->hash, step.expected) << step.button;
        Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
        // One more frame shows that `changed` lasts for a single frame while the selection stays.
        gui.Draw(draw);
        EXPECT_FALSE(result.changed);
        EXPECT_EQ(result.selection->hash, step.expected);
    }
}

// The cells of one colour drawn by the preview, as rectangles.
std::vector<ImRect> CellsOfColor(const ImDrawList& list, ImU32 color) {
    std::vector<ImRect> cells;
    for (int i = 0; i + 3 < list.VtxBuffer.Size; ++i) {
        // A solid quad has the same texture coordinate at all corners, whereas a glyph's opposite
        // corners differ in u, so text in the same colour is not taken for a cell. On a mismatch
        // the scan moves by one vertex, on a match by the whole quad.
        if (list.VtxBuffer[i].col != color || list.VtxBuffer[i].uv.x != list.VtxBuffer[i + 2].uv.x) continue;
        ImRect rect(list.VtxBuffer[i].pos, list.VtxBuffer[i].pos);
        for (int k = 1; k < 4; ++k) rect.Add(list.VtxBuffer[i + k].pos);
        cells.push_back(rect);
        i += 3;
    }
    return cells;
}

TEST_F(TextureCatalogViewerTest, PixelPreviewScalesIntoTheBoxWithAtMost56Cells) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        ImVec2 box;
        int cols;
        int rows;
    };
    // The scale is the smaller of 260/width and 190/height: 200x100 gives 1.3 and a 260x130 box.
    // For 1x1000 it is 0.19, and the resulting width of 0.19 is raised to 1. Cells per axis are
    // the texel count, capped at 56.
    const Case cases[] = {
        {1, 1000, ImVec2(1.0f, 190.0f), 1, 56},
        {4, 2, ImVec2(260.0f, 130.0f), 4, 2},
        {200, 100, ImVec2(260.0f, 130.0f), 56, 56},
    };
    for (const Case& c : cases) {
        // RGBA bytes 11 22 33 44 read as one little-endian word.
        std::vector<std::uint8_t> rgba;
        for (std::uint32_t i = 0; i < c.width * c.height; ++i) rgba.insert(rgba.end(), {0x11, 0x22, 0x33, 0x44});
        ImVec2 size;
        ImVec2 origin;
        std::vector<ImRect> cells;
        // Cursor, item rectangle and draw list belong to the frame being built, so they are read
        // inside the callback; the origin comes first because drawing the preview moves the
        // cursor.
        gui.Draw([&] {
            origin = ImGui::GetCursorScreenPos();
            DrawTexturePixelPreview(rgba, c.width, c.height, 260.0f, 190.0f);
            size = ImGui::GetItemRectSize();
            cells = CellsOfColor(*ImGui::GetWindowDrawList(), 0x44332211u);
        });
        EXPECT_FLOAT_EQ(size.x, c.box.x) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(size.y, c.box.y) << c.width << "x" << c.height;
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.cols * c.rows)) << c.width << "x" << c.height;
        EXPECT_NEAR(cells.front().GetHeight(), c.box.y / static_cast<float>(c.rows), 0.01f);
        EXPECT_NEAR(cells.front().GetWidth(), c.box.x / static_cast<float>(c.cols), 0.01f);
        EXPECT_NEAR(cells.back().Max.y, origin.y + c.box.y, 0.01f);
    }

    // One texel short, and empty sizes: nothing is read and the waiting line shows.
    const std::vector<std::uint8_t> shortBytes(4 * 4 * 4 - 4, 0xFF);
    struct Waiting {
        std::uint32_t width;
        std::uint32_t height;
    };
    // A 4x4 image needs 64 bytes and the vector holds 60. The 65535x65535 case would need
    // 17,179,344,900 bytes, more than 32 bits can count.
    for (const Waiting w : {Waiting{4, 4}, Waiting{0, 4}, Waiting{4, 0}, Waiting{65535, 65535}}) {
        const window_test::Frame frame =
            gui.Draw([&] { DrawTexturePixelPreview(shortBytes, w.width, w.height, 260.0f, 190.0f); });
        EXPECT_TRUE(frame.Has("Texture preview is waiting for decoded RGBA pixels.")) << w.width << "x" << w.height;
    }
}

// The combo popup: the open window whose name marks it as a combo.
ImGuiWindow* OpenComboPopup() {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        // ImGui keeps closed windows in its list, so the name alone would also find a popup from
        // an earlier frame.
        if (window->Active && std::string(window->Name).rfind("##Combo_", 0) == 0) return window;
    }
    return nullptr;
}

// Clicks the combo by its preview text, which must match a whole line or Get throws, then moves
// the pointer away so that no row stays hovered.
void OpenSelectionCombo(Gui& gui, const std::function<void()>& draw, const std::string& preview) {
    const window_test::TextLine line = gui.Draw(draw).Get(preview);
    Vorn::ImGuiCompat::AddMousePosEvent(line.pos.x + 3, line.pos.y + 3);
    gui.Draw(draw);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
    gui.Draw(draw);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
    gui.Draw(draw);
    Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
    gui.Draw(draw);
}

TEST_F(TextureCatalogViewerTest, ThePopupHeightIsCappedAtOneTo32Rows) {
    // Counts fall from 60 to 1, which puts 0x100 first and makes it the preview text. Sixty rows
    // exceed the largest cap of 32, so the cap decides the height in each case.
    for (int i = 0; i < 60; ++i) Observe(0x100 + static_cast<std::uint64_t>(i), 60 - i);
    struct Case {
        std::uint64_t visibleRows;
        int cappedRows;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{12, 12}, Case{100, 32}}) {
        rows = c.visibleRows;
        state = {};
        OpenSelectionCombo(gui, draw, "0000000000000100 | 32x32 | fmt 4");
        // An auto-sized ImGui window takes its size from the contents of an earlier frame, so
        // another frame is drawn before the popup is measured.
        gui.Draw(draw);
        ImGuiWindow* popup = OpenComboPopup();
        ASSERT_NE(popup, nullptr) << c.visibleRows;
        const float cap = ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(c.cappedRows) +
                          ImGui::GetStyle().WindowPadding.y * 2.0f;
        EXPECT_NEAR(popup->SizeFull.y, cap, 1.0f) << c.visibleRows;
        EXPECT_FALSE(state.popupEntries.empty());
        // Escape closes it; the list copy goes with it.
        ImGui::CloseCurrentPopup();
        // Truncating ImGui's stack of open popups closes the combo between frames; the next draw
        // finds it closed and drops the copy.
        ImGui::GetCurrentContext()->OpenPopupStack.resize(0);
        gui.Draw(draw);
        EXPECT_TRUE(state.popupEntries.empty()) << c.visibleRows;
    }
}

TEST_F(TextureCatalogViewerTest, AnOpenPopupKeepsItsOrderWhileTheCatalogueChanges) {
    Observe(0x1, 3);
    Observe(0x2, 2);
    Observe(0x3, 1);
    OpenSelectionCombo(gui, draw, "0000000000000001 | 32x32 | fmt 4");
    window_test::Frame frame = gui.Draw(draw);
    const float first = frame.Get("] 0000000000000001 | 32x32 | fmt 4 | seen 3").pos.y;
    const float third = frame.Get("] 0000000000000003 | 32x32 | fmt 4 | seen 1").pos.y;
    EXPECT_LT(first, third);

    Observe(0x3, 10);  // now the most observed
    Observe(0x4, 1);   // and a new texture
    frame = gui.Draw(draw);
    EXPECT_FLOAT_EQ(frame.Get("] 0000000000000001 | 32x32 | fmt 4 | seen 3").pos.y, first);
    EXPECT_FLOAT_EQ(frame.Get("] 0000000000000003 | 32x32 | fmt 4 | seen 1").pos.y, third);
    EXPECT_FALSE(frame.HasPrefix("] 0000000000000004"));
    ASSERT_EQ(state.popupEntries.size(), 3u);
    // The header reads the live catalogue and counts 0x4, while the popup rows still come from the
    // three entries copied when it opened.
    EXPECT_TRUE(frame.Has("Observed textures: 4 | assigned: 0"));

    // A click on a row selects it and reports the change.
    const window_test::TextLine row = frame.Get("] 0000000000000003 | 32x32 | fmt 4 | seen 1");
    Vorn::ImGuiCompat::AddMousePosEvent(row.pos.x + 3, row.pos.y + 3);
    gui.Draw(draw);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, true);
    gui.Draw(draw);
    Vorn::ImGuiCompat::AddMouseButtonEvent(0, false);
    gui.Draw(draw);
    EXPECT_TRUE(result.changed);
    ASSERT_TRUE(result.selection);
    EXPECT_EQ(result.selection->hash, 0x3u);
    Vorn::ImGuiCompat::AddMousePosEvent(-1000, -1000);
    frame = gui.Draw(draw);
    EXPECT_TRUE(frame.Has("Selected 0000000000000003 | 32x32 | UNASSIGNED")) << frame.Dump();
    EXPECT_TRUE(state.popupEntries.empty());
}

}  // namespace
}  // namespace Fast::Tavro
