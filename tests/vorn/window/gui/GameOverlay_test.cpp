#include "vorn/window/gui/GameOverlay.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestWindow.h"
#include "tavro_test/machine_wait.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/window/gui/Gui.h"
#include "vorn_test_support.h"

namespace {

// Glyph quads of one colour the overlay window drew this frame.
struct Quads {
    int count = 0;
    float minX = 1e9f;
    float maxX = -1e9f;
    float minY = 1e9f;
};

class GameOverlayTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        context_ = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
    }
    void TearDown() override {
        overlay_.reset();
        window_.reset();
        AppDirectoryTest::TearDown();
    }
    void Start(float displayWidth = 640.0f) {
        window_ = std::make_shared<vorn_test::TestWindow>();
        ASSERT_TRUE(context_->InitWindow(window_));
        window_->GetGui()->Init();
        overlay_ = window_->GetGui()->GetGameOverlay();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(displayWidth, 480.0f);
        io.DeltaTime = 1.0f / 60.0f;
    }
    void BuildAtlas() {
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    // Draws one frame and returns the overlay's glyph quads by vertex colour.
    std::map<ImU32, std::vector<Quads>> Frame() {
        ImGui::NewFrame();
        overlay_->Draw();
        ImGui::Render();
        std::map<ImU32, std::vector<Quads>> byColour;
        const ImDrawList* list = ImGui::FindWindowByName("GameOverlay")->DrawList;
        // Every text line is one run of quads: split runs where the y of the top edge changes.
        for (int v = 0; v + 3 < list->VtxBuffer.Size; v += 4) {
            const ImDrawVert& corner = list->VtxBuffer[v];
            std::vector<Quads>& lines = byColour[corner.col];
            if (lines.empty() || std::abs(lines.back().minY - corner.pos.y) > 8.0f) lines.emplace_back();
            Quads& quads = lines.back();
            ++quads.count;
            for (int k = 0; k < 4; ++k) {
                const ImVec2 pos = list->VtxBuffer[v + k].pos;
                quads.minX = std::min(quads.minX, pos.x);
                quads.maxX = std::max(quads.maxX, pos.x);
                quads.minY = std::min(quads.minY, pos.y);
            }
        }
        return byColour;
    }
    static ImU32 White(float alpha) { return ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 1.0f, 1.0f, alpha)); }

    Vorn::Context* context_ = nullptr;
    std::shared_ptr<vorn_test::TestWindow> window_;
    std::shared_ptr<Vorn::GameOverlay> overlay_;
};

TEST_F(GameOverlayTest, IdIsZeroUntilTheFirstDraw) {
    // The id is cached for the whole process: an earlier test may have filled it. Look in a new one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Start();
            BuildAtlas();
            const bool zeroBefore = overlay_->GetID() == 0;
            Frame();
            const bool found = overlay_->GetID() == ImGui::FindWindowByName("GameOverlay")->ID;
            std::fprintf(stderr, "zero before %d, found %d\n", zeroBefore, found);
            std::_Exit(zeroBefore && found ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "zero before 1, found 1");
}

TEST_F(GameOverlayTest, NotificationsFadeOutOverTheirDuration) {
    Start();
    BuildAtlas();
    const float duration = 0.2f;
    overlay_->TextDrawNotification(duration, "fading");
    std::vector<float> expected;
    // ImGui draws no text of alpha 0: a last remainder that rounds to it leaves nothing to see.
    for (float remaining = duration; remaining > 0.0f; remaining -= 0.05f) {
        if (White(remaining / duration) >> IM_COL32_A_SHIFT != 0) expected.push_back(remaining / duration);
    }
    ASSERT_GE(expected.size(), 4u);
    for (const float alpha : expected) {
        SCOPED_TRACE(alpha);
        const auto quads = Frame();
        ASSERT_TRUE(quads.contains(White(alpha)));
        // The shadow fades with it.
        EXPECT_TRUE(quads.contains(ImGui::ColorConvertFloat4ToU32(ImVec4(0, 0, 0, alpha))));
    }
    EXPECT_TRUE(Frame().empty());
}

TEST_F(GameOverlayTest, NotificationsStackUpFromTheLowerRightCorner) {
    Start();
    BuildAtlas();
    overlay_->TextDrawNotification(30.0f, "first");
    overlay_->TextDrawNotification(30.0f, "second message");
    const std::vector<Quads> lines = Frame()[White(1.0f)];
    ASSERT_EQ(lines.size(), 2u);
    std::vector<float> tops = {lines[0].minY, lines[1].minY};
    std::sort(tops.begin(), tops.end());
    EXPECT_FLOAT_EQ(tops[1] - tops[0], 30.0f);
    // The lower line's glyphs start a little below its cursor at height - 40.
    EXPECT_GE(tops[1], 480.0f - 40.0f);
    EXPECT_LT(tops[1], 480.0f - 40.0f + ImGui::GetFontSize());
    for (const Quads& line : lines) {
        // Right-aligned 40 pixels from the edge, the width rounded up to a whole pixel.
        EXPECT_LE(line.maxX, 640.0f - 40.0f + 0.5f);
        EXPECT_GT(line.maxX, 640.0f - 40.0f - 3.0f);
    }
    overlay_->ClearNotifications();
    EXPECT_TRUE(Frame().empty());
}

TEST_F(GameOverlayTest, TextIsCutAt1023CharactersAndPercentSignsStay) {
    Start(20000.0f);
    BuildAtlas();
    overlay_->TextDrawNotification(30.0f, "%s", std::string(2000, 'i').c_str());
    const auto cut = Frame()[White(1.0f)];
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].count, 1023);

    overlay_->ClearNotifications();
    overlay_->TextDrawNotification(30.0f, "%s", "100%d%%");
    const auto percent = Frame()[White(1.0f)];
    ASSERT_EQ(percent.size(), 1u);
    EXPECT_EQ(percent[0].count, static_cast<int>(std::strlen("100%d%%")));
}

TEST_F(GameOverlayTest, DefaultFontMeasuresAtItsDrawnSize) {
    Start();
    BuildAtlas();
    ImGui::NewFrame();
    EXPECT_EQ(overlay_->CalculateTextSize("").y, ImGui::GetFontSize());
    EXPECT_EQ(overlay_->GetStringWidth("abc"), std::ceil(ImGui::CalcTextSize("abc").x));
    EXPECT_EQ(overlay_->CalculateTextSize("ab##c", nullptr, true).x, overlay_->GetStringWidth("ab"));
    ImGui::EndFrame();
}

TEST_F(GameOverlayTest, ChosenFontIsRememberedAndUnknownFontsRefused) {
    std::filesystem::create_directories(Dir() / "fonts");
    // A plain TrueType file: the overlay describes the resource itself, so no header is read.
    vorn_test::WriteFile(Dir() / "fonts" / "face.ttf",
                         std::string(reinterpret_cast<const char*>(SondrelFrontend::InterfaceFont),
                                     SondrelFrontend::InterfaceFontSize));
    ASSERT_TRUE(context_->InitResourceManager({(Dir() / "fonts").string()}, {}, 1, false));
    Start();
    vorn_test::LogCapture log;
    overlay_->SetCurrentFont("Face");
    EXPECT_EQ(log.Count("Failed to set current font: Face"), 1u);
    overlay_->LoadFont("Missing", 30.0f, "absent.ttf");
    EXPECT_EQ(log.Count("Failed to load font: Missing"), 1u);

    overlay_->LoadFont("Face", 30.0f, "face.ttf");
    // The atlas reads the bytes when it is built, after the cache let them go.
    const std::weak_ptr<Vorn::IResource> cached = context_->GetResourceManager()->LoadResource("face.ttf");
    context_->GetResourceManager()->UnloadResource("face.ttf");
    // The loading worker may let go of its copy a moment later; the overlay's stays.
    EXPECT_TRUE(tavro_test::WaitUntil([&] { return cached.use_count() <= 1; }));
    EXPECT_EQ(cached.use_count(), 1);
    BuildAtlas();
    overlay_->SetCurrentFont("Face");
    EXPECT_STREQ(context_->GetConsoleVariables()->GetString(".OverlayFont", ""), "Face");

    overlay_->TextDrawNotification(30.0f, "x");
    const auto lines = Frame()[White(1.0f)];
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].count, 1);
    // The chosen face is saved with the frame's other changes.
    vorn_test::FolderWatch watch(Dir());
    window_->GetGui()->CheckSaveCvars();
    EXPECT_FALSE(watch.Take().empty());
}

}  // namespace
