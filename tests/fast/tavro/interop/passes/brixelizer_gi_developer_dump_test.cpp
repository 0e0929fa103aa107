/*
 * Starts the pass in a forked child under chosen values of two environment variables, then
 * compares the child's exit code and standard error with what the case expects. The child inherits
 * a pipe as its standard error, and the parent reads that pipe to its end before collecting the
 * exit status. A fixture supplies an empty folder for each test, named in the dump variable and
 * checked to be still empty after every run.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/interop/passes/brixelizer_gi_pass.h"
#include "fast/tavro/interop/passes/brixelizer_scene.h"

namespace {

using namespace Fast::Tavro;

struct ChildResult {
    int exitCode = -1;
    std::string standardError;
};

// An empty string is still set as a variable, so "unset" and "set but empty" reach the child as
// two distinct cases.
void SetOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

// Initializes a pass twice and shuts it down in a child process with the given environment, so the
// switch is read from a fresh environment and standard error can be captured whole.
ChildResult RunInitializeTwice(const std::optional<std::string>& dump, const std::optional<std::string>& frame) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        SetOrUnset("TAVRO_GRAPHICS_BRIXELIZER_GI_DUMP", dump);
        SetOrUnset("TAVRO_GRAPHICS_BRIXELIZER_GI_DUMP_FRAME", frame);
        {
            NriInteropContext context;
            BrixelizerScene scene;
            BrixelizerGiPass pass;
            const bool initialized = pass.Initialize(nullptr, nullptr, context, scene);
            const bool again = pass.Initialize(nullptr, nullptr, context, scene);
            pass.Shutdown();
            // Both calls must fail; a success ends the child with 2. Otherwise the scope closes
            // first, so the destructors run before the exit with 0 and anything they print is
            // captured too.
            if (initialized || again) {
                _exit(2);
            }
        }
        _exit(0);
    }
    // The parent has to drop its own write end, or read would never report end of file. Reading
    // before waitpid also keeps a child with much output from blocking on a full pipe.
    close(fds[1]);
    ChildResult result;
    char buffer[512];
    for (ssize_t count; (count = read(fds[0], buffer, sizeof buffer)) > 0;) {
        result.standardError.append(buffer, static_cast<std::size_t>(count));
    }
    close(fds[0]);
    int status = 0;
    // A child killed by a signal has no exit status, so exitCode keeps its -1 and the test's check
    // against 0 fails.
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

class BrixelizerGiDeveloperDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("brixelizer_gi_dump_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // create_directory returns false for a folder that already exists, so leftovers under the
        // same process id and test name are removed first.
        std::filesystem::remove_all(folder_);
        ASSERT_TRUE(std::filesystem::create_directory(folder_));
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

TEST_F(BrixelizerGiDeveloperDumpTest, EveryInitializeAnnouncesTheDumpAndNothingIsWritten) {
    const std::string folder = folder_.string();
    const auto line = [&](const char* frame) {
        return "CORVANE_GLOBAL_ILLUMINATION developer dump=" + folder + " frame=" + frame + "\n";
    };
    struct Case {
        const char* name;
        std::optional<std::string> dump;
        std::optional<std::string> frame;
        std::string expected;
    };
    const Case cases[] = {
        {"default frame", folder, std::nullopt, line("300") + line("300")},
        {"frame from the environment", folder, "42", line("42") + line("42")},
        {"large frame", folder, "18446744073709551615", line("18446744073709551615") + line("18446744073709551615")},
        {"frame that is not a number keeps the default", folder, "soon", line("300") + line("300")},
        {"unset", std::nullopt, "42", ""},
        {"empty", "", "42", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = RunInitializeTwice(c.dump, c.frame);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardError, c.expected);
        EXPECT_TRUE(std::filesystem::is_empty(folder_));
    }
}

}  // namespace
