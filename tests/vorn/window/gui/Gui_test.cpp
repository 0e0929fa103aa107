#include "vorn/window/gui/Gui.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>

#include "TestWindow.h"
#include "vorn/Context.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn_test_support.h"

namespace {

using vorn_test::FileEvent;

class Panel : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override { ++updates; }
    int updates = 0;
};

// A headless GUI: display size set and the atlas built, no back end.
class GuiTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        auto* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitConsoleVariables());
        window_ = std::make_shared<vorn_test::TestWindow>();
        ASSERT_TRUE(context->InitWindow(window_));
        gui_ = window_->GetGui();
    }
    void TearDown() override {
        SondrelFrontend::InterfacePixelRatio = 1.0f;
        gui_.reset();
        window_.reset();
        AppDirectoryTest::TearDown();
    }
    void InitHeadless(float pixelRatio = 1.0f) {
        SondrelFrontend::InterfacePixelRatio = pixelRatio;
        gui_->Init();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(640, 480);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void Frame() {
        gui_->StartDraw();
        ImGui::Begin("Main Game");
        ImGui::End();
        gui_->EndDraw();
    }

    std::shared_ptr<vorn_test::TestWindow> window_;
    std::shared_ptr<Vorn::Gui> gui_;
};

TEST_F(GuiTest, FontsScaleWithThePixelRatio) {
    for (const float ratio : {1.0f, 2.0f}) {
        SCOPED_TRACE(ratio);
        InitHeadless(ratio);
        const ImGuiIO& io = ImGui::GetIO();
        EXPECT_FLOAT_EQ(io.FontGlobalScale, 20.0f / (64.0f * ratio));
        ASSERT_EQ(io.Fonts->Fonts.Size, 2);
        EXPECT_FLOAT_EQ(io.Fonts->Fonts[0]->FontSize, 64.0f * ratio);
        EXPECT_EQ(SondrelFrontend::InterfaceBoldFont, io.Fonts->Fonts[1]);
        // The icon face is merged into the regular one.
        EXPECT_NE(io.Fonts->Fonts[0]->FindGlyphNoFallback(0xF000), nullptr);
        EXPECT_STREQ(io.IniFilename, Vorn::Context::GetPathRelativeToAppDirectory("imgui.ini").c_str());
        gui_->ShutDownImGui(window_.get());
    }
}

TEST_F(GuiTest, MainGameWindowIdIsZeroUntilItExistsThenStable) {
    InitHeadless();
    EXPECT_EQ(gui_->GetMainGameWindowID(), 0u);
    Frame();
    EXPECT_FALSE(gui_->IsMouseOverActivePopup());
    const ImGuiID id = gui_->GetMainGameWindowID();
    EXPECT_NE(id, 0u);
    Frame();
    EXPECT_EQ(gui_->GetMainGameWindowID(), id);
}

TEST_F(GuiTest, StatsPanelDrawsOnlyWhileShown) {
    InitHeadless();
    Frame();
    EXPECT_EQ(ImGui::FindWindowByName("Stats"), nullptr);
    gui_->GetGuiWindow("Stats")->Show();
    Frame();
    EXPECT_NE(ImGui::FindWindowByName("Stats"), nullptr);
    EXPECT_EQ(Vorn::Context::GetRawInstance()->GetConsoleVariables()->GetInteger(".Stats", 0), 1);
}

TEST_F(GuiTest, PanelsIgnoreTheMouseWhileCaptured) {
    auto panel = std::make_shared<Panel>("", true, "Panel");
    gui_->AddGuiWindow(panel);
    InitHeadless();
    Frame();
    window_->captured = true;
    // Each window's first Begin of a frame resets its flags: look before the panels are drawn.
    gui_->StartFrame();
    EXPECT_NE(ImGui::FindWindowByName("Panel")->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
    EXPECT_NE(ImGui::FindWindowByName("Main - Deck")->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
    EXPECT_EQ(ImGui::FindWindowByName("Main Game")->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
    gui_->DrawMenu();
    ImGui::Begin("Main Game");
    ImGui::End();
    gui_->EndDraw();
    window_->captured = false;
    gui_->StartFrame();
    EXPECT_EQ(ImGui::FindWindowByName("Panel")->Flags & ImGuiWindowFlags_NoMouseInputs, 0);
    gui_->EndFrame();
}

TEST_F(GuiTest, HiddenPanelsUpdateAndChangesSaveOncePerFrame) {
    auto first = std::make_shared<Panel>(".First", "First");
    auto second = std::make_shared<Panel>(".Second", "Second");
    gui_->AddGuiWindow(first);
    gui_->AddGuiWindow(second);
    InitHeadless();
    vorn_test::FolderWatch watch(Dir());
    Frame();
    EXPECT_EQ(first->updates, 1);
    first->Show();
    second->Show();
    second->Hide();
    Frame();
    Frame();
    int saves = 0;
    for (const FileEvent& event : watch.Take()) {
        if (event.name == "settings.json" && (event.kind == FileEvent::MovedTo || event.kind == FileEvent::Created)) {
            ++saves;
        }
    }
    EXPECT_EQ(saves, 1);
}

}  // namespace
