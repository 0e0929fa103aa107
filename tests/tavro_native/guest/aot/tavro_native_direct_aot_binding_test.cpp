#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/shared_library.h"
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;
namespace fs = std::filesystem;

fs::path Fixture(const std::string& name) {
    return fs::path(TAVRO_AOT_FIXTURE_DIR) / ("title_aot_fixture_" + name + ".so");
}

// Everything the binding answers, as one line.
std::string Answers() {
    std::string text = "v2=" + std::to_string(TavroWholeAotPluginV2Available()) +
                       " observes=" + std::to_string(TavroWholeAotPluginObservesMemoryWrites()) +
                       " available=" + std::to_string(TavroWholeAotAvailable()) +
                       " active=" + std::to_string(TavroWholeAotPluginExecutionActive()) + " entries=";
    for (std::uint32_t entry : TavroWholeAotEntryPoints()) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "%x,", entry);
        text += hex;
    }
    return text;
}

std::string AnswersFor(const fs::path& module) {
    tavro_test::ChildOutcome outcome = tavro_test::RunInFreshChild([&] {
        ConfigureTitlePlugin(module);
        return Answers();
    });
    EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.output;
    return outcome.output;
}

struct VariantCase {
    const char* fixture;
    const char* answers;
};

TEST(TitlePluginBinding, EachDescriptorRuleGivesItsAnswer) {
    const std::string none = "v2=0 observes=0 available=0 active=0 entries=";
    const std::string direct = "v2=0 observes=1 available=1 active=0 entries=300000,300100,300200,300300,300400,";
    const VariantCase cases[] = {
        {"whole_valid", "v2=1 observes=1 available=1 active=0 entries=100000,100100,100200,100300,"},
        {"whole_visibility2", direct.c_str()},
        {"whole_size37", none.c_str()},
        {"whole_unsorted", none.c_str()},
        {"whole_duplicate", direct.c_str()},
        {"whole_null_function", none.c_str()},
        {"whole_layout_other", none.c_str()},  // its block-level descriptor is refused with it
        {"direct_only", direct.c_str()},
        {"direct_bad_index", none.c_str()},
    };
    for (const VariantCase& c : cases) {
        EXPECT_EQ(AnswersFor(Fixture(c.fixture)), c.answers) << c.fixture;
    }
}

TEST(TitlePluginBinding, AModuleBuiltAgainstAnotherMemoryLayoutIsRefusedWithItsReason) {
    // A module declaring the executable's layout, and one without the declaration, are used; one
    // declaring another layout is not, and says why.
    const auto refusal = [](const fs::path& module) {
        tavro_test::ChildOutcome outcome = tavro_test::RunInFreshChild([&] {
            ConfigureTitlePlugin(module);
            return TitlePluginRefusal();
        });
        EXPECT_TRUE(outcome.exited && outcome.exit_code == 0) << outcome.output;
        return outcome.output;
    };
    const fs::path other = fs::absolute(Fixture("whole_layout_other")).lexically_normal();
    EXPECT_EQ(refusal(other), "Title plugin was built against another guest memory layout: " + other.string());
    EXPECT_EQ(refusal(Fixture("whole_valid")), "");
    EXPECT_EQ(refusal(Fixture("direct_only")), "");
}

TEST(TitlePluginBinding, DeliveredPlaceholderOffersNoDescriptor) {
    EXPECT_EQ(AnswersFor(TAVRO_TITLE_AOT_PLACEHOLDER), "v2=0 observes=0 available=0 active=0 entries=");
}

TEST(TitlePluginBinding, DeliveredPlaceholderAnswersNullForAnyVersion) {
    std::string error;
    tavro_platform::SharedLibrary* library = tavro_platform::LoadSharedLibrary(TAVRO_TITLE_AOT_PLACEHOLDER, &error);
    ASSERT_NE(library, nullptr) << error;
    auto direct = reinterpret_cast<TavroDirectAotQueryFunction>(
        tavro_platform::FindSharedLibrarySymbol(library, kDirectAotQueryName));
    auto whole = reinterpret_cast<TavroWholeAotQueryFunction>(
        tavro_platform::FindSharedLibrarySymbol(library, kWholeAotQueryName));
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(whole, nullptr);
    for (std::uint32_t version : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
        EXPECT_EQ(direct(version), nullptr) << version;
        EXPECT_EQ(whole(version), nullptr) << version;
    }
}

TEST(TitlePluginBinding, ConfigureAfterAnyQueryThrows) {
    tavro_test::ChildOutcome outcome = tavro_test::RunInFreshChild([] {
        (void)TavroWholeAotAvailable();  // nothing beside the test program: no module
        try {
            ConfigureTitlePlugin(Fixture("whole_valid"));
        } catch (const std::runtime_error& e) {
            return std::string(e.what()) + "|" + Answers();
        }
        return std::string("no exception");
    });
    EXPECT_EQ(outcome.output, "Title plugin was already queried|v2=0 observes=0 available=0 active=0 entries=");
}

TEST(TitlePluginBinding, ConfigureRefusesAMissingFileButKeepsTheNormalisedPath) {
    tavro_test::TempDir dir;
    const fs::path given = dir.Path() / "sub" / ".." / ".";
    // The new process has a folder of its own: it names the path it expects on the first line.
    tavro_test::ChildOutcome outcome = tavro_test::RunInFreshChild([&] {
        std::string text;
        try {
            ConfigureTitlePlugin(given);
        } catch (const std::runtime_error& e) {
            text = e.what();
        }
        // The stays-selected path is what the first query tries; a folder loads nothing.
        return fs::absolute(given).lexically_normal().string() + "\n" + text + "|" + Answers();
    });
    const std::size_t line = outcome.output.find('\n');
    ASSERT_NE(line, std::string::npos) << outcome.output;
    const std::string expected_path = outcome.output.substr(0, line);
    EXPECT_EQ(expected_path.find(".."), std::string::npos) << expected_path;
    EXPECT_EQ(outcome.output.substr(line + 1), "Selected title plugin is missing: " + expected_path +
                                                   "|v2=0 observes=0 available=0 active=0 entries=");
}

TEST(TitlePluginBinding, ConfigureResolvesRelativePathsAgainstTheWorkingFolder) {
    const fs::path module = Fixture("whole_valid");
    tavro_test::ChildOutcome outcome = tavro_test::RunInFreshChild([&] {
        fs::current_path(module.parent_path());
        ConfigureTitlePlugin(fs::path("..") / module.parent_path().filename() / module.filename());
        return std::to_string(TavroWholeAotPluginV2Available());
    });
    EXPECT_EQ(outcome.output, "1");
}

TEST(TitlePluginBinding, ObservableExitWithoutModuleEndsTheProcess) {
    tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        tavro::recomp::a32::GuestState state;
        TavroWholeAotPluginObservableExit(0x100000, state);
        return std::string("returned");
    });
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.output, "");
}

// Without a selection the module is "corvane_title_aot" with the platform suffix beside the executable.
std::string ProbeBeside(const fs::path& module) {
    tavro_test::TempDir dir;
    const fs::path probe = dir.Path() / "probe";
    fs::copy_file(TAVRO_AOT_PROBE, probe);
    if (!module.empty()) fs::copy_file(module, dir.Path() / "corvane_title_aot.so");
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        execl(probe.c_str(), probe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return output;
}

TEST(TitlePluginBinding, DefaultModuleIsLookedUpBesideTheExecutable) {
    EXPECT_EQ(ProbeBeside(Fixture("whole_valid")), "v2=1 observes=1 available=1 entries=4\n");
    EXPECT_EQ(ProbeBeside(TAVRO_TITLE_AOT_PLACEHOLDER), "v2=0 observes=0 available=0 entries=0\n");
    EXPECT_EQ(ProbeBeside({}), "v2=0 observes=0 available=0 entries=0\n");
}

}  // namespace
