#include "fast/window/settings_footer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "fast/window/menu_scale.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/Frontend.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

// A bare ImGui over no window: each frame draws the footer alone, and tells what it said and where its
// Retry is.
class SettingsFooterTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(2000, 400);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    void TearDown() override {
        ImGui::DestroyContext();
        AppDirectoryTest::TearDown();
    }

    struct Drawn {
        std::string text;
        bool retry = false;
        ImVec2 retryAt;
    };

    Drawn Draw(Vorn::Config& config, bool press = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = press || releasing_ ? retryAt_ : ImVec2(-1000, -1000);
        io.MouseDown[0] = press;
        releasing_ = press;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("footer", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::LogToBuffer();
        Fast::DrawSettingsFooter(&config, [&config, this] {
            ++retries_;
            config.Save();
        });
        Drawn drawn;
        drawn.text = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
        drawn.retry = ImGui::GetItemID() == ImGui::GetID("Retry saving##footer");
        if (drawn.retry) {
            const ImRect rect = ImGui::GetCurrentContext()->LastItemData.Rect;
            drawn.retryAt = ImVec2(rect.Min.x + 3, rect.Min.y + 3);
            retryAt_ = drawn.retryAt;
        }
        ImGui::End();
        ImGui::Render();
        return drawn;
    }

    // Hover, press, release.
    void ClickRetry(Vorn::Config& config) {
        const ImVec2 at = retryAt_;
        ImGui::GetIO().MousePos = at;
        Draw(config, true);
        Draw(config);
    }

    int retries_ = 0;

private:
    ImVec2 retryAt_;
    bool releasing_ = false;
};

// The footer says what the file's last save did, whoever saved it: red with the reason and a Retry while
// it failed, and back to the usual line once a save works, the Retry's or another.
TEST_F(SettingsFooterTest, TheFooterFollowsTheFilesLastSaveAndItsRetrySavesAgain) {
    const fs::path file = Dir() / "tavro_native_game.json";
    Vorn::Config config(file.string());
    const std::string usual = "Settings save automatically. Tap an option or use your controller.";
    EXPECT_EQ(Draw(config).text, usual);
    EXPECT_FALSE(Draw(config).retry);

    // A loop of links: every save fails, naming the file.
    fs::create_symlink("other.json", file);
    fs::create_symlink("tavro_native_game.json", Dir() / "other.json");
    config.SetInt("Interface.Scale", 2);
    ASSERT_FALSE(config.Save());
    Drawn failed = Draw(config);
    EXPECT_EQ(failed.text.rfind("Settings are not being saved: " + config.LastSaveError(), 0), 0u) << failed.text;
    EXPECT_NE(failed.text.find("Too many levels of symbolic links"), std::string::npos) << failed.text;
    ASSERT_TRUE(failed.retry);
    ClickRetry(config);
    EXPECT_EQ(retries_, 1);
    EXPECT_TRUE(Draw(config).retry) << "the retry failed as well";

    fs::remove(Dir() / "other.json");
    fs::remove(file);
    ClickRetry(config);
    EXPECT_EQ(retries_, 2);
    EXPECT_EQ(Draw(config).text, usual);
    EXPECT_NE(vorn_test::ReadFile(file).find("\"Scale\": 2"), std::string::npos);

    // A later save by another page clears it as well.
    fs::remove(file);
    fs::create_directory(file);
    ASSERT_FALSE(config.Save());
    EXPECT_TRUE(Draw(config).retry);
    fs::remove(file);
    ASSERT_TRUE(config.Save());
    const Drawn saved = Draw(config);
    EXPECT_EQ(saved.text, usual);
    EXPECT_FALSE(saved.retry);
}

// In the settings window of the default 1280 x 720 window at Menu size 1.1 (its font 22 pixels), a
// full disk's reason under a long data folder: the footer wraps at the window's edge, so the reason is
// read whole and the Retry stands inside the window, and it takes the height the window keeps for it.
TEST_F(SettingsFooterTest, AFullDisksReasonIsWholeAndItsRetryInsideTheWindowAtMenuSizeOnePointOne) {
    const struct Restore {
        float menuSize = SondrelFrontend::MenuSize;
        float pixelRatio = SondrelFrontend::InterfacePixelRatio;
        ~Restore() {
            SondrelFrontend::MenuSize = menuSize;
            SondrelFrontend::InterfacePixelRatio = pixelRatio;
        }
    } restore;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280, 720);
    // The test font is ImGui's own, 13 pixels where the interface font is built at 64.
    SondrelFrontend::InterfacePixelRatio = 13.0f / 64.0f;
    SondrelFrontend::MenuSize = 1.1f;

    const fs::path data = Dir() / "home" / "player" / ".local" / "share" / "VellunaSondrel";
    fs::create_directories(data);
    const fs::path file = data / "tavro_native_game.json";
    Vorn::Config config(file.string());
    // A folder in the file's place fails the save with a reason naming the file, as a full disk does.
    fs::create_directory(file);
    config.SetInt("Interface.Scale", 2);
    ASSERT_FALSE(config.Save());
    ASSERT_FALSE(config.LastSaveError().empty());

    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        {
            const Fast::ScopedMenuScale menu(Fast::MenuScale(720.0f));
            ASSERT_NEAR(ImGui::GetFontSize(), 22.0f, 0.01f);
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(io.DisplaySize);
            ImGui::Begin("Velluna Sondrel / Settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            const float available = ImGui::GetContentRegionAvail().x;
            const float expected = Fast::SettingsFooterHeight(&config, available);
            const float top = ImGui::GetCursorScreenPos().y;
            ImGui::LogToBuffer();
            Fast::DrawSettingsFooter(&config, [] {});
            const std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
            ImGui::LogFinish();
            const ImGuiWindow* window = ImGui::GetCurrentWindow();
            const ImRect retry = ImGui::GetCurrentContext()->LastItemData.Rect;
            EXPECT_EQ(ImGui::GetItemID(), ImGui::GetID("Retry saving##footer"));
            EXPECT_NE(text.find("Settings are not being saved: " + config.LastSaveError()), std::string::npos) << text;
            // Nothing runs past the window's right edge, and the Retry is inside it.
            EXPECT_LE(window->DC.CursorMaxPos.x, window->WorkRect.Max.x + 0.5f);
            EXPECT_GE(retry.Min.x, 0.0f);
            EXPECT_LE(retry.Max.x, 1280.0f);
            EXPECT_LE(retry.Max.y, 720.0f);
            EXPECT_NEAR(ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y - top, expected, 0.5f);
            EXPECT_GT(expected, 2.0f * ImGui::GetFontSize()) << "the reason fits one line: the case is not the one named";
            ImGui::End();
        }
        ImGui::Render();
    }
}

}  // namespace
