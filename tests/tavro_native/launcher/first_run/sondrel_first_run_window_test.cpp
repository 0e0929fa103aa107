// SondrelFirstRun's decisions that need no window, and the setup window itself on the private X server
// (Mesa's software OpenGL), with a screenshot kept for review.

#include "tavro_native/launcher/first_run/sondrel_first_run_window.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/first_run/sondrel_first_run_controller.h"
#include "tavro_native/launcher/first_run/sondrel_first_run_paths.h"
#include "tavro_test/scoped_env.h"
#include "tavro_test/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's start-up leaves allocations of the system's D-Bus library behind on purpose (for the whole
// test program).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace {

namespace fs = std::filesystem;

// Takes the strings by value because argv needs writable characters that outlive the call. A
// result of 1 tells the caller to go on with the start; profile receives the path to use, if there
// is one.
int RunFirstRun(std::vector<std::string> arguments, fs::path& profile) {
    arguments.insert(arguments.begin(), "VellunaSondrel");
    std::vector<char*> argv;
    // The pointers are taken only after the program name has been inserted, since the insertion
    // can move the strings and their characters. The closing null is not counted in argc.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return SondrelFrontend::SondrelFirstRun(static_cast<int>(arguments.size()), argv.data(), profile);
}

// A profile that counts as prepared.
void WritePreparedProfile(const fs::path& profile) {
    const fs::path folder = profile.parent_path();
    fs::create_directories(folder);
    std::ofstream(folder / "title.so") << "module";
    std::ofstream(folder / "manifest.json")
        << R"({"halvoric_frontend": {"functions": {"ManualJump_Set": 1}, "presentation": {}}})";
    // The four strings become a JSON array, because nlohmann builds an object only from a list of
    // pairs that begin with a string. Both paths are written out in full, as the check for a
    // prepared profile does not expand variables.
    const nlohmann::json document = {{"format", "tavro_native_game_launch_profile_v1"},
                                     {"arguments",
                                      {"--title-plugin", (folder / "title.so").string(), "--a32-process-manifest",
                                       (folder / "manifest.json").string()}}};
    std::ofstream(profile) << document.dump();
}

TEST(SondrelFirstRunTest, OtherCommandLinesGoOnAtOnceWithNoProfile) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--product-info"}, {"--launch-profile"}, {"a", "b", "c"}}) {
        // A fresh path for each line, so a value left by one round cannot hide in the next.
        fs::path profile;
        EXPECT_EQ(RunFirstRun(arguments, profile), 1);
        EXPECT_TRUE(profile.empty());
    }
}

TEST(SondrelFirstRunTest, APreparedProfileNeedsNoWindow) {
    tavro_test::TempDir dir;
    const fs::path given = dir.Path() / "given" / "p.json";
    WritePreparedProfile(given);
    fs::path profile;
    EXPECT_EQ(RunFirstRun({"--launch-profile", given.string()}, profile), 1);
    EXPECT_EQ(profile, given);

    // The bare command line names no profile, so the path has to be built from LOCALAPPDATA, the
    // "Velluna Sondrel" folder and native-launch.json. The override must stay in scope until the
    // run below has read it.
    const fs::path player = dir.Path() / "Velluna Sondrel" / "native-launch.json";
    WritePreparedProfile(player);
    const tavro_test::ScopedEnv appData("LOCALAPPDATA", dir.Path().c_str());
    fs::path defaulted;
    EXPECT_EQ(RunFirstRun({}, defaulted), 1);
    EXPECT_EQ(defaulted, player);
}

// The setup window is for a start without a profile; a named one that is not there ends the start.
TEST(SondrelFirstRunTest, ANamedProfileThatIsNoFileIsAnErrorNamingIt) {
    tavro_test::TempDir dir;
    // The first path does not exist at all; the second exists but is a folder. Both must give the
    // same message, so testing for mere existence would not be enough.
    for (const fs::path& given : {dir.Path() / "missing" / "p.json", dir.Path()}) {
        fs::path profile;
        try {
            RunFirstRun({"--launch-profile", given.string()}, profile);
            // Reached only when the call returns normally. The failure is recorded without ending
            // the test, so the second path is still tried.
            ADD_FAILURE() << "no exception for " << given;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "could not open native game launch profile: " + given.string());
        }
        EXPECT_TRUE(profile.empty());
    }
}

TEST(SondrelFirstRunTest, NoDataFolderForTheBareCommandLineIsAnError) {
    // The bare line needs a data folder from the environment. With none of the three variables
    // giving one, the run has to throw before it fills in profile, and the message is the same on
    // each platform the test runs on.
    const tavro_test::ScopedEnv appData("LOCALAPPDATA", nullptr);
    const tavro_test::ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
    const tavro_test::ScopedEnv home("HOME", nullptr);
    fs::path profile;
    try {
        RunFirstRun({}, profile);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Windows app data directory is unavailable");
    }
    EXPECT_TRUE(profile.empty());
}

// Saves the frame of the current OpenGL context, so it must be called while that context is
// current. The assertion at the end returns from this helper alone; the calling test goes on after
// a failed write.
void SavePng(const fs::path& path, int width, int height) {
    // The width is widened before multiplying, so the product is formed in size_t. For 960 by 600
    // pixels of four bytes it is 2,304,000.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    fs::create_directories(path.parent_path());
    // OpenGL hands over the bottom row first while PNG starts at the top. The flip is a global
    // setting of stb_image_write and stays on for later writes.
    stbi_flip_vertically_on_write(1);
    ASSERT_NE(stbi_write_png(path.c_str(), width, height, 4, pixels.data(), width * 4), 0);
}

TEST(SetupWindowTest, OpensInExistingGameModeAndCloses) {
    tavro_test::TempDir dir;
    std::ofstream(dir.Path() / "kit.json") << R"({"python": "/usr/bin/python3", "script": "kit.py", "windows_tools": 1})";
    // The kit path is given as the override, so the application folder "/unused" plays no part in
    // finding the kit.
    SondrelFrontend::FirstRunController controller(
        SondrelFrontend::MakeFirstRunPaths(dir.Path() / "data" / "native-launch.json", (dir.Path() / "kit.json").string(),
                                           "/unused"),
        true);
    controller.SetRomPath("/home/player/roms/velluna.3ds");
    unsigned frames = 0;
    const int result = SondrelFrontend::RunFirstRunWindow(
        controller, {[&](SondrelFrontend::FirstRunController& shown, unsigned frame) {
            frames = frame + 1;
            // Frames 0, 1 and 2 pass unexamined. Frame 3 is measured, saved and then closed, which
            // makes the final count 3 + 1 = 4.
            if (frame < 3) return;
            SDL_Window* window = SDL_GL_GetCurrentWindow();
            int width = 0;
            int height = 0;
            SDL_GL_GetDrawableSize(window, &width, &height);
            EXPECT_EQ(width, 960);
            EXPECT_EQ(height, 600);
            EXPECT_STREQ(SDL_GetWindowTitle(window), "Velluna Sondrel - Setup");
            SavePng(fs::path(TAVRO_SCREENSHOT_DIR) / "first_run_setup.png", width, height);
            // The centre of the artwork is not black.
            unsigned char pixel[4] = {};
            // The origin is at the bottom left, so in a 960 by 600 window this reads column 850
            // and row 495, about 105 pixels below the top edge. The three channels are added up,
            // so one bright channel is enough to pass.
            glReadPixels(width - 110, height - 105, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            EXPECT_GT(pixel[0] + pixel[1] + pixel[2], 60);
            shown.Close();
        }});
    // Closing the window gives 0, unlike the 1 with which a prepared profile lets the start go on.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(frames, 4u);
    // With a mask of 0, SDL_WasInit reports all subsystems that are still initialised, so one left
    // running would show here.
    EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL is shut down again";
}

}  // namespace
