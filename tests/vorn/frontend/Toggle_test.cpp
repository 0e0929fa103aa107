#include "vorn/frontend/Toggle.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

struct Box {
    ImVec2 min{FLT_MAX, FLT_MAX};
    ImVec2 max{-FLT_MAX, -FLT_MAX};
    int vertices = 0;
};

struct ToggleFrame {
    bool clicked = false;
    ImVec2 origin;  // the cursor where the switch starts
    std::vector<ImDrawVert> vertices;
};

// A context without a back end and without anti-aliasing, so that every shape is made of vertices
// on its outline and samples the atlas's white pixel.
class ToggleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        io.DisplaySize = ImVec2(1000, 400);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::GetStyle().AntiAliasedFill = false;
        ImGui::GetStyle().AntiAliasedLines = false;
        ImGui::GetStyle().WindowBorderSize = 0.0f;  // its colour is the track's when off
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // One frame with the switch in a window of the given width; focus puts keyboard focus on it.
    ToggleFrame Draw(float windowWidth, bool* value, bool focus = false) {
        ToggleFrame frame;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(windowWidth, 300));
        // No navigation of its own: a window that appears would give its first item keyboard focus.
        ImGui::Begin("Switches", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                              ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav);
        if (focus) ImGui::SetFocusID(ImGui::GetID("Music"), ImGui::GetCurrentWindow());
        frame.origin = ImGui::GetCursorScreenPos();
        f_ = ImGui::GetFontSize();
        available_ = ImGui::GetContentRegionAvail().x;
        frame.clicked = SondrelFrontend::Toggle("Music", value);
        const ImDrawList& list = *ImGui::GetWindowDrawList();
        ImGui::End();
        ImGui::Render();
        frame.vertices.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
        return frame;
    }

    // The box of the shape vertices of one colour.
    static Box Shape(const ToggleFrame& frame, ImGuiCol color) {
        const ImU32 wanted = ImGui::GetColorU32(color);
        const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
        Box box;
        for (const ImDrawVert& v : frame.vertices) {
            if (v.col != wanted || v.uv.x != white.x || v.uv.y != white.y) continue;
            box.min = ImVec2(std::min(box.min.x, v.pos.x), std::min(box.min.y, v.pos.y));
            box.max = ImVec2(std::max(box.max.x, v.pos.x), std::max(box.max.y, v.pos.y));
            ++box.vertices;
        }
        return box;
    }

    float f_ = 0.0f;  // the font size of the last frame
    float available_ = 0.0f;
};

void ExpectAt(ImVec2 actual, float x, float y, float tolerance = 0.01f) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
}

TEST_F(ToggleTest, SwitchGeometryFollowsTheAvailableWidthAndTheValue) {
    struct Case {
        float windowWidth;
        bool value;
    };
    for (const Case c : {Case{900, true}, Case{900, false}, Case{200, true}, Case{200, false}}) {
        SCOPED_TRACE(testing::Message() << c.windowWidth << " " << c.value);
        bool value = c.value;
        const ToggleFrame frame = Draw(c.windowWidth, &value);
        EXPECT_FALSE(frame.clicked);
        const float width = std::min(32.0f * f_, available_);
        if (c.windowWidth < 400) {
            ASSERT_LT(available_, 32.0f * f_);  // the switch shrinks to the window
        } else {
            ASSERT_GT(available_, 32.0f * f_);
        }
        const float height = 2.4f * f_;
        const ImVec2 p = frame.origin;

        const Box background = Shape(frame, ImGuiCol_FrameBg);
        ASSERT_GT(background.vertices, 0);
        ExpectAt(background.min, p.x, p.y);
        ExpectAt(background.max, p.x + width, p.y + height);

        // The track keeps its distance from the right edge, whatever the width.
        const Box track = Shape(frame, c.value ? ImGuiCol_CheckMark : ImGuiCol_Border);
        ASSERT_GT(track.vertices, 0);
        const ImVec2 t(p.x + width - 3.1f * f_, p.y + 0.5f * (height - f_));
        ExpectAt(track.min, t.x, t.y);
        ExpectAt(track.max, t.x + 2.2f * f_, t.y + f_);
        EXPECT_EQ(Shape(frame, c.value ? ImGuiCol_Border : ImGuiCol_CheckMark).vertices, 0);

        // The knob: a circle of 0.34 font heights, at the track's right end when on, left when off.
        const Box knob = Shape(frame, ImGuiCol_Text);
        ASSERT_GT(knob.vertices, 0);
        const float cx = t.x + (c.value ? 1.7f : 0.5f) * f_;
        const float cy = t.y + 0.5f * f_;
        const float r = 0.34f * f_;
        EXPECT_NEAR(knob.max.x, cx + r, 0.05f);
        EXPECT_NEAR(knob.min.x, cx - r, 0.05f);
        EXPECT_NEAR(0.5f * (knob.min.y + knob.max.y), cy, 0.05f);
        EXPECT_NEAR(knob.max.y - knob.min.y, 2.0f * r, 0.1f);
    }
}

TEST_F(ToggleTest, TheLabelSitsInsideTheLeftEnd) {
    bool value = false;
    const ToggleFrame frame = Draw(900, &value);
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    const ImFontGlyph& m = *font.FindGlyph('M');
    const ImVec2 at(frame.origin.x + 0.65f * f_, frame.origin.y + 0.5f * (2.4f * f_ - f_));
    bool found = false;
    for (const ImDrawVert& v : frame.vertices) {
        if (v.uv.x == m.U0 && v.uv.y == m.V0) {
            ExpectAt(v.pos, std::floor(at.x) + m.X0, std::floor(at.y) + m.Y0, 1.0f);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ToggleTest, AClickFlipsTheValueOnce) {
    bool value = false;
    ImGuiIO& io = ImGui::GetIO();
    const ToggleFrame first = Draw(900, &value);
    io.MousePos = ImVec2(first.origin.x + 20, first.origin.y + 10);
    EXPECT_FALSE(Draw(900, &value).clicked);
    // The hovered switch shows the hovered frame colour.
    EXPECT_GT(Shape(Draw(900, &value), ImGuiCol_FrameBgHovered).vertices, 0);
    io.MouseDown[0] = true;
    EXPECT_FALSE(Draw(900, &value).clicked);
    io.MouseDown[0] = false;
    EXPECT_TRUE(Draw(900, &value).clicked);
    EXPECT_TRUE(value);
    EXPECT_FALSE(Draw(900, &value).clicked);
    EXPECT_TRUE(value);
}

TEST_F(ToggleTest, KeyboardFocusOutlinesTheSwitch) {
    bool value = false;
    // Off, the check-mark colour appears only in the focus outline.
    EXPECT_EQ(Shape(Draw(900, &value), ImGuiCol_CheckMark).vertices, 0);
    const ToggleFrame frame = Draw(900, &value, true);
    const Box outline = Shape(frame, ImGuiCol_CheckMark);
    ASSERT_GT(outline.vertices, 0);
    // A two-pixel line along the switch's edge.
    EXPECT_NEAR(outline.min.x, frame.origin.x, 1.5f);
    EXPECT_NEAR(outline.max.x, frame.origin.x + 32.0f * f_, 1.5f);
    EXPECT_NEAR(outline.max.y, frame.origin.y + 2.4f * f_, 1.5f);
}

}  // namespace
