/*
 * Tests what the window base class does with its configuration: choosing a saved backend,
 * recording a new one, and storing size, position and fullscreen state. The fixture prepares a
 * context with configuration and console variables but no window, and most tests create a
 * TestWindow on the stack that works with that configuration. The last tests hand a window to the
 * context and destroy the context, then examine the settings file on disk, because the order of
 * teardown decides what gets written.
 */
#include "vorn/window/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "TestWindow.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/window/MouseStateManager.h"
#include "vorn/window/gui/Gui.h"
#include "vorn_test_support.h"

namespace {

using json = nlohmann::json;
using vorn_test::TestWindow;

class WindowTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        context_ = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context_->InitConfiguration());
        ASSERT_TRUE(context_->InitConsoleVariables());
    }
    // Goes through the context on each call, so it must not be used after DestroyInstance; the
    // teardown test opens the file with its own Vorn::Config instead.
    std::shared_ptr<Vorn::Config> Config() { return context_->GetConfig(); }

    Vorn::Context* context_ = nullptr;
};

TEST_F(WindowTest, SavedBackendIsUsedOnlyWhenAvailable) {
    struct Case {
        const char* what;
        std::optional<int32_t> saved;
        std::vector<int32_t> available;
        int32_t expected;
    };
    // The fallback is the first listed id, or -1 when the list is empty. In the last row the saved
    // -1 is not accepted as a backend, and the fallback is itself -1 because that id is listed
    // first.
    const Case cases[] = {
        {"nothing saved", std::nullopt, {1, 2}, 1},
        {"saved and available", 4, {1, 2, 4}, 4},
        {"saved but unavailable", 4, {1, 2}, 1},
        {"empty list", std::nullopt, {}, -1},
        {"saved, empty list", 2, {}, -1},
        {"negative saved id", -1, {-1, 2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The configuration outlives each row, so the id from the row before has to go; otherwise
        // the 4 from the third row would still be saved in the fourth.
        Config()->Erase("Window.Backend.Id");
        if (c.saved) Config()->SetInt("Window.Backend.Id", *c.saved);
        TestWindow window;
        for (const int32_t id : c.available) window.AddAvailableWindowBackend(id);
        EXPECT_EQ(window.GetSavedWindowBackend(), c.expected);
    }
}

TEST_F(WindowTest, UnavailableSavedBackendIsLoggedAtTrace) {
    Config()->SetInt("Window.Backend.Id", 7);
    TestWindow window;
    window.AddAvailableWindowBackend(1);
    vorn_test::LogCapture log;
    // spdlog discards messages below the logger's level, which is info by default, so a trace
    // message would never reach the capture.
    spdlog::default_logger()->set_level(spdlog::level::trace);
    EXPECT_EQ(window.GetSavedWindowBackend(), 1);
    EXPECT_EQ(log.Count("Could not find available WindowBackend matching id from config file (7). Returning "
                        "default WindowBackend."),
              1u);
}

// An id the file sets that no listed backend has is replaced by the first listed and noted for the
// start to say; none saved, and -1, choose none.
TEST_F(WindowTest, ASavedIdNoBackendHasIsNotedWithTheOneUsed) {
    struct Case {
        const char* backend;  // the "Window.Backend" block as written
        int32_t chosen;
        std::vector<std::string> noted;
    };
    const std::string replaced = "Window.Backend.Id: invalid value replaced by 1";
    // Only a JSON integer that names a listed backend is kept: 2.0 is refused although it equals
    // 2. 4294967298 is 2^32 + 2, so cutting it to 32 bits would wrongly select backend 2; it has
    // to be rejected by range. -5 is noted as invalid, while -1 means no choice and is not.
    const std::vector<Case> cases{
        {R"({"Id": 7})", 1, {replaced}},
        {R"({"Id": "two"})", 1, {replaced}},
        {R"({"Id": 2.0})", 1, {replaced}},
        {R"({"Id": 4294967298})", 1, {replaced}},
        {R"({"Id": -5})", 1, {replaced}},
        {R"({"Id": 2})", 2, {}},
        {R"({"Id": -1})", 1, {}},
        {R"({"Name": "Test backend 2"})", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        // Written as text and reloaded, since a value such as "two" or 2.0 could not be put there
        // with SetInt. The first row becomes {"Window": {"Backend": {"Id": 7}}}.
        vorn_test::WriteFile(Config()->GetPath(), std::string(R"({"Window": {"Backend": )") + c.backend + "}}");
        Config()->Reload();
        TestWindow window;
        window.AddAvailableWindowBackend(1);
        window.AddAvailableWindowBackend(2);
        EXPECT_EQ(window.GetSavedWindowBackend(), c.chosen);
        std::vector<std::string> noted;
        // Notes must not carry over between rows: the row with id 2 follows five replaced ones and
        // expects none.
        for (const Vorn::ConfigReplacedValue& value : Config()->TakeReplaced()) {
            noted.push_back(value.Key + ": " + value.Message);
        }
        EXPECT_EQ(noted, c.noted);
    }
}

TEST_F(WindowTest, NegativeBackendIsNeverAvailable) {
    TestWindow window;
    window.AddAvailableWindowBackend(-1);
    window.AddAvailableWindowBackend(2);
    // Refused although the list contains it, because -1 is the value that stands for no backend.
    EXPECT_FALSE(window.IsAvailableWindowBackend(-1));
    EXPECT_TRUE(window.IsAvailableWindowBackend(2));
    EXPECT_FALSE(window.IsAvailableWindowBackend(4));
    // The list is shared, not copied.
    window.GetAvailableWindowBackends()->push_back(4);
    EXPECT_TRUE(window.IsAvailableWindowBackend(4));
}

TEST_F(WindowTest, SetWindowBackendRecordsAndSavesAtOnce) {
    TestWindow window;
    window.AddAvailableWindowBackend(1);
    // Backend 2 is not in the list, yet setting it succeeds: the list matters when a saved id is
    // read, not when one is recorded.
    EXPECT_TRUE(window.SetWindowBackend(2));
    EXPECT_EQ(window.GetWindowBackend(), 2);
    // Reads the file itself, with no save call in between, to show that the change is already on
    // disk.
    const json saved = json::parse(vorn_test::ReadFile(Dir() / "settings.json"));
    EXPECT_EQ(saved["Window"]["Backend"]["Id"], 2);
    EXPECT_EQ(saved["Window"]["Backend"]["Name"], "Test backend 2");
}

TEST_F(WindowTest, SaveWindowToConfigKeepsWindowedAndFullscreenKeysApart) {
    TestWindow window;
    window.SetCurrentDimensions(false, 1280, 720, 30, 40);
    window.SaveWindowToConfig();
    window.SetCurrentDimensions(true, 2560, 1440, 0, 0);
    // The fullscreen save writes only the Window.Fullscreen keys, so the windowed 1280x720 at
    // 30,40 survives and can be restored on leaving fullscreen.
    window.SaveWindowToConfig();

    EXPECT_TRUE(Config()->GetBool("Window.Fullscreen.Enabled", false));
    EXPECT_EQ(Config()->GetInt("Window.Fullscreen.Width"), 2560);
    EXPECT_EQ(Config()->GetInt("Window.Fullscreen.Height"), 1440);
    EXPECT_EQ(Config()->GetInt("Window.Width"), 1280);
    EXPECT_EQ(Config()->GetInt("Window.Height"), 720);
    EXPECT_EQ(Config()->GetInt("Window.PositionX"), 30);
    EXPECT_EQ(Config()->GetInt("Window.PositionY"), 40);

    window.SetCurrentDimensions(false, 800, 600, 5, 6);
    window.SaveWindowToConfig();
    // The default passed is the opposite of the expected value, so a missing key fails the check.
    EXPECT_FALSE(Config()->GetBool("Window.Fullscreen.Enabled", true));
    EXPECT_EQ(Config()->GetInt("Window.Fullscreen.Width"), 2560);
    EXPECT_EQ(Config()->GetInt("Window.Width"), 800);
}

TEST_F(WindowTest, AspectRatioAndFullscreenToggle) {
    TestWindow window;
    window.width = 1280;
    window.height = 720;
    EXPECT_FLOAT_EQ(window.GetCurrentAspectRatio(), 1.7777778f);
    window.ToggleFullscreen();
    EXPECT_TRUE(window.IsFullscreen());
    window.ToggleFullscreen();
    EXPECT_FALSE(window.IsFullscreen());
}

TEST_F(WindowTest, MouseSwitchesReachTheManager) {
    auto manager = std::make_shared<Vorn::MouseStateManager>();
    // The window gets its Gui and mouse manager from outside, so the test can see through its own
    // pointer that the window's switches only forward to the manager.
    TestWindow window(std::make_shared<Vorn::Gui>(), manager);
    window.SetForceCursorVisibility(true);
    window.SetAutoCaptureMouse(true);
    EXPECT_TRUE(manager->ShouldForceCursorVisibility());
    EXPECT_TRUE(manager->ShouldAutoCaptureMouse());
    EXPECT_TRUE(window.ShouldForceCursorVisibility());
}

TEST_F(WindowTest, AWindowWithoutAGuiIsTornDownCleanly) {
    auto window = std::make_shared<TestWindow>(std::shared_ptr<Vorn::Gui>{});
    EXPECT_EQ(window->GetGui(), nullptr);
    // Destroys the window inside the test body, where teardown has to cope with the null Gui.
    window.reset();
}

TEST_F(WindowTest, InitWindowRefusesNoWindowAndRunsInit) {
    vorn_test::LogCapture log;
    // A null window is refused with a log message, and the context can still be given a real one
    // afterwards.
    EXPECT_FALSE(context_->InitWindow(nullptr));
    EXPECT_EQ(log.Count("Failed to initialize window"), 1u);
    auto window = std::make_shared<TestWindow>();
    EXPECT_TRUE(context_->InitWindow(window));
    EXPECT_EQ(window->initCalls, 1);
    EXPECT_EQ(context_->GetWindow(), window);
}

TEST_F(WindowTest, DestroyingTheContextSavesTheWindowBeforeTheConfiguration) {
    auto window = std::make_shared<TestWindow>();
    ASSERT_TRUE(context_->InitWindow(window));
    // Moved and resized by the user: nothing has written these yet.
    window->width = 1024;
    window->height = 576;
    window->posX = 12;
    window->posY = 34;
    // Gives up the test's reference, so the context's is the one left when it is destroyed.
    window.reset();
    // The window has to store its size in the configuration before the configuration is written;
    // in the opposite order 1024x576 would never reach the file.
    Vorn::Context::DestroyInstance();
    // The pointer dangles once the instance is gone.
    context_ = nullptr;

    // A fresh Config reads only what is on disk. The defaults of 0 and true differ from the
    // expected values, so each key must really have been saved.
    Vorn::Config saved((Dir() / "settings.json").string());
    EXPECT_EQ(saved.GetInt("Window.Width", 0), 1024);
    EXPECT_EQ(saved.GetInt("Window.Height", 0), 576);
    EXPECT_EQ(saved.GetInt("Window.PositionX", 0), 12);
    EXPECT_EQ(saved.GetInt("Window.PositionY", 0), 34);
    EXPECT_FALSE(saved.GetBool("Window.Fullscreen.Enabled", true));
}

// Does not build on WindowTest, whose SetUp would create the configuration that must be absent
// here.
class WindowWithoutConfigurationTest : public vorn_test::AppDirectoryTest {};

TEST_F(WindowWithoutConfigurationTest, DestroyingTheContextTouchesNoWindowKeysAndWritesNothing) {
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
    ASSERT_TRUE(context->InitConsoleVariables());
    ASSERT_TRUE(context->InitWindow(std::make_shared<TestWindow>()));
    // Starts after initialization, so it reports only what the destruction writes.
    vorn_test::FolderWatch watch(Dir());
    Vorn::Context::DestroyInstance();
    EXPECT_TRUE(watch.Take().empty());
    EXPECT_FALSE(std::filesystem::exists(Dir() / "settings.json"));
}

}  // namespace
