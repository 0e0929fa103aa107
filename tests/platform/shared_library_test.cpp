/*
 * Checks loading libraries by absolute path, looking up their exports, finding the running
 * program's own path, counting usable cores and naming library files. The failure tests fix both
 * the null results and the error text, and the core test changes the calling thread's affinity and
 * puts it back before it judges the count.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <string>

#include "platform/executable_path.h"
#include "platform/platform_info.h"
#include "platform/shared_library.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace tavro_platform;

TEST(SharedLibrary, LoadsByAbsolutePathAndFindsExportsByName) {
    std::string error;
    SharedLibrary* library = LoadSharedLibrary(TAVRO_TITLE_AOT_PLACEHOLDER, &error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_NE(FindSharedLibrarySymbol(library, "corvane_title_whole_aot_query"), nullptr);
    EXPECT_NE(FindSharedLibrarySymbol(library, "corvane_title_aot_query"), nullptr);
    EXPECT_EQ(FindSharedLibrarySymbol(library, "no_such_export"), nullptr);
    // A second load hands back the same, still loaded library.
    EXPECT_EQ(LoadSharedLibrary(TAVRO_TITLE_AOT_PLACEHOLDER, nullptr), library);
}

TEST(SharedLibrary, RefusesRelativePathsAndMissingFilesWithAReason) {
    std::string error;
    // A bare name is an error, not something to look up on the loader's search path, and the
    // message is compared whole.
    EXPECT_EQ(LoadSharedLibrary("corvane_title_aot.so", &error), nullptr);
    EXPECT_EQ(error, "shared library path is not absolute: corvane_title_aot.so");
    tavro_test::TempDir dir;
    // Cleared so that the text found below can only come from the second load.
    error.clear();
    EXPECT_EQ(LoadSharedLibrary(dir.Path() / "absent.so", &error), nullptr);
    EXPECT_NE(error.find("absent.so"), std::string::npos) << error;
    EXPECT_EQ(LoadSharedLibrary(dir.Path() / "absent.so", nullptr), nullptr);
    EXPECT_EQ(FindSharedLibrarySymbol(nullptr, "corvane_title_aot_query"), nullptr);
}

TEST(ExecutablePath, NamesThisTestProgram) {
    const auto path = ExecutablePath();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->filename(), "tavro_platform_tests");
}

// The count follows the affinity, not the machine: a thread pinned to one core counts one.
TEST(UsableCores, FollowsTheAffinityOfTheCallingThread) {
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&original)));
    // Core 0 may not be in the mask: with cores 2 and 3 allowed, the search stops at 2.
    int first = 0;
    while (!CPU_ISSET(first, &original)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    // Held in a local so that a wrong count is reported with the thread already unpinned.
    const unsigned pinned = UsableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(pinned, 1u);
}

TEST(SharedLibraryFileName, UsesThePlatformSuffix) {
    EXPECT_EQ(SharedLibraryFileName("corvane_title_aot.dll"), "corvane_title_aot.so");
}

}  // namespace
