// The README's run command with a screenshot sequence appended, judged by the fixture's oracle
// (check_picture.py) from host frame k on, k being "first_frames" of the run's
// "CORVANE_INITIAL_PREPARATION" line: every picture faithful with the moving triangle one step further
// (a delta just above one 30 Hz step makes every host frame due one refresh), while the session, with
// the scene-light trace on and the fixture's catalog named, captures the two environment lights of the
// play context the title hands its frame routine; two runs on the Right
// timeline with equal picture hashes; a neutral run differing only where the textured triangle moved;
// a run whose controls file binds dpad_right to the D key, held on the window itself; and the first
// run again on the OpenGL backend, which says once that it uses no texture packs and has no settings
// window, and once for each setting the override variables or the README's schedule step ask of it that it
// does not run; on that backend the frame-rate variable still acts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "picture_run.h"
#include "tavro_test/temp_dir.h"
#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/session/native_preparation_screen.h"
#include "tavro_native/trace/tavro_pica_raw_draw_reader.h"
#include "vorn_test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenshotFrames = 90;
constexpr int kScreenshotFirstFrames = 10;

class PictureScreenshotRun : public vorn_test::AppDirectoryTest {
protected:
    // The README's command with the screenshot arguments (and extra ones) appended, run from the build
    // folder; the pictures go to Dir()/name, standard error to Dir()/name.errors.
    // `before` is a shell fragment put in front of the command.
    // `environment` ("NAME=value") is added to the run's.
    vorn_test::ProgramRun Run(const std::string& name, const std::string& extra = {}, const std::string& before = {},
                              const std::vector<std::string>& environment = {}) {
        const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
        EXPECT_FALSE(command.empty());
        const std::string line = before + command + " --frames " + std::to_string(kScreenshotFrames) +
                                 " --fixed-delta-seconds 0.0333334 --screenshot " +
                                 picture_run::ShellQuoted((Dir() / name / "run.bmp").string()) +
                                 " --screenshot-sequence" + picture_run::MaxSeconds(120) + extra;
        std::vector<std::string> variables{std::string(TavroNativeGame::kPreparationFirstFramesVariable) + "=" +
                                           std::to_string(kScreenshotFirstFrames)};
        variables.insert(variables.end(), environment.begin(), environment.end());
        vorn_test::ProgramRun run = picture_run::RunShellLine(TAVRO_BUILD_DIR, line, Dir(), variables);
        vorn_test::WriteFile(Errors(name), run.errors);
        picture_run::ExpectCleanExit(run, TAVRO_BUILD_DIR, Dir());
        EXPECT_NE(run.errors.find("CORVANE_INITIAL_PREPARATION "), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(" first_frames=" + std::to_string(kScreenshotFirstFrames) + " "), std::string::npos)
            << run.errors;
        return run;
    }
    fs::path Errors(const std::string& name) const { return Dir() / (name + ".errors"); }

    // Each "tavro_native_game: " line of what OpenGL does not do has its row in the README's
    // troubleshooting table (its message quoted up to " ..."), and the row sends the user to Vulkan.
    static void ExpectTroubleshootingRowsSendThemToVulkan(const std::string& output) {
        const std::string readme = vorn_test::ReadFile(TAVRO_README);
        const std::string prefix = "tavro_native_game: ";
        std::size_t limits = 0;
        std::istringstream printed(output);
        for (std::string line; std::getline(printed, line);) {
            if (!line.starts_with(prefix) || line.find("OpenGL") == std::string::npos) continue;
            ++limits;
            const std::string message = line.substr(prefix.size());
            std::string advice;
            std::istringstream rows(readme);
            for (std::string row; std::getline(rows, row);) {
                const std::size_t close = row.find(" ...\" | ");
                if (!row.starts_with("| \"") || close == std::string::npos) continue;
                if (message.starts_with(row.substr(3, close - 3))) advice = row.substr(close + 7);
            }
            EXPECT_FALSE(advice.empty()) << "no troubleshooting row for: " << message;
            EXPECT_NE(advice.find("without `--renderer opengl`"), std::string::npos) << advice;
        }
        EXPECT_EQ(limits, 3u) << output;
    }

    // A run with every recording and profile on: the document's sections have their full key sets,
    // the draw log is full and the block ranking is sorted and sampled one in 64.
    static void ExpectProfiledSummary(const fs::path& summary) {
        std::ifstream file(summary);
        ASSERT_TRUE(file) << summary;
        const nlohmann::json document = nlohmann::json::parse(file);
        EXPECT_EQ(document.size(), 70u);
        EXPECT_EQ(document.at("a32_runtime_profile").size(), 163u);
        EXPECT_EQ(document.at("varmo_integrated_ui").size(), 87u);
        EXPECT_EQ(document.at("hid_input").size(), 37u);
        EXPECT_EQ(document.at("dsp_audio").size(), 17u);
        EXPECT_EQ(document.at("topscreen_settings").size(), 39u);
        EXPECT_EQ(document.at("topscreen_presentations").size(), 10u);
        EXPECT_EQ(document.at("topscreen_gameplay_primitives"), document.at("topscreen_presentations").at("gameplay_hud"));
        const nlohmann::json& draws = document.at("draw_events");
        EXPECT_EQ(draws.size(), 128u);
        for (const nlohmann::json& draw : draws) ASSERT_EQ(draw.size(), 37u) << draw.dump().substr(0, 200);
        const nlohmann::json& profile = document.at("a32_block_profile");
        EXPECT_EQ(profile.at("enabled"), true);
        const nlohmann::json& blocks = profile.at("blocks");
        ASSERT_FALSE(blocks.empty());
        for (std::size_t i = 1; i < blocks.size(); ++i) {
            const std::uint64_t previous = blocks[i - 1].at("samples");
            const std::uint64_t samples = blocks[i].at("samples");
            ASSERT_GE(previous, samples) << i;
            if (previous == samples) {
                ASSERT_LT(blocks[i - 1].at("pc").get<std::uint32_t>(), blocks[i].at("pc").get<std::uint32_t>()) << i;
            }
        }
        const std::uint64_t entries = profile.at("block_entries");
        const std::uint64_t total = profile.at("total_samples");
        EXPECT_TRUE(total == entries / 64 || total == entries / 64 + 1) << entries << " " << total;
        EXPECT_EQ(document.at("renderer_command_queue_state").size(), 3u);
        EXPECT_EQ(document.at("widescreen_projection").size(), 10u);
        // Each distinct shader source of the draw log compiles for its stage.
        const std::string script =
            "import json, os, subprocess, sys, tempfile\n"
            "draws = json.load(open(sys.argv[1]))['draw_events']\n"
            "sources = {(k, d[k]) for d in draws for k in ('vertex_shader_source', 'fragment_shader_source')}\n"
            "with tempfile.TemporaryDirectory() as folder:\n"
            "    for key, text in sorted(sources):\n"
            "        path = os.path.join(folder, 'shader' + ('.vert' if key.startswith('vertex') else '.frag'))\n"
            "        open(path, 'w').write(text)\n"
            "        r = subprocess.run([sys.argv[2], '-V', '--target-env', 'vulkan1.2', '-o', path + '.spv', path],\n"
            "                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)\n"
            "        if r.returncode != 0: sys.exit(key + ' does not compile: ' + r.stdout[-2000:])\n"
            "print(len(sources))\n";
        const vorn_test::ProgramRun compiled = vorn_test::RunProgram(
            {TAVRO_PYTHON3, "-c", script, summary.string(), TAVRO_GLSLANG_VALIDATOR}, {}, picture_run::kRunSeconds);
        EXPECT_EQ(compiled.exitCode, 0) << compiled.output << compiled.errors;
    }

    // A timeline run's "hid_input": every sampled frame came from the timeline, the Start latch was
    // not used, and the frames with a button are the timeline's held frames up to the last sample.
    static void ExpectTimelineInputReported(const fs::path& summary, const fs::path& timeline) {
        std::ifstream summaryFile(summary);
        ASSERT_TRUE(summaryFile) << summary;
        const nlohmann::json hid = nlohmann::json::parse(summaryFile).at("hid_input");
        std::ifstream timelineFile(timeline);
        const nlohmann::json segments = nlohmann::json::parse(timelineFile).at("segments");
        const std::uint64_t sampled = hid.at("sampled_host_frames").get<std::uint64_t>();
        std::uint64_t held = 0;
        for (const nlohmann::json& segment : segments) {
            if (!segment.contains("buttons") || segment.at("buttons").empty()) continue;
            const std::uint64_t start = segment.at("start_frame").get<std::uint64_t>();
            const std::uint64_t end = std::min(segment.at("end_frame_exclusive").get<std::uint64_t>(), sampled);
            if (end > start) held += end - start;
        }
        EXPECT_GT(sampled, 0u);
        EXPECT_GT(held, 0u);
        EXPECT_EQ(hid.at("scripted_host_frames"), sampled);
        EXPECT_EQ(hid.at("start_edges_observed"), 0);
        EXPECT_EQ(hid.at("button_host_frames"), held);
        EXPECT_EQ(hid.at("timeline_enabled"), true);
        EXPECT_EQ(hid.at("timeline_segments"), segments.size());
    }

    // The oracle over the given arguments; its report is part of a failure.
    void ExpectOracle(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(),
                         {TAVRO_PYTHON3, TAVRO_PICTURE_ORACLE, "--scene", TAVRO_PICTURE_SCENE});
        const vorn_test::ProgramRun oracle = vorn_test::RunProgram(arguments, {}, picture_run::kRunSeconds);
        EXPECT_EQ(oracle.exitCode, 0) << oracle.output << oracle.errors;
    }

    static std::size_t PictureCount(const fs::path& folder) {
        std::size_t count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".bmp") ++count;
        }
        return count;
    }
};

// The raw draw recording of a traced run loads; each draw's pipeline is one the trace drew, and its
// packet's registers are those of the trace's first draw of that pipeline.
void ExpectRawDrawsMatchTheTrace(const fs::path& rawDraws, const fs::path& trace) {
    TavroNativeGame::TavroPicaRawDrawSession session;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::LoadTavroPicaRawDraws(rawDraws, session, &error)) << error;
    ASSERT_FALSE(session.draws.empty());
    std::map<std::string, nlohmann::json> firstDraws;  // pipeline id -> its first draw's registers
    std::ifstream in(trace, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json event = nlohmann::json::parse(line);
        if (event.at("event") != "draw") continue;
        firstDraws.emplace(event.at("identity").at("pipeline").get<std::string>(), event.at("nonzero_registers"));
    }
    std::set<std::uint64_t> seen;
    for (const TavroNativeGame::TavroPicaRawDraw& draw : session.draws) {
        EXPECT_TRUE(seen.insert(draw.pipeline_identity).second) << draw.pipeline_identity;
        const std::string id = TavroNativeGame::FormatTavroPicaCanonicalId(draw.pipeline_identity);
        const auto found = firstDraws.find(id);
        ASSERT_NE(found, firstDraws.end()) << id;
        nlohmann::json registers = nlohmann::json::array();
        for (std::uint32_t r = 0; r < TavroNativeGame::kTavroPicaRegisterCount; ++r) {
            if (draw.packet.registers[r] != 0) registers.push_back({r, draw.packet.registers[r]});
        }
        EXPECT_EQ(registers, found->second) << id;
    }
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

// The text after "frame=N " of a trace line, and N.
std::string AfterFrame(const std::string& line, unsigned long long* frame) {
    const std::size_t at = line.find(" frame=");
    if (at == std::string::npos) return {};
    const std::size_t end = line.find(' ', at + 7);
    if (end == std::string::npos) return {};
    *frame = std::stoull(line.substr(at + 7, end - at - 7));
    return line.substr(end + 1);
}

// The scanout probe's file of that run: after its header one line per presented frame, each frame
// number once; no frame black at every sample; and, as the moving triangle moves, the sampled colours
// change from frame to frame.
void ExpectScanoutProbeLines(const fs::path& path) {
    const std::vector<picture_run::ScanoutProbeFrame> frames = picture_run::ReadScanoutProbe(path);
    for (const picture_run::ScanoutProbeFrame& frame : frames) {
        EXPECT_EQ(frame.samples, ((frame.width + 7ull) / 8) * ((frame.height + 7ull) / 8)) << frame.frame;
        EXPECT_LT(frame.black, frame.samples) << frame.frame;
    }
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kScreenshotFrames)) << path;
    std::size_t changes = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].frame, frames[i - 1].frame + 1);
        if (frames[i].hash != frames[i - 1].hash) ++changes;
    }
    // From host frame k on every frame moves the triangle one step; one pixel in 64 is sampled, so a
    // step may now and then miss every sample.
    EXPECT_GE(changes, static_cast<std::size_t>((kScreenshotFrames - kScreenshotFirstFrames) * 3 / 4)) << path;
}

// The trace lines of a run of the picture title: the catalog loaded once; one scene-light line (the
// scene never changes) with the context's environment and both lights on the clock's sun path; and a
// continuity line for every capture, frame after frame, the first one starting the epoch and every
// later one continuous, each with both lights at their exact noon directions and their colours.
void ExpectSceneLightLines(const std::string& errors) {
    std::ifstream sceneFile(TAVRO_PICTURE_SCENE);
    const nlohmann::json lights = nlohmann::json::parse(sceneFile).at("scene_lights");
    std::ifstream symbolsFile(std::filesystem::path(TAVRO_PICTURE_DIR) / "picture_symbols.json");
    const std::uint64_t play = nlohmann::json::parse(symbolsFile).at("symbols").at("play_context").get<std::uint64_t>();

    std::size_t emitters = 0;
    for (const nlohmann::json& room : lights.at("catalog_rooms")) emitters += room.at("emitters").size();
    const std::vector<std::string> catalog = LinesStartingWith(errors, "CORVANE_SCENE_LIGHT_CATALOG ");
    ASSERT_EQ(catalog.size(), 1u) << errors;
    EXPECT_EQ(catalog[0], "CORVANE_SCENE_LIGHT_CATALOG loaded=" + std::to_string(emitters) +
                              " path=" + TAVRO_PICTURE_SCENE_LIGHT_CATALOG);

    char environment[256];
    std::snprintf(environment, sizeof environment,
                  "scene=%04x mode=time light_mode=%u override=%u setting=%u previous=%u blending=%u weight=%.4f "
                  "clock=%04x clock_match=1",
                  lights.at("scene").get<unsigned>(), lights.at("light_mode").get<unsigned>(),
                  lights.at("override").get<unsigned>(), lights.at("setting").get<unsigned>(),
                  lights.at("previous").get<unsigned>(), lights.at("blending").get<unsigned>(),
                  lights.at("weight").get<double>(), lights.at("clock").get<unsigned>());
    std::string expected = environment;
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json& light = lights.at("lights").at(i);
        const nlohmann::json& d = light.at("direction");
        const nlohmann::json& c = light.at("colour");
        char text[96];
        std::snprintf(text, sizeof text, " L%zu=%d,%d,%d/%u,%u,%u", i, d[0].get<int>(), d[1].get<int>(), d[2].get<int>(),
                      c[0].get<unsigned>(), c[1].get<unsigned>(), c[2].get<unsigned>());
        expected += text;
    }
    const std::vector<std::string> traced = LinesStartingWith(errors, "CORVANE_SCENE_LIGHT_TRACE ");
    ASSERT_EQ(traced.size(), 1u) << errors;
    unsigned long long frame = 0;
    EXPECT_EQ(AfterFrame(traced[0], &frame), expected);

    const std::vector<std::string> continuity = LinesStartingWith(errors, "CORVANE_SCENE_LIGHT_CONTINUITY ");
    // One capture per guest frame; the run shows kScreenshotFrames host frames of one guest frame each.
    ASSERT_GE(continuity.size(), static_cast<std::size_t>(kScreenshotFrames / 2)) << errors;
    // Exact noon directions: light 0 at (0, 120, 20) / 127, light 1 opposite.
    const double exact[2][3] = {{0.0, 120.0 / 127.0, 20.0 / 127.0}, {0.0, -120.0 / 127.0, -20.0 / 127.0}};
    for (std::size_t n = 0; n < continuity.size(); ++n) {
        const std::string& line = continuity[n];
        SCOPED_TRACE(line);
        unsigned long long at = 0;
        const std::string rest = AfterFrame(line, &at);
        EXPECT_EQ(at, frame + n);
        unsigned long long epoch = 0;
        int continuous = -1;
        ASSERT_EQ(std::sscanf(rest.c_str(), "epoch=%llu continuous=%d", &epoch, &continuous), 2);
        EXPECT_EQ(epoch, 1u);
        EXPECT_EQ(continuous, n == 0 ? 0 : 1);
        EXPECT_EQ(line.find(" L2="), std::string::npos);
        for (unsigned i = 0; i < 2; ++i) {
            const std::size_t field = line.find(" L" + std::to_string(i) + "=");
            ASSERT_NE(field, std::string::npos);
            unsigned long long source = 0;
            float direction[3] = {};
            float colour[3] = {};
            int sky = -1, isExact = -1;
            ASSERT_EQ(std::sscanf(line.c_str() + field + 4, "%llx/%f,%f,%f/%f,%f,%f/sky=%d/exact=%d", &source,
                                  &direction[0], &direction[1], &direction[2], &colour[0], &colour[1], &colour[2], &sky,
                                  &isExact),
                      9);
            // Each light is named by its direction bytes, 4 past its type byte.
            EXPECT_EQ(source, play + (i == 0 ? 0x31C0u : 0x31D8u));
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(direction[k], exact[i][k], 1e-6);
                EXPECT_NEAR(colour[k], lights.at("lights").at(i).at("colour").at(k).get<double>() / 255.0, 1e-4);
            }
            EXPECT_EQ(sky, 1);
            EXPECT_EQ(isExact, 1);
        }
    }
}

// The renderer's diagnostics report of the run, read by python: every kept frame whole, numbered
// without gaps, the fixture's four triangles drawn whole in every frame, scanned out where drawn, no
// validation error, one MSAA sample count for the whole run, and the textures and pipelines of the
// run counted.
void ExpectDiagnosticsReport(const fs::path& report) {
    const std::string script =
        "import json,sys\n"
        "r = json.load(open(sys.argv[1]))\n"
        "f = r['frames']\n"
        "assert r['frame_count'] == len(f) and len(f) > 0, r['frame_count']\n"
        "assert all(len(x) == 461 for x in f)\n"
        "i = [x['frame_index'] for x in f]\n"
        "assert i == list(range(i[0], i[0] + len(i))), i\n"
        "drawn = [x for x in f if x['native_pica_draw_count'] != 0]\n"
        "assert drawn\n"
        "assert all(x['native_pica_draw_count'] % 4 == 0 for x in f)\n"
        "assert all(x['scanout_count'] >= 1 for x in drawn)\n"
        "m = {x['msaa_samples'] for x in drawn}\n"
        "assert len(drawn) >= 2 and len(m) == 1 and m <= {1, 2, 4, 8}, m\n"
        "assert all(x['vulkan_validation_error_count'] == 0 for x in f)\n"
        "assert any(x['nri_pica_texture_upload_count'] > 0 for x in f)\n"
        "assert sum(x['nri_pica_texture_upload_bytes'] for x in f) > 0\n"
        "assert any(x['nri_pica_owned_texture_image_count'] > 0 for x in f)\n"
        "assert max(x['pica_graphics_pipeline_cache_entries'] for x in f) > 0\n"
        "print('ok')\n";
    const vorn_test::ProgramRun check =
        vorn_test::RunProgram({TAVRO_PYTHON3, "-c", script, report.string()}, {}, picture_run::kRunSeconds);
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
    EXPECT_EQ(check.output, "ok\n") << check.errors;
}

TEST_F(PictureScreenshotRun, EveryPictureShowsTheSceneWithTheMovingTriangleOneStepFurther) {
    // The trace's parent folder does not exist yet: the writer makes it.
    const fs::path trace = Dir() / "trace" / "semantic.jsonl";
    const fs::path rawDraws = Dir() / "raw_draws.jsonl";
    const fs::path probe = Dir() / "scanout_probe.csv";
    const fs::path diagnostics = Dir() / "diagnostics" / "vulkan.json";
    const fs::path summary = Dir() / "sequence.summary.json";
    const vorn_test::ProgramRun run =
        Run("sequence",
            " --scene-light-catalog " + picture_run::ShellQuoted(TAVRO_PICTURE_SCENE_LIGHT_CATALOG) +
                " --pica-semantic-trace " + picture_run::ShellQuoted(trace.string()) + " --output " +
                picture_run::ShellQuoted(summary.string()) +
                " --extended-diagnostics --profile-a32-runtime --profile-a32-blocks",
            {},
            {"CORVANE_SCENE_LIGHT_TRACE=1", "TAVRO_PICA_RAW_DRAWS=" + rawDraws.string(),
             "CORVANE_VULKAN_SCANOUT_PROBE=" + probe.string(), "TAVRO_VULKAN_DIAGNOSTICS_PATH=" + diagnostics.string()});
    // The frame limit closed the window: one picture per presented frame.
    EXPECT_EQ(PictureCount(Dir() / "sequence"), static_cast<std::size_t>(kScreenshotFrames));
    ExpectScanoutProbeLines(probe);
    ExpectDiagnosticsReport(diagnostics);
    ExpectOracle({"--sequence", (Dir() / "sequence").string(), "--errors", Errors("sequence").string()});
    ExpectSceneLightLines(run.errors);
    const vorn_test::ProgramRun check = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_SEMANTIC_TRACE_CHECK, trace.string(), "--scene", TAVRO_PICTURE_SCENE, "--glslang",
         TAVRO_GLSLANG_VALIDATOR},
        {}, picture_run::kRunSeconds);
    EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
    ExpectRawDrawsMatchTheTrace(rawDraws, trace);
    ExpectProfiledSummary(summary);
}

// The OpenGL backend in worker presentation: the same oracle and points as the Vulkan run, byte
// for byte after the capture. Texture packs are turned on while it runs (on, off and on again) and F1
// is pressed, neither of which this renderer acts on: each is said on one line, however often. The
// configuration's "Graphics" block, which this renderer does not read (its FXAA would soften the
// edges the oracle judges), is said to be unread on one line too, and both lines name what applies
// here. Override variables and the README's schedule step ask for settings this renderer does not run
// (the README's examples among them): the pictures stay the same, and each setting is said once in the
// run on standard error and in the log, with what asked for it first (the step's anti-aliasing, which
// the variables asked for at the start, is not said again); the step reports no issue.
TEST_F(PictureScreenshotRun, TheOpenGlRendererShowsTheSameSequence) {
    const fs::path configuration = Dir() / "Velluna Sondrel" / "tavro_native_game.json";
    fs::create_directories(configuration.parent_path());
    vorn_test::WriteFile(configuration,
                         nlohmann::json{{"Graphics", {{"SchemaVersion", 15}, {"Preset", "Custom"}, {"AA", {{"Mode", "FXAA"}}}}}}
                             .dump());
    const fs::path schedule = Dir() / "packs_schedule.json";
    const auto packs = [](int frame, bool on) {
        return nlohmann::json{{"frame", frame},
                              {"graphics", {{"TexturePacks", {{"Razizi", {{"LoadCustomTextures", on}}}}}}}};
    };
    nlohmann::json steps = nlohmann::json::parse(picture_run::ReadmeSchedule(TAVRO_README)).at("steps");
    ASSERT_EQ(steps.size(), 1u);
    const int readmeStep = steps.at(0).at("frame").get<int>();
    ASSERT_GT(readmeStep, 25);
    ASSERT_LT(readmeStep, kScreenshotFrames);
    steps.insert(steps.begin(), {packs(5, true), packs(15, false), packs(25, true)});
    vorn_test::WriteFile(schedule, nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"}, {"steps", steps}}
                                       .dump());
    // Pressed until the window is gone (at most 40 times), so a slow start cannot miss the run.
    const std::string presser =
        "( w=$(timeout 60 xdotool search --sync --onlyvisible --name 'Velluna Sondrel' | head -n 1) && "
        "[ -n \"$w\" ] && xdotool windowfocus --sync \"$w\" && xdotool key ctrl+comma && i=0 && "
        "while [ $i -lt 40 ] && xdotool getwindowname \"$w\" >/dev/null 2>&1; do "
        "xdotool key F1; i=$((i+1)); sleep 0.2; done ) & ";
    const vorn_test::ProgramRun run = Run(
        "opengl",
        " --renderer opengl --graphics-settings-schedule " + picture_run::ShellQuoted(schedule.string()) +
            " ; status=$?; wait; exit $status",
        presser,
        {"TAVRO_GRAPHICS_FXAA=1", "TAVRO_GRAPHICS_MSAA=4", "TAVRO_GRAPHICS_TAA=1", "TAVRO_GRAPHICS_RENDER_SCALE=2",
         "TAVRO_GRAPHICS_SSSR=1", "TAVRO_GRAPHICS_TOON_STRESS=1"});
    EXPECT_EQ(PictureCount(Dir() / "opengl"), static_cast<std::size_t>(kScreenshotFrames));
    ExpectOracle({"--sequence", (Dir() / "opengl").string(), "--errors", Errors("opengl").string()});
    const auto lines = [&run](const std::string& start) {
        std::size_t count = 0;
        std::istringstream stream(run.output);
        for (std::string line; std::getline(stream, line);) count += line.starts_with(start);
        return count;
    };
    EXPECT_EQ(lines("tavro_native_game: texture packs are turned on (TexturePacks.Razizi) but the OpenGL renderer "
                    "does not use them"),
              1u)
        << run.output;
    const std::string applies = "only the frame rate and the camera (field of view, draw distance) apply";
    const std::string window = "tavro_native_game: the settings window needs the Vulkan renderer";
    EXPECT_EQ(lines(window), 1u) << run.output;
    EXPECT_NE(run.output.find(applies, run.output.find(window)), std::string::npos) << run.output;
    const std::string unread = "the OpenGL renderer does not read the \"Graphics\" block of tavro_native_game.json";
    EXPECT_EQ(lines("tavro_native_game: " + unread), 1u) << run.output;
    EXPECT_NE(run.output.find(applies, run.output.find(unread)), std::string::npos) << run.output;
    EXPECT_NE(vorn_test::ReadFile(configuration.parent_path() / "logs" / "com.velluna.sondrel.log").find(unread),
              std::string::npos);
    ExpectTroubleshootingRowsSendThemToVulkan(run.output);
    for (const int frame : {5, 15, 25}) {
        EXPECT_NE(run.errors.find("CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=" + std::to_string(frame) + " accepted=1"),
                  std::string::npos)
            << run.errors;
    }
    EXPECT_NE(run.errors.find("CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=" + std::to_string(readmeStep) +
                              " accepted=1 decode_issues=0 apply_issues=0\n"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("SurfaceLighting"), std::string::npos) << run.errors;
    const std::string log = vorn_test::ReadFile(configuration.parent_path() / "logs" / "com.velluna.sondrel.log");
    const std::string step = "the schedule step at frame " + std::to_string(readmeStep);
    for (const auto& [setting, source] : std::vector<std::pair<std::string, std::string>>{
             {"Graphics.AA", "TAVRO_GRAPHICS_FXAA, TAVRO_GRAPHICS_MSAA, TAVRO_GRAPHICS_TAA"},
             {"Graphics.RenderScale", "TAVRO_GRAPHICS_RENDER_SCALE"},
             {"Graphics.Effects.Reflections", "TAVRO_GRAPHICS_SSSR"},
             {"Graphics.Effects.Toon", "TAVRO_GRAPHICS_TOON_STRESS"}}) {
        const std::string line = "TAVRO graphics " + setting + " from " + source +
                                 " is not run: it needs the Vulkan renderer; under OpenGL only the frame rate and the "
                                 "camera apply";
        std::size_t said = 0;
        std::istringstream stream(run.errors);
        for (std::string printed; std::getline(stream, printed);) said += printed == line;
        EXPECT_EQ(said, 1u) << line << "\n" << run.errors;
        EXPECT_NE(log.find("] " + line + "\n"), std::string::npos) << line;
    }
    EXPECT_EQ(run.errors.find("TAVRO graphics Graphics.AA from " + step), std::string::npos) << run.errors;
    EXPECT_EQ(log.find("TAVRO graphics Graphics.AA from " + step), std::string::npos);
    EXPECT_EQ(log.find("SurfaceLighting"), std::string::npos);
}

// Under OpenGL the frame rate and the camera apply: their variables act and are not said to be unrun.
// The fixture's scene draws in clip space and never reads the camera, so the field of view shows in
// the frustum the title's frustum routine is handed, which is also the scene view the renderer takes:
// its vertical half-angle is the title's times the multiplier, before the window's aspect widens it.
TEST_F(PictureScreenshotRun, TheOpenGlRendererRunsTheFrameRateAndCameraVariables) {
    constexpr double kFovMultiplier = 1.3;
    const fs::path summary = Dir() / "summary.json";
    const vorn_test::ProgramRun run =
        Run("opengl_rate", " --renderer opengl --output " + picture_run::ShellQuoted(summary.string()), {},
            {"TAVRO_GRAPHICS_FRAME_RATE=Interpolated2x", "TAVRO_GRAPHICS_FOV_MULTIPLIER=1.3"});
    EXPECT_EQ(run.errors.find(" is not run: "), std::string::npos) << run.errors;
    const nlohmann::json written = nlohmann::json::parse(vorn_test::ReadFile(summary));
    const nlohmann::json& frameRate = written.at("frame_rate");
    EXPECT_EQ(frameRate.at("visual_interpolation_mode"), "fixed_2x") << frameRate.dump();
    EXPECT_EQ(frameRate.at("visual_interpolation_active"), true) << frameRate.dump();

    const nlohmann::json title =
        nlohmann::json::parse(vorn_test::ReadFile(TAVRO_PICTURE_SCENE)).at("camera").at("frustum");
    const nlohmann::json& projection = written.at("widescreen_projection");
    const nlohmann::json& view = written.at("native_scene_view").at("state");
    ASSERT_TRUE(view.is_object()) << written.at("native_scene_view").dump();
    const nlohmann::json& frustum = view.at("frustum");
    const double top = title.at(3).get<double>();
    const double nearPlane = title.at(4).get<double>();
    const double widening = std::tan(kFovMultiplier * std::atan(top / nearPlane)) / (top / nearPlane);
    const double vertical = widening * projection.at("vertical_expansion").get<double>();
    const double horizontal = widening * projection.at("horizontal_expansion").get<double>();
    EXPECT_NEAR(frustum.at(0).get<double>(), title.at(0).get<double>() * horizontal, 1e-4) << frustum.dump();
    EXPECT_NEAR(frustum.at(1).get<double>(), title.at(1).get<double>() * horizontal, 1e-4) << frustum.dump();
    EXPECT_NEAR(frustum.at(2).get<double>(), title.at(2).get<double>() * vertical, 1e-4) << frustum.dump();
    EXPECT_NEAR(frustum.at(3).get<double>(), top * vertical, 1e-4) << frustum.dump();
    EXPECT_EQ(frustum.at(4).get<double>(), nearPlane) << frustum.dump();
}

TEST_F(PictureScreenshotRun, ATraceNamingAFolderEndsTheRunWithItsPath) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    const vorn_test::ProgramRun run = picture_run::RunShellLine(
        TAVRO_BUILD_DIR, command + " --frames 2 --pica-semantic-trace " + picture_run::ShellQuoted(Dir().string()),
        Dir(), {});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("could not open PICA semantic trace: " + Dir().string()), std::string::npos)
        << run.errors;
}

TEST_F(PictureScreenshotRun, ARawDrawRecordInAMissingFolderEndsTheRunWithItsPath) {
    const std::string command = picture_run::ReadmeRunCommand(TAVRO_README);
    ASSERT_FALSE(command.empty());
    const fs::path missing = Dir() / "missing" / "raw.jsonl";
    const vorn_test::ProgramRun run = picture_run::RunShellLine(TAVRO_BUILD_DIR, command + " --frames 2", Dir(),
                                                                {"TAVRO_PICA_RAW_DRAWS=" + missing.string()});
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("cannot write raw draw records to " + missing.string()), std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(PictureScreenshotRun, TimelineRunsRepeatAndDifferFromNeutralOnlyWhereTheTexturedTriangleMoved) {
    const std::string right = " --input-timeline " + picture_run::ShellQuoted(TAVRO_PICTURE_TIMELINE_RIGHT);
    const fs::path summary = Dir() / "right_a.summary.json";
    Run("right_a", right + " --output " + picture_run::ShellQuoted(summary.string()));
    ExpectTimelineInputReported(summary, TAVRO_PICTURE_TIMELINE_RIGHT);
    Run("right_b", right);
    Run("neutral", " --input-timeline " + picture_run::ShellQuoted(TAVRO_PICTURE_TIMELINE_NEUTRAL));
    ExpectOracle({"--repeat", (Dir() / "right_a").string(), (Dir() / "right_b").string(), "--errors",
                  Errors("right_a").string(), Errors("right_b").string()});
    ExpectOracle({"--compare", (Dir() / "neutral").string(), (Dir() / "right_a").string(), "--timeline",
                  TAVRO_PICTURE_TIMELINE_RIGHT, "--errors", Errors("neutral").string(), Errors("right_a").string()});
}

TEST_F(PictureScreenshotRun, TheKeyTheControlsFileBindsToDpadRightMovesTheTexturedTriangle) {
    // Once the window shows, it is given the keyboard focus (no window manager here) and D is held
    // until the run has surely ended (the title stops the triangle after a set number of frames), so a
    // slow start on a loaded machine cannot leave the key up for the whole run; the run's own exit
    // status is kept. The file takes D from move_right.
    // A copy: the run may save its controls file.
    const fs::path controls = Dir() / "tavro_controls_d.json";
    fs::copy_file(tavro_test::FixturesDir() / "launcher" / "controls" / "dpad_right_on_d.json", controls);
    const std::string holder =
        "( w=$(timeout 60 xdotool search --sync --onlyvisible --name 'Velluna Sondrel' | head -n 1) && "
        "[ -n \"$w\" ] && xdotool windowfocus --sync \"$w\" && sleep 0.2 && xdotool keydown d && sleep 5; "
        "xdotool keyup d ) & ";
    Run("held", " --controls-config " + picture_run::ShellQuoted(controls.string()) + " ; status=$?; wait; exit $status",
        holder);
    Run("neutral");
    // No timeline says when the key was down: any step that does not go back fits, and the triangle
    // must have moved by the last picture.
    ExpectOracle({"--compare", (Dir() / "neutral").string(), (Dir() / "held").string(), "--errors",
                  Errors("neutral").string(), Errors("held").string()});
}

}  // namespace
