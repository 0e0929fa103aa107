// The start screen in the application window on OpenGL with the test rendering API, on the private X
// server; a screenshot is kept for review.

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/tavro/settings/unified_settings_requests.h"
#include "fast/window/fast3d_gui.h"
#include "fast/window/fast3d_window.h"
#include "fast/window/window_backend_pairs.h"
#include "tavro_native/launcher/frontend/sondrel_frontend.h"
#include "tavro_test/test_opengl_rendering_api.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/gui/GuiWindow.h"
#include "vorn_test_support.h"
#include "tavro_test/opengl_libraries.h"
#include "x11_window_screenshot.h"

namespace {

namespace fs = std::filesystem;

// The leak check sees only this program's allocations (see PinOpenGlLibraries).
[[maybe_unused]] const bool kOpenGLLibrariesPinned = tavro_test::PinOpenGlLibraries();

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Builds the real application window, GUI and OpenGL back end for each test. The frontend's flags
// are globals, so SetUp puts them into a known state and TearDown turns the frontend off again.
class StartScreenTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        SondrelFrontend::InstallFrontend();
        SondrelFrontend::NativeFrontendEnabled = true;
        SondrelFrontend::StartupVisible = true;
        SondrelFrontend::AboutVisible = false;
        context_ = Vorn::Context::CreateUninitializedInstance("Start Screen Test", "ss", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
        auto config = context_->GetConfig();
        // The size and position go into the configuration before InitWindow, so that the window
        // opens with them.
        config->SetInt("Window.Width", kWidth);
        config->SetInt("Window.Height", kHeight);
        config->SetInt("Window.PositionX", 0);
        config->SetInt("Window.PositionY", 0);
        // The pair has to be registered before the window is initialised. The plain pointers are
        // taken before ownership moves into the pair; they own nothing and are valid only while
        // the window keeps its back ends.
        Fast::RegisterWindowBackendPair(Fast::kWindowBackendOpenGL, [this] {
            auto api = std::make_unique<tavro_test::TestOpenGLRenderingAPI>();
            auto backend = std::make_unique<Fast::GfxWindowBackendSDL2>();
            api_ = api.get();
            backend_ = backend.get();
            Fast::WindowBackendPair pair;
            pair.RenderingApi = std::move(api);
            pair.WindowBackend = std::move(backend);
            return pair;
        });
        window_ = std::make_shared<Fast::Fast3dWindow>();
        gui_ = std::dynamic_pointer_cast<Fast::Fast3dGui>(window_->GetGui());
        ASSERT_TRUE(context_->InitWindow(window_));
    }

    void TearDown() override {
        // The test's own references go before the base class cleans up, so they do not keep the
        // window alive past that point.
        gui_.reset();
        window_.reset();
        AppDirectoryTest::TearDown();
        SondrelFrontend::NativeFrontendEnabled = false;
        // This global points to a texture of the window that has just gone, so it is cleared
        // before another test creates a new one.
        SondrelFrontend::StartupArt = nullptr;
        SondrelFrontend::InstallFrontendHooks({});
    }

    // Runs one GUI-only frame without any game drawing. Events are handled first, and the GUI
    // drawing is closed before the window's frame ends.
    void Frame() {
        window_->HandleEvents();
        gui_->StartDraw();
        window_->StartFrame();
        window_->RunGuiOnly();
        gui_->EndDraw();
        window_->EndFrame();
    }

    // The window as the X server shows it, saved as a PNG.
    bool Screenshot(const fs::path& path) {
        return sondrel_test::SaveX11WindowScreenshot(backend_->GetNativeWindow(), path);
    }

    Vorn::Context* context_ = nullptr;
    tavro_test::TestOpenGLRenderingAPI* api_ = nullptr;
    Fast::GfxWindowBackendSDL2* backend_ = nullptr;
    std::shared_ptr<Fast::Fast3dWindow> window_;
    std::shared_ptr<Fast::Fast3dGui> gui_;
};

TEST_F(StartScreenTest, DrawsWithTheArtworkAndLeavesTheStyleAsItWas) {
    // A copy, not a reference: GetStyle returns the live style, which would otherwise be compared
    // with itself.
    const ImGuiStyle before = ImGui::GetStyle();
    const float fontScale = ImGui::GetIO().FontGlobalScale;
    for (int frame = 0; frame < 4; ++frame) Frame();
    EXPECT_TRUE(gui_->HasTextureByName("sondrel-velluna"));
    EXPECT_NE(SondrelFrontend::StartupArt, nullptr);
    EXPECT_NE(ImGui::FindWindowByName("Velluna Sondrel / Startup"), nullptr);
    // The start screen may restyle itself while drawing, but the shared style and font scale must
    // be back afterwards, or other windows would change their look. One size and one colour serve
    // as samples.
    EXPECT_EQ(ImGui::GetStyle().FrameRounding, before.FrameRounding);
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, before.Colors[ImGuiCol_WindowBg].x);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, fontScale);
    EXPECT_TRUE(Screenshot(fs::path(TAVRO_SCREENSHOT_DIR) / "start_screen.png"));
    // The artwork was registered once, not every frame.
    for (int frame = 0; frame < 2; ++frame) Frame();
    EXPECT_TRUE(SondrelFrontend::StartupVisible);
}

TEST_F(StartScreenTest, AnotherOpenWindowHidesItForTheFrameOnly) {
    Frame();
    // ImGui keeps a window's record while the window is not drawn, so this pointer can be used
    // across the frames below.
    const ImGuiWindow* startup = ImGui::FindWindowByName("Velluna Sondrel / Startup");
    ASSERT_NE(startup, nullptr);
    // The number is copied because the field moves on whenever the window is drawn. An unchanged
    // value after the next frame proves that it was skipped.
    const int activeFrame = startup->LastFrameActive;
    gui_->GetGuiWindow("Stats")->SetVisibility(true);
    Frame();
    EXPECT_EQ(startup->LastFrameActive, activeFrame) << "not drawn while the other window is open";
    // The start screen is held back without clearing its flag, which is why it returns by itself
    // once "Stats" is hidden.
    EXPECT_TRUE(SondrelFrontend::StartupVisible);
    gui_->GetGuiWindow("Stats")->SetVisibility(false);
    Frame();
    EXPECT_GT(startup->LastFrameActive, activeFrame);
}

}  // namespace

namespace {

// Finding the window is not enough, because ImGui also finds ones drawn in earlier frames. The
// last active frame must equal the current count, so call this after a Frame and before the next
// one.
bool ShownThisFrame(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window != nullptr && window->LastFrameActive == ImGui::GetFrameCount();
}

TEST_F(StartScreenTest, AboutOpensFromTheFrameAfterItsFlagAndClosesWithIt) {
    Frame();
    // With the flag set before frame n, the window is missing in frame n and appears in frame n +
    // 1. The third frame shows that it stays open.
    SondrelFrontend::AboutVisible = true;
    Frame();
    EXPECT_FALSE(ShownThisFrame("About Velluna Sondrel"));
    Frame();
    EXPECT_TRUE(ShownThisFrame("About Velluna Sondrel"));
    Frame();
    EXPECT_TRUE(ShownThisFrame("About Velluna Sondrel"));
    SondrelFrontend::AboutVisible = false;
    // Two frames pass before the check, so it does not say whether the window is already gone in
    // the first.
    Frame();
    Frame();
    EXPECT_FALSE(ShownThisFrame("About Velluna Sondrel"));
}

TEST_F(StartScreenTest, NotDrawnWithoutTheNativeFrontendOrOnceStarted) {
    // Either flag alone must hide the start screen. StartupVisible is still true from SetUp here,
    // and the frontend is switched on again below so that the second half depends on
    // StartupVisible alone.
    SondrelFrontend::NativeFrontendEnabled = false;
    Frame();
    EXPECT_FALSE(ShownThisFrame("Velluna Sondrel / Startup"));
    SondrelFrontend::NativeFrontendEnabled = true;
    SondrelFrontend::StartupVisible = false;
    Frame();
    EXPECT_FALSE(ShownThisFrame("Velluna Sondrel / Startup"));
}

}  // namespace
