// Savestates of a whole run on the picture fixture: a run on the Right timeline saves at a frame, a
// second run starts from that state, and the pictures of every guest frame both show after the save
// have equal hashes (the oracle pairs them by the guest frame of their sample documents). The state
// file is read on its own by tools/savestate/state_file.py; damaged copies are refused at start-up, and
// an OpenGL run ends on the state, at start or mid-run, with the renderer's reason; a converted state
// loads; scripted requests report their outcomes, and a scripted save to a path writes that file, which
// a later scripted load reads; a state saved with settings carries the block and its load reports each
// part; a save that cannot be written (a full disk, a folder in the way) names the file and the reason,
// and two copies of the program saving into one folder keep every state, through a linked configuration.
// A state loaded while frames are interpolated, followed by a step to Original30 with TAA, shows
// from the step on what a run that loaded it under Original30 shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "picture_run.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kSavestateFrames = 40;
constexpr int kSaveFrame = 20;
constexpr int kSavestateFirstFrames = 10;
constexpr const char* kSavestateFrameSeconds = "0.0333334";

class PictureSavestateRun : public vorn_test::AppDirectoryTest {
protected:
    // The README's command on the Right timeline with a screenshot sequence into Dir()/name and the
    // extra arguments; standard error goes to Dir()/name.errors.
    vorn_test::ProgramRun Run(const std::string& name, const std::string& extra, bool clean = true,
                              int frames = kSavestateFrames, const char* deltaSeconds = kSavestateFrameSeconds) {
        return RunLine(name, Line(name, extra, frames, deltaSeconds), clean);
    }
    // The program's line of Run.
    std::string Line(const std::string& name, const std::string& extra, int frames = kSavestateFrames,
                     const char* deltaSeconds = kSavestateFrameSeconds) const {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        return command + " --frames " + std::to_string(frames) + " --fixed-delta-seconds " + deltaSeconds +
               " --screenshot " + picture_run::ShellQuoted((Dir() / name / "run.bmp").string()) +
               " --screenshot-sequence --max-seconds 120 --input-timeline " +
               picture_run::ShellQuoted(TAVRO_PICTURE_TIMELINE_RIGHT) + extra;
    }
    // Runs a shell line holding one or more program lines.
    vorn_test::ProgramRun RunLine(const std::string& name, const std::string& line, bool clean = true) {
        vorn_test::ProgramRun run = picture_run::RunShellLine(
            TAVRO_BUILD_DIR, line, Dir(),
            {std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" + std::to_string(kSavestateFirstFrames)});
        vorn_test::WriteFile(Errors(name), run.errors);
        if (clean) picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        return run;
    }
    fs::path Errors(const std::string& name) const { return Dir() / (name + ".errors"); }
    fs::path State(const std::string& name) const { return Dir() / (name + ".tavrosav"); }

    // state_file.py with the arguments; its standard output, the exit status checked.
    std::string StateTool(std::vector<std::string> arguments) {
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

    // Saves at kSaveFrame into State("saved"); returns the saved guest frame.
    long SaveRun() {
        const vorn_test::ProgramRun run = Run("a", " --save-state " + picture_run::ShellQuoted(State("saved").string()) +
                                                       " --save-state-frame " + std::to_string(kSaveFrame));
        const long saved = FrameAfter(run.output, "tavro_native_game: saved state at frame ");
        EXPECT_GT(saved, 0) << run.output;
        // Saved once, at the end of the frame after the save frame: its picture shows that guest frame.
        EXPECT_EQ(run.output.find("saved state at frame", run.output.find("saved state at frame") + 1), std::string::npos);
        EXPECT_EQ(saved, picture_run::GuestFrameOfPicture(Dir() / "a", kSaveFrame));
        ExpectTheReadmeGivesTheSavedFrame(saved);
        return saved;
    }

    // The README's savestate section on one line; empty without one.
    static std::string ReadmeSavestateSection() {
        std::string text = vorn_test::ReadFile(TAVRO_README);
        std::replace(text.begin(), text.end(), '\n', ' ');
        const std::size_t at = text.find("## Savestates");
        if (at == std::string::npos) return {};
        return text.substr(at, text.find("## ", at + 3) - at);
    }

    // The README's savestate section gives the guest frame a save at a presented frame prints under the
    // runs' fixed step, with an example that follows it.
    static void ExpectTheReadmeGivesTheSavedFrame(long saved) {
        const std::string section = ReadmeSavestateSection();
        ASSERT_NE(section.find("with `--fixed-delta-seconds 0.0333334` every presented frame runs two guest frames "
                               "and N is 2F + 1"),
                  std::string::npos)
            << section;
        EXPECT_EQ(saved, 2 * kSaveFrame + 1);
        EXPECT_NE(section.find("`--save-state-frame 60` prints \"saved state at frame " + std::to_string(2 * 60 + 1) +
                               "\""),
                  std::string::npos)
            << section;
    }

    // The checks that start from the state SaveRun left (saved at guest frame `saved`); their runs and
    // files have names of their own, so they follow one another on one save.
    void ExpectARunStartedFromTheStateShowsTheSameGuestFramesAndTheFileReadsOnItsOwn(long saved);
    void ExpectDamagedStatesAndOpenGlLoadsAreRefusedAndAConvertedStateLoads();
    void ExpectScriptedRequestsReportTheirOutcomes();
    void ExpectALoadWhileInterpolatingLeavesNothingForTheTemporalAntiAliasingAfterIt();
};

// The four share the one save run: it is the same run, with the same arguments, for each.
TEST_F(PictureSavestateRun, OneSavedStateLoadsAtStartIsRefusedWhenDamagedAndServesScriptedRequests) {
    const long saved = SaveRun();
    {
        SCOPED_TRACE("a run started from the state shows the same guest frames, and the file reads on its own");
        ExpectARunStartedFromTheStateShowsTheSameGuestFramesAndTheFileReadsOnItsOwn(saved);
    }
    {
        SCOPED_TRACE("damaged states and loads under OpenGL are refused, and a converted state loads");
        ExpectDamagedStatesAndOpenGlLoadsAreRefusedAndAConvertedStateLoads();
    }
    {
        SCOPED_TRACE("scripted requests report their outcomes");
        ExpectScriptedRequestsReportTheirOutcomes();
    }
    {
        SCOPED_TRACE("a load while interpolating leaves nothing for the temporal anti-aliasing after it");
        ExpectALoadWhileInterpolatingLeavesNothingForTheTemporalAntiAliasingAfterIt();
    }
}

void PictureSavestateRun::ExpectARunStartedFromTheStateShowsTheSameGuestFramesAndTheFileReadsOnItsOwn(long saved) {
    const vorn_test::ProgramRun loaded =
        Run("b", " --load-state " + picture_run::ShellQuoted(State("saved").string()));
    EXPECT_EQ(FrameAfter(loaded.output, "tavro_native_game: loaded initial state at frame "), saved) << loaded.output;

    const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--repeat", (Dir() / "a").string(),
         (Dir() / "b").string(), "--by-guest-frame", "--after-guest-frame", std::to_string(saved), "--errors",
         Errors("a").string(), Errors("b").string()},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;

    const json shown = json::parse(StateTool({"show", State("saved").string()}));
    EXPECT_EQ(shown["header"]["checksum_ok"], true);
    EXPECT_EQ(shown["header"]["encoding"], 2);
    EXPECT_EQ(shown["format"], "tavro_native_a32_savestate_v1");
    EXPECT_EQ(shown["runtime_state_abi"], "tavro-native-a32-state-v1");
    EXPECT_EQ(shown["frame_count"], saved);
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

void PictureSavestateRun::ExpectDamagedStatesAndOpenGlLoadsAreRefusedAndAConvertedStateLoads() {
    StateTool({"cut-sources", State("saved").string(), State("cut").string()});
    StateTool({"drop", State("saved").string(), State("no_dsp").string(), "dsp_hle"});
    const std::string saved = picture_run::ShellQuoted(State("saved").string());
    // OpenGL keeps no colour targets of a state: the load gets past the renderer's reset, which runs
    // where the worker's context is, and ends on the restore.
    const std::string noColorTargets =
        "savestate guest framebuffer restore failed: rendering backend does not restore native PICA color targets";
    struct Case {
        const char* name;
        std::string arguments;
        std::string message;
    };
    const std::vector<Case> cases{
        {"cut", " --load-state " + picture_run::ShellQuoted(State("cut").string()),
         "native savestate load failed: native DSP HLE state layout mismatch"},
        {"no_dsp", " --load-state " + picture_run::ShellQuoted(State("no_dsp").string()),
         "native savestate load failed: savestate load failed: [json.exception.out_of_range.403] key 'dsp_hle' not found"},
        {"opengl_start", " --renderer opengl --load-state " + saved, noColorTargets},
        {"opengl_scripted",
         " --renderer opengl --savestate-action " + picture_run::ShellQuoted("4:load:" + State("saved").string()),
         noColorTargets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vorn_test::ProgramRun run = Run(c.name, c.arguments, false);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    EXPECT_NE(ReadmeSavestateSection().find("a load ends the run (\"" + noColorTargets + "\")"), std::string::npos);

    Run("convert", " --load-state " + picture_run::ShellQuoted(State("saved").string()) + " --convert-state " +
                       picture_run::ShellQuoted(State("converted").string()));
    ASSERT_TRUE(fs::is_regular_file(State("converted")));
    const vorn_test::ProgramRun loaded =
        Run("converted", " --load-state " + picture_run::ShellQuoted(State("converted").string()));
    EXPECT_NE(loaded.output.find("tavro_native_game: loaded initial state at frame "), std::string::npos);
}

void PictureSavestateRun::ExpectScriptedRequestsReportTheirOutcomes() {
    // A file where the quick-state file's folder should be.
    vorn_test::WriteFile(Dir() / "blocker", "not a folder");
    const std::string saved = State("saved").string();
    const auto action = [](const std::string& text) { return " --savestate-action " + picture_run::ShellQuoted(text); };
    const vorn_test::ProgramRun run =
        Run("scripted", " --quick-state " + picture_run::ShellQuoted((Dir() / "blocker" / "quick.tavrosav").string()) +
                            action("2:load:" + (Dir() / "missing.tavrosav").string()) + action("4:save") +
                            action("4:load:" + saved) + action("7:load+settings:" + saved) + action("9:save"));
    const std::string& out = run.output;
    EXPECT_NE(out.find("savestate request failed: Save state not found: missing.tavrosav\n"), std::string::npos) << out;
    // The save and the load of one frame: the one-slot mailbox keeps the load.
    EXPECT_NE(out.find("savestate request succeeded: State loaded: saved.tavrosav\n"), std::string::npos) << out;
    EXPECT_NE(out.find("savestate request succeeded: State and settings loaded: saved.tavrosav\n"
                       "this state has no saved settings; current settings kept\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("savestate request failed: Save state failed: cannot create the folder " +
                       (Dir() / "blocker").string() + " ("),
              std::string::npos)
        << out;
    // One refused save only: the save of frame 4 was replaced.
    std::size_t saves = 0;
    for (std::size_t at = out.find(": Save state failed: "); at != std::string::npos;
         at = out.find(": Save state failed: ", at + 1)) {
        ++saves;
    }
    EXPECT_EQ(saves, 1u) << out;
    EXPECT_EQ(out.find("State saved: "), std::string::npos) << out;
}

void PictureSavestateRun::ExpectALoadWhileInterpolatingLeavesNothingForTheTemporalAntiAliasingAfterIt() {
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
        steps += R"({"frame": )" + std::to_string(kStepFrame) +
                 R"(, "graphics": {"Preset": "Custom", "FrameRate": {"Mode": "Original30"}, "AA": {"Mode": "TAA"}}})";
        const fs::path path = Dir() / (name + "_schedule.json");
        vorn_test::WriteFile(path, R"({"schema": "tavro.graphics_settings_schedule.v1", "steps": [)" + steps + "]}");
        return " --graphics-settings-schedule " + picture_run::ShellQuoted(path.string());
    };
    const auto run = [&](const std::string& name, const char* interpolated) {
        // Each run starts from the defaults: a run stores the settings its schedule left.
        std::error_code absent;
        fs::remove(picture_run::RunDataFolder(Dir()) / "tavro_native_game.json", absent);
        const std::string load = " --savestate-action " +
                                 picture_run::ShellQuoted(std::to_string(kLoadFrame) + ":load:" + State("saved").string());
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
        const vorn_test::ProgramRun oracle = vorn_test::RunProgram(
            {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--repeat",
             (Dir() / "loaded_original").string(), (Dir() / name).string(), "--by-guest-frame", "--after-guest-frame",
             std::to_string(stepped), "--errors", Errors("loaded_original").string(),
             Errors(name).string()},
            {}, picture_run::kRunSeconds);
        EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;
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

TEST_F(PictureSavestateRun, TwoCopiesOnOneDataFolderLoseNoStateAndSaveThroughALinkedConfiguration) {
    constexpr int kFirstSave = 2;
    constexpr int kLastSave = 36;
    const fs::path states = Dir() / "states";
    const fs::path data = picture_run::RunDataFolder(Dir());
    fs::create_directories(data);
    // The player's setup: the savestate folder chosen on the page, and the configuration a link into a
    // dotfiles folder.
    vorn_test::WriteFile(data / "savestates.json",
                         json{{"Directory", states.string()}, {"LastState", ""}}.dump(4) + "\n");
    const fs::path dotfiles = Dir() / "dotfiles" / "game.json";
    fs::create_directories(dotfiles.parent_path());
    vorn_test::WriteFile(dotfiles, "{}");
    fs::create_symlink(dotfiles, data / "tavro_native_game.json");

    std::string saves;
    for (int frame = kFirstSave; frame <= kLastSave; ++frame) {
        saves += " --savestate-action " + std::to_string(frame) + ":save";
    }
    const auto copy = [&](const std::string& name) {
        return Line(name, saves) + " > " + picture_run::ShellQuoted((Dir() / (name + ".out")).string()) + " 2> " +
               picture_run::ShellQuoted(Errors(name).string());
    };
    // Started together, both save in the same seconds, so both come to the same names.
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

    // The link stays a link, and the file it names holds what the copies saved.
    EXPECT_TRUE(fs::is_symlink(data / "tavro_native_game.json"));
    const json saved = json::parse(vorn_test::ReadFile(dotfiles));
    EXPECT_TRUE(saved.is_object());
    EXPECT_FALSE(saved.empty()) << saved;
}

}  // namespace
