// Fixture titles run by the program itself, headless: Vulkan on lavapipe with validation on, the
// dummy audio driver (the disk driver where a run checks what was played) and the private X server of the test script. Each run must end because every
// guest thread exited, with exit code 0, no validation message, no unserved request and the launch
// marker gone.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "picture_run.h"
#include "tavro_test/shared_spirv_store.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

class FixtureTitleRun : public vorn_test::AppDirectoryTest {
protected:
    // With a disk file, SDL's disk driver writes what the audio device plays there instead of the
    // dummy driver discarding it.
    vorn_test::ProgramRun Run(std::vector<std::string> arguments, const fs::path& audioDiskFile = {},
                              const std::vector<std::string>& extraEnvironment = {}) {
        arguments.insert(arguments.begin(), TAVRO_VELLUNA_SONDREL);
        // Runs of the profile keep their renderer caches beside it, with the shared SPIR-V store.
        tavro_test::ShareSpirvStore(fs::path(TAVRO_PICTURE_PROFILE).parent_path() / "renderer_cache");
        std::vector<std::string> environment = picture_run::HeadlessEnvironment(Dir());
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        if (!audioDiskFile.empty()) {
            for (std::string& entry : environment) {
                if (entry.rfind("SDL_AUDIODRIVER=", 0) == 0) entry = "SDL_AUDIODRIVER=disk";
            }
            environment.push_back("SDL_DISKAUDIOFILE=" + audioDiskFile.string());
        }
        return vorn_test::RunProgram(arguments, environment, picture_run::kRunSeconds);
    }
    // The program runs in the test's folder, which is also the data home: its files go to the data folder.
    void ExpectCleanExit(const vorn_test::ProgramRun& run) { picture_run::ExpectCleanExit(run, Dir(), Dir()); }
};

// The run's resource folder holds a font pack that is present but broken: it costs only the HD text. The
// session says so on standard error and the title runs to its exit with its own glyphs, its sound and
// summary what they are without a pack.
TEST_F(FixtureTitleRun, ThePictureProfileRunsToTheGuestsExit) {
    const fs::path resources = Dir() / "resources";
    fs::create_directories(resources);
    const vorn_test::ProgramRun zip = vorn_test::RunProgram(
        {TAVRO_PYTHON3, "-c",
         "import sys, zipfile\n"
         "with zipfile.ZipFile(sys.argv[1], 'w') as pack:\n"
         "    pack.writestr('manifest.json', '{\"format\": \"tavro_qbf_coverage_v1\", \"fonts\": [' + ', '.join(['{}'] * 9) + ']}')\n",
         (resources / "font_coverage.zip").string()},
        {}, 60);
    ASSERT_EQ(zip.exitCode, 0) << zip.errors;
    const fs::path capture = Dir() / "capture.wav";
    const fs::path played = Dir() / "played.raw";
    const fs::path summary = Dir() / "reports" / "not_yet" / "summary.json";
    // With the pacing trace the benchmark keeps its frame times and slow frames.
    const vorn_test::ProgramRun run =
        Run({"--launch-profile", TAVRO_PICTURE_PROFILE, "--resource-root", resources.string(), "--audio-pcm-dump",
             capture.string(), "--output", summary.string()},
            played, {"CORVANE_PACING_TRACE=1"});
    ExpectCleanExit(run);
    EXPECT_NE(run.errors.find("CORVANE_FS_REQUEST_SUMMARY unserved=0\n"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("HD font coverage unavailable; re-run Gresk: invalid HD font manifest\n"),
              std::string::npos)
        << run.errors;
    // The run summary: every root key, its layout and the scene's figures.
    const vorn_test::ProgramRun summaryCheck = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_SUMMARY_CHECKER, "--summary", summary.string(), "--schema", TAVRO_SUMMARY_SCHEMA,
         "--scene", TAVRO_PICTURE_SCENE},
        {}, 120);
    EXPECT_EQ(summaryCheck.exitCode, 0) << summaryCheck.output << summaryCheck.errors;
    const nlohmann::json document = nlohmann::json::parse(vorn_test::ReadFile(summary));
    const nlohmann::json& benchmark = document.at("benchmark_window");
    ASSERT_TRUE(benchmark.at("frame_times").is_object()) << benchmark.dump();
    EXPECT_EQ(benchmark.at("frame_times").at("samples"), benchmark.at("measured_frames"));
    // The title uploads its vertex program again every frame, each upload a new structural key: the cache
    // keeps its 256 most recently used and lets the rest go.
    const nlohmann::json& shaderSources = document.at("shader_source_cache");
    EXPECT_LE(shaderSources.at("vertex_structural_entries").get<std::uint64_t>(), 256u) << shaderSources.dump();
    EXPECT_GT(shaderSources.at("vertex_structural_evictions").get<std::uint64_t>(), 0u) << shaderSources.dump();
    const std::size_t slowFrames = document.at("phase_timing").at("slow_frames").size();
    EXPECT_GE(slowFrames, 1u);
    EXPECT_LE(slowFrames, 16u);
    // The title's sound came out of the DSP: the scene's tone on the left, its ADPCM loop on the right.
    // The device played it: the disk driver's file holds slices of the capture in order, at least a
    // second of it. The driver keeps real time whatever the run's pace; underruns and overflows only
    // cut the slices shorter.
    const vorn_test::ProgramRun check = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_AUDIO_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--wav", capture.string(), "--sox",
         TAVRO_SOX, "--disk", played.string()},
        {}, 120);
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
    // The summary's audio figures, recomputed from the dump.
    const vorn_test::ProgramRun audioFigures = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_SUMMARY_DSP_AUDIO_CHECKER, "--summary", summary.string(), "--wav", capture.string(),
         "--player-initialized"},
        {}, 120);
    EXPECT_EQ(audioFigures.exitCode, 0) << audioFigures.output << audioFigures.errors;
    // The game-controller start-up ran for real (the log file keeps warnings only): the fixture has no
    // mappings file, which SDL's built-in mappings stand in for, and the run went on.
    std::string log;
    for (const fs::directory_entry& entry : fs::directory_iterator(picture_run::RunDataFolder(Dir()) / "logs")) {
        log += vorn_test::ReadFile(entry.path());
    }
    EXPECT_NE(log.find("gamecontrollerdb.txt': "), std::string::npos) << log;
    EXPECT_NE(log.find(". SDL built-in mappings remain active."), std::string::npos) << log;
    EXPECT_EQ(log.find("game controller support is not available in this build"), std::string::npos) << log;
    EXPECT_EQ(log.find("SDL controller initialization failed"), std::string::npos) << log;
}

// With host output disabled the mixed audio is still counted and hashed, and the player's queue is
// never fed.
TEST_F(FixtureTitleRun, ARunWithAudioDisabledStillReportsWhatWasMixed) {
    const fs::path capture = Dir() / "silent_capture.wav";
    const fs::path summary = Dir() / "summary.json";
    const vorn_test::ProgramRun run = Run({"--launch-profile", TAVRO_PICTURE_PROFILE, "--frames", "60",
                                           "--disable-audio", "--audio-pcm-dump", capture.string(), "--output",
                                           summary.string()});
    ExpectCleanExit(run);
    const vorn_test::ProgramRun audioFigures = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_SUMMARY_DSP_AUDIO_CHECKER, "--summary", summary.string(), "--wav", capture.string(),
         "--disabled", "--player-initialized"},
        {}, 120);
    EXPECT_EQ(audioFigures.exitCode, 0) << audioFigures.output << audioFigures.errors;
}

// The mini-title with a RomFS of one complete language in place of its own.
TEST_F(FixtureTitleRun, TheMiniTitleRunsToItsExit) {
    const fs::path fixture = TAVRO_MINITITLE_DIR;
    nlohmann::json manifest = nlohmann::json::parse(std::ifstream(fixture / "process_manifest.json"));
    const fs::path romfs = TAVRO_MINITITLE_LANGUAGE_ROMFS;
    nlohmann::json& source = manifest["source"];
    source["code_bin_path"] = (fixture / "code.bin").string();
    source["romfs_image_path"] = romfs.string();
    source["romfs_image_file_size"] = fs::file_size(romfs);
    source["romfs_service_offset"] = 0;
    source["romfs_service_size"] = fs::file_size(romfs);
    const fs::path manifestPath = Dir() / "minititle_manifest.json";
    vorn_test::WriteFile(manifestPath, manifest.dump(2));
    fs::create_directories(Dir() / "resources");
    tavro_test::ShareSpirvStore(Dir() / "cache");
    const vorn_test::ProgramRun run =
        Run({"--title-plugin", TAVRO_MINITITLE_MODULE, "--a32-process-manifest", manifestPath.string(),
             "--resource-root", (Dir() / "resources").string(), "--save-data", (Dir() / "save").string(),
             "--renderer-cache-directory", (Dir() / "cache").string()});
    ExpectCleanExit(run);
}

}  // namespace
