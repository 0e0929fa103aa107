// The placement diagnostic lines: miss, build, disk (built and loaded) and wait, printed only with
// "TAVRO_GRASS_DIAGNOSTICS" set. The switch is read once per process, so each case runs in a child.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "fast/tavro/grass/grass_static_placement_cache.h"
#include "grass_placement_fixture.h"

namespace {

using namespace Fast::Tavro;
using grass_test::SquareRequest;
using grass_test::TempFolder;

// Runs `body` in a child with the switch set or cleared and returns what it printed on stderr.
std::string ChildStderr(bool diagnostics, const std::filesystem::path& file, const std::function<void()>& body) {
    // The child starts with a copy of the parent's memory, so the parent must not have run code
    // that reads the switch before this point, or the child would inherit the value already read.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Mode "w" truncates, so one log path can serve several runs and each result holds just
        // its own output. Redirection and environment must both be in place before body runs.
        if (std::freopen(file.c_str(), "w", stderr) == nullptr) std::_Exit(3);
        if (diagnostics) {
            ::setenv("TAVRO_GRASS_DIAGNOSTICS", "", 1);
        } else {
            ::unsetenv("TAVRO_GRASS_DIAGNOSTICS");
        }
        body();
        // _Exit skips stdio flushing, exit handlers and static destructors, which keeps the child
        // from running the test program's own shutdown. The flush therefore has to be explicit.
        std::fflush(stderr);
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash in body, or exit code 3 from a failed redirect, shows up here. EXPECT is used
    // because ASSERT cannot return from a function that has a result.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line that starts with `tag`, without its newline.
std::string Line(const std::string& text, const std::string& tag) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(tag, 0) == 0) return line;
    }
    // With no match the empty string makes the caller's sscanf return EOF, so its ASSERT on the
    // field count fails and prints the whole captured text.
    return {};
}

void ResolveTwice(const std::filesystem::path& folder, std::uint64_t world) {
    GrassStaticPlacementCache cache(32, 1, 1ull << 40);
    // The directory is set before the first Resolve so that the lookup for this request can
    // already use the disk.
    cache.builder.SetCacheDirectory(folder);
    GrassAsyncPlacementRequest request = SquareRequest(world);
    request.frame = 12;
    cache.Resolve(std::span(&request, 1));
    cache.Resolve(std::span(&request, 1));
    // Work started by Resolve may still be running. Waiting here gets its lines onto stderr before
    // the child exits.
    cache.builder.WaitForIdle();
}

TEST(GrassPlacementLines, MissBuildDiskAndWaitLines) {
    TempFolder folder("grass_lines");
    // TempFolder does not create its directory, and the log cannot be opened without it. The log
    // sits beside the cache folder, not inside, so the size scan further down does not pick it up.
    std::filesystem::create_directories(folder.path());
    const std::filesystem::path log = folder.path() / "stderr.txt";
    const std::filesystem::path cacheFolder = folder.path() / "placements";

    const std::string built = ChildStderr(true, log, [&] { ResolveTwice(cacheFolder, 0xabc); });
    unsigned long long world = 0, geometry = 0, placementVersion = 0, sourceVersion = 0, transform = 0, color = 0;
    unsigned long long frame = 0, bytes = 0, anchorHash = 0, worldHash = 0, base = 0, shownBase = 0;
    unsigned budget = 0;
    int hit = -1, shown = -1, shadow = -1, end = 0;
    std::size_t anchors = 0, clusters = 0;
    double t[8] = {};
    std::string line = Line(built, "[grass-miss]");
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "[grass-miss] world=%llx geometry=%llx placement_version=%llx source_version=%llx "
                          "transform=%llx budget=%u color=%llx frame=%llu%n",
                          &world, &geometry, &placementVersion, &sourceVersion, &transform, &budget, &color, &frame,
                          &end),
              8)
        << built;
    // The %n conversion stores how many characters were consumed and does not count towards the 8.
    // Equality with the line length proves that nothing follows the last field.
    EXPECT_EQ(std::size_t(end), line.size());
    EXPECT_EQ(world, 0xabcu);
    EXPECT_EQ(geometry, 0x11u);
    EXPECT_EQ(placementVersion, 0x22u);
    EXPECT_EQ(sourceVersion, 0x44u);
    // SquareRequest asks for 200 by default, yet the miss and wait lines must both report 800, so
    // the logged budget is not the raw request value.
    EXPECT_EQ(budget, 800u);
    EXPECT_EQ(color, 0u);
    EXPECT_EQ(frame, 12u);

    line = Line(built, "[grass-build]");
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "[grass-build] source=%llx anchors=%zu clusters=%zu extract_ms=%lf cluster_ms=%lf "
                          "world_ms=%lf anchor_hash=%16llx world_hash=%16llx%n",
                          &world, &anchors, &clusters, &t[0], &t[1], &t[2], &anchorHash, &worldHash, &end),
              8)
        << built;
    EXPECT_EQ(std::size_t(end), line.size());
    EXPECT_EQ(world, 0xabcu);
    EXPECT_GT(anchors, 0u);
    EXPECT_GT(clusters, 0u);
    // Saved because the later scans overwrite anchors; both disk lines must report this same
    // count.
    const std::size_t builtAnchors = anchors;

    line = Line(built, "[grass-disk]");
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "[grass-disk] world=%llx hit=%d key_ms=%lf load_ms=%lf mutex_wait_ms=%lf read_ms=%lf "
                          "validate_ms=%lf reference_check_ms=%lf total_ms=%lf bytes=%llu anchors=%zu%n",
                          &world, &hit, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &bytes, &anchors, &end),
              11)
        << built;
    EXPECT_EQ(std::size_t(end), line.size());
    // The cache folder starts out absent, so the first run reports a miss with zero bytes read,
    // but still gives the anchor count of the placement it built.
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(anchors, builtAnchors);
    // t[6] is total_ms and t[1] is load_ms. Timings vary between runs, so this ordering is the one
    // thing checked about them.
    EXPECT_GE(t[6], t[1]);

    line = Line(built, "[grass-wait]");
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "[grass-wait] world=%llx shown=%d base=%llx shown_base=%llx budget=%u shadow=%d frame=%llu%n",
                          &world, &shown, &base, &shownBase, &budget, &shadow, &frame, &end),
              7)
        << built;
    EXPECT_EQ(std::size_t(end), line.size());
    EXPECT_EQ(shown, 0);
    EXPECT_NE(base, 0u);
    EXPECT_EQ(shownBase, 0u);
    EXPECT_EQ(budget, 800u);
    EXPECT_EQ(shadow, 0);
    // The inner find locates the first wait line and the outer one searches from just past it. No
    // further match means one wait line for two Resolve calls.
    EXPECT_EQ(built.find("[grass-wait]", built.find("[grass-wait]") + 1), std::string::npos) << "second call waits";

    // The next run loads the stored file: a hit with the file's size, no build line.
    std::uintmax_t fileBytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(cacheFolder)) fileBytes = entry.file_size();
    // Also stops the test when the folder is empty, since fileBytes then stays 0.
    ASSERT_GT(fileBytes, 224u);
    // A new child has no placement in memory, so a hit must come from the file. World 0xdef
    // differs from the 0xabc that wrote it, which shows that stored placements are shared across
    // worlds.
    const std::string loaded = ChildStderr(true, log, [&] { ResolveTwice(cacheFolder, 0xdef); });
    line = Line(loaded, "[grass-disk]");
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "[grass-disk] world=%llx hit=%d key_ms=%lf load_ms=%lf mutex_wait_ms=%lf read_ms=%lf "
                          "validate_ms=%lf reference_check_ms=%lf total_ms=%lf bytes=%llu anchors=%zu%n",
                          &world, &hit, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6], &bytes, &anchors, &end),
              11)
        << loaded;
    EXPECT_EQ(world, 0xdefu);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(bytes, fileBytes);
    EXPECT_EQ(anchors, builtAnchors);
    EXPECT_EQ(loaded.find("[grass-build]"), std::string::npos) << loaded;

    // Same work with the switch cleared: the comparison covers all of stderr, so a single stray
    // line of any kind fails it.
    EXPECT_EQ(ChildStderr(false, log, [&] { ResolveTwice(cacheFolder, 0x123); }), "");
}

}  // namespace
