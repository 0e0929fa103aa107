// Both pages drawn by Dear ImGui's SDL2 and OpenGL3 back ends in a window of their own; a screenshot
// of each is kept for review.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <memory>
#include <set>
#include <vector>

#include "tavro_native/input/native_control_config_runtime.h"
#include "tavro_native/input/panels/native_controls_settings_panel.h"
#include "tavro_native/input/panels/native_settings_panels.h"
#include "tavro_native/launcher/harness/game_language_settings.h"
#include "tavro_native/ui/topscreen_ui_config_runtime.h"
#include "tavro_test/opengl_libraries.h"
#include "tavro_test/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's start-up leaves allocations of the system's D-Bus library behind on purpose.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

// The leak check sees only this program's allocations.
[[maybe_unused]] const bool kOpenGLLibrariesPinned = tavro_test::PinOpenGlLibraries();

namespace fs = std::filesystem;

// Size of the window, the viewport, the page and the pixel buffer alike. Show relies on them being
// equal: a screenshot is read from (0, 0) over exactly this area.
constexpr int kWidth = 900;
constexpr int kHeight = 1000;

// Gives each test a real window, an OpenGL 3.3 context and an ImGui context with both back ends
// attached. A test builds a page, hands it to Show for drawing and saving, then passes the
// returned pixels to Colours to check that something was drawn.
class SettingsTabsWindow : public ::testing::Test {
protected:
    // A failed ASSERT leaves this method at once and skips the test body, but TearDown still runs,
    // so the handles keep their null values until they are created.
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The GL attributes apply to windows created later, so they are set after SDL_Init and
        // before SDL_CreateWindow.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("Settings pages", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
        ImGui::CreateContext();
        // Without a file name ImGui neither loads nor writes saved window layouts, so one run
        // cannot change the next one's picture.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
        // Both back ends need the current ImGui context, and the renderer also the current GL
        // context, so they are attached last. The shader version 330 matches the 3.3 core context
        // asked for above.
        ASSERT_TRUE(ImGui_ImplSDL2_InitForOpenGL(window_, context_));
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330"));
    }
    void TearDown() override {
        // Undoes SetUp in reverse order. The renderer frees its GL objects while the GL context
        // still exists, and both back ends detach before the ImGui context is destroyed.
        if (ImGui::GetCurrentContext()) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext();
        }
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    // Frames of the page in a window filling the display, its sections opened; the last is saved.
    std::vector<unsigned char> Show(Fast::Tavro::GraphicsSettingsPanelTab& tab, const fs::path& png,
                                    std::vector<const char*> open = {"Camera and aiming"}) {
        // Four bytes for each pixel: 900 * 1000 * 4 = 3,600,000.
        std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
        // ImGui takes some sizes from the frame before, so the first frames let the layout settle
        // and only the fourth is read.
        for (int frame = 0; frame < 4; ++frame) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
            // The back ends go first: they supply the display size, the time step and the input
            // that ImGui::NewFrame reads.
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
            ImGui::Begin(tab.Label(), nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            for (const char* header : {"Camera and aiming", "Devices and calibration", "Menu shortcuts",
                                       "Additional gameplay controls", "Control presets"}) {
                // The string_view makes this compare the characters, not the pointers of two
                // literals.
                const bool shown = std::find(open.begin(), open.end(), std::string_view(header)) != open.end();
                // A header's open state is stored under its ID in the current window, so this has
                // to come after Begin and before the page draws. Writing 0 as well as 1 closes
                // sections left open by an earlier Show in the same test.
                ImGui::GetStateStorage()->SetInt(ImGui::GetID(header), shown ? 1 : 0);
            }
            tab.Draw();
            ImGui::End();
            ImGui::Render();
            glViewport(0, 0, kWidth, kHeight);
            glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            // The back buffer is read before the swap, because its content is undefined
            // afterwards.
            if (frame == 3) {
                // Rows are packed without padding, so each starts kWidth * 4 bytes after the last,
                // the stride given to the PNG writer.
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            }
            SDL_GL_SwapWindow(window_);
        }
        fs::create_directories(png.parent_path());
        // OpenGL returns the bottom row first and PNG stores the top row first. Only the file is
        // flipped; the returned pixels stay bottom-up, which does not matter for counting colours.
        stbi_flip_vertically_on_write(1);
        EXPECT_NE(stbi_write_png(png.c_str(), kWidth, kHeight, 4, pixels.data(), kWidth * 4), 0);
        return pixels;
    }

    // Text and widgets put many colours on the page.
    static std::size_t Colours(const std::vector<unsigned char>& pixels) {
        std::set<unsigned> colours;
        // Testing i + 3 rather than subtracting from the size keeps an empty buffer from
        // underflowing; it gives 0 colours.
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
            // Packs red, green and blue into one number and leaves alpha out: (255, 128, 0)
            // becomes 255 + 128 * 256 = 33023.
            colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
        }
        return colours.size();
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    // Holds the settings files of one test. It belongs to the fixture object, so it outlives the
    // test body and TearDown.
    tavro_test::TempDir dir_;
};

TEST_F(SettingsTabsWindow, TheControlsPageDrawsAndIsKeptAsAScreenshot) {
    auto runtime = std::make_shared<TavroNativeGame::NativeControlConfigRuntime>(
        dir_.Path() / "tavro_controls.json", TavroNativeGame::NativeControlDefaults());
    auto topScreen = std::make_shared<TavroNativeGame::TopScreenUiConfigRuntime>("", TavroNativeGame::TopScreenUiConfig{});
    Quarrow::Input::DeviceDescriptor pad;
    pad.index = 0;
    pad.guid = "030000005e0400008e02000010010000";
    pad.name = "Test pad";
    pad.selected = true;
    pad.has_gyroscope = true;
    // Reported before the first drawing, so the runtime already knows one selected pad with a
    // gyroscope.
    runtime->ObserveDevices({pad});
    TavroNativeGame::NativeControlsSettingsPanel tab(runtime, topScreen);
    // With no list given, Show opens only the camera section. A flat fill would count as one
    // colour, so the bound tells a drawn page from an empty one but does not check the layout.
    EXPECT_GT(Colours(Show(tab, fs::path(TAVRO_SCREENSHOT_DIR) / "controls_tab_bindings.png")), 16u);
    // One binding group, so the sections below fit in the picture.
    tab.SetFilter("D-pad");
    EXPECT_GT(Colours(Show(tab, fs::path(TAVRO_SCREENSHOT_DIR) / "controls_tab_camera.png")), 16u);
    // This filter stays set for the next two pictures, which differ only in the sections opened.
    tab.SetFilter("zz");
    EXPECT_GT(Colours(Show(tab, fs::path(TAVRO_SCREENSHOT_DIR) / "controls_tab_devices.png",
                           {"Devices and calibration", "Control presets"})),
              16u);
    EXPECT_GT(Colours(Show(tab, fs::path(TAVRO_SCREENSHOT_DIR) / "controls_tab_shortcuts.png",
                           {"Menu shortcuts", "Additional gameplay controls"})),
              16u);
}

TEST_F(SettingsTabsWindow, TheLanguagePageDrawsAndIsKeptAsAScreenshot) {
    auto settings = std::make_shared<TavroNativeGame::GameLanguageSettings>(
        dir_.Path() / "game_language.json",
        std::vector<TavroNativeGame::GameLanguage>{{"en", "English", 1}, {"de", "Deutsch", 3}});
    // Selected before the panel is created, so the picture is taken with the second of the two
    // languages chosen.
    settings->Select("de");
    const auto tab = TavroNativeGame::CreateGameLanguagePanel(settings);
    const auto pixels = Show(*tab, fs::path(TAVRO_SCREENSHOT_DIR) / "language_tab.png");
    EXPECT_GT(Colours(pixels), 4u);
}

}  // namespace
