// The README's run command with the README's graphics settings schedule, whose step switches FXAA on
// (the plain run has the same step without its preset, which the Authentic reset undoes and the run
// says so), and with a configuration file whose stored settings have it on from the start: the runs end cleanly, and their
// pictures (from the step on, or all of them) differ from those of a plain run along the triangle
// edges and nowhere inside flat areas (check_edge_smoothing.py). With temporal anti-aliasing forced
// on, the fixture's camera and composed scene let the display graph run motion vectors and TAA on the
// linear working colour: every picture is smoothed along the edges (within the two guest pixels its
// neighbourhood resolve reaches) and shows the plain run's colours at every interior point; from the
// 16th accumulated frame on the static triangles' edges match a supersampled reference
// (check_supersampled_edges.py). With the
// toon outline on as well, the scene composite runs before TAA and its outlines darken the edges of
// every flat triangle of a toon run without them. SMAA in place of TAA smooths the edges within one
// guest pixel and keeps every interior point; the outlines survive SMAA the same way. A run whose
// schedule cycles the frame-rate modes, at a host step that puts pictures between guest frames, shows
// from its first change on, picture for picture, what a run shows that enters each of its modes from
// Original30 at the same frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScheduleFrames = 60;
constexpr int kScheduleFirstFrames = 10;
constexpr int kOutlineFrames = 30;
constexpr int kAccumulatedFrames = 16;  // TAA frames before a static scene is judged converged

class PictureGraphicsScheduleRun : public vorn_test::AppDirectoryTest {
protected:
    // Standard error goes to Dir()/name.errors; `environment` ("NAME=value") is added to the run's. The
    // session logs hold no validation line either.
    vorn_test::ProgramRun Run(const std::string& name, const std::string& extra = {},
                              const std::vector<std::string>& environment = {}, int frames = kScheduleFrames,
                              const std::string& hostStep = "0.0333334") {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        const std::string line = command + " --frames " + std::to_string(frames) + " --fixed-delta-seconds " +
                                 hostStep + " --screenshot " +
                                 picture_run::ShellQuoted((Dir() / name / "run.bmp").string()) +
                                 " --screenshot-sequence" + picture_run::MaxSeconds(120) + extra;
        std::vector<std::string> variables{std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" +
                                           std::to_string(kScheduleFirstFrames)};
        variables.insert(variables.end(), environment.begin(), environment.end());
        vorn_test::ProgramRun run = picture_run::RunShellLine(TAVRO_BUILD_DIR, line, Dir(), variables);
        vorn_test::WriteFile(Errors(name), run.errors);
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        EXPECT_EQ(picture_run::SessionLogValidationLines(Dir()), "") << name;
        return run;
    }
    fs::path Errors(const std::string& name) const { return Dir() / (name + ".errors"); }

    // check_edge_smoothing.py of the named run against the plain one, from its first judged picture on.
    void ExpectSmoothed(const std::string& name, const std::vector<std::string>& when,
                        const std::string& plain = "plain") {
        std::vector<std::string> arguments{TAVRO_PYTHON3,
                                           TAVRO_PICTURE_EDGE_ORACLE,
                                           "--scene",
                                           TAVRO_PICTURE_SCENE,
                                           "--plain",
                                           (Dir() / plain).string(),
                                           "--smoothed",
                                           (Dir() / name).string(),
                                           "--first",
                                           std::to_string(kScheduleFirstFrames)};
        arguments.insert(arguments.end(), when.begin(), when.end());
        const vorn_test::ProgramRun oracle = vorn_test::RunProgram(arguments, {}, picture_run::kRunSeconds);
        EXPECT_EQ(oracle.exitCode, 0) << name << ": " << oracle.output << oracle.errors;
    }
};

TEST_F(PictureGraphicsScheduleRun, FxaaAndTemporalAntiAliasingSmoothOnlyTheEdges) {
    // The README's schedule, as written there: its step leaves the Authentic preset of a new data folder,
    // which keeps anti-aliasing off, and corrects nothing.
    const std::string readmeSchedule = picture_run::ReadmeSchedule(TAVRO_README);
    const nlohmann::json readmeSteps = nlohmann::json::parse(readmeSchedule, nullptr, false);
    ASSERT_TRUE(readmeSteps.is_object()) << readmeSchedule;
    const nlohmann::json& step = readmeSteps.at("steps").at(0);
    const int stepFrame = step.at("frame").get<int>();
    ASSERT_GT(stepFrame, kScheduleFirstFrames);
    ASSERT_LT(stepFrame, kScheduleFrames);
    const fs::path schedule = Dir() / "fxaa_schedule.json";
    vorn_test::WriteFile(schedule, readmeSchedule);
    // The same step without its preset is undone by the Authentic reset, and says so: the plain run stays plain.
    nlohmann::json undone = readmeSteps;
    undone["steps"][0]["graphics"].erase("Preset");
    const fs::path undoneSchedule = Dir() / "undone_schedule.json";
    vorn_test::WriteFile(undoneSchedule, undone.dump());
    const vorn_test::ProgramRun plain =
        Run("plain", " --graphics-settings-schedule " + picture_run::ShellQuoted(undoneSchedule.string()));
    const std::string reason = "Graphics.Preset: read as Authentic, whose reset replaced the edited AA with defaults; "
                               "\"Preset\": \"Custom\" keeps them";
    EXPECT_NE(plain.errors.find("graphics settings schedule step at frame " + std::to_string(stepFrame) + ": " + reason),
              std::string::npos)
        << plain.errors;
    const std::string logged = "TAVRO graphics schedule step at frame " + std::to_string(stepFrame) + " " + reason;
    EXPECT_NE(picture_run::SessionLogLines(
                  Dir(), [&logged](const std::string& line) { return line.find(logged) != std::string::npos; }),
              "");
    const vorn_test::ProgramRun smoothed =
        Run("fxaa", " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()));
    EXPECT_NE(smoothed.errors.find("CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=" + std::to_string(stepFrame) +
                                   " accepted=1 decode_issues=0 apply_issues=0"),
              std::string::npos)
        << smoothed.errors;

    ExpectSmoothed("fxaa", {"--switch", std::to_string(stepFrame)});

    // Temporal anti-aliasing from the start, on the fixture's camera.
    Run("taa", {}, {"TAVRO_GRAPHICS_TAA=1"});
    ExpectSmoothed("taa", {"--from-start", "--reach", "2"});
    const vorn_test::ProgramRun interior = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--sequence", (Dir() / "taa").string(),
         "--interior-against", (Dir() / "plain").string(), "--errors", Errors("taa").string(), Errors("plain").string()},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(interior.exitCode, 0) << interior.output << interior.errors;
    // The static triangles converge: from the 16th accumulated frame on, the edges are within the bounds
    // of an 8 x 8 supersampled reference and nothing away from them differs from the plain run.
    const vorn_test::ProgramRun converged = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_SUPERSAMPLED_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--sequence",
         (Dir() / "taa").string(), "--plain-sequence", (Dir() / "plain").string(), "--from",
         std::to_string(kScheduleFirstFrames + kAccumulatedFrames)},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(converged.exitCode, 0) << converged.output << converged.errors;

    // SMAA from the start: its blend stays within the guest pixel of each edge.
    Run("smaa", {}, {"TAVRO_GRAPHICS_SMAA=1"});
    ExpectSmoothed("smaa", {"--from-start"});
    const vorn_test::ProgramRun smaaInterior = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--sequence", (Dir() / "smaa").string(),
         "--interior-against", (Dir() / "plain").string(), "--errors", Errors("smaa").string(),
         Errors("plain").string()},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(smaaInterior.exitCode, 0) << smaaInterior.output << smaaInterior.errors;

    // Stored settings with FXAA on, as the settings writer leaves them (read back once, so that the
    // block is taken over unchanged).
    using namespace Fast::Tavro;
    GraphicsSettings fxaa;
    fxaa.Preset = GraphicsPreset::Custom;
    fxaa.AA.Mode = AntiAliasingMode::FXAA;
    const nlohmann::json block =
        SerializeGraphicsSettings(DeserializeGraphicsSettings(SerializeGraphicsSettings(fxaa), {}).Settings);
    const fs::path config = Dir() / "configured.json";
    vorn_test::WriteFile(config, nlohmann::json{{"Graphics", block}}.dump(4));
    Run("configured", " --config " + picture_run::ShellQuoted(config.string()));
    ExpectSmoothed("configured", {"--from-start"});
    // Afterwards the block is the one written, its empty lists included, and reads back as the same
    // settings without a correction.
    const nlohmann::json after = nlohmann::json::parse(vorn_test::ReadFile(config), nullptr, false);
    ASSERT_TRUE(after.is_object());
    EXPECT_EQ(after.value("Graphics", nlohmann::json()), block);
    const GraphicsSettingsLoadResult reread = LoadGraphicsSettingsConfig(after, {});
    EXPECT_TRUE(reread.Issues.empty());
    EXPECT_FALSE(reread.Changed);
    EXPECT_EQ(SerializeGraphicsSettings(reread.Settings), block);
}

TEST_F(PictureGraphicsScheduleRun, TheToonOutlineOverTemporalAntiAliasingDarkensTheTriangleEdges) {
    // Both runs have the toon look (it changes the scene's colours) and TAA; only the second draws
    // outlines. The second takes them from the stored settings of its configuration file, the values the
    // environment switches would give: a stored toon block reaches the draws as the switches do.
    using namespace Fast::Tavro;
    Run("toon", {}, {"TAVRO_GRAPHICS_TAA=1", "TAVRO_GRAPHICS_TOON=1"}, kOutlineFrames);
    GraphicsSettings outlined = GraphicsSettingsService::Preset(GraphicsPreset::Custom);
    outlined.AA.Mode = AntiAliasingMode::TAA;
    outlined.AA.MsaaSamples = 1;
    outlined.Effects.Toon.Mode = ToonMode::PostProcessPreview;
    outlined.Effects.Toon.OutlineEnabled = true;
    const fs::path config = Dir() / "outlined.json";
    vorn_test::WriteFile(config, nlohmann::json{{"Graphics", SerializeGraphicsSettings(outlined)}}.dump(4));
    Run("outlined", " --config " + picture_run::ShellQuoted(config.string()), {}, kOutlineFrames);
    ExpectSmoothed("outlined", {"--from-start", "--reach", "2", "--darker"}, "toon");
}

TEST_F(PictureGraphicsScheduleRun, TheToonOutlineOnTheScanoutDrawsWithoutValidationMessages) {
    // The material toon look with outlines and no anti-aliasing: the scanout draws the outlines from the
    // scene depth, which it must fetch without a filtering sampler (Run finds no validation line).
    const fs::path schedule = Dir() / "toon_schedule.json";
    vorn_test::WriteFile(schedule, R"({"schema": "tavro.graphics_settings_schedule.v1", "steps": [{"frame": 1, )"
                                   R"("graphics": {"Preset": "Custom", "Effects": {"Toon": {"Mode": "PicaMaterial", )"
                                   R"("OutlineEnabled": true}}}}]})");
    const vorn_test::ProgramRun run =
        Run("material_outlined", " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()), {},
            kOutlineFrames);
    // Taken over whole, without a correction: leaving the first start's Authentic defaults for Custom takes
    // the title's lighting in its physically based form, which corrects no value.
    EXPECT_NE(run.errors.find("CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=1 accepted=1 decode_issues=0 apply_issues=0"),
              std::string::npos)
        << run.errors;
}

TEST_F(PictureGraphicsScheduleRun, TheToonOutlineSurvivesSmaa) {
    // SMAA reads the composite that carries the outlines, so they still darken the edges after the blend.
    Run("smaa_toon", {}, {"TAVRO_GRAPHICS_SMAA=1", "TAVRO_GRAPHICS_TOON=1"}, kOutlineFrames);
    Run("smaa_outlined", {}, {"TAVRO_GRAPHICS_SMAA=1", "TAVRO_GRAPHICS_TOON_OUTLINE=1"}, kOutlineFrames);
    ExpectSmoothed("smaa_outlined", {"--from-start", "--reach", "2", "--darker"}, "smaa_toon");
}

TEST_F(PictureGraphicsScheduleRun, AFrameRateCycleShowsWhatARunEnteringTheLastModeShows) {
    // Every kind of change: into interpolation, between the interpolated modes both ways, and out of it.
    // The other run takes the same steps but drops to Original30, which keeps no interpolation state,
    // for the host frame before each change from one interpolated mode to the other: so it enters
    // every mode from Original30, and from the first change on both show the same picture of the
    // moving triangle at every host frame but those that show a drop (or present it again). Two host
    // frames a guest frame put every other picture of the interpolated modes between guest frames.
    struct Step {
        int frame;
        const char* mode;
    };
    constexpr Step kCycle[] = {{10, "Interpolated2x"}, {25, "Interpolated3x"}, {40, "Original30"},
                               {55, "Interpolated3x"}, {70, "Interpolated2x"}};
    constexpr int kCycleFrames = 90;
    const std::string kHostStep = "0.0166667";
    std::vector<Step> entering;
    std::vector<int> dropped;
    for (const Step& step : kCycle) {
        const bool fromInterpolated = !entering.empty() && std::string(entering.back().mode) != "Original30";
        if (fromInterpolated && std::string(step.mode) != "Original30") {
            // A step shows from the picture after its frame: the drop shows in the change's own.
            entering.push_back({step.frame - 1, "Original30"});
            dropped.push_back(step.frame);
        }
        entering.push_back(step);
    }
    const auto schedule = [this](const std::string& name, std::span<const Step> steps) {
        std::string text = R"({"schema": "tavro.graphics_settings_schedule.v1", "steps": [)";
        for (const Step& step : steps) {
            if (&step != steps.data()) text += ", ";
            text += R"({"frame": )" + std::to_string(step.frame) +
                    R"(, "graphics": {"Preset": "Custom", "FrameRate": {"Mode": ")" + step.mode + R"("}}})";
        }
        const fs::path path = Dir() / (name + "_schedule.json");
        vorn_test::WriteFile(path, text + "]}");
        return " --graphics-settings-schedule " + picture_run::ShellQuoted(path.string());
    };
    // Each run starts from the defaults: a run stores the settings its schedule left.
    const auto forgetStoredSettings = [this] {
        std::error_code absent;
        fs::remove(picture_run::RunDataFolder(Dir()) / "tavro_native_game.json", absent);
    };
    const vorn_test::ProgramRun cycled = Run("cycled", schedule("cycled", kCycle), {}, kCycleFrames, kHostStep);
    for (const Step& step : kCycle) {
        EXPECT_NE(cycled.errors.find("CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=" + std::to_string(step.frame) +
                                     " accepted=1 "),
                  std::string::npos)
            << step.frame;
    }
    forgetStoredSettings();
    Run("entered", schedule("entered", entering), {}, kCycleFrames, kHostStep);

    std::vector<std::string> arguments{TAVRO_PYTHON3,
                                       TAVRO_PICTURE_ORACLE,
                                       "--scene",
                                       TAVRO_PICTURE_SCENE,
                                       "--repeat",
                                       (Dir() / "entered").string(),
                                       (Dir() / "cycled").string(),
                                       "--from-host-frame",
                                       std::to_string(kCycle[0].frame),
                                       "--partly-interpolated",
                                       "--errors",
                                       Errors("entered").string(),
                                       Errors("cycled").string(),
                                       "--except-host-frames"};
    for (const int frame : dropped) arguments.push_back(std::to_string(frame));
    const vorn_test::ProgramRun oracle = vorn_test::RunProgram(arguments, {}, picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;
}

}  // namespace
