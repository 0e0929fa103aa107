// The framework start-up of a run in probe processes on a private X server: the renderer choice, the
// fixed failure texts, the configuration values each start writes, the launch marker across starts,
// and screenshots read back from the Vulkan backend.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn_test_support.h"
#include "tavro_test/renderer_cache_environment.h"

namespace {

namespace fs = std::filesystem;

// Passed to every probe. The dummy driver lets SDL open audio without a sound device, and the ICD
// file selects Mesa's software Vulkan driver, so the runs need no graphics card.
const std::vector<std::string> kEnvironment{
    "CORVANE_NO_MESSAGE_BOX=1", "SDL_AUDIODRIVER=dummy", "TAVRO_VULKAN_VALIDATION=1",
    "TAVRO_GRAPHICS_NRI_SWAPCHAIN=0", "VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"};

// Gives each test a directory of its own, in which the probe's relative paths for configuration,
// resource root, logs and screenshots are expected. State carries over between probe runs only
// through files in that directory.
class HostContextProcessTest : public vorn_test::AppDirectoryTest {
protected:
    // "root" is the resource root the probe uses by default, so a start with default options finds
    // something to mount. The tests that need a failed mount pass root=missing instead.
    void SetUp() override {
        AppDirectoryTest::SetUp();
        fs::create_directories(Dir() / "root");
        vorn_test::WriteFile(Dir() / "root" / "version", "1");
        vorn_test::WriteFile(Dir() / "root" / "gamecontrollerdb.txt", "");
    }

    // The probe's report lines.
    std::vector<std::string> Probe(const std::string& mode, std::vector<std::string> options,
                                   const std::string& probe = TAVRO_HOST_CONTEXT_PROBE) {
        // The private display program comes first and gets the probe and its arguments as its own
        // arguments, so the probe runs under that display.
        std::vector<std::string> args{TAVRO_PRIVATE_DISPLAY, probe, mode};
        args.insert(args.end(), options.begin(), options.end());
        const vorn_test::ProgramRun run = vorn_test::RunProgram(args, kEnvironment, 180);
        EXPECT_FALSE(run.timedOut);
        // Asks only for an ordinary end, not for status 0: the probe returns 1 after a failed
        // start, and several tests provoke one. Success is read from the "ok" line.
        EXPECT_TRUE(run.exited) << run.errors;
        // Replaced by every call, so a test that starts several probes must look at it before the
        // next one.
        lastErrors_ = run.errors;
        std::vector<std::string> lines;
        std::istringstream in(run.output);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Compares whole lines. Looking for "safe=" therefore matches only an empty reason, and not a
    // line with text after the equals sign.
    static bool Has(const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& each : lines) {
            if (each == line) return true;
        }
        return false;
    }

    std::string lastErrors_;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST_F(HostContextProcessTest, VulkanAndNriStartOnTheVulkanBackendAndOtherSpellingsDoNot) {
    struct Case {
        const char* renderer;
        bool vulkan;
    };
    // Both "vulkan" and "nri" must report the Vulkan API. The capital V in the third case shows
    // that the name is compared exactly.
    for (const Case& c : {Case{"vulkan", true}, Case{"nri", true}, Case{"Vulkan", false}}) {
        SCOPED_TRACE(c.renderer);
        const auto lines = Probe("init", {std::string("renderer=") + c.renderer});
        if (c.vulkan) {
            EXPECT_TRUE(Has(lines, "ok")) << Joined(lines) << lastErrors_;
            EXPECT_TRUE(Has(lines, "api=Vulkan")) << Joined(lines);
            EXPECT_TRUE(Has(lines, "audio=1")) << Joined(lines);
        } else {
            // This build has no other backend to fall back to.
            EXPECT_TRUE(Has(lines, "error=selected Fast3D window or rendering backend is unavailable in this build"))
                << Joined(lines);
            EXPECT_FALSE(Has(lines, "api=Vulkan")) << Joined(lines);
        }
    }
}

TEST_F(HostContextProcessTest, TheFrameworkArchiveBesideTheProgramIsMountedWhenPresent) {
    // This run uses the probe where it was built, with no archive beside it. It sets the baseline:
    // the shader template must be absent before its presence in the second run means anything.
    auto lines = Probe("init", {"renderer=vulkan"});
    EXPECT_TRUE(Has(lines, "combiner_template=0")) << Joined(lines) << lastErrors_;
    // The same probe with f3d.vkz beside it.
    const fs::path folder = Dir() / "program";
    fs::create_directories(folder);
    // The probe is copied because the archive is looked for beside the running program. Putting
    // f3d.vkz next to the built one would change the outcome for every other test.
    const fs::path probe = folder / fs::path(TAVRO_HOST_CONTEXT_PROBE).filename();
    fs::copy_file(TAVRO_HOST_CONTEXT_PROBE, probe);
    fs::copy_file(TAVRO_F3D_ARCHIVE, folder / "f3d.vkz");
    lines = Probe("init", {"renderer=vulkan"}, probe.string());
    EXPECT_TRUE(Has(lines, "ok")) << Joined(lines) << lastErrors_;
    EXPECT_TRUE(Has(lines, "combiner_template=1")) << Joined(lines) << lastErrors_;
}

TEST_F(HostContextProcessTest, AMissingMainArchiveFailsAfterTheWindowValuesAreWritten) {
    struct Case {
        const char* backend;
        const char* expected;
    };
    // The stored configuration says 7; -1 leaves it, 0 and above replace it.
    for (const Case& c : {Case{"-1", "backend_id=7"}, Case{"0", "backend_id=0"}, Case{"4", "backend_id=4"}}) {
        SCOPED_TRACE(c.backend);
        // Written again for each case, because the run before may have stored another id in the
        // same file.
        vorn_test::WriteFile(Dir() / "host_context_probe.json", R"({"Window": {"Backend": {"Id": 7}}})");
        const auto lines = Probe("init", {"root=missing", std::string("backend=") + c.backend});
        // The backend id line can appear after this error only if the context outlives the failed
        // mount, since the probe reports nothing about a context that does not exist.
        EXPECT_TRUE(Has(lines, "error=failed to mount native demo resources")) << Joined(lines);
        EXPECT_TRUE(Has(lines, c.expected)) << Joined(lines);
    }
}

TEST_F(HostContextProcessTest, DesiredBufferedZeroFailsBeforeAnyAudioDeviceOpens) {
    // The API line shows that the window was already up when the buffer count was refused, and
    // audio=0 that no audio service was left behind.
    const auto lines = Probe("init", {"renderer=vulkan", "buffered=0"});
    EXPECT_TRUE(Has(lines, "error=native demo audio format is invalid")) << Joined(lines) << lastErrors_;
    EXPECT_TRUE(Has(lines, "api=Vulkan")) << Joined(lines);
    EXPECT_TRUE(Has(lines, "audio=0")) << Joined(lines);
}

// A start that fails returns and clears its marker; only a start that never returned (a crash) leaves
// one, and the next start asks for the safe presentation.
TEST_F(HostContextProcessTest, AFailedStartClearsItsMarkerAndALeftoverOneAsksForSafePresentation) {
    // The marker's name is the configuration path with ".launching" added, so it moves with the
    // config option.
    const fs::path marker = Dir() / "settings" / "run.json.launching";
    auto lines = Probe("init", {"root=missing", "config=settings/run.json"});
    EXPECT_TRUE(Has(lines, "safe=")) << Joined(lines);
    // The test does not create "settings" itself, so the folder's existence shows that the start
    // made it.
    EXPECT_TRUE(fs::is_directory(marker.parent_path())) << "the marker went beside the configuration";
    EXPECT_FALSE(fs::exists(marker)) << "a failed start clears its marker";

    // Stands in for a crash: the probe clears its marker on every path that returns, so a leftover
    // has to be written by hand.
    vorn_test::WriteFile(marker, "Corvane launch in progress\n");
    lines = Probe("init", {"renderer=vulkan", "config=settings/run.json"});
    EXPECT_TRUE(Has(lines, "ok")) << Joined(lines) << lastErrors_;
    EXPECT_TRUE(Has(lines, "safe=the previous launch ended within its first minute")) << Joined(lines);
    EXPECT_FALSE(fs::exists(marker)) << "a normal run clears the marker";

    // The third start has an empty reason again. The request for the safe presentation lasts for
    // one start and ends with the marker, even when that start fails.
    lines = Probe("init", {"root=missing", "config=settings/run.json"});
    EXPECT_TRUE(Has(lines, "safe=")) << Joined(lines);
}

// A marker that cannot be removed (a folder with a file in it, for root as for anyone) would pass every
// start for an early end: the start says so on standard error, in the log and in the window, naming it.
TEST_F(HostContextProcessTest, AMarkerThatCannotBeRemovedIsSaidAtTheStartWithItsPath) {
    const fs::path marker = Dir() / "host_context_probe.json.launching";
    fs::create_directories(marker);
    vorn_test::WriteFile(marker / "inside", "kept");
    const auto lines = Probe("init", {"renderer=vulkan"});
    EXPECT_TRUE(Has(lines, "ok")) << Joined(lines) << lastErrors_;
    // The system's message for a folder that is not empty is asked for at run time, so the
    // expected text follows the platform's wording.
    const std::string said = "The launch marker " + marker.string() + " could not be removed (" +
                             std::make_error_code(std::errc::directory_not_empty).message() +
                             "): until it is gone, every start resets display, resolution, anti-aliasing and "
                             "upscaler settings to safe values";
    // The line break is part of the search, so the message must end there with nothing after the
    // closing words.
    EXPECT_NE(lastErrors_.find(said + "\n"), std::string::npos) << lastErrors_;
    const std::string log = vorn_test::ReadFile(Dir() / "logs" / "host_context_probe.log");
    EXPECT_NE(log.find("[warning] " + said + "\n"), std::string::npos) << log;
    // The same text is expected a second time in the log, now as the notice shown in the window.
    EXPECT_NE(log.find("host notice: " + said + "\n"), std::string::npos) << log;
    // The safe-presentation reason is a shorter sentence of its own and differs from the one given
    // after an early end, so the two causes can be told apart.
    EXPECT_TRUE(Has(lines, "safe=the launch marker " + marker.string() + " could not be removed")) << Joined(lines);
}

TEST_F(HostContextProcessTest, TheScreenshotSequenceReadsTheClearedFrameBackFromTheVulkanBackend) {
    const auto lines = Probe("capture", {});
    ASSERT_TRUE(Has(lines, "ok")) << Joined(lines) << lastErrors_;
    // The probe presents frames 0 to 12 and captures from frame 10 every 5 frames. Frame 10 is
    // taken and 15 would be the next, so exactly one picture is expected.
    EXPECT_TRUE(Has(lines, "captures=1 size=160x120")) << Joined(lines) << lastErrors_;
    EXPECT_TRUE(Has(lines, "validation=1 warnings=0 errors=0")) << Joined(lines) << lastErrors_;

    std::vector<std::string> shots;
    for (const auto& entry : fs::directory_iterator(Dir() / "shots")) shots.push_back(entry.path().filename());
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(shots.begin(), shots.end());
    EXPECT_EQ(shots, (std::vector<std::string>{"run_000010.bmp", "run_000010.bmp.json"}));

    int exitCode = -1;
    // Reads the BMP by hand: the pixel data offset is at byte 10, width and height at 18. Rows are
    // padded to a multiple of four bytes; for 160 pixels that is (480 + 3) // 4 * 4 = 480, so no
    // padding here. Colours go into a set, so a single entry in the output means that all pixels
    // are equal.
    const std::string report = vorn_test::RunPython(R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
width, height = struct.unpack_from('<ii', data, 18)
offset = struct.unpack_from('<I', data, 10)[0]
row = (width * 3 + 3) // 4 * 4
colours = set()
for y in range(height):
    for x in range(width):
        colours.add(tuple(data[offset + y * row + x * 3: offset + y * row + x * 3 + 3]))
print(width, height, sorted(colours))
)", {(Dir() / "shots" / "run_000010.bmp").string()}, &exitCode);
    EXPECT_EQ(exitCode, 0) << report;
    // Stored blue, green, red: every pixel red.
    EXPECT_EQ(report, "160 120 [(0, 0, 255)]\n");

    // The sample is const, and operator[] on a const json value requires the key to exist. A key
    // that may be absent has to be asked for with contains().
    const nlohmann::json sample = nlohmann::json::parse(vorn_test::ReadFile(Dir() / "shots" / "run_000010.bmp.json"));
    EXPECT_EQ(sample["host_frame"], 10);
    EXPECT_EQ(sample["width"], 160);
    EXPECT_EQ(sample["height"], 120);
    // The key has to be there with a null value, whereas "grass" on the next line must be left out
    // altogether.
    EXPECT_TRUE(sample["temporal_sample"].is_null());
    EXPECT_FALSE(sample.contains("grass"));
}

}  // namespace

// The renderer caches stay private (the SPIR-V store is the run's shared one), not in the user's folder.
[[maybe_unused]] static ::testing::Environment* const kRendererCaches = tavro_test::AddRendererCacheEnvironment();
