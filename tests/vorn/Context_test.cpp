/*
 * Tests the life of the single Vorn::Context and its init operations one at a time: creation,
 * repeated calls, teardown, logging, paths and audio. Most tests create an uninitialised instance,
 * install just the services they need and then look at what the context or the directory holds.
 * The instance is shared by the whole process, and a create call while one exists returns the old
 * one, so tests that need a new one destroy the old one first. Logging also changes spdlog's
 * default logger, which teardown puts back.
 */
#include "vorn/Context.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/executable_path.h"
#include "vorn/EventSystem.h"
#include "vorn/audio/Audio.h"
#include "vorn/config/Config.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn_test_support.h"

namespace {

using json = nlohmann::json;
using vorn_test::FileEvent;
using vorn_test::ReadFile;
using Vorn::Context;

class ContextTest : public vorn_test::AppDirectoryTest {};

// "[YYYY-MM-DD hh:mm:ss.mmm] [<file>:<line>] [<level>] <message>": gives file, level and message.
bool ParseLogLine(const std::string& line, std::string* file, std::string* level, std::string* message) {
    // Each # stands for one digit and every other character must match exactly.
    const std::string stamp = "[####-##-## ##:##:##.###] [";
    // Makes sure that the loop below can index the line as far as the stamp reaches.
    if (line.size() < stamp.size()) return false;
    for (std::size_t i = 0; i < stamp.size(); ++i) {
        // The cast is needed because isdigit is undefined for negative char values, which
        // non-ASCII bytes can have.
        if (stamp[i] == '#' ? !std::isdigit(static_cast<unsigned char>(line[i])) : line[i] != stamp[i]) return false;
    }
    const std::size_t sourceEnd = line.find("] [", stamp.size());
    // If sourceEnd is npos, adding 3 wraps round to 2 and the search still runs within bounds. The
    // test on the next line then rejects the line.
    const std::size_t levelEnd = line.find("] ", sourceEnd + 3);
    if (sourceEnd == std::string::npos || levelEnd == std::string::npos) return false;
    const std::string source = line.substr(stamp.size(), sourceEnd - stamp.size());
    // Searches from the right because the path may contain colons itself. For
    // "dir/Context_test.cpp:42" the file becomes "Context_test.cpp" and 42 is checked to be digits
    // only.
    const std::size_t colon = source.rfind(':');
    // A colon with nothing after it is refused here, since the digit loop would accept an empty
    // number.
    if (colon == std::string::npos || colon + 1 == source.size()) return false;
    for (std::size_t i = colon + 1; i < source.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(source[i]))) return false;
    }
    *file = std::filesystem::path(source.substr(0, colon)).filename().string();
    *level = line.substr(sourceEnd + 3, levelEnd - sourceEnd - 3);
    *message = line.substr(levelEnd + 2);
    return true;
}

TEST_F(ContextTest, OneInstanceFromCreationToDestruction) {
    vorn_test::LogCapture log;
    EXPECT_EQ(Context::GetRawInstance(), nullptr);
    Context* first = Context::CreateUninitializedInstance("Game Title", "game", "first.json");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Context::GetRawInstance(), first);
    // The second set of names is ignored. The config file name is not visible directly, so saving
    // below shows which one was kept: first.json appears and second.json does not.
    EXPECT_EQ(Context::CreateUninitializedInstance("Other", "other", "second.json"), first);
    EXPECT_EQ(log.Count("debug Trying to create an uninitialized context when it already exists. Returning existing."), 1u);
    EXPECT_EQ(first->GetName(), "Game Title");
    EXPECT_EQ(first->GetShortName(), "game");
    ASSERT_TRUE(first->InitConfiguration());
    ASSERT_TRUE(first->GetConfig()->Save());
    EXPECT_TRUE(std::filesystem::exists(Dir() / "first.json"));
    EXPECT_FALSE(std::filesystem::exists(Dir() / "second.json"));

    Context::DestroyInstance();
    EXPECT_EQ(Context::GetRawInstance(), nullptr);
    // Destroying with no instance left has no effect.
    Context::DestroyInstance();
    EXPECT_EQ(Context::GetRawInstance(), nullptr);
}

TEST_F(ContextTest, InitOperationsInstallOnceAndKeepTheFirstService) {
    vorn_test::LogCapture log;
    Context* context = Context::CreateUninitializedInstance("Title", "title", "settings.json");
    EXPECT_EQ(context->GetConfig(), nullptr);
    EXPECT_EQ(context->GetConsoleVariables(), nullptr);
    EXPECT_EQ(context->GetEventSystem(), nullptr);
    EXPECT_EQ(context->GetResourceManager(), nullptr);
    EXPECT_EQ(context->GetWindow(), nullptr);

    ASSERT_TRUE(context->InitConfiguration());
    const auto config = context->GetConfig();
    // Repeating an init operation returns true without replacing the service, so pointers that
    // others already hold stay current. The same is checked for the variables and the events.
    EXPECT_TRUE(context->InitConfiguration());
    EXPECT_EQ(context->GetConfig(), config);
    ASSERT_TRUE(context->InitConsoleVariables());
    const auto variables = context->GetConsoleVariables();
    EXPECT_TRUE(context->InitConsoleVariables());
    EXPECT_EQ(context->GetConsoleVariables(), variables);
    ASSERT_TRUE(context->InitEventSystem());
    const auto events = context->GetEventSystem();
    EXPECT_TRUE(context->InitEventSystem());
    EXPECT_EQ(context->GetEventSystem(), events);

    // A refused null deck leaves the place free, so the real deck below can still be installed.
    // Only after that are further decks ignored.
    EXPECT_FALSE(context->InitControlDeck(nullptr));
    EXPECT_EQ(log.Count("error Failed to initialize control deck"), 1u);
    EXPECT_EQ(context->GetControlDeck(), nullptr);
    const auto deck = std::make_shared<Quarrow::Legacy::ControlDeck>();
    EXPECT_TRUE(context->InitControlDeck(deck));
    EXPECT_TRUE(context->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>()));
    EXPECT_EQ(context->GetControlDeck(), deck);
}

TEST_F(ContextTest, TeardownSavesTheConfigurationOnce) {
    Context* context = Context::CreateUninitializedInstance("Title", "title", "settings.json");
    ASSERT_TRUE(context->InitConfiguration());
    ASSERT_TRUE(context->InitConsoleVariables());
    context->GetConfig()->SetInt("Window.Width", 800);
    context->GetConsoleVariables()->SetInteger("gNotSaved", 1);

    // Started after the set-up, so it sees only what teardown writes.
    vorn_test::FolderWatch watch(Dir());
    Context::DestroyInstance();
    std::size_t saves = 0;
    // A save reaches its final name by a rename, so each MovedTo event for settings.json is one
    // save. The bool adds 0 or 1 to the count.
    for (const FileEvent& event : watch.Take()) saves += event.kind == FileEvent::MovedTo && event.name == "settings.json";
    EXPECT_EQ(saves, 1u);
    // The configuration is saved; console variables reach it only through their own Save.
    EXPECT_EQ(json::parse(ReadFile(Dir() / "settings.json")), json::parse(R"({"Window":{"Width":800}})"));

    // This context never gets a configuration, so its teardown has nothing to save and the folder
    // stays untouched.
    Context::CreateUninitializedInstance("Title", "title", "other.json");
    vorn_test::FolderWatch quiet(Dir());
    Context::DestroyInstance();
    EXPECT_TRUE(quiet.Take().empty());
}

TEST_F(ContextTest, LogFileKeepsWarningsAndAboveWithTheirSourceAndRotatesOnOpen) {
    // Opened before any context, so it listens on the earlier default logger. It must receive the
    // two messages logged after teardown and none of those logged while a context was alive.
    vorn_test::LogCapture earlier;
    std::filesystem::create_directory(Dir() / "logs");
    // Two lifetimes are needed to see the rotation: opening the log for the second moves the first
    // one's file to title.1.log.
    for (const char* lifetime : {"first", "second"}) {
        Context* context = Context::CreateUninitializedInstance("Title", "title", "None");
        ASSERT_TRUE(context->InitLogging(spdlog::level::debug, spdlog::level::warn));
        // The second call must not open the file again. That would rotate once more, and the check
        // that title.2.log does not exist guards against it.
        EXPECT_TRUE(context->InitLogging(spdlog::level::debug, spdlog::level::warn));
        EXPECT_EQ(spdlog::default_logger(), context->GetLogger());
        SPDLOG_DEBUG("debug line {}", lifetime);
        SPDLOG_INFO("info line {}", lifetime);
        SPDLOG_WARN("warn line {}", lifetime);
        SPDLOG_ERROR("error line {}", lifetime);
        // Ends the logging thread, so both files are complete when they are read below.
        Context::DestroyInstance();
        SPDLOG_WARN("after the context is gone");  // goes to the library's earlier default logger
    }
    EXPECT_EQ(earlier.Count("warning after the context is gone"), 2u);
    EXPECT_EQ(earlier.Count(" line "), 0u);
    const std::string newest = ReadFile(Dir() / "logs" / "title.log");
    const std::string older = ReadFile(Dir() / "logs" / "title.1.log");
    EXPECT_FALSE(std::filesystem::exists(Dir() / "logs" / "title.2.log"));

    for (const auto& [text, lifetime] : {std::pair{older, std::string("first")}, std::pair{newest, std::string("second")}}) {
        std::istringstream lines(text);
        std::vector<std::string> seen;
        for (std::string entry; std::getline(lines, entry);) {
            std::string file, level, message;
            ASSERT_TRUE(ParseLogLine(entry, &file, &level, &message)) << entry;
            EXPECT_EQ(file, "Context_test.cpp");
            seen.push_back(level + " " + message);
        }
        // The exact list shows that debug and info records were left out and that neither file
        // holds lines of the other lifetime.
        EXPECT_EQ(seen, (std::vector<std::string>{"warning warn line " + lifetime, "error error line " + lifetime}));
    }
}

TEST_F(ContextTest, ALogFileThatCannotBeOpenedIsNamedOnStandardErrorAndWarningsGoThereInstead) {
    // With a regular file in the folder's place, logs/title.log cannot be opened and the system
    // answers "Not a directory".
    vorn_test::WriteFile(Dir() / "logs", "a file where the folder should be");
    Context* context = Context::CreateUninitializedInstance("Title", "title", "None");
    // Capturing starts before InitLogging because the notice about the log file is written during
    // that call.
    testing::internal::CaptureStderr();
    // Losing the log file is no failure: the call succeeds and a logger still exists, now writing
    // to standard error at the same level.
    EXPECT_TRUE(context->InitLogging(spdlog::level::debug, spdlog::level::warn));
    ASSERT_NE(context->GetLogger(), nullptr);
    SPDLOG_WARN("still logged");
    SPDLOG_INFO("below the level");
    // The pool's thread writes every queued record before it ends.
    Context::DestroyInstance();
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("The log file could not be opened, running without one"), std::string::npos) << output;
    EXPECT_NE(output.find("logs/title.log"), std::string::npos) << output;
    EXPECT_NE(output.find("Not a directory"), std::string::npos) << output;
    EXPECT_NE(output.find("[warning] still logged\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("below the level"), std::string::npos) << output;
}

TEST_F(ContextTest, ApplicationPaths) {
    EXPECT_EQ(Context::GetAppDirectoryPath(), ".");
    // Paths are normalised by their text: "." and doubled slashes go, ".." removes the part before
    // it, and a trailing slash stays. An absolute path is not placed under the application
    // directory.
    EXPECT_EQ(Context::GetPathRelativeToAppDirectory("logs/app.log"), "logs/app.log");
    EXPECT_EQ(Context::GetPathRelativeToAppDirectory("./logs/../logs/app.log"), "logs/app.log");
    EXPECT_EQ(Context::GetPathRelativeToAppDirectory("/data/../cfg.json"), "/cfg.json");
    EXPECT_EQ(Context::GetPathRelativeToAppDirectory("None"), "None");
    EXPECT_EQ(Context::GetPathRelativeToAppDirectory("a//b/./c/"), "a/b/c/");

    const auto executable = tavro_platform::ExecutablePath();
    ASSERT_TRUE(executable.has_value());
    // The expected bundle folder is taken from the running executable, so the test does not depend
    // on where it was built.
    const std::string bundle = executable->parent_path().string();
    EXPECT_EQ(Context::GetAppBundlePath(), bundle);
    EXPECT_EQ(Context::GetPathRelativeToAppBundle("x.txt"), bundle + "/x.txt");

    vorn_test::WriteFile(Dir() / "here.txt", "");
    EXPECT_EQ(Context::LocateFileAcrossAppDirs("here.txt"), "here.txt");
    // The probe program lies beside this test program only.
    EXPECT_EQ(Context::LocateFileAcrossAppDirs("vorn_config_writer_probe"), bundle + "/vorn_config_writer_probe");
    // A file found nowhere still gives a path, in the application directory. It keeps its "./",
    // unlike the path of a file found there.
    EXPECT_EQ(Context::LocateFileAcrossAppDirs("nowhere.txt"), "./nowhere.txt");
}

TEST_F(ContextTest, AudioServiceIsInstalledOnceWithItsPlayer) {
    // SDL's dummy driver needs no sound device. The variable must be set before InitAudio, which
    // opens the player.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Context* context = Context::CreateUninitializedInstance("Title", "title", "settings.json");
    // Audio needs the configuration, as the backend it settles on is stored there.
    ASSERT_TRUE(context->InitConfiguration());
    ASSERT_TRUE(context->InitAudio(Vorn::AudioSettings{32728, 160, 3273, 0}));
    const auto audio = context->GetAudio();
    ASSERT_NE(audio, nullptr);
    const auto player = audio->GetAudioPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->IsInitialized());
    EXPECT_EQ(player->GetDesiredBuffered(), 3273);
    // The default settings are ignored because audio is already installed. Both the service and
    // its player stay the same objects.
    EXPECT_TRUE(context->InitAudio(Vorn::AudioSettings{}));
    EXPECT_EQ(context->GetAudio(), audio);
    EXPECT_EQ(audio->GetAudioPlayer(), player);
    // The resolved backend is written back.
    EXPECT_EQ(context->GetConfig()->GetString("Window.AudioBackend"), "sdl");
    // The environment belongs to the whole process, so the variable is removed again for the tests
    // that run later.
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
