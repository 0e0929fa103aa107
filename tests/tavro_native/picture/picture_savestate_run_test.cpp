// Savestates of a whole run on the picture fixture: a run on the Right timeline saves at a frame, a
// second run starts from that state, and the pictures of every guest frame both show after the save
// have equal hashes (the oracle pairs them by the guest frame of their sample documents). The state
// file is read on its own by tools/savestate/state_file.py; damaged copies, and a state the renderer
// cannot restore (OpenGL, MSAA), are refused at start-up with the reason; a converted state loads;
// scripted requests report their outcomes, and a scripted save to a path writes that file, which a later
// scripted load reads; a state saved with settings carries the block and its load reports each part; a
// save that cannot be written (a full disk, a folder in the way) names the file and the reason; two
// copies of the program saving into one folder keep every state, and a linked configuration is saved
// through its link. A state loaded while frames are interpolated, followed by a step to Original30 with
// TAA, shows from the step on what a run that loaded it under Original30 shows. A load the renderer
// cannot restore mid-run (MSAA switched on after the save, or asked for by the state's own settings;
// OpenGL with a state made on Vulkan) is refused, and the run goes on as the same run without the load
// does. Frames between a load and the restored guest's first picture show a picture, never the cleared
// window, and with the settings window open they show it and the notice over it, in both presentation
// modes. The README says what these print.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "tavro_test/temp_dir.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kSavestateFrames = 40;
constexpr int kSaveFrame = 20;
constexpr int kSavestateFirstFrames = 10;
constexpr const char* kSavestateFrameSeconds = "0.0333334";

// The reasons a load the renderer cannot restore is refused with.
constexpr const char* kMultisampledTargets = "native PICA color restore does not yet support multisampled targets";
const std::string kMultisampled = std::string(kMultisampledTargets) +
                                  "; states need an anti-aliasing mode other than MSAA (Settings > Graphics > "
                                  "Antialiasing and upscaling > Mode)";
constexpr const char* kNoColorTargets = "rendering backend does not restore native PICA color targets";

// The README's savestate section on one line; empty without one.
std::string ReadmeSavestateSection() {
    std::string text = vorn_test::ReadFile(TAVRO_README);
    std::replace(text.begin(), text.end(), '\n', ' ');
    const std::size_t at = text.find("## Savestates");
    if (at == std::string::npos) return {};
    return text.substr(at, text.find("## ", at + 3) - at);
}

// The README's list item on OpenGL's limits, its line breaks and indents as single spaces; empty without one.
std::string ReadmeOpenGlLimits() {
    const std::string text = vorn_test::ReadFile(TAVRO_README);
    const std::size_t at = text.find("- With `--renderer opengl`: ");
    if (at == std::string::npos) return {};
    std::string flat;
    for (const char c : text.substr(at, text.find("\n\n", at) - at)) {
        const bool space = c == '\n' || c == ' ';
        if (!space || flat.empty() || flat.back() != ' ') flat += space ? ' ' : c;
    }
    return flat;
}

class PictureSavestateRun : public vorn_test::AppDirectoryTest {
protected:
    // The README's command on the Right timeline with a screenshot sequence into folder/name and the
    // extra arguments.
    static std::string LineIn(const fs::path& folder, const std::string& name, const std::string& extra,
                              int frames = kSavestateFrames, const char* deltaSeconds = kSavestateFrameSeconds) {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        return command + " --frames " + std::to_string(frames) + " --fixed-delta-seconds " + deltaSeconds +
               " --screenshot " + picture_run::ShellQuoted((folder / name / "run.bmp").string()) +
               " --screenshot-sequence" + picture_run::MaxSeconds(120) + " --input-timeline " +
               picture_run::ShellQuoted(TAVRO_PICTURE_TIMELINE_RIGHT) + extra;
    }
    // The line of LineIn, run with the folder as its data home; standard error goes to folder/name.errors.
    static vorn_test::ProgramRun RunIn(const fs::path& folder, const std::string& name, const std::string& extra,
                                       bool clean = true, int frames = kSavestateFrames,
                                       const char* deltaSeconds = kSavestateFrameSeconds) {
        return RunLineIn(folder, name, LineIn(folder, name, extra, frames, deltaSeconds), clean);
    }
    // Runs a shell line holding one or more program lines.
    static vorn_test::ProgramRun RunLineIn(const fs::path& folder, const std::string& name, const std::string& line,
                                           bool clean = true) {
        vorn_test::ProgramRun run = picture_run::RunShellLine(
            TAVRO_BUILD_DIR, line, folder,
            {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kSavestateFirstFrames)});
        vorn_test::WriteFile(folder / (name + ".errors"), run.errors);
        if (clean) picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, folder);
        return run;
    }
    vorn_test::ProgramRun Run(const std::string& name, const std::string& extra, bool clean = true,
                              int frames = kSavestateFrames, const char* deltaSeconds = kSavestateFrameSeconds) {
        return RunIn(Dir(), name, extra, clean, frames, deltaSeconds);
    }
    std::string Line(const std::string& name, const std::string& extra) const { return LineIn(Dir(), name, extra); }
    vorn_test::ProgramRun RunLine(const std::string& name, const std::string& line, bool clean = true) {
        return RunLineIn(Dir(), name, line, clean);
    }
    fs::path Errors(const std::string& name) const { return Dir() / (name + ".errors"); }
    fs::path State(const std::string& name) const { return Dir() / (name + ".tavrosav"); }

    // state_file.py with the arguments; its standard output, the exit status checked.
    static std::string StateTool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {TAVRO_PYTHON3, TAVRO_STATE_FILE_TOOL});
        const vorn_test::ProgramRun tool = vorn_test::RunProgram(arguments, {}, picture_run::kRunSeconds);
        EXPECT_EQ(tool.exitCode, 0) << tool.output << tool.errors;
        return tool.output;
    }

    // The frame number of the first "<prefix><number>" line of the text; -1 without one.
    static long FrameAfter(const std::string& text, const std::string& prefix) {
        const std::size_t at = text.find(prefix);
        if (at == std::string::npos) return -1;
        return std::stol(text.substr(at + prefix.size()));
    }

    static std::size_t PictureCount(const fs::path& folder) {
        std::size_t count = 0;
        std::error_code missing;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, missing)) {
            count += entry.path().extension() == ".bmp";
        }
        return count;
    }

    // The oracle's pairing of two runs' pictures by guest frame after `after`, with their errors.
    static void ExpectSameGuestFrames(const fs::path& first, const fs::path& second, long after) {
        const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
            {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--repeat", first.string(),
             second.string(), "--by-guest-frame", "--after-guest-frame", std::to_string(after), "--errors",
             first.string() + ".errors", second.string() + ".errors"},
            {}, picture_run::kRunSeconds);
        EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;
    }

    // Runs name_loaded with the extra arguments and a load of `state` at host frame `loadFrame`, and
    // name_plain with the extra arguments alone, each with its summary at name_*.json. The load is refused
    // with `reason` on standard output and in the log, the run goes on to its last frame with exit 0 and
    // no validation message, its summary counts the refused load (and `saves` saves), and once the
    // refusal's notice is gone it shows what the plain run shows, the whole picture. Under the runs'
    // fixed step the notice's eight seconds are 240 host frames; the pictures start a few frames later.
    void ExpectARefusedLoadLeavesTheRunAsWithoutIt(const std::string& name, const std::string& extra, int loadFrame,
                                                   const fs::path& state, const std::string& reason,
                                                   std::uint64_t saves) {
        const int firstPicture = loadFrame + 245;
        const int frames = firstPicture + 6;
        const auto run = [&](const std::string& kind, bool load) {
            std::error_code absent;
            fs::remove(picture_run::RunDataFolder(Dir()) / "tavro_native_game.json", absent);
            const std::string action =
                load ? " --savestate-action " +
                           picture_run::ShellQuoted(std::to_string(loadFrame) + ":load:" + state.string())
                     : std::string();
            const fs::path summary = Dir() / (name + kind + ".json");
            return Run(name + kind,
                       extra + action + " --screenshot-start-frame " + std::to_string(firstPicture) + " --output " +
                           picture_run::ShellQuoted(summary.string()),
                       false, frames);
        };
        const vorn_test::ProgramRun loaded = run("_loaded", true);
        const std::string refusal = "Load failed: " + state.filename().string() + ": " + reason;
        EXPECT_NE(loaded.output.find("tavro_native_game: savestate request failed: " + refusal + "\n"),
                  std::string::npos)
            << loaded.output;
        EXPECT_NE(picture_run::SessionLogLines(Dir(), [&](const std::string& line) {
                      return line.find("host notice: " + refusal) != std::string::npos;
                  }),
                  "");
        EXPECT_FALSE(loaded.timedOut);
        EXPECT_EQ(loaded.exitCode, 0) << loaded.errors;
        for (const char* text : {"Validation", "VUID-"}) {
            EXPECT_EQ(loaded.errors.find(text), std::string::npos) << loaded.errors;
        }
        EXPECT_EQ(picture_run::SessionLogValidationLines(Dir()), "");
        EXPECT_GT(picture_run::GuestFrameOfPicture(Dir() / (name + "_loaded"), frames - 1), 0);
        const json document = json::parse(vorn_test::ReadFile(Dir() / (name + "_loaded.json")), nullptr, false);
        ASSERT_TRUE(document.is_object()) << "no summary";
        const json& savestates = document.at("savestates");
        EXPECT_EQ(savestates.at("load_failure_count"), 1);
        EXPECT_EQ(savestates.at("load_count"), 0);
        EXPECT_EQ(savestates.at("save_count"), saves);

        const vorn_test::ProgramRun plain = run("_plain", false);
        EXPECT_EQ(plain.exitCode, 0) << plain.errors;
        ASSERT_GT(picture_run::GuestFrameOfPicture(Dir() / (name + "_plain"), firstPicture), 0);
        ExpectSameGuestFrames(Dir() / (name + "_plain"), Dir() / (name + "_loaded"), 0);
    }
};

// The scenarios that start from one saved state. The suite makes the save run once, in a folder of its
// own, and each scenario's runs and files have names of their own in its test's folder.
class PictureSavestateFromOneSave : public PictureSavestateRun {
protected:
    static void SetUpTestSuite() {
        saveFolder_ = std::make_unique<tavro_test::TempDir>();
        saved_ = SaveRun(saveFolder_->Path());
    }
    static void TearDownTestSuite() { saveFolder_.reset(); }
    void SetUp() override {
        PictureSavestateRun::SetUp();
        ASSERT_GT(saved_, 0) << "the save run saved nothing";
    }

    // The state the save run wrote at guest frame saved_, and the folder of its pictures.
    static fs::path Saved() { return saveFolder_->Path() / "saved.tavrosav"; }
    static fs::path SaveRunPictures() { return saveFolder_->Path() / "a"; }

    // Saves at kSaveFrame into folder/saved.tavrosav; returns the saved guest frame.
    static long SaveRun(const fs::path& folder) {
        const vorn_test::ProgramRun run =
            RunIn(folder, "a", " --save-state " + picture_run::ShellQuoted((folder / "saved.tavrosav").string()) +
                                   " --save-state-frame " + std::to_string(kSaveFrame));
        const long saved = FrameAfter(run.output, "tavro_native_game: saved state at frame ");
        EXPECT_GT(saved, 0) << run.output;
        // Saved once, at the end of the frame after the save frame: its picture shows that guest frame.
        EXPECT_EQ(run.output.find("saved state at frame", run.output.find("saved state at frame") + 1),
                  std::string::npos);
        EXPECT_EQ(saved, picture_run::GuestFrameOfPicture(folder / "a", kSaveFrame));
        // Under the runs' fixed step every presented frame runs two guest frames.
        EXPECT_EQ(saved, 2 * kSaveFrame + 1);
        return saved;
    }

    static long saved_;
    static std::unique_ptr<tavro_test::TempDir> saveFolder_;
};

long PictureSavestateFromOneSave::saved_ = -1;
std::unique_ptr<tavro_test::TempDir> PictureSavestateFromOneSave::saveFolder_;

// The state folder chosen on the page holds what saves killed on the way left: the empty files that
// claimed their names and the saves' temporaries, one of them a whole state. The start puts the whole
// one in place of its empty file and says so, and removes the rest.
TEST_F(PictureSavestateFromOneSave, ARunStartedFromTheStateShowsTheSameGuestFramesAndTheFileReadsOnItsOwn) {
    const fs::path states = Dir() / "states";
    const fs::path data = picture_run::RunDataFolder(Dir());
    fs::create_directories(states);
    fs::create_directories(data);
    vorn_test::WriteFile(data / "savestates.json", json{{"Directory", states.string()}}.dump(4) + "\n");
    const std::string whole = vorn_test::ReadFile(Saved());
    const fs::path recovered = states / "state-2026-12-01_10-00-00.tavrosav";
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"state-2026-12-01_10-00-00.tavrosav", ""},
             {"state-2026-12-01_10-00-00.tavrosav.tmp.4", whole},
             {"state-2026-12-01_10-00-01.tavrosav", ""},
             {"state-2026-12-01_10-00-02.tavrosav", ""},
             {"state-2026-12-01_10-00-02.tavrosav.tmp.0", whole.substr(0, whole.size() / 2)}}) {
        vorn_test::WriteFile(states / name, bytes);
    }

    const vorn_test::ProgramRun loaded = Run("b", " --load-state " + picture_run::ShellQuoted(Saved().string()));
    EXPECT_EQ(FrameAfter(loaded.output, "tavro_native_game: loaded initial state at frame "), saved_) << loaded.output;
    ExpectSameGuestFrames(SaveRunPictures(), Dir() / "b", saved_);
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(states)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{recovered.filename().string()});
    EXPECT_TRUE(vorn_test::ReadFile(recovered) == whole) << "the whole temporary is the state";
    const std::string said = "A save state the program was stopped before finishing was put in place: " +
                             recovered.string();
    EXPECT_EQ(picture_run::Occurrences(loaded.errors, said + "\n"), 1u) << loaded.errors;
    EXPECT_NE(vorn_test::ReadFile(TAVRO_README)
                  .find("| \"A save state the program was stopped before finishing was put in place: <file>\" "),
              std::string::npos)
        << "the README's troubleshooting row";
    EXPECT_EQ(picture_run::Occurrences(picture_run::SessionLogLines(
                              Dir(), [&said](const std::string& line) { return line.find(said) != std::string::npos; }),
                          "\n"),
              1u);

    const json shown = json::parse(StateTool({"show", Saved().string()}));
    EXPECT_EQ(shown["header"]["checksum_ok"], true);
    EXPECT_EQ(shown["header"]["encoding"], 2);
    EXPECT_EQ(shown["format"], "tavro_native_a32_savestate_v1");
    EXPECT_EQ(shown["runtime_state_abi"], "tavro-native-a32-state-v1");
    EXPECT_EQ(shown["frame_count"], saved_);
    EXPECT_EQ(shown["part_formats"], (json{{"process", "tavro_native_a32_process_state_v1"},
                                           {"ctr_host", "tavro_native_a32_ctr_host_state_v1"},
                                           {"pica_frontend", "tavro_native_pica_frontend_state_v1"},
                                           {"pica_submission", "tavro_native_pica_submission_state_v4"},
                                           {"dsp_hle", "tavro_native_dsp_hle_v1"}}));
    ASSERT_TRUE(shown["guest_framebuffers"].is_array());
    ASSERT_FALSE(shown["guest_framebuffers"].empty());
    for (const json& target : shown["guest_framebuffers"]) {
        EXPECT_EQ(target["has_pixels"], false);
        EXPECT_EQ(target["keys"], (json{"color_physical_address", "depth_physical_address", "framebuffer_color_format",
                                        "framebuffer_depth_format", "framebuffer_height", "framebuffer_width",
                                        "render_target_namespace", "scene_effects_resolved", "w_buffering"}));
    }
}

// Damaged copies of the state, and the state where the renderer cannot restore its picture, stop the
// run before the title runs, with the reason; a converted state loads.
TEST_F(PictureSavestateFromOneSave, DamagedStatesAndStatesTheRendererCannotRestoreAreRefusedAtStart) {
    StateTool({"cut-sources", Saved().string(), State("cut").string()});
    StateTool({"drop", Saved().string(), State("no_dsp").string(), "dsp_hle"});
    const std::string saved = picture_run::ShellQuoted(Saved().string());
    // MSAA as a user turns it on in the configuration file of the data folder, at a count the software
    // device does not offer: it runs at the nearest one, 4x.
    const fs::path configuration = picture_run::RunDataFolder(Dir()) / "tavro_native_game.json";
    const std::string msaa =
        R"({"Graphics": {"SchemaVersion": 15, "Preset": "Custom", "AA": {"Mode": "MSAA", "MsaaSamples": 8}}})";
    struct Case {
        const char* name;
        std::string arguments;
        std::string message;
        const char* configuration = nullptr;
    };
    const std::vector<Case> cases{
        {"cut", " --load-state " + picture_run::ShellQuoted(State("cut").string()),
         "native savestate load failed: native DSP HLE state layout mismatch"},
        {"no_dsp", " --load-state " + picture_run::ShellQuoted(State("no_dsp").string()),
         "native savestate load failed: savestate load failed: [json.exception.out_of_range.403] key 'dsp_hle' not found"},
        {"opengl_start", " --renderer opengl --load-state " + saved,
         std::string("native savestate load failed: ") + kNoColorTargets},
        {"msaa_start", " --load-state " + saved, std::string("native savestate load failed: ") + kMultisampled,
         msaa.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code absent;
        fs::remove(configuration, absent);
        if (c.configuration != nullptr) {
            fs::create_directories(configuration.parent_path());
            vorn_test::WriteFile(configuration, c.configuration);
        }
        const vorn_test::ProgramRun run = Run(c.name, c.arguments, false);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // Refused before the title ran: nothing was presented.
        EXPECT_EQ(run.output.find("loaded initial state"), std::string::npos) << run.output;
        EXPECT_EQ(PictureCount(Dir() / c.name), 0u);
        if (c.configuration == nullptr) continue;
        // The count was said with the file, and the block as the player wrote it is kept.
        const std::string corrected = "TAVRO graphics config \"" + configuration.string() +
                                      "\" Graphics.AA.MsaaSamples: MSAA 8x is not offered by this device: it uses 4x, "
                                      "the nearest count it offers (this device offers 1x and 4x)";
        EXPECT_EQ(picture_run::Occurrences(run.errors, corrected + "\n"), 1u) << run.errors;
        EXPECT_NE(vorn_test::ReadFile(TAVRO_README)
                      .find("| 'TAVRO graphics config \"<file>\" Graphics.AA.MsaaSamples: MSAA <n>x is not offered by "
                            "this device: it uses <m>x, the nearest count it offers (this device offers <counts>)' "),
                  std::string::npos)
            << "the README's troubleshooting row";
        const json stored = json::parse(vorn_test::ReadFile(configuration), nullptr, false);
        ASSERT_TRUE(stored.is_object()) << vorn_test::ReadFile(configuration);
        EXPECT_EQ(stored.value("GraphicsBackup", json()), json::parse(c.configuration).at("Graphics")) << stored.dump();
        EXPECT_EQ(stored.at("Graphics").at("AA").at("MsaaSamples"), 4) << stored.dump();
    }
    std::error_code absent;
    fs::remove(configuration, absent);

    Run("convert",
        " --load-state " + saved + " --convert-state " + picture_run::ShellQuoted(State("converted").string()));
    ASSERT_TRUE(fs::is_regular_file(State("converted")));
    const vorn_test::ProgramRun loaded =
        Run("converted", " --load-state " + picture_run::ShellQuoted(State("converted").string()));
    EXPECT_NE(loaded.output.find("tavro_native_game: loaded initial state at frame "), std::string::npos);
}

// Scripted requests report their outcomes. A state whose settings ask for MSAA, loaded with its
// settings, is refused before those settings apply, and the run goes on; a save into a folder that
// cannot be made counts as a failed save and is said on standard error as every failed save is.
TEST_F(PictureSavestateFromOneSave, ScriptedRequestsReportTheirOutcomes) {
    // A file where the quick-state file's folder should be.
    vorn_test::WriteFile(Dir() / "blocker", "not a folder");
    const std::string saved = Saved().string();
    // The saved state as a save in the frame a change to MSAA was applied in would have stored it.
    StateTool({"set-settings", saved, State("asks_msaa").string(),
               R"({"schema": 1, "graphics": {"SchemaVersion": 15, "Preset": "Custom", )"
               R"("AA": {"Mode": "MSAA", "MsaaSamples": 4}}})"});
    const fs::path summary = Dir() / "scripted.json";
    const auto action = [](const std::string& text) { return " --savestate-action " + picture_run::ShellQuoted(text); };
    // The refused load and the failed save are on standard error, so the run is not a clean one.
    const vorn_test::ProgramRun run =
        Run("scripted",
            " --quick-state " + picture_run::ShellQuoted((Dir() / "blocker" / "quick.tavrosav").string()) +
                action("2:load:" + (Dir() / "missing.tavrosav").string()) + action("4:save") +
                action("4:load:" + saved) + action("6:load+settings:" + State("asks_msaa").string()) +
                action("7:load+settings:" + saved) + action("9:save") + " --output " +
                picture_run::ShellQuoted(summary.string()),
            false);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    const std::string& out = run.output;
    EXPECT_NE(out.find("savestate request failed: Save state not found: missing.tavrosav\n"), std::string::npos) << out;
    // The save and the load of one frame: the one-slot mailbox keeps the load.
    EXPECT_NE(out.find("savestate request succeeded: State loaded: saved.tavrosav\n"), std::string::npos) << out;
    EXPECT_NE(out.find("savestate request failed: Load failed: asks_msaa.tavrosav: " + kMultisampled + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("savestate settings: Graphics"), std::string::npos) << out;
    // Each line once, with the program's prefix.
    EXPECT_NE(out.find("tavro_native_game: savestate settings: this state has no saved settings; current settings kept\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("tavro_native_game: savestate request succeeded: State and settings loaded: saved.tavrosav\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(picture_run::Occurrences(out, "this state has no saved settings"), 1u) << out;
    const std::string folderFailure = "Save state failed: cannot create the folder " + (Dir() / "blocker").string() + " (";
    EXPECT_NE(out.find("savestate request failed: " + folderFailure), std::string::npos) << out;
    EXPECT_NE(run.errors.find("savestate save failed: cannot create the folder " + (Dir() / "blocker").string() + " ("),
              std::string::npos)
        << run.errors;
    // One refused save only: the save of frame 4 was replaced.
    std::size_t saves = 0;
    for (std::size_t at = out.find(": Save state failed: "); at != std::string::npos;
         at = out.find(": Save state failed: ", at + 1)) {
        ++saves;
    }
    EXPECT_EQ(saves, 1u) << out;
    EXPECT_EQ(out.find("State saved: "), std::string::npos) << out;
    // The run went on to its last frame, and its summary counts what failed.
    EXPECT_GT(picture_run::GuestFrameOfPicture(Dir() / "scripted", kSavestateFrames - 1), 0);
    const json document = json::parse(vorn_test::ReadFile(summary), nullptr, false);
    ASSERT_TRUE(document.is_object()) << "no summary";
    const json& savestates = document.at("savestates");
    EXPECT_EQ(savestates.at("save_failure_count"), 1);
    EXPECT_EQ(savestates.at("load_failure_count"), 2);
    EXPECT_EQ(savestates.at("load_count"), 2);
}

TEST_F(PictureSavestateFromOneSave, ALoadWhileInterpolatingLeavesNothingForTheTemporalAntiAliasingAfterIt) {
    // At a 60 Hz host step an interpolated mode draws every host frame and Original30 every other one,
    // so the runs reach the step having drawn different numbers of frames.
    constexpr const char* kHostFrameSeconds = "0.0166666667";
    constexpr int kInterpolationFrame = 12;
    constexpr int kLoadFrame = 20;
    constexpr int kStepFrame = 30;
    constexpr int kFrames = 60;
    const auto schedule = [this](const std::string& name, const char* interpolated) {
        std::string steps;
        if (interpolated != nullptr) {
            steps = R"({"frame": )" + std::to_string(kInterpolationFrame) +
                    R"(, "graphics": {"Preset": "Custom", "FrameRate": {"Mode": ")" + interpolated + R"("}}}, )";
        }
        // The history weight is 0: leaving an interpolated mode starts a new history one picture after the
        // step, which the run at Original30 has no reason to do; accumulated pictures would differ by where
        // their history began, not by what the load left.
        steps += R"({"frame": )" + std::to_string(kStepFrame) +
                 R"(, "graphics": {"Preset": "Custom", "FrameRate": {"Mode": "Original30"}, )"
                 R"("AA": {"Mode": "TAA", "TAA": {"HistoryWeight": 0}}}})";
        const fs::path path = Dir() / (name + "_schedule.json");
        vorn_test::WriteFile(path, R"({"schema": "tavro.graphics_settings_schedule.v1", "steps": [)" + steps + "]}");
        return " --graphics-settings-schedule " + picture_run::ShellQuoted(path.string());
    };
    const auto run = [&](const std::string& name, const char* interpolated) {
        // Each run starts from the defaults: a run stores the settings its schedule left.
        std::error_code absent;
        fs::remove(picture_run::RunDataFolder(Dir()) / "tavro_native_game.json", absent);
        const std::string load = " --savestate-action " +
                                 picture_run::ShellQuoted(std::to_string(kLoadFrame) + ":load:" + Saved().string());
        const vorn_test::ProgramRun ran = Run(name, schedule(name, interpolated) + load, true, kFrames, kHostFrameSeconds);
        EXPECT_NE(ran.output.find("savestate request succeeded: State loaded: saved.tavrosav\n"), std::string::npos)
            << ran.output;
        EXPECT_NE(ran.errors.find("CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=" + std::to_string(kStepFrame) + " accepted=1 "),
                  std::string::npos)
            << ran.errors;
    };
    run("loaded_original", nullptr);
    // The step's own picture still ends the interpolated one; the next shows the new mode.
    const long stepped = picture_run::GuestFrameOfPicture(Dir() / "loaded_original", kStepFrame + 1);
    ASSERT_GT(stepped, 0);
    for (const char* mode : {"Interpolated2x", "Interpolated3x"}) {
        SCOPED_TRACE(mode);
        const std::string name = std::string("loaded_") + mode;
        run(name, mode);
        ExpectSameGuestFrames(Dir() / "loaded_original", Dir() / name, stepped);
    }
}

TEST_F(PictureSavestateRun, AStateSavedWithSettingsCarriesTheBlockAndItsLoadReportsEachPart) {
    const fs::path quick = Dir() / "quick.tavrosav";
    const auto action = [](const std::string& text) { return " --savestate-action " + picture_run::ShellQuoted(text); };
    const std::string fixed = " --quick-state " + picture_run::ShellQuoted(quick.string());
    const vorn_test::ProgramRun saved = Run("settings_save", fixed + action("3:save+settings"));
    EXPECT_NE(saved.output.find("savestate request succeeded: State and settings saved: quick.tavrosav\n"),
              std::string::npos)
        << saved.output;
    ASSERT_TRUE(fs::is_regular_file(quick));

    // The stored block as python reads it, in its stored key order.
    const json block = json::parse(StateTool({"settings", quick.string()}));
    ASSERT_TRUE(block.is_object()) << block;
    std::vector<std::string> keys;
    for (const auto& [key, value] : block.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"controls", "graphics", "language", "schema"}));
    EXPECT_EQ(block["schema"], 1);
    EXPECT_EQ(block["controls"]["schema"], "tavro_native_controls_v1");
    EXPECT_TRUE(block["graphics"].contains("SchemaVersion"));

    const vorn_test::ProgramRun loaded = Run("settings_load", fixed + action("3:load+settings"));
    const std::string prefix = "tavro_native_game: savestate settings: ";
    std::vector<std::string> lines;
    for (std::size_t at = loaded.output.find(prefix); at != std::string::npos; at = loaded.output.find(prefix, at + 1)) {
        lines.push_back(loaded.output.substr(at + prefix.size(), loaded.output.find('\n', at) - at - prefix.size()));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Graphics: applied (display mode kept)", "Controls: applied",
                                               "Language: unchanged"}))
        << loaded.output;
    // Said once each, not again after the request's line.
    for (const std::string& line : lines) EXPECT_EQ(picture_run::Occurrences(loaded.output, line), 1u) << line << "\n" << loaded.output;
    EXPECT_NE(loaded.output.find("savestate request succeeded: State and settings loaded: quick.tavrosav\n"),
              std::string::npos)
        << loaded.output;
}

TEST_F(PictureSavestateRun, ALoadRequestWithoutAnyStateSaysSoAndAScriptedSaveToAPathLoadsBack) {
    // The named file lies outside every savestate folder; the save writes it and the load reads it.
    const fs::path named = Dir() / "scripted" / "named.tavrosav";
    const auto action = [](const std::string& text) { return " --savestate-action " + picture_run::ShellQuoted(text); };
    const vorn_test::ProgramRun run =
        Run("nothing", action("2:load") + action("4:save:" + named.string()) + action("7:load:" + named.string()));
    const std::string& out = run.output;
    EXPECT_NE(out.find("savestate request failed: No save state to load yet\n"), std::string::npos) << out;
    EXPECT_NE(out.find("savestate request succeeded: State saved: named.tavrosav\n"), std::string::npos) << out;
    EXPECT_NE(out.find("saved state at frame "), std::string::npos) << out;
    EXPECT_NE(out.find(" to " + named.string() + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("savestate request succeeded: State loaded: named.tavrosav\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::is_regular_file(named));
    // Written whole: no temporary file is left beside it.
    std::size_t entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(named.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

// Loads of one state, in runs whose host frames are shorter than a guest refresh, so that the frames
// right after each load run no refresh and show no new picture. F1 opens the settings window as the
// window appears, and again closes it once ten loads are done; four loads follow. Every image the window
// was given, read back from the swap chain after its frame, shows a picture from the first one on,
// never the cleared image: while the settings window is open it is that window, with the notice of the
// save and then of each load in the band the window keeps for them (as its layout report places them,
// and reading the save and the ten loads folded into one), the window unchanged elsewhere, and after it
// closed the game's picture, also between a load and the restored game's first picture. With the
// present worker and with serial presentation.
TEST_F(PictureSavestateRun, EveryFrameAfterALoadShowsTheSettingsWindowAndTheNoticeInBothPresentationModes) {
    constexpr int kFrames = 105;
    constexpr int kSave = 14;
    constexpr int kFirstLoad = 18;
    constexpr int kLoads = 10;
    // The settings window closes after the frame whose picture the probe wrote; the loads after it
    // come a few frames later.
    constexpr unsigned long long kClosingFrame = 70;
    constexpr int kLoadsAfter = 4;
    constexpr int kFirstLoadAfter = 80;
    for (const char* mode : {"", " --serial-presentation"}) {
        const std::string name = *mode == '\0' ? "worker" : "serial";
        SCOPED_TRACE(name);
        const fs::path state = State(name);
        const fs::path probe = Dir() / (name + "_probe.csv");
        const fs::path layout = Dir() / (name + "_layout.json");
        const fs::path pictures = Dir() / (name + "_pictures");
        fs::create_directories(pictures);
        std::string actions =
            " --savestate-action " + picture_run::ShellQuoted(std::to_string(kSave) + ":save:" + state.string());
        for (int load = 0; load < kLoads + kLoadsAfter; ++load) {
            const int frame = load < kLoads ? kFirstLoad + 5 * load : kFirstLoadAfter + 5 * (load - kLoads);
            actions += " --savestate-action " +
                       picture_run::ShellQuoted(std::to_string(frame) + ":load:" + state.string());
        }
        // F1 as soon as the window is there, long before the preparation screen gives way to the title,
        // and again once the probe has the picture of the closing frame.
        const std::string closing =
            picture_run::ShellQuoted((pictures / (std::to_string(kClosingFrame) + ".ppm")).string());
        const std::string keys =
            "( for try in $(seq 1 3000); do window=$(/usr/bin/xdotool search --name '^Velluna Sondrel' "
            "2>/dev/null | head -n 1); [ -n \"$window\" ] && break; sleep 0.02; done; "
            "/usr/bin/xdotool key --window \"$window\" F1 2>/dev/null; "
            "for try in $(seq 1 3000); do [ -e " + closing + " ] && break; sleep 0.02; done; "
            "/usr/bin/xdotool key --window \"$window\" F1 2>/dev/null ) & ";
        const vorn_test::ProgramRun run =
            RunLine(name, keys + "TAVRO_SETTINGS_LAYOUT_REPORT=" + picture_run::ShellQuoted(layout.string()) +
                              " CORVANE_VULKAN_SCANOUT_PROBE=" + picture_run::ShellQuoted(probe.string()) +
                              " CORVANE_VULKAN_SCANOUT_PROBE_PICTURES=" + picture_run::ShellQuoted(pictures.string()) +
                              " " + LineIn(Dir(), name, actions + mode, kFrames, "0.008") +
                              "; status=$?; wait; exit $status");
        std::size_t loads = 0;
        for (std::size_t at = run.output.find("savestate request succeeded: State loaded: ");
             at != std::string::npos; at = run.output.find("savestate request succeeded: State loaded: ", at + 1)) {
            ++loads;
        }
        EXPECT_EQ(loads, static_cast<std::size_t>(kLoads + kLoadsAfter)) << run.output;

        const std::vector<picture_run::ScanoutProbeFrame> frames = picture_run::ReadScanoutProbe(probe, pictures);
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames)) << probe;
        // The preparation screen covers the first frames in black.
        const auto shows = [](const picture_run::ScanoutProbeFrame& frame) { return 2 * frame.black < frame.samples; };
        const auto first = std::find_if(frames.begin(), frames.end(), shows);
        ASSERT_NE(first, frames.end()) << "no picture at all";
        // The first picture is the settings window alone, before the save's notice.
        ASSERT_LT(first->frame, static_cast<unsigned long long>(kSave)) << "the first picture came after the save";
        ASSERT_FALSE(first->picture.empty());
        // The window's last layout report, of the last frame it was open: the notices stand in the band it
        // names, and read the save's and the folded ten loads'.
        std::ifstream layoutFile(layout);
        const nlohmann::json report = nlohmann::json::parse(layoutFile, nullptr, false);
        ASSERT_TRUE(report.is_object()) << layout;
        nlohmann::json notices;
        nlohmann::json page;
        for (const nlohmann::json& item : report.at("items")) {
            if (item.at("name") == "notices") notices = item;
            if (item.at("name") == "page") page = item;
        }
        ASSERT_TRUE(notices.is_object()) << "the window reports no notices: " << report.dump();
        ASSERT_TRUE(page.is_object()) << report.dump();
        const std::string stateName = state.filename().string();
        EXPECT_EQ(notices.at("text").get<std::string>(),
                  "State saved: " + stateName + "\nState loaded: " + stateName + " (" + std::to_string(kLoads) + " times)");
        const std::vector<float> band = notices.at("rect").get<std::vector<float>>();
        const std::vector<float> pageRect = page.at("rect").get<std::vector<float>>();
        ASSERT_EQ(band.size(), 4u);
        ASSERT_EQ(pageRect.size(), 4u);
        // Below the page, whose controls it leaves uncovered, and inside the window.
        EXPECT_GE(band[1], pageRect[3]) << "the notices cover the page";
        EXPECT_LE(band[3], report.at("display").at(1).get<float>());
        // Samples are every eighth pixel across and down. The band's room shortens the pages above it,
        // whose lower edges move into the spacing above the band, and the page, shorter, may show its
        // scroll bar at its right edge.
        const float edge = 12.0f;
        const float scrollBar = 32.0f;
        struct Where {
            std::size_t inside = 0;   // in the notices' box
            std::size_t rows = 0;     // in the band's rows
            std::size_t bar = 0;      // in the page's scroll bar, outside those rows
            std::size_t outside = 0;  // anywhere else
            float left = 1e9f, top = 1e9f, right = -1.0f, bottom = -1.0f;  // around the ones elsewhere
        };
        const auto where = [&](const picture_run::ScanoutProbeFrame& frame) {
            Where counted;
            if (frame.picture.size() != first->picture.size()) {
                counted.outside = frame.samples;
                return counted;
            }
            for (unsigned row = 0; row < frame.pictureHeight; ++row) {
                for (unsigned column = 0; column < frame.pictureWidth; ++column) {
                    const std::size_t at = (static_cast<std::size_t>(row) * frame.pictureWidth + column) * 3;
                    if (at + 2 >= frame.picture.size()) continue;
                    if (frame.picture[at] == first->picture[at] && frame.picture[at + 1] == first->picture[at + 1] &&
                        frame.picture[at + 2] == first->picture[at + 2]) {
                        continue;
                    }
                    const float x = 8.0f * static_cast<float>(column), y = 8.0f * static_cast<float>(row);
                    if (x >= band[0] && x < band[2] && y >= band[1] && y < band[3]) ++counted.inside;
                    if (y >= band[1] - edge && y < band[3] + edge) {
                        ++counted.rows;
                    } else if (x >= pageRect[2] - scrollBar && x < pageRect[2] && y >= pageRect[1]) {
                        ++counted.bar;
                    } else {
                        ++counted.outside;
                        counted.left = std::min(counted.left, x);
                        counted.top = std::min(counted.top, y);
                        counted.right = std::max(counted.right, x);
                        counted.bottom = std::max(counted.bottom, y);
                    }
                }
            }
            return counted;
        };
        // The game's picture differs from the window nearly everywhere.
        const auto settingsWindow = [&](const picture_run::ScanoutProbeFrame& frame) {
            return 10 * where(frame).outside < frame.samples;
        };
        const auto closed = std::find_if(frames.begin(), frames.end(), [&](const picture_run::ScanoutProbeFrame& f) {
            return f.frame > kClosingFrame && !settingsWindow(f);
        });
        ASSERT_NE(closed, frames.end()) << "the settings window did not close";
        ASSERT_LT(closed->frame, static_cast<unsigned long long>(kFirstLoadAfter))
            << "the settings window closed after the loads that follow it";
        for (auto frame = first; frame != frames.end(); ++frame) {
            EXPECT_TRUE(shows(*frame)) << "frame " << frame->frame << ": " << frame->black << " of " << frame->samples
                                       << " samples black";
            if (frame >= closed) {
                EXPECT_FALSE(settingsWindow(*frame)) << "frame " << frame->frame << ": the settings window again";
                continue;
            }
            const Where counted = where(*frame);
            EXPECT_TRUE(settingsWindow(*frame)) << "frame " << frame->frame << ": no settings window, "
                                                << counted.outside << " of " << frame->samples
                                                << " samples differ from frame " << first->frame << "'s";
            // From the frames of the first load on, the save's notice and each load's are up, in their band
            // and nowhere else.
            if (frame->frame >= static_cast<unsigned long long>(kFirstLoad) + 2) {
                EXPECT_GE(counted.inside, 30u) << "frame " << frame->frame << ": no notice in the band";
                EXPECT_EQ(counted.outside, 0u) << "frame " << frame->frame << ": " << counted.outside
                                               << " samples changed outside the notices' band, between (" << counted.left
                                               << ", " << counted.top << ") and (" << counted.right << ", "
                                               << counted.bottom << "); the band is " << notices.at("rect").dump()
                                               << ", the page " << page.at("rect").dump();
            }
        }
    }
}

TEST_F(PictureSavestateRun, ASaveThatCannotBeWrittenNamesTheFileAndTheReasonAndKeepsTheFileInPlace) {
    // A full disk: a one-page file system (mounted in a namespace of its own, which also works as root,
    // where an unwritable folder would not stop the program) holding a small file the save would replace.
    const fs::path full = Dir() / "full";
    const fs::path kept = full / "kept.tavrosav";
    // A file name taken by a folder cannot be replaced.
    const fs::path occupied = Dir() / "occupied.tavrosav";
    fs::create_directories(full);
    fs::create_directories(occupied / "inside");
    const auto action = [](const std::string& text) { return " --savestate-action " + picture_run::ShellQuoted(text); };
    const std::string program =
        Line("unwritable", action("3:save:" + kept.string()) + action("5:save:" + occupied.string()));
    const std::string inside = "mount -t tmpfs -o size=4k tmpfs " + picture_run::ShellQuoted(full.string()) +
                               " && printf 'the good state' > " + picture_run::ShellQuoted(kept.string()) + " && " +
                               program + "; status=$?; cp " + picture_run::ShellQuoted(kept.string()) + " " +
                               picture_run::ShellQuoted((Dir() / "kept_after").string()) + "; ls -A " +
                               picture_run::ShellQuoted(full.string()) + " > " +
                               picture_run::ShellQuoted((Dir() / "full_listing").string()) + "; exit $status";
    // The failed saves are on standard error too, so the run is not a clean one.
    const vorn_test::ProgramRun run =
        RunLine("unwritable", "unshare -rm /bin/sh -c " + picture_run::ShellQuoted(inside), false);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::string& out = run.output;
    EXPECT_NE(out.find("savestate request failed: Save state failed: could not write savestate file " + kept.string() +
                       ": No space left on device\n"),
              std::string::npos)
        << out << run.errors;
    EXPECT_NE(out.find("savestate request failed: Save state failed: could not atomically replace savestate file " +
                       occupied.string() + ": Is a directory\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(vorn_test::ReadFile(Dir() / "kept_after"), "the good state");
    // No temporary is left on the full disk, none beside the folder.
    EXPECT_EQ(vorn_test::ReadFile(Dir() / "full_listing"), "kept.tavrosav\n");
    EXPECT_TRUE(fs::is_directory(occupied / "inside"));
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// Two copies of the program started together save into the savestate folder chosen on the page in the
// same seconds, so both come to the same names: each keeps a file of its own for every save.
TEST_F(PictureSavestateRun, TwoCopiesSavingIntoOneFolderKeepEveryState) {
    constexpr int kFirstSave = 2;
    constexpr int kLastSave = 36;
    const fs::path states = Dir() / "states";
    const fs::path data = picture_run::RunDataFolder(Dir());
    fs::create_directories(data);
    vorn_test::WriteFile(data / "savestates.json",
                         json{{"Directory", states.string()}, {"LastState", ""}}.dump(4) + "\n");

    std::string saves;
    for (int frame = kFirstSave; frame <= kLastSave; ++frame) {
        saves += " --savestate-action " + std::to_string(frame) + ":save";
    }
    const auto copy = [&](const std::string& name) {
        return Line(name, saves) + " > " + picture_run::ShellQuoted((Dir() / (name + ".out")).string()) + " 2> " +
               picture_run::ShellQuoted(Errors(name).string());
    };
    const vorn_test::ProgramRun run =
        RunLine("copies", copy("first") + " & a=$!; " + copy("second") +
                                 " & b=$!; wait $a; ea=$?; wait $b; eb=$?; exit $((ea | eb))",
                false);
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;

    std::vector<std::string> reported;
    for (const char* name : {"first", "second"}) {
        const std::string out = vorn_test::ReadFile(Dir() / (std::string(name) + ".out"));
        const std::string prefix = "savestate request succeeded: State saved: ";
        std::size_t count = 0;
        for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at + 1)) {
            reported.push_back(out.substr(at + prefix.size(), out.find('\n', at) - at - prefix.size()));
            ++count;
        }
        EXPECT_EQ(count, static_cast<std::size_t>(kLastSave - kFirstSave + 1)) << name << ":\n" << out;
        EXPECT_EQ(out.find("Save state failed"), std::string::npos) << out;
    }
    // Every reported save is a file of its own, and each reads as a state.
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(states)) {
        files.push_back(entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end());
    EXPECT_EQ(files, reported);
    for (const std::string& file : files) {
        const json header = json::parse(StateTool({"show", (states / file).string()}));
        EXPECT_EQ(header.at("header").at("header_size"), 40) << file;
    }
    // The preferences kept the chosen folder and name a saved state.
    const json preferences = json::parse(vorn_test::ReadFile(data / "savestates.json"));
    EXPECT_EQ(preferences.at("Directory"), states.string());
    EXPECT_TRUE(std::binary_search(files.begin(), files.end(),
                                   fs::path(preferences.at("LastState").get<std::string>()).filename().string()))
        << preferences;
}

// The player's configuration is a link into a dotfiles folder: a run saves it through the link, which
// stays a link, and leaves no temporary file beside either.
TEST_F(PictureSavestateRun, ALinkedConfigurationIsSavedThroughItsLink) {
    const fs::path data = picture_run::RunDataFolder(Dir());
    fs::create_directories(data);
    const fs::path dotfiles = Dir() / "dotfiles" / "game.json";
    fs::create_directories(dotfiles.parent_path());
    vorn_test::WriteFile(dotfiles, "{}");
    fs::create_symlink(dotfiles, data / "tavro_native_game.json");

    Run("linked", "", true, 4);

    EXPECT_TRUE(fs::is_symlink(data / "tavro_native_game.json"));
    const json saved = json::parse(vorn_test::ReadFile(dotfiles), nullptr, false);
    EXPECT_TRUE(saved.is_object());
    EXPECT_FALSE(saved.empty()) << saved;
    for (const fs::path& folder : {data, dotfiles.parent_path()}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        }
    }
}

// MSAA switched on by a schedule after a save: the load of that state is refused before it changes
// anything, with the reason on standard output, in the log and on screen, and the run goes on to its
// last frame and its summary; once the notice is gone its pictures are those of the same run without
// the load.
TEST_F(PictureSavestateRun, ALoadUnderMsaaIsRefusedAndTheRunGoesOnAsWithoutIt) {
    const fs::path schedule = Dir() / "msaa_schedule.json";
    vorn_test::WriteFile(schedule, R"({"schema": "tavro.graphics_settings_schedule.v1", "steps": [{"frame": 26, )"
                                   R"("graphics": {"Preset": "Custom", "AA": {"Mode": "MSAA", "MsaaSamples": 4}}}]})");
    const fs::path state = State("before_msaa");
    ExpectARefusedLoadLeavesTheRunAsWithoutIt(
        "msaa",
        " --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()) + " --savestate-action " +
            picture_run::ShellQuoted("20:save:" + state.string()),
        30, state, kMultisampled, 1);
}

// Under OpenGL a load of a state made on Vulkan is refused the same way, and the run goes on as the
// same run without the load does.
TEST_F(PictureSavestateFromOneSave, ALoadUnderOpenGlIsRefusedAndTheRunGoesOnAsWithoutIt) {
    ExpectARefusedLoadLeavesTheRunAsWithoutIt("opengl", " --renderer opengl", 4, Saved(), kNoColorTargets, 0);
}

// The savestate section gives the guest frame a save at a presented frame prints under a fixed step,
// says the window keeps its picture through a load, what a refused load prints and that the run goes
// on, and how long the notices show and that the game keeps its input meanwhile; the troubleshooting
// table has a row
// for each reason a load is refused.
TEST(ReadmeSavestates, TheSectionGivesTheSavedFrameAndWhatARefusedLoadPrints) {
    const std::string section = ReadmeSavestateSection();
    ASSERT_FALSE(section.empty());
    EXPECT_NE(section.find("with `--fixed-delta-seconds 0.0333334` every presented frame runs two guest frames "
                           "and N is 2F + 1"),
              std::string::npos)
        << section;
    EXPECT_NE(
        section.find("`--save-state-frame 60` prints \"saved state at frame " + std::to_string(2 * 60 + 1) + "\""),
        std::string::npos)
        << section;
    for (const char* text : {"\"savestate request failed: Load failed: <file>: \" and the reason",
                             "the run goes on from where it was", "`load_failure_count`",
                             "A failed save says \"savestate request failed: Save state failed: \" and the reason "
                             "the same way, and \"savestate save failed: \" and the reason on standard error; the "
                             "summary counts it in `save_failure_count`",
                             "After a load the window keeps showing the last picture until the loaded game "
                             "shows its own",
                             "`--load-state` under either stops the program before the title runs, with "
                             "\"native savestate load failed: \" and the reason (exit 1)",
                             "each for 3 seconds from when it was posted, 8 for a failure, several at once one "
                             "under another",
                             "Notices of one kind come as one with the latest text and a count",
                             "in room of their own below its page, so they cover none of its controls",
                             "The game keeps the keyboard, mouse and controller while they show"}) {
        EXPECT_NE(section.find(text), std::string::npos) << text << " in " << section;
    }

    const std::string readme = vorn_test::ReadFile(TAVRO_README);
    for (const std::string& reason : {std::string(kMultisampledTargets) + " ...", std::string(kNoColorTargets)}) {
        SCOPED_TRACE(reason);
        const std::string row = std::string("| \"Load failed: <file>: ") + reason + "\" | ";
        const std::size_t at = readme.find(row);
        ASSERT_NE(at, std::string::npos) << row;
        EXPECT_NE(readme.substr(at, readme.find('\n', at) - at).find("the run goes on"), std::string::npos);
    }
}

// OpenGL's limits say of savestates what the savestate section says: a save fails, a load is refused,
// both said in the window too, and the run goes on.
TEST(ReadmeSavestates, TheOpenGlLimitsSayEveryLoadIsRefusedAndTheRunGoesOn) {
    const std::string limits = ReadmeOpenGlLimits();
    ASSERT_FALSE(limits.empty());
    const std::size_t at = limits.find("no savestates: ");
    ASSERT_NE(at, std::string::npos) << limits;
    const std::string sentence = limits.substr(at, limits.find('.', at) - at);
    EXPECT_EQ(sentence, "no savestates: every save fails and every load is refused, each said on standard output, "
                        "in the log and in a notice in the window, and the run goes on (Savestates)");
}

}  // namespace
