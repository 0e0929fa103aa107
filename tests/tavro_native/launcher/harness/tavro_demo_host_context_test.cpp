// The host context's pieces that need no framework: archive path texts, the JSON writer and the
// launch marker with its delayed deletion.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "fast/backends/vulkan/scoped_env.h"
#include "fast/window/fast3d_window.h"
#include "tavro_native/launcher/harness/tavro_demo_host_clock.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"
#include "platform/file_lock.h"
#include "tavro_test/child_process.h"
#include "tavro_test/machine_wait.h"
#include "vorn/Context.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(ResolveHostResourcePathTest, DriveAndUrlTextsAreNormalisedWithSlashesAndTheRestMadeAbsolute) {
    const fs::path cwd = fs::current_path();
    struct Case {
        fs::path input;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\games\\sondrel\\res", "C:/games/sondrel/res"},
        {"C:/games/./sondrel/../res", "C:/games/res"},
        // A backslash is a file-name byte here, so ".." between backslashes is no step up.
        {"D:\\a\\..\\b", "D:/a/../b"},
        {"http://host//pack.vka", "http:/host/pack.vka"},
        {"res", (cwd / "res").string()},
        {"res/../other", (cwd / "res/../other").string()},
        {"a\\b", (cwd / "a\\b").string()},
        {"/srv/data/main.vka", "/srv/data/main.vka"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveHostResourcePath(c.input), c.expected) << c.input;
}

class WriteJsonFileTest : public vorn_test::AppDirectoryTest {};

TEST_F(WriteJsonFileTest, WritesTwoSpaceIndentedUtf8WithOneLineEndIntoNewFolders) {
    const nlohmann::json document{{"name", "S\u00f8ndrel"}, {"count", 2}, {"list", {1, 2}}};
    WriteJsonFile(Dir() / "reports" / "deep" / "run.json", document);
    EXPECT_EQ(vorn_test::ReadFile(Dir() / "reports" / "deep" / "run.json"),
              "{\n  \"count\": 2,\n  \"list\": [\n    1,\n    2\n  ],\n  \"name\": \"S\xc3\xb8ndrel\"\n}\n");

    // Rewritten in place, truncated.
    WriteJsonFile(Dir() / "reports" / "deep" / "run.json", nlohmann::json{{"a", 1}});
    EXPECT_EQ(vorn_test::ReadFile(Dir() / "reports" / "deep" / "run.json"), "{\n  \"a\": 1\n}\n");
}

TEST_F(WriteJsonFileTest, AnEmptyPathWritesNothing) {
    EXPECT_NO_THROW(WriteJsonFile({}, nlohmann::json{{"a", 1}}));
    EXPECT_TRUE(fs::is_empty(Dir()));
}

TEST_F(WriteJsonFileTest, AFileThatCannotBeOpenedOrFilledThrowsNamingIt) {
    fs::create_directories(Dir() / "taken");
    const struct {
        fs::path target;
        std::string error;
    } cases[] = {
        {Dir() / "taken", "could not atomically replace JSON file " + (Dir() / "taken").string() + ": Is a directory"},
        {"/dev/full", "could not write JSON file /dev/full: No space left on device"},
    };
    for (const auto& c : cases) {
        try {
            WriteJsonFile(c.target, nlohmann::json{{"a", std::string(100000, 'x')}});
            ADD_FAILURE() << "no error for " << c.target;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
    }
    // A device is written through, never replaced by a plain file.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_directory(Dir() / "taken"));
}

TEST_F(WriteJsonFileTest, ALinkStaysALinkAndItsFileTakesTheText) {
    vorn_test::WriteFile(Dir() / "real.json", "old");
    fs::create_symlink(Dir() / "real.json", Dir() / "link.json");
    WriteJsonFile(Dir() / "link.json", nlohmann::json{{"a", 1}});
    EXPECT_TRUE(fs::is_symlink(Dir() / "link.json"));
    EXPECT_EQ(vorn_test::ReadFile(Dir() / "real.json"), "{\n  \"a\": 1\n}\n");
}

TEST_F(WriteJsonFileTest, AFailedWriteKeepsTheEarlierFileWholeAndOutsideBytesCostACharacter) {
    const fs::path folder = Dir() / "locked";
    WriteJsonFile(folder / "run.json", nlohmann::json{{"name", std::string("a\xff" "b")}});
    EXPECT_EQ(vorn_test::ReadFile(folder / "run.json"), "{\n  \"name\": \"a\xef\xbf\xbd" "b\"\n}\n");

    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        try {
            WriteJsonFile(folder / "run.json", nlohmann::json{{"a", 1}});
            ADD_FAILURE() << "a read-only folder took the file";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()),
                      "could not write JSON file " + (folder / "run.json").string() + ": Permission denied");
        }
    }
    fs::permissions(folder, fs::perms::owner_all);
    if (::geteuid() != 0) {
        EXPECT_EQ(vorn_test::ReadFile(folder / "run.json"), "{\n  \"name\": \"a\xef\xbf\xbd" "b\"\n}\n");
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"run.json"}) << "a temporary was left behind";
}

class HostContextLookupTest : public vorn_test::AppDirectoryTest {};

std::string ThrownText(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "<nothing thrown>";
}

TEST_F(HostContextLookupTest, WithoutAWindowOrRendererTheLookupsThrowTheirTexts) {
    EXPECT_EQ(ThrownText([] { GetActiveFast3dWindowForDemo(); }), "active runtime/quarrow window is not Fast3dWindow");
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Lookup Test", "lookup", "lookup.json");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(ThrownText([] { GetActiveFast3dWindowForDemo(); }), "active runtime/quarrow window is not Fast3dWindow");
    ASSERT_TRUE(context->InitConfiguration());
    ASSERT_TRUE(context->InitConsoleVariables());
    Fast::Fast3dWindow window;  // never initialised: no rendering API yet
    EXPECT_EQ(ThrownText([&] { GetActiveRenderingApiForDemo(window); }),
              "Fast3dWindow did not expose a rendering API");
    DestroyContextForDemo();
    EXPECT_EQ(Vorn::Context::GetRawInstance(), nullptr);
}

TEST_F(HostContextLookupTest, TheFatalErrorIsLoggedAtCriticalLevelAndTeardownNeedsNoContext) {
    EXPECT_NO_THROW(LogFatalErrorForDemo("before any context"));
    EXPECT_NO_THROW(DestroyContextForDemo());
    fs::create_directories(Dir() / "logs");
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Fatal Test", "fatal", "fatal.json");
    ASSERT_NE(context, nullptr);
    EXPECT_NO_THROW(LogFatalErrorForDemo("no logger yet"));
    ASSERT_TRUE(context->InitLogging(spdlog::level::debug, spdlog::level::warn));
    LogFatalErrorForDemo("the archive is damaged");
    LogFatalErrorForDemo(nullptr);
    // The logger writes on its own thread; its teardown drains it.
    DestroyContextForDemo();
    EXPECT_EQ(Vorn::Context::GetRawInstance(), nullptr);
    const std::string log = vorn_test::ReadFile(Dir() / "logs" / "fatal.log");
    EXPECT_NE(log.find("[critical] tavro_native_game: the archive is damaged"), std::string::npos) << log;
    EXPECT_NE(log.find("[critical] tavro_native_game: unknown error"), std::string::npos) << log;
    EXPECT_EQ(log.find("no logger yet"), std::string::npos) << log;
}

using DataFolderLockTest = vorn_test::AppDirectoryTest;

// The leftovers of saves killed before their rename: the copy that takes the data folder's lock
// removes its files' "<name>.tmp.<n>" and nothing else; a second copy removes none, and while a copy
// on another configuration of the folder runs, the files they share keep theirs. Each start runs in a
// child: the lock is the process's.
TEST_F(DataFolderLockTest, TheLockHolderRemovesItsFilesLeftoverTemporariesAndNothingElse) {
    const fs::path config = Dir() / "tavro_native_game.json";
    const fs::path linked = Dir() / "dotfiles" / "controls.json";
    fs::create_directories(linked.parent_path());
    fs::create_directories(Dir() / "savestates.json.tmp.9");  // a folder of the player's
    fs::create_symlink(fs::path("dotfiles") / "controls.json", Dir() / "tavro_controls.json");
    const std::vector<std::string> own = {"tavro_native_game.json.tmp.0"};
    const std::vector<std::string> shared = {"savestates.json.tmp.12", "game_language.json.tmp.3"};
    const std::vector<std::string> others = {
        "tavro_native_game.json", "savestates.json", "savestates.json.tmp", "savestates.json.tmp.3x",
        "tavro_native_game.json.tmp.", "notes.txt.tmp.1", "other.json.tmp.1", "savestates.json.unreadable",
        "xsavestates.json.tmp.1"};
    for (const auto* names : {&own, &shared, &others}) {
        for (const std::string& name : *names) vorn_test::WriteFile(Dir() / name, "kept?");
    }
    vorn_test::WriteFile(linked.string() + ".tmp.4", "kept?");
    const auto start = [&] {
        return tavro_test::RunInChild([&] { return LockDataFolderForDemo(config.string()).value_or("held"); });
    };
    const auto present = [&](const std::vector<std::string>& names) {
        std::vector<std::string> found;
        for (const std::string& name : names) {
            if (fs::exists(Dir() / name)) found.push_back(name);
        }
        return found;
    };
    const std::vector<std::string> none;
    {
        const tavro_platform::FileLock running((config.string() + ".lock"));
        ASSERT_EQ(running.GetState(), tavro_platform::FileLock::State::Held);
        EXPECT_EQ(start().output.rfind("Another copy of Velluna Sondrel is using the data folder ", 0), 0u);
        EXPECT_EQ(present(own), own);
        EXPECT_EQ(present(shared), shared);
    }
    {
        const tavro_platform::FileLock running(Dir() / "other.json.lock");
        EXPECT_EQ(start().output, "held");
        EXPECT_EQ(present(own), none);
        EXPECT_EQ(present(shared), shared);
        EXPECT_TRUE(fs::exists(linked.string() + ".tmp.4"));
    }
    EXPECT_EQ(start().output, "held");
    EXPECT_EQ(present(shared), none);
    EXPECT_FALSE(fs::exists(linked.string() + ".tmp.4"));
    EXPECT_EQ(present(others), others);
    EXPECT_TRUE(fs::is_directory(Dir() / "savestates.json.tmp.9"));
    EXPECT_TRUE(fs::is_symlink(Dir() / "tavro_controls.json"));
}

// The holder looks at the other configurations' locks of its folder without taking them: a copy starting
// on one of them in that moment takes its lock. Every start and look runs in one child, against a copy
// that starts and quits on the other configuration over and over meanwhile.
TEST_F(DataFolderLockTest, ASecondCopyStartingWhileTheHolderLooksIsNotToldAnotherCopyRuns) {
    const fs::path other = Dir() / "other.json.lock";
    const std::string configurations[] = {(Dir() / "first.json").string(), (Dir() / "second.json").string()};
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        std::atomic<bool> done{false};
        std::atomic<int> starts{0};
        std::atomic<int> told{0};
        std::thread copy([&] {
            while (!done.load()) {
                const tavro_platform::FileLock starting(other);
                if (starting.GetState() != tavro_platform::FileLock::State::Held) ++told;
                ++starts;
            }
        });
        std::string refused;
        for (int look = 0; look < 4000 || starts.load() < 1000; ++look) {
            if (const auto notice = LockDataFolderForDemo(configurations[look % 2])) refused = *notice;
        }
        done = true;
        copy.join();
        return std::to_string(told.load()) + " told" + refused;
    });
    EXPECT_EQ(outcome.output, "0 told");
    // A copy that holds its lock is still seen, and the holder removes none of the files they share.
    const tavro_platform::FileLock running(other);
    ASSERT_EQ(running.GetState(), tavro_platform::FileLock::State::Held);
    vorn_test::WriteFile(Dir() / "savestates.json.tmp.1", "shared");
    EXPECT_EQ(tavro_test::RunInChild([&] { return LockDataFolderForDemo(configurations[0]).value_or("held"); }).output,
              "held");
    EXPECT_TRUE(fs::exists(Dir() / "savestates.json.tmp.1"));
}

// On a file system without OFD record locks another configuration's running copy sets no record, and
// the holder's look finds it in the system's lock list instead: the files they share keep their
// temporaries, and the log is told what the look fell back on and that the holder's own record is missing.
TEST_F(DataFolderLockTest, WithoutRecordLocksARunningCopyIsStillSeenAndTheFallbackIsLogged) {
    tavro_platform::SimulateNoRecordLocks(true);
    struct Restore {
        ~Restore() { tavro_platform::SimulateNoRecordLocks(false); }
    } restore;
    const fs::path other = Dir() / "other.json.lock";
    const tavro_platform::FileLock running(other);
    ASSERT_EQ(running.GetState(), tavro_platform::FileLock::State::Held);
    vorn_test::WriteFile(Dir() / "savestates.json.tmp.1", "being written");
    const std::string configuration = (Dir() / "first.json").string();
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([&] {
        std::vector<std::string> lines;
        const std::optional<std::string> notice = LockDataFolderForDemo(configuration, &lines);
        std::string text = notice.value_or("held");
        for (const std::string& line : lines) text += "\n" + line;
        return text;
    });
    EXPECT_EQ(outcome.output, "held\nThe data folder lock " + configuration +
                                  ".lock is held without the record other copies look for (Invalid argument): they "
                                  "find it in the system's lock list\nData folder lock look: the lock " +
                                  other.string() +
                                  " shows no record (record locks: Invalid argument); the system's lock list shows it "
                                  "held");
    EXPECT_EQ(vorn_test::ReadFile(Dir() / "savestates.json.tmp.1"), "being written");
}

class LaunchMarkerTest : public vorn_test::AppDirectoryTest {
protected:
    void SetUp() override {
        AppDirectoryTest::SetUp();
        DemoHostClock clock;
        clock.launchMarkerLifetime = std::chrono::hours(1);
        previous_ = InstallDemoHostClock(clock);
    }
    void TearDown() override {
        InstallDemoHostClock(previous_);
        AppDirectoryTest::TearDown();
    }

    static std::string Safe() {
        const char* value = std::getenv("CORVANE_SAFE_PRESENTATION");
        return value != nullptr ? value : "<unset>";
    }

    vulkan_backend_test::ScopedEnv safe_{"CORVANE_SAFE_PRESENTATION", nullptr};
    DemoHostClock previous_;
};

TEST_F(LaunchMarkerTest, ALeftoverFileOrFolderAsksForSafePresentationAndNoneLeavesTheVariable) {
    ArmLaunchMarker("fresh.json");
    EXPECT_EQ(Safe(), "<unset>");
    ASSERT_TRUE(fs::is_regular_file(Dir() / "fresh.json.launching"));
    EXPECT_EQ(vorn_test::ReadFile(Dir() / "fresh.json.launching"), "Corvane launch in progress\n");

    setenv("CORVANE_SAFE_PRESENTATION", "set by the user", 1);
    ArmLaunchMarker("other.json");
    EXPECT_EQ(Safe(), "set by the user");

    unsetenv("CORVANE_SAFE_PRESENTATION");
    ArmLaunchMarker("fresh.json");  // the previous arming's marker is still there
    EXPECT_EQ(Safe(), "the previous launch ended within its first minute");

    // An empty folder of that name is no marker anyone keeps: it goes, and the marker takes its place.
    unsetenv("CORVANE_SAFE_PRESENTATION");
    fs::create_directories(Dir() / "empty.json.launching");
    ArmLaunchMarker("empty.json");
    EXPECT_EQ(Safe(), "the previous launch ended within its first minute");
    EXPECT_TRUE(fs::is_regular_file(Dir() / "empty.json.launching"));
}

// A marker that cannot be removed would reset the settings at every start and pass each for an early
// end: the start says so on standard error, naming the file and the reason, and the reason the settings
// hear is that. A folder with something in it stands for such a marker for anyone, a file in a
// read-only folder for anyone but root.
TEST_F(LaunchMarkerTest, AMarkerThatCannotBeRemovedIsSaidWithItsPath) {
    struct Case {
        const char* name;
        fs::path folder;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    std::vector<Case> cases{{"a folder with a file in it", Dir(),
                             [](const fs::path& marker) {
                                 fs::create_directories(marker);
                                 vorn_test::WriteFile(marker / "inside", "kept");
                             },
                             std::make_error_code(std::errc::directory_not_empty).message()}};
    if (::geteuid() != 0) {
        cases.push_back({"a file in a read-only folder", Dir() / "locked",
                         [](const fs::path& marker) {
                             vorn_test::WriteFile(marker, "Corvane launch in progress\n");
                             fs::permissions(marker.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
                         },
                         std::make_error_code(std::errc::permission_denied).message()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsetenv("CORVANE_SAFE_PRESENTATION");
        const fs::path marker = c.folder / "stuck.json.launching";
        fs::create_directories(c.folder);
        c.make(marker);
        testing::internal::CaptureStderr();
        ArmLaunchMarker((c.folder / "stuck.json").string());
        const std::string errors = testing::internal::GetCapturedStderr();
        fs::permissions(c.folder, fs::perms::owner_all);
        EXPECT_NE(errors.find("The launch marker " + marker.string() + " could not be removed (" + c.reason +
                              "): until it is gone, every start resets display, resolution, anti-aliasing and "
                              "upscaler settings to safe values\n"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(Safe(), "the launch marker " + marker.string() + " could not be removed");
        fs::remove_all(marker);
    }
}

TEST_F(LaunchMarkerTest, AConfigurationInAMissingSubFolderGetsItsMarkerThereAndTheClearRemovesIt) {
    ArmLaunchMarker("settings/nested/run.json");
    const fs::path marker = Dir() / "settings" / "nested" / "run.json.launching";
    EXPECT_TRUE(fs::is_regular_file(marker));
    EXPECT_EQ(LaunchMarkerPathForDemo(), marker);
    ClearLaunchMarkerForDemo();
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(LaunchMarkerPathForDemo(), marker) << "the path is kept";
    EXPECT_NO_THROW(ClearLaunchMarkerForDemo());
}

TEST_F(LaunchMarkerTest, TheMarkerThreadDeletesTheMarkerOnceItsLifetimeHasPassed) {
    DemoHostClock clock;
    clock.launchMarkerLifetime = std::chrono::milliseconds(20);
    InstallDemoHostClock(clock);
    ArmLaunchMarker("short.json");
    const fs::path marker = Dir() / "short.json.launching";
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_TRUE(tavro_test::WaitUntil([&] { return !fs::exists(marker); }, std::chrono::seconds(10),
                                      std::chrono::milliseconds(10)));
    // The clear after the thread finds nothing and says nothing.
    EXPECT_NO_THROW(ClearLaunchMarkerForDemo());
}

// The marker of a relative configuration path is the one in the folder of the start: a later change of
// the working folder neither keeps it (thread and clear) nor removes a namesake in the new folder.
TEST_F(LaunchMarkerTest, TheMarkerIsResolvedAtTheStartAgainstTheWorkingFolderThen) {
    for (const bool byThread : {true, false}) {
        SCOPED_TRACE(byThread ? "the thread" : "the clear");
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        auto doneHolder = std::make_shared<std::promise<void>>(std::move(done));
        DemoHostClock clock;
        clock.sleep = [released, doneHolder](std::chrono::nanoseconds) {
            released.wait();
            doneHolder->set_value();
        };
        InstallDemoHostClock(clock);
        const fs::path start = fs::current_path();
        ArmLaunchMarker("moved.json");
        const fs::path marker = start / "moved.json.launching";
        ASSERT_TRUE(fs::is_regular_file(marker));
        EXPECT_EQ(LaunchMarkerPathForDemo(), marker);

        fs::create_directories(Dir() / "elsewhere");
        fs::current_path(Dir() / "elsewhere");
        vorn_test::WriteFile(Dir() / "elsewhere" / "moved.json.launching", "not this run's\n");
        if (byThread) {
            release.set_value();
            ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            // The thread removes after its sleep returns.
            for (int i = 0; i < 500 && fs::exists(marker); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        } else {
            ClearLaunchMarkerForDemo();
        }
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_TRUE(fs::exists(Dir() / "elsewhere" / "moved.json.launching"));
        fs::remove(Dir() / "elsewhere" / "moved.json.launching");
        fs::current_path(start);
        if (!byThread) {
            release.set_value();
            ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        }
    }
}

}  // namespace
