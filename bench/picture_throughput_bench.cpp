// The picture fixture title run by the program with --throughput-benchmark (no pacing, no vertical
// sync) on a private X server, with inline and with worker presentation, on the Vulkan backend
// (lavapipe) and on the OpenGL one (llvmpipe), beside a minimal plain-Vulkan renderer of the same
// scene on the same device (picture_baseline_renderer.h).
// Each iteration runs it once for kFrames frames with kWarmupFrames of warm-up and reads the steady host
// frame (frame_ms) from its run summary: the benchmark window's seconds over its measured frames, which
// leave out start-up, the preparation screen and the warm-up (a difference of two runs' wall times went
// negative when the first run also filled the pipeline cache); run_frame_ms is the run's wall time over
// its frames, start-up included. The baseline draws its frames in this process after the runs;
// ratio_project_baseline is frame_ms over its frame. The repetitions give the median and the 95th
// percentile.
// PictureLitSceneShadows runs the lit scene (D-pad Up held) on the Vulkan backend the same way, with the
// stored settings (native surface lighting, no shadows), with per-pixel surface lighting and virtual
// shadow maps at resolution 2048 (the smallest the settings keep) from the scene environment's key
// light, with contact shadows at half resolution as well, and (shadows 3) with the per-pixel lighting
// and shadows on but a key light of intensity 0, so the pass finds no light and every receiver binds
// the all-zero block: the per-pixel reference with the shadow pass bound but finding nothing, and (shadows 4)
// with the per-pixel lighting alone, directional shadows off: what the shadows add to a per-pixel lit frame.
// ratio_to_off is frame_ms over the median of the first case's repetitions in the same process,
// ratio_to_unmapped the shadows' median over the fourth's frame, ratio_to_per_pixel over the fifth's.
// On this software device the unmapped case still runs the receiver's map lookup under a false
// branch (both sides of a branch run), so ratio_to_unmapped is a lower bound of the shadows' cost.
// PictureLitSceneEffects runs the lit scene with its stored settings (no ambient occlusion, no GI), with
// GTAO at the scene's radius and fade (effect 1), with MXAO chosen but no outside module beside the program
// (effect 2) and with screen-space GI under the native surface lighting it does not run with (effect 3);
// the last two are skipped for the frame, so their ratio_to_off stays within noise of 1. pass_gpu_ms is the
// mean GPU time of the pass's profiler scope (ambient occlusion, global illumination) over the measured
// frames that report one, from the run's frame diagnostics.
// PictureLitSceneReflections runs the lit scene with TAA from frame 3 and reflections off (0), Hi-Z
// reflections with no material rule (1: nothing in view reflects, so the frame should cost what 0
// costs) and Hi-Z reflections with the floor's texture as a mirror (2); ratio_to_off is frame_ms over
// the first case's median.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "picture_baseline_renderer.h"
#include "picture_fixture_run_folder.h"
#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_validation.h"
#include "tavro_test/temp_dir.h"
#include "vorn_test_support.h"

namespace {

using picture_bench::FixtureRunFolder;

constexpr int kFrames = 500;
constexpr int kWarmupFrames = 100;
constexpr int kRunSeconds = 600;

double Percentile95(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// The first line of standard error that names a failure, for the skip message.
std::string FailureLine(const std::string& errors) {
    std::size_t start = 0;
    while (start < errors.size()) {
        const std::size_t end = std::min(errors.find('\n', start), errors.size());
        const std::string line = errors.substr(start, end - start);
        if (line.find("failed") != std::string::npos || line.find("error") != std::string::npos) return line;
        start = end + 1;
    }
    return "no failure line";
}

// One run of the program for kFrames frames: its wall time and the steady host frame its run summary
// reports; false with the skip message set.
bool RunOnce(const std::vector<std::string>& base, const std::vector<std::string>& environment,
             const std::filesystem::path& folder, double* wallSeconds, double* steadySeconds, std::string* message) {
    const std::filesystem::path summary = folder / "summary.json";
    std::filesystem::remove(summary);
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), {"--frames", std::to_string(kFrames), "--benchmark-warmup-frames",
                                       std::to_string(kWarmupFrames), "--output", summary.string()});
    const auto start = std::chrono::steady_clock::now();
    const vorn_test::ProgramRun run = vorn_test::RunProgram(arguments, environment, kRunSeconds);
    *wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run.timedOut || run.exitCode != 0) {
        *message = "the run ended with exit code " + std::to_string(run.exitCode) + ": " + FailureLine(run.errors);
        return false;
    }
    std::ifstream in(summary);
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    const auto member = [](const nlohmann::json& object, const char* key) {
        return object.is_object() ? object.value(key, nlohmann::json()) : nlohmann::json();
    };
    const nlohmann::json window = member(document, "benchmark_window");
    const nlohmann::json seconds = member(window, "host_seconds");
    const nlohmann::json frames = member(window, "measured_frames");
    if (!seconds.is_number() || !frames.is_number_unsigned() || frames.get<std::uint64_t>() == 0) {
        *message = "the run summary has no measured benchmark window";
        return false;
    }
    *steadySeconds = seconds.get<double>() / static_cast<double>(frames.get<std::uint64_t>());
    return true;
}

void PictureThroughput(benchmark::State& state) {
    const bool worker = state.range(0) != 0;
    const bool opengl = state.range(1) != 0;
    const FixtureRunFolder folder;

    std::vector<std::string> arguments = {TAVRO_VELLUNA_SONDREL, "--launch-profile", TAVRO_PICTURE_PROFILE,
                                                "--throughput-benchmark",
                                                worker ? "--parallel-presentation" : "--serial-presentation"};
    if (opengl) arguments.insert(arguments.end(), {"--renderer", "opengl"});
    const std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0", "CORVANE_NO_MESSAGE_BOX=1",
                                                  "XDG_DATA_HOME=" + folder.Path().string()};
    double frameMs = 0.0;
    double runFrameMs = 0.0;
    double baselineMs = 0.0;
    double baselineSetupMs = 0.0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        double wallSeconds = 0.0;
        double steadySeconds = 0.0;
        std::string message;
        if (!RunOnce(arguments, environment, folder.Path(), &wallSeconds, &steadySeconds, &message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        picture_bench::BaselineFigures baseline;
        if (!picture_bench::RunPictureBaseline(TAVRO_PICTURE_SCENE, {}, &baseline, &message)) {
            state.SkipWithError(("the baseline renderer failed: " + message).c_str());
            break;
        }
        state.SetIterationTime(steadySeconds);
        frameMs += steadySeconds * 1000.0;
        runFrameMs += wallSeconds * 1000.0 / kFrames;
        baselineMs += baseline.frameMilliseconds;
        baselineSetupMs += baseline.setupMilliseconds;
        ++iterations;
    }
    if (iterations == 0) return;
    const double n = static_cast<double>(iterations);
    state.counters["frame_ms"] = frameMs / n;
    state.counters["host_fps"] = 1000.0 * n / frameMs;
    state.counters["run_frame_ms"] = runFrameMs / n;
    state.counters["baseline_frame_ms"] = baselineMs / n;
    state.counters["baseline_setup_ms"] = baselineSetupMs / n;
    state.counters["ratio_project_baseline"] = frameMs / baselineMs;
}
BENCHMARK(PictureThroughput)
    ->ArgNames({"worker", "opengl"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p95", Percentile95);

// The lit scene's run files in `folder`: a timeline holding Up past every run's end, the scene's
// environment profile with its key light where scene.json's light is (of intensity 0 for shadows 3),
// and for shadows 1 to 4 a settings schedule; the arguments naming them.
std::vector<std::string> LitSceneFiles(const std::filesystem::path& folder, int shadows) {
    namespace fs = std::filesystem;
    const fs::path timeline = folder / "timeline_up.json";
    std::ofstream(timeline) << R"({"schema": "tavro.native_game.input_timeline.v1", "frame_origin": "guest", )"
                            << R"("segments": [{"start_frame": 0, "end_frame_exclusive": 1000000, "buttons": ["up"]}]})";
    std::ifstream in(TAVRO_PICTURE_SCENE);
    const nlohmann::json scene = nlohmann::json::parse(in);
    const nlohmann::json& light = scene["lit_scene"]["light"];
    TavroNativeGame::SceneEnvironmentProfile profile = TavroNativeGame::BaseSceneEnvironmentProfile();
    profile.enabled = true;
    profile.keyLightDirection = Fast::Renderer3ds::KeyLightDirectionMode::Authored;
    profile.directionalLights[0].azimuth = light["azimuth"].get<float>();
    profile.directionalLights[0].elevation = light["elevation"].get<float>();
    profile.directionalLights[0].intensity = shadows == 3 ? 0.0f : 1.0f;
    const auto sceneId = scene["scene_lights"]["scene"].get<std::uint16_t>();
    char name[40];
    std::snprintf(name, sizeof name, "scene-%04X.environment.json", static_cast<unsigned>(sceneId));
    const fs::path environments = folder / "Velluna Sondrel" / "environments";
    fs::create_directories(environments);
    std::ofstream(environments / name) << TavroNativeGame::FormatSceneEnvironment(
        TavroNativeGame::EncodeSceneEnvironment(profile, sceneId, false));

    std::vector<std::string> arguments = {"--input-timeline", timeline.string()};
    if (shadows == 0) return arguments;
    const fs::path schedule = folder / "shadows_schedule.json";
    const std::string shadowSettings =
        shadows == 4 ? std::string(R"({"Mode": "Off"})")
                     : std::string(R"({"Mode": "VirtualShadowMaps", "Resolution": 2048, "ContactShadows": {"Enabled": )") +
                           (shadows == 2 ? "true" : "false") + R"(, "HalfResolution": true}})";
    std::ofstream(schedule) << R"({"schema": "tavro.graphics_settings_schedule.v1", "steps": [{"frame": 1, )"
                            << R"("graphics": {"Preset": "Custom", "Effects": {"SurfaceLighting": "PerPixel", )"
                            << R"("DirectionalShadows": )" << shadowSettings << "}}}]}";
    arguments.insert(arguments.end(), {"--graphics-settings-schedule", schedule.string()});
    return arguments;
}

// Times the state's runs of the program with `arguments`, calling `afterRun` after each run; the mean steady
// host frame in milliseconds, or 0 when no run finished (the state then carries the error).
double TimeRuns(benchmark::State& state, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, const std::filesystem::path& folder,
                const std::function<void()>& afterRun) {
    double frameMs = 0.0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        double wallSeconds = 0.0;
        double steadySeconds = 0.0;
        std::string message;
        if (!RunOnce(arguments, environment, folder, &wallSeconds, &steadySeconds, &message)) {
            state.SkipWithError(message.c_str());
            break;
        }
        state.SetIterationTime(steadySeconds);
        frameMs += steadySeconds * 1000.0;
        ++iterations;
        afterRun();
    }
    return iterations != 0 ? frameMs / static_cast<double>(iterations) : 0.0;
}

// Times the state's runs of the fixture title (serial presentation) with the arguments `extraArguments`
// gives for the run folder and the extra environment, calling `afterRun` after each run; the mean steady
// host frame in milliseconds, or 0 when no run finished (the state then carries the error).
double TimeFixtureRuns(benchmark::State& state,
                       const std::function<std::vector<std::string>(const std::filesystem::path&)>& extraArguments,
                       const std::vector<std::string>& extraEnvironment, const std::function<void()>& afterRun) {
    const FixtureRunFolder folder;
    std::vector<std::string> arguments = {TAVRO_VELLUNA_SONDREL, "--launch-profile", TAVRO_PICTURE_PROFILE,
                                          "--throughput-benchmark", "--serial-presentation"};
    const std::vector<std::string> extra = extraArguments(folder.Path());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::vector<std::string> environment = {"ASAN_OPTIONS=detect_leaks=0", "CORVANE_NO_MESSAGE_BOX=1",
                                            "XDG_DATA_HOME=" + folder.Path().string()};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return TimeRuns(state, arguments, environment, folder.Path(), afterRun);
}

// Times the state's runs of the lit scene (D-pad Up held, the scene's environment profile; `shadows` as in
// LitSceneFiles) with the extra arguments and environment, as TimeFixtureRuns.
double TimeLitSceneRuns(benchmark::State& state, int shadows, const std::vector<std::string>& extraArguments,
                        const std::vector<std::string>& extraEnvironment, const std::function<void()>& afterRun) {
    const auto arguments = [&](const std::filesystem::path& folder) {
        std::vector<std::string> files = LitSceneFiles(folder, shadows);
        files.insert(files.end(), extraArguments.begin(), extraArguments.end());
        return files;
    };
    return TimeFixtureRuns(state, arguments, extraEnvironment, afterRun);
}

// Each case's steady frames so far, one per repetition.
using CaseFigures = std::map<int, std::vector<double>>;

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 != 0 ? values[half] : 0.5 * (values[half - 1] + values[half]);
}

// The median of a case's repetitions so far; 0 before its first.
double CaseMedian(const CaseFigures& figures, int index) {
    const auto found = figures.find(index);
    return found != figures.end() ? Median(found->second) : 0.0;
}

// Files this case's figure among its benchmark's cases and reports frame_ms and, once the off case (0,
// whose repetitions all run first) has figures, ratio_to_off over the off case's median: a ratio to one
// noisy repetition would carry that repetition's noise into every figure.
void RecordAgainstOff(benchmark::State& state, CaseFigures& figures, int index, double frameMs) {
    figures[index].push_back(frameMs);
    state.counters["frame_ms"] = frameMs;
    const double off = CaseMedian(figures, 0);
    if (off > 0.0) state.counters["ratio_to_off"] = frameMs / off;
}

void PictureLitSceneShadows(benchmark::State& state) {
    const int shadows = static_cast<int>(state.range(0));
    const double frameMs = TimeLitSceneRuns(state, shadows, {}, {}, [] {});
    if (frameMs == 0.0) return;
    static CaseFigures figures;
    RecordAgainstOff(state, figures, shadows, frameMs);
    const double shadowsMs = CaseMedian(figures, 1);
    if (shadows == 2 && shadowsMs > 0.0) state.counters["ratio_to_shadows"] = frameMs / shadowsMs;
    if (shadows == 3 && shadowsMs > 0.0) state.counters["ratio_to_unmapped"] = shadowsMs / frameMs;
    if (shadows == 4 && shadowsMs > 0.0) state.counters["ratio_to_per_pixel"] = shadowsMs / frameMs;
}
BENCHMARK(PictureLitSceneShadows)
    ->ArgName("shadows")
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p95", Percentile95);

// The stored "Graphics" block of each effect case of PictureLitSceneEffects.
nlohmann::json LitSceneEffectSettings(int effect) {
    std::ifstream in(TAVRO_PICTURE_SCENE);
    const nlohmann::json ao = nlohmann::json::parse(in)["lit_scene"]["ambient_occlusion"];
    nlohmann::json effects = nlohmann::json::object();
    if (effect == 1 || effect == 2) {
        effects["AO"] = {{"Mode", effect == 1 ? "GTAO" : "MXAO"},
                         {"Strength", ao["strength"]},
                         {"Radius", ao["radius"]},
                         {"FadeOutFrom", ao["fade_out_from"]},
                         {"FadeOutTo", ao["fade_out_to"]}};
    } else if (effect == 3) {
        effects["GlobalIllumination"] = {{"Mode", "ScreenSpaceGI"}};
    }
    return {{"Preset", "Custom"}, {"Effects", effects}};
}

// The mean of a pass's GPU scope over the frames from `first` on that report one; 0 when none does.
double MeanPassGpuMilliseconds(const std::filesystem::path& diagnostics, const char* scope, std::size_t first) {
    std::ifstream in(diagnostics);
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    if (!report.is_object() || !report.contains("frames")) return 0.0;
    double sum = 0.0;
    std::size_t count = 0;
    const nlohmann::json& frames = report["frames"];
    for (std::size_t i = first; i < frames.size(); ++i) {
        const nlohmann::json gpu = frames[i].value("gpu", nlohmann::json());
        if (gpu.is_object() && gpu.contains(scope) && gpu[scope].is_number()) {
            sum += gpu[scope].get<double>();
            ++count;
        }
    }
    return count != 0 ? sum / static_cast<double>(count) : 0.0;
}

void PictureLitSceneEffects(benchmark::State& state) {
    const int effect = static_cast<int>(state.range(0));
    // Beside the benchmark's folder, which the runner makes and removes.
    tavro_test::TempDir files;
    const std::filesystem::path config = files.Path() / "effects.json";
    std::ofstream(config) << nlohmann::json{{"Graphics", LitSceneEffectSettings(effect)}}.dump();
    const std::filesystem::path diagnostics = files.Path() / "diagnostics.json";
    const char* scope = effect == 3 ? "global_illumination_ms" : "ambient_occlusion_ms";
    double passGpuMs = 0.0;
    std::int64_t runs = 0;
    const double frameMs =
        TimeLitSceneRuns(state, 0, {"--config", config.string()},
                         {"TAVRO_VULKAN_DIAGNOSTICS_PATH=" + diagnostics.string()}, [&] {
                             passGpuMs += MeanPassGpuMilliseconds(diagnostics, scope, kWarmupFrames);
                             ++runs;
                         });
    if (frameMs == 0.0) return;
    static CaseFigures figures;
    RecordAgainstOff(state, figures, effect, frameMs);
    state.counters["pass_gpu_ms"] = passGpuMs / static_cast<double>(runs);
}
BENCHMARK(PictureLitSceneEffects)
    ->ArgName("effect")
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p95", Percentile95);

// The schedule arguments of a reflections case, its file in `folder`: TAA and the case's reflection
// settings from frame 3.
std::vector<std::string> ReflectionSchedule(const std::filesystem::path& folder, int reflections) {
    nlohmann::json graphics = {{"Preset", "Custom"}, {"AA", {{"Mode", "TAA"}}}};
    if (reflections > 0) {
        nlohmann::json rules = nlohmann::json::array();
        if (reflections == 2) {
            const vorn_test::ProgramRun hash = vorn_test::RunProgram(
                {TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--texture-hash"}, {}, 60);
            rules.push_back({{"RuleId", 1},
                             {"Target",
                              {{"ContentHash", hash.output.substr(0, hash.output.find('\n'))},
                               {"Width", 0},
                               {"Height", 0},
                               {"MapperSlotMask", 1}}},
                             {"Profile", "Custom"},
                             {"Reflectivity", 1.0},
                             {"Roughness", 0.02}});
        }
        graphics["Effects"] = {{"Reflections", {{"Mode", "HiZ"}, {"Materials", rules}}}};
    }
    const nlohmann::json schedule = {{"schema", "tavro.graphics_settings_schedule.v1"},
                                     {"steps", nlohmann::json::array({{{"frame", 3}, {"graphics", graphics}}})}};
    const std::filesystem::path path = folder / "reflections_schedule.json";
    std::ofstream(path) << schedule.dump();
    return {"--graphics-settings-schedule", path.string()};
}

void PictureLitSceneReflections(benchmark::State& state) {
    const int reflections = static_cast<int>(state.range(0));
    tavro_test::TempDir schedules;
    const double frameMs =
        TimeLitSceneRuns(state, 0, ReflectionSchedule(schedules.Path(), reflections), {}, [] {});
    if (frameMs == 0.0) return;
    static CaseFigures figures;
    RecordAgainstOff(state, figures, reflections, frameMs);
}
BENCHMARK(PictureLitSceneReflections)
    ->ArgName("reflections")
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p95", Percentile95);

// PictureToonOutlines runs the fixture's own scene with inline presentation and no anti-aliasing, plain (0)
// and with the material toon look and its outlines from frame 1 (1); ratio_to_off is frame_ms over the
// plain case's median. scanout_gpu_ms is the mean GPU time of the scanout pass, which draws the outline,
// over the measured frames that report one (frame diagnostics); scanout_ratio_to_off is it over the
// plain case's median.
void PictureToonOutlines(benchmark::State& state) {
    const bool toon = state.range(0) != 0;
    const auto arguments = [&](const std::filesystem::path& folder) -> std::vector<std::string> {
        if (!toon) return {};
        const std::filesystem::path schedule = folder / "toon_schedule.json";
        const nlohmann::json toonSettings = {{"Mode", "PicaMaterial"}, {"OutlineEnabled", true}};
        const nlohmann::json step = {{"frame", 1},
                                     {"graphics", {{"Preset", "Custom"}, {"Effects", {{"Toon", toonSettings}}}}}};
        std::ofstream(schedule) << nlohmann::json{{"schema", "tavro.graphics_settings_schedule.v1"},
                                                  {"steps", nlohmann::json::array({step})}}
                                       .dump();
        return {"--graphics-settings-schedule", schedule.string()};
    };
    // Beside the benchmark's folder, which the runner makes and removes.
    tavro_test::TempDir files;
    const std::filesystem::path diagnostics = files.Path() / "diagnostics.json";
    double scanoutGpuMs = 0.0;
    std::int64_t runs = 0;
    const double frameMs =
        TimeFixtureRuns(state, arguments, {"TAVRO_VULKAN_DIAGNOSTICS_PATH=" + diagnostics.string()}, [&] {
            scanoutGpuMs += MeanPassGpuMilliseconds(diagnostics, "scanout_ms", kWarmupFrames);
            ++runs;
        });
    if (frameMs == 0.0) return;
    static CaseFigures figures;
    RecordAgainstOff(state, figures, toon ? 1 : 0, frameMs);
    // The outline's own cost: the scanout pass, which draws it, over the plain scanout's.
    static CaseFigures scanouts;
    scanoutGpuMs /= static_cast<double>(runs);
    scanouts[toon ? 1 : 0].push_back(scanoutGpuMs);
    state.counters["scanout_gpu_ms"] = scanoutGpuMs;
    const double plainScanout = CaseMedian(scanouts, 0);
    if (plainScanout > 0.0) state.counters["scanout_ratio_to_off"] = scanoutGpuMs / plainScanout;
}
BENCHMARK(PictureToonOutlines)
    ->ArgName("toon")
    ->DenseRange(0, 1)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p95", Percentile95);

}  // namespace
