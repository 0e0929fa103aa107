// The resident memory of the program over minutes of the pack material's floor in view: per-pixel PBR, custom
// textures and the material editor's descriptor for the floor's texture, D-pad Left held, on the Vulkan backend
// (lavapipe), sampled every fifth of a second by the picture runs' sampler. Each kind holds a set of the
// enhancements the settings pages offer on from the first frames to the end; together the kinds hold each of
// them (the anti-aliasing modes exclude one another). The host frames run at a fixed step of a quarter of a
// guest refresh, so that the fixture's twenty seconds last some 4,800 of them. After the warm-up, empty
// schedule steps mark every kStretch frames; a stretch's level is the highest sample of its later half, and
// growth_mib_per_1000_frames is the last stretch's level less the first's over the frames between them.
// The software device folded the material block's values into a new fragment program at every draw that
// bound it, and kept each: kind 0 grew by some 780 MiB per 1,000 of these frames. A run whose memory passes
// kCeilingKilobytes is ended there and its growth taken over the stretches it finished.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "picture_fixture_run_folder.h"
#include "picture_memory_rounds.h"
#include "tavro_native/picture/picture_floor_material.h"

namespace {

constexpr int kFirstFrames = 10;
constexpr int kWarmUpFrames = 290;  // after the enhancements' step
constexpr int kStretch = 100;
constexpr int kHeldFrames = 3600;   // from the first stretch's start to the last one's
constexpr const char* kQuarterRefreshSeconds = "0.00416667";
constexpr unsigned kCeilingKilobytes = 3u << 20;
constexpr int kRunSeconds = 1500;

// The reflection rule the Reflection materials page writes for the floor's texture under its Polished profile.
nlohmann::json FloorReflectionRule() {
    const vorn_test::ProgramRun hash = vorn_test::RunProgram(
        {TAVRO_PYTHON3, TAVRO_PICTURE_LIT_ORACLE, "--scene", TAVRO_PICTURE_SCENE, "--texture-hash"}, {}, 60);
    return {{"RuleId", 1},
            {"Target",
             {{"ContentHash", hash.output.substr(0, hash.output.find('\n'))},
              {"Width", 0},
              {"Height", 0},
              {"MapperSlotMask", 1}}},
            {"Profile", "Polished"},
            {"Reflectivity", 0.58},
            {"Roughness", 0.32}};
}

// The enhancements kind `kind` holds on, as a schedule step's "Graphics" change: kind 0 none beside the material
// and its per-pixel PBR lighting; kinds 3 and 4 the anti-aliasing modes the others leave out. The upscalers are
// not offered on the software device, nor MXAO without its module.
nlohmann::json Enhancements(int kind) {
    nlohmann::json graphics = {{"Preset", "Custom"}};
    if (kind == 1) {
        // Modern lighting with everything that stacks on it.
        graphics.merge_patch({{"AA", {{"Mode", "TAA"}}},
                              {"FrameRate", {{"Mode", "Interpolated2x"}}},
                              {"Effects",
                               {{"AO",
                                 {{"Mode", "GTAO"},
                                  {"TextureRelief", "Medium"},
                                  {"Radius", 40.0},
                                  {"FadeOutFrom", 1000.0},
                                  {"FadeOutTo", 2000.0}}},
                                {"DirectionalShadows",
                                 {{"Mode", "VirtualShadowMaps"}, {"ContactShadows", {{"Enabled", true}}}}},
                                {"PointShadows", {{"Mode", "CubeMaps"}}},
                                {"Reflections", {{"Mode", "HiZ"}, {"Materials", {FloorReflectionRule()}}}},
                                {"Toon", {{"Mode", "PicaMaterial"}, {"OutlineEnabled", true}}}}}});
    } else if (kind == 2) {
        // The title's own lighting with the material, and the other picture modes.
        graphics.merge_patch({{"AA", {{"Mode", "SMAA1x"}}},
                              {"RenderScale", 1.5},
                              {"FrameRate", {{"Mode", "Interpolated3x"}}},
                              {"Camera", {{"FovMultiplier", 1.2}}},
                              {"Effects", {{"SurfaceLighting", "NativePBR"}, {"Toon", {{"Mode", "PostProcessPreview"}}}}}});
    } else if (kind == 3) {
        graphics.merge_patch({{"AA", {{"Mode", "FXAA"}}}});
    } else if (kind == 4) {
        graphics.merge_patch({{"AA", {{"Mode", "MSAA"}, {"MsaaSamples", 4}}}});
    }
    return graphics;
}

void PictureMaterialFloorMemory(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const picture_bench::FixtureRunFolder folder;
    const std::filesystem::path timeline = folder.Path() / "timeline_left.json";
    picture_floor_material::Write(folder.Path(), timeline);

    nlohmann::json steps = nlohmann::json::array({{{"frame", kFirstFrames}, {"graphics", Enhancements(kind)}}});
    const int first = kFirstFrames + kWarmUpFrames;
    for (int frame = first; frame <= first + kHeldFrames + kStretch; frame += kStretch) {
        steps.push_back({{"frame", frame}, {"graphics", nlohmann::json::object()}});
    }
    const int frames = first + kHeldFrames + kStretch + 5;
    picture_bench::FixtureRunShape shape;
    shape.timeline = timeline;
    shape.deltaSeconds = kQuarterRefreshSeconds;
    shape.ceilingKilobytes = kCeilingKilobytes;
    const picture_bench::SampledRun program =
        picture_bench::ScheduledFixtureRun(folder.Path(), steps, frames, kFirstFrames, shape);

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const vorn_test::ProgramRun run = vorn_test::RunProgram(program.arguments, program.environment, kRunSeconds);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const bool ceiling = run.errors.find("RESIDENT_CEILING_KB") != std::string::npos;
        if (!ceiling && (run.timedOut || run.exitCode != 0)) {
            state.SkipWithError(("the run ended with exit code " + std::to_string(run.exitCode)).c_str());
            return;
        }
        const picture_bench::ResidentSamples samples(run.errors);
        // Step 0 turns the enhancements on; steps 1 on start the stretches, the last one only ends the one before.
        const std::size_t marks = samples.stepMarks.size();
        if (marks < 4 || (!ceiling && marks != steps.size())) {
            state.SkipWithError("the sampler did not mark the stretches");
            return;
        }
        const std::size_t last = marks - 2;
        const double firstLevel = samples.LevelMib(1);
        const double lastLevel = samples.LevelMib(last);
        if (firstLevel == 0.0 || lastLevel == 0.0) {
            state.SkipWithError("a stretch holds no sample");
            return;
        }
        const double heldFrames = static_cast<double>(last - 1) * kStretch;
        state.counters["held_frames"] = heldFrames;
        state.counters["first_stretch_mib"] = firstLevel;
        state.counters["last_stretch_mib"] = lastLevel;
        state.counters["growth_mib_per_1000_frames"] = (lastLevel - firstLevel) / heldFrames * 1000.0;
        state.counters["ceiling_reached"] = ceiling ? 1 : 0;
    }
}
BENCHMARK(PictureMaterialFloorMemory)
    ->ArgNames({"kind"})
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
