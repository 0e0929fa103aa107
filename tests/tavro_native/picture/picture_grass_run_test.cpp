// The README's run command with D-pad Down held from the first guest frame: the title draws its
// textured perspective ground, and the fixture's grass schedule (written by gen_scene.py from the
// scene) turns grass on with a rule naming the ground's texture and later off again. The screenshot
// sequence shows blades over the ground only between the two steps and leaves every other pixel as the
// run shows it with grass off (check_picture.py). A second run on the same cache folder loads the
// placement the first one stored: under "TAVRO_GRASS_DIAGNOSTICS" it prints a "[grass-disk]" line
// with hit=1. The first run samples the blades' contact with the actors ("[grass-interaction]"); the
// second, with grass stage profiling on, reports the GPU time of the blade instances' stage. Both
// skip a fixed count of grass frames while the grass pipelines are prepared off the frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGrassFirstFrames = 5;
// Grass frames that skip as "preparing" while the preparation workers make the grass pipelines,
// before the pass waits for them: a fixed count, so that the pictures are judged by frame number.
constexpr int kGrassPreparationFrames = 3;
// Host frames the run goes on for after the schedule's off step, so that its pictures without grass
// are judged too.
constexpr int kFramesAfterOff = 20;

class PictureGrassRun : public vorn_test::AppDirectoryTest {
protected:
    // Runs the ground with the grass schedule for `frames` host frames, with `pictures` into a screenshot
    // sequence in Dir()/name; the run's standard error goes to Dir()/name.errors.
    vorn_test::ProgramRun Run(const std::string& name, int frames, std::vector<std::string> environment = {},
                              bool pictures = true) {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        const std::string screenshots =
            pictures ? " --screenshot " + picture_run::ShellQuoted((Dir() / name / "run.bmp").string()) +
                           " --screenshot-sequence"
                     : std::string();
        const std::string line = command + " --frames " + std::to_string(frames) + " --fixed-delta-seconds 0.0333334" +
                                 screenshots + picture_run::MaxSeconds(200) + " --input-timeline " +
                                 picture_run::ShellQuoted(TAVRO_PICTURE_TIMELINE_DOWN) +
                                 " --graphics-settings-schedule " + picture_run::ShellQuoted(TAVRO_PICTURE_GRASS_SCHEDULE);
        environment.push_back(std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" +
                              std::to_string(kGrassFirstFrames));
        environment.push_back("TAVRO_GRASS_DIAGNOSTICS=1");
        environment.push_back("TAVRO_GRASS_PREPARATION_FRAMES=" + std::to_string(kGrassPreparationFrames));
        const vorn_test::ProgramRun run = picture_run::RunShellLine(TAVRO_BUILD_DIR, line, Dir(), environment);
        vorn_test::WriteFile(Dir() / (name + ".errors"), run.errors);
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        return run;
    }

    static std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
        std::vector<std::string> lines;
        std::size_t begin = 0;
        while (begin < text.size()) {
            std::size_t end = text.find('\n', begin);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(begin, end - begin);
            if (line.rfind(prefix, 0) == 0) lines.push_back(line);
            begin = end + 1;
        }
        return lines;
    }

    // The number after " key=" in the line, or -1 when the key is missing.
    static double Field(const std::string& line, const std::string& key) {
        const std::size_t at = line.find(" " + key + "=");
        if (at == std::string::npos) return -1.0;
        return std::stod(line.substr(at + key.size() + 2));
    }
};

TEST_F(PictureGrassRun, BladesGrowOnTheGroundOnlyWhileTheScheduleHasGrassOnAndASecondRunLoadsThePlacement) {
    std::ifstream in(TAVRO_PICTURE_SCENE);
    const nlohmann::json grass = nlohmann::json::parse(in)["ground"]["grass"];

    // The profile's renderer cache folder is shared by every run of the fixture: the first run starts
    // without stored placements.
    std::error_code ignored;
    fs::remove_all(fs::path(TAVRO_PICTURE_PROFILE).parent_path() / "renderer_cache" / "grass_placements_v1", ignored);
    const int frames = grass["off_frame"].get<int>() + kFramesAfterOff;
    const vorn_test::ProgramRun first = Run("first", frames);
    // Both steps were taken, and the ground was recognised as a grass source and placed.
    EXPECT_EQ(Lines(first.errors, "CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=").size(), 2u) << first.errors;
    EXPECT_FALSE(Lines(first.errors, "[grass-build]").empty()) << first.errors;
    // Turned on, grass skipped its first frames as "preparing" (the status lines come at each change)
    // and went on from the fixed count's end.
    double preparing = -1.0, after = -1.0;
    for (const std::string& line : Lines(first.errors, "TAVRO grass smoke: frame=")) {
        const bool skipped = line.find(" status=preparing ") != std::string::npos;
        if (skipped && preparing < 0.0) preparing = Field(line, "frame");
        if (!skipped && preparing >= 0.0 && after < 0.0) after = Field(line, "frame");
        if (skipped) {
            EXPECT_LT(Field(line, "frame"), preparing + kGrassPreparationFrames) << line;
        }
    }
    EXPECT_GE(preparing, 0.0) << first.errors;
    EXPECT_EQ(after, preparing + kGrassPreparationFrames) << first.errors;
    // The contact sample runs on the frame path every 60th frame while grass draws.
    const std::vector<std::string> interaction = Lines(first.errors, "[grass-interaction] frame=");
    EXPECT_FALSE(interaction.empty()) << first.errors;
    // Under the GPU selection the CPU root list is empty, so the sampled counts may all be 0.
    for (const char* key : {"actors", "sampled_roots", "sampled_box_pairs", "sampled_contacts", "max_bend"}) {
        if (!interaction.empty()) {
            EXPECT_GE(Field(interaction.front(), key), 0.0) << key << ": " << interaction.front();
        }
    }
    for (const std::string& line : interaction) EXPECT_EQ(static_cast<long long>(Field(line, "frame")) % 60, 0) << line;
    const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--grass-sequence",
         (Dir() / "first").string(), "--grass-on", grass["on_frame"].dump(), "--grass-off", grass["off_frame"].dump(),
         "--errors", (Dir() / "first.errors").string()},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;

    // Its lines alone are read: no pictures.
    const vorn_test::ProgramRun second = Run("second", frames, {"CORVANE_GRASS_PROFILE=1"}, false);
    const std::vector<std::string> disk = Lines(second.errors, "[grass-disk]");
    ASSERT_FALSE(disk.empty()) << second.errors;
    bool hit = false;
    for (const std::string& line : disk) hit = hit || line.find(" hit=1 ") != std::string::npos;
    EXPECT_TRUE(hit) << disk.front();

    // A stage whose profiler scope is never opened reports -1 ms; a frame that drew grass reports the
    // instances' stage, and the shadow grid's wherever the grid ran.
    const bool shadowGrid = !Lines(second.errors, "[grass-shadow-grid]").empty();
    bool compaction = false, shadows = false;
    for (const std::string& line : Lines(second.errors, "CORVANE_GRASS_PROFILE frame=")) {
        if (Field(line, "compaction_n") < 1.0) continue;
        compaction = compaction || Field(line, "gpu_compaction_ms") >= 0.0;
        if (Field(line, "shadows_n") >= 1.0) shadows = shadows || Field(line, "gpu_shadows_ms") >= 0.0;
    }
    EXPECT_TRUE(compaction) << second.errors;
    EXPECT_EQ(shadows, shadowGrid) << second.errors;
}

}  // namespace
