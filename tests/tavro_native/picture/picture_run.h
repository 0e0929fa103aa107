#pragma once

// Headless runs of the program for the fixture-title tests: Vulkan on lavapipe with validation on,
// the dummy audio driver, the private X server and runtime folder of the test script, and the
// checks every run must pass.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tavro_test/rgb_picture.h"
#include "vorn_test_support.h"

namespace picture_run {

// The bound on a run (times the machine's scale, see tavro_test::MachineBoundSeconds); the test's own
// wait is a little longer, so `timeout` ends the run first.
constexpr int kRunSeconds = 300;

// " --max-seconds N": the program's own bound on a run, the base times the machine's scale, so a loaded
// machine ends no run before the frames it was asked for.
std::string MaxSeconds(int baseSeconds);

// The environment a headless run adds; dataHome becomes XDG_DATA_HOME.
std::vector<std::string> HeadlessEnvironment(const std::filesystem::path& dataHome);

// The one command line between the README's "<!-- <marker> begin -->" and "<!-- <marker> end -->"
// lines; empty when the markers or the line are missing.
std::string ReadmeCommand(const std::filesystem::path& readme, const std::string& marker);

// The command between the run-command markers.
std::string ReadmeRunCommand(const std::filesystem::path& readme);

// The README's graphics settings schedule, the line as written there; empty when it has none.
std::string ReadmeSchedule(const std::filesystem::path& readme);

// Runs the shell line from the folder under `timeout` with the scaled kRunSeconds, headless, after removing what
// runs of an older build left in the folder; `extraEnvironment` ("NAME=value") is added to the headless one.
vorn_test::ProgramRun RunShellLine(const std::filesystem::path& folder, const std::string& line,
                                   const std::filesystem::path& dataHome,
                                   const std::vector<std::string>& extraEnvironment = {});

// The files a run keeps beside its configuration.
inline constexpr const char* kRunFiles[] = {"tavro_native_game.json", "tavro_native_game.json.launching",
                                            "tavro_native_game.json.lock", "logs", "imgui.ini",
                                            "game_language.json"};

// The program's per-user data folder when XDG_DATA_HOME is dataHome.
std::filesystem::path RunDataFolder(const std::filesystem::path& dataHome);

// Exit 0 inside the time, no validation message, no failure or unserved-request line, the configuration
// and logs in the per-user data folder under dataHome with the launch marker gone, and none of the run's
// files in the folder it was started from.
void ExpectCleanExit(const vorn_test::ProgramRun& run, const std::filesystem::path& runFolder,
                     const std::filesystem::path& dataHome);

// The validation layer's lines in the session logs of the per-user data folder under dataHome (the
// layer's warnings reach the log, not always standard error); empty when there are none.
std::string SessionLogValidationLines(const std::filesystem::path& dataHome);

// The lines of the session logs of the per-user data folder under dataHome that `wanted` accepts, each
// ended by a newline.
std::string SessionLogLines(const std::filesystem::path& dataHome, const std::function<bool(const std::string&)>& wanted);

// The guest frame that the sample document of the sequence's picture of the host frame names; -1 when
// the folder holds no such picture.
long GuestFrameOfPicture(const std::filesystem::path& folder, int hostFrame);

// Whether the sequence's picture of the host frame stands between two guest frames (its sample
// document's temporal sample is a synthetic one); nullopt when the folder holds no such picture.
std::optional<bool> PictureIsInBetween(const std::filesystem::path& folder, int hostFrame);

// One line of the scanout probe's file (CORVANE_VULKAN_SCANOUT_PROBE): a presented swap-chain image as
// read back after the frame, one pixel in 64 sampled.
struct ScanoutProbeFrame {
    unsigned long long frame = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned long long samples = 0;
    unsigned long long black = 0;  // samples with every channel under 5
    std::string hash;
    // The samples as a picture (CORVANE_VULKAN_SCANOUT_PROBE_PICTURES): red, green and blue a sample, row
    // by row; empty when not read.
    unsigned pictureWidth = 0;
    unsigned pictureHeight = 0;
    std::vector<std::uint8_t> picture;
};

// The file's lines in frame order; the checks fail on a missing header or a line that does not read.
// With a picture folder each frame's picture is read from it too, and a missing or unread one fails.
std::vector<ScanoutProbeFrame> ReadScanoutProbe(const std::filesystem::path& path,
                                                const std::filesystem::path& pictures = {});

// The X window as shown now, read back through the file (ImageMagick's import); empty when it cannot be
// read.
tavro_test::RgbPicture CaptureWindow(const std::string& window, const std::filesystem::path& file);

// The fixture's lit scene, which it draws only while Up is held: its box's front face fills the middle of
// the picture below the centre, where the other scenes show the fill, triangles or the floor.
bool LitScene(const tavro_test::RgbPicture& picture);

// The argument quoted for the shell.
std::string ShellQuoted(const std::string& argument);

// How often the part occurs in the text, without overlaps.
std::size_t Occurrences(const std::string& text, const std::string& part);

}  // namespace picture_run
