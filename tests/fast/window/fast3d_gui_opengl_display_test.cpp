// The application window on OpenGL with the test rendering API, on the private X server: the game
// picture lands in "Main Game" as the screen shows it, and routed draw data renders from its copy.

#include <gtest/gtest.h>

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/tavro/settings/host_notice.h"
#include "fast/texture/Texture.h"
#include "fast/window/fast3d_gui.h"
#include "fast/window/fast3d_window.h"
#include "fast/window/imgui_draw_data_route.h"
#include "fast/window/window_backend_pairs.h"
#include "tavro_test/rgb_picture.h"
#include "tavro_test/test_opengl_rendering_api.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn_test_support.h"
#include "tavro_test/opengl_libraries.h"

// Last: X11's headers define names such as None.
#include <SDL_syswm.h>

namespace {

// The leak check sees only this program's allocations (see PinOpenGlLibraries).
[[maybe_unused]] const bool kOpenGLLibrariesPinned = tavro_test::PinOpenGlLibraries();

constexpr int kDisplayWidth = 800;
constexpr int kDisplayHeight = 480;

using Image = tavro_test::RgbPicture;

class Fast3dGuiOpenGLDisplayTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        context_ = Vorn::Context::CreateUninitializedInstance("Display Test", "dt", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
        auto config = context_->GetConfig();
        config->SetInt("Window.Width", kDisplayWidth);
        config->SetInt("Window.Height", kDisplayHeight);
        config->SetInt("Window.PositionX", 0);
        config->SetInt("Window.PositionY", 0);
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
        gui_.reset();
        window_.reset();
        AppDirectoryTest::TearDown();
    }

    // One host frame as the session drives it.
    void Frame() {
        window_->HandleEvents();
        gui_->StartDraw();
        window_->StartFrame();
        window_->RunGuiOnly();
        gui_->EndDraw();
        window_->EndFrame();
    }

    Image Screenshot() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(backend_->GetNativeWindow(), &info)) {
            ADD_FAILURE() << "no X11 window: " << SDL_GetError();
            return {};
        }
        const std::string path = (Dir() / "screen.ppm").string();
        const std::string command =
            "import -window " + std::to_string(static_cast<unsigned long>(info.info.x11.window)) + " -depth 8 ppm:" + path;
        if (const int status = std::system(command.c_str()); status != 0) {
            ADD_FAILURE() << command << " failed with " << status;
            return {};
        }
        return tavro_test::ReadPpm(path);
    }

    Vorn::Context* context_ = nullptr;
    tavro_test::TestOpenGLRenderingAPI* api_ = nullptr;
    Fast::GfxWindowBackendSDL2* backend_ = nullptr;
    std::shared_ptr<Fast::Fast3dWindow> window_;
    std::shared_ptr<Fast::Fast3dGui> gui_;
};

TEST_F(Fast3dGuiOpenGLDisplayTest, MainGameShowsTheGamePicturePillarBoxedInLowResolution) {
    context_->GetConsoleVariables()->SetInteger(".LowResMode", 1);
    for (int frame = 0; frame < 3; ++frame) Frame();
    ASSERT_NE(window_->GetGfxFrameBuffer(), 0u);

    const Image screen = Screenshot();
    ASSERT_EQ(screen.width, kDisplayWidth);
    ASSERT_EQ(screen.height, kDisplayHeight);
    // 4:3 in the middle of an 800 x 480 window: the picture spans x 80 to 719.
    struct Probe {
        int x, y;
        bool picture;
    };
    for (const Probe& probe : {Probe{10, 240, false}, Probe{78, 100, false}, Probe{82, 100, true},
                               Probe{400, 240, true}, Probe{717, 470, true}, Probe{722, 10, false},
                               Probe{790, 240, false}}) {
        const uint8_t* pixel = screen.At(probe.x, probe.y);
        const auto& color = api_->gamePictureColor;
        const bool isPicture = pixel[0] == color[0] && pixel[1] == color[1] && pixel[2] == color[2];
        const bool isBlack = pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0;
        EXPECT_TRUE(probe.picture ? isPicture : isBlack)
            << "at " << probe.x << ", " << probe.y << ": " << int{pixel[0]} << " " << int{pixel[1]} << " "
            << int{pixel[2]};
    }
}

TEST_F(Fast3dGuiOpenGLDisplayTest, RoutedDrawDataRendersFromItsCopyAfterTheNextFrameStarted) {
    context_->GetConsoleVariables()->SetInteger(".LowResMode", 1);
    Frame();
    gui_->StartDraw();
    window_->StartFrame();
    window_->RunGuiOnly();
    gui_->DrawGame();
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(300, 120));
    ImGui::Begin("Copy check");
    ImGui::TextUnformatted("Rendered from a deep copy");
    ImGui::Button("A button");
    ImGui::End();
    ImGui::Render();
    ImDrawData* drawData = ImGui::GetDrawData();
    ASSERT_GT(drawData->TotalVtxCount, 0);

    std::vector<std::function<void()>> queued;
    Fast::RouteImGuiDrawData([&](std::function<void()> task) { queued.push_back(std::move(task)); }, drawData,
                             [](ImDrawData* data) { ImGui_ImplOpenGL3_RenderDrawData(data); });
    ASSERT_EQ(queued.size(), 1u);
    api_->ClearWindow();
    ImGui_ImplOpenGL3_RenderDrawData(drawData);
    const std::vector<uint8_t> original = api_->ReadWindow(kDisplayWidth, kDisplayHeight);
    ImGui::EndFrame();

    // The next frame rebuilds ImGui's own lists without the check window.
    gui_->StartDraw();
    ImGui::Render();
    api_->ClearWindow();
    queued.front()();
    const std::vector<uint8_t> routed = api_->ReadWindow(kDisplayWidth, kDisplayHeight);
    api_->ClearWindow();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const std::vector<uint8_t> next = api_->ReadWindow(kDisplayWidth, kDisplayHeight);
    ImGui::EndFrame();

    EXPECT_TRUE(routed == original);
    EXPECT_FALSE(next == original);
}

TEST_F(Fast3dGuiOpenGLDisplayTest, GuiTexturesAreUploadedOnceAndReplacedByName) {
    Fast::Texture texture{nullptr};
    std::vector<unsigned char> pixels{0xF8, 0x01, 0xFF, 0xFF};
    texture.Type = 2;
    texture.Width = 2;
    texture.Height = 1;
    texture.ImageData = pixels.data();
    texture.ImageDataSize = static_cast<uint32_t>(pixels.size());
    gui_->LoadGuiTexture("icon", texture, ImVec4(1, 1, 1, 1));
    ASSERT_TRUE(gui_->HasTextureByName("icon"));
    const void* first = gui_->GetTextureByName("icon");
    EXPECT_NE(first, nullptr);

    texture.Width = 1;
    gui_->LoadGuiTexture("icon", texture, ImVec4(1, 1, 1, 1));
    EXPECT_NE(gui_->GetTextureByName("icon"), first);
    EXPECT_FLOAT_EQ(gui_->GetTextureSize("icon").x, 1.0f);
    const auto calls = api_->CallTexts();
    const std::string deleted =
        "DeleteTexture(" + std::to_string(reinterpret_cast<std::uintptr_t>(first)) + ")";
    EXPECT_NE(std::find(calls.begin(), calls.end(), deleted), calls.end());

    // Short data registers nothing and keeps the old texture.
    texture.Width = 3;
    gui_->LoadGuiTexture("other", texture, ImVec4(1, 1, 1, 1));
    EXPECT_FALSE(gui_->HasTextureByName("other"));
    texture.ImageData = nullptr;

    gui_->UnloadTexture("icon");
    EXPECT_FALSE(gui_->HasTextureByName("icon"));
    EXPECT_EQ(gui_->GetTextureByName("icon"), nullptr);
    EXPECT_FLOAT_EQ(gui_->GetTextureSize("icon").x, 0.0f);
}

}  // namespace

namespace {

// What the host says (a refused load, a failed save) shows in the window's top-left corner under
// OpenGL too, and takes no input; without it the pillar box of the low-resolution picture leaves that
// corner black.
TEST_F(Fast3dGuiOpenGLDisplayTest, AHostNoticeShowsInTheCornerOfTheWindow) {
    // The notice is the process's: it is gone however the test ends.
    const struct Clear {
        ~Clear() { Fast::Tavro::ClearHostNotices(); }
    } clear;
    context_->GetConsoleVariables()->SetInteger(".LowResMode", 1);
    // The pixels of the corner left of the picture: any not black, and those of the error's red text.
    const auto corner = [&] {
        const Image screen = Screenshot();
        std::pair<int, int> counts{0, 0};
        if (screen.width != kDisplayWidth || screen.height != kDisplayHeight) return counts;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 78; ++x) {
                const uint8_t* pixel = screen.At(x, y);
                counts.first += pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
                counts.second += pixel[0] > 120 && pixel[0] > 2 * pixel[1] && pixel[0] > 2 * pixel[2];
            }
        }
        return counts;
    };
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_EQ(corner(), (std::pair<int, int>{0, 0}));

    Fast::Tavro::PostHostNotice("Load failed: rendering backend does not restore native PICA color targets", true);
    for (int frame = 0; frame < 3; ++frame) Frame();
    const auto [shown, red] = corner();
    EXPECT_GT(shown, 0);
    EXPECT_GT(red, 0);
    // It only shows: the keyboard, mouse and controller stay the game's.
    EXPECT_FALSE(gui_->GetAnyGuiWindowVisible());
    EXPECT_FALSE(ImGui::GetIO().WantCaptureKeyboard);
}

TEST_F(Fast3dGuiOpenGLDisplayTest, ADisplayListFrameRunsBetweenTheGuiAndTheFrameEnd) {
    Frame();
    api_->ClearCalls();
    window_->HandleEvents();
    std::vector<Fast::F3DGfx> list = {{0x21ull << 24, 6}, {0xDFull << 24, 0}};
    window_->DrawAndRunGraphicsCommands(list.data(), {});
    std::vector<std::string> frame;
    for (const std::string& call : api_->CallTexts()) {
        if (call.starts_with("StartFrame") || call.starts_with("StartDrawToFramebuffer") || call.starts_with("EndFrame") ||
            call.starts_with("FinishRender")) {
            frame.push_back(call.substr(0, call.find('(')) + (call.find("(6,") != std::string::npos ? " 6" : ""));
        }
    }
    // The frame's start and target, G_SETFB 6, back to the picture at the end of the walk, the frame's end.
    ASSERT_GE(frame.size(), 5u);
    EXPECT_EQ(frame.front(), "StartFrame");
    EXPECT_EQ(frame[2], "StartDrawToFramebuffer 6");
    EXPECT_EQ(frame[frame.size() - 2], "EndFrame");
    EXPECT_EQ(frame.back(), "FinishRender");
}

}  // namespace

// X11 leaves these as macros; the files compiled after this one have names of their own for them.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
