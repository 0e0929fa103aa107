// The CPU stages of a native draw before any GPU work, over a warm 1,000-draw frame: classification,
// reflection profile, ambient-occlusion relief unit, surface lighting (cached view, rim, GI, water
// flow), the receiver light table and the effects block. Reports the time per draw.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lighting.h"

namespace {

namespace R = Fast::Renderer3ds;

// Frame sets up uniforms, settings and draw views once, and the benchmark runs every view through
// the stages without a renderer. The classification comes first because the reflection profile,
// the relief unit and the surface lighting all take values from it. The lighting block is then
// changed in place by the water flow before the light table is built from it. The view cache and
// the flow tracks belong to Frame and are kept from one pass to the next, while the sequence
// number moves on with each pass.
constexpr int kDraws = 1000;

R::PicaVertexShaderHookLayout Layout() {
    R::PicaVertexShaderHookLayout layout;
    layout.transform.bytes = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    auto& s = layout.surface.bytes;
    s = {0, 2, 20, 21, 3, 2, 22, 0, 23, 1, 30, 33, 36};
    // The list above gives only the first 13 entries and the others become zero, so they are
    // marked as unset here.
    for (std::size_t i = 13; i < s.size(); ++i) s[i] = R::kPicaVertexLayoutUnset;
    auto& uv = layout.texture_coordinates[0].bytes;
    // Everything is cleared first, because only four entries are given a value below.
    uv.fill(0);
    uv[0] = 1;
    uv[12] = 10;
    uv[13] = 11;
    uv[28] = 1;
    return layout;
}

// Registers are 16 bytes each and start at byte 80, so register 22 lies at byte 432. There is no
// range check: the buffer must already have its full size and reg must be below 96.
void SetRegister(std::vector<std::uint8_t>& bytes, std::uint32_t reg, std::array<float, 4> v) {
    std::memcpy(bytes.data() + 80 + 16 * reg, v.data(), 16);
}

struct Frame {
    Frame() {
        // 80 bytes of header and 96 registers make 1,616 bytes; the last register, 95, ends
        // exactly there.
        vertex.assign(80 + 96 * 16, 0);
        // Bit 2 alone is set, in the first four bytes and so ahead of the registers.
        const std::uint32_t booleans = 1u << 2;
        std::memcpy(vertex.data(), &booleans, 4);
        SetRegister(vertex, 3, {0, 0, -1, 0});  // perspective projection row
        // Registers 4 to 6 hold the rows of an identity transform with no translation.
        SetRegister(vertex, 4, {1, 0, 0, 0});
        SetRegister(vertex, 5, {0, 1, 0, 0});
        SetRegister(vertex, 6, {0, 0, 1, 0});
        for (std::uint32_t r : {20u, 21u}) SetRegister(vertex, r, {1, 1, 1, 1});
        SetRegister(vertex, 22, {1, 0, 0, 0});
        SetRegister(vertex, 23, {0, 1, 0, 0});
        SetRegister(vertex, 30, {0, 0, -1, 1});
        SetRegister(vertex, 31, {0.5f, 0.5f, 0.5f, 0});
        fragment.assign(6112, 0);
        units[0].width = 64;
        units[0].height = 64;
        // The hash equals the one in the reflection rule below, so the rule has a texture to
        // match. Change both together.
        units[0].content_hash = 0x1234;
        units[0].content_hash_available = true;
        views.resize(kDraws);
        for (int i = 0; i < kDraws; ++i) {
            R::PicaDrawView& v = views[i];
            v.temporal_vertex_program.hook_layout = Layout();
            // The views take the uniforms after all registers are written, so the order of these
            // steps matters.
            v.vertex_uniform_bytes = vertex;
            v.fragment_uniform_bytes = fragment;
            v.composition_domain = 1;
            v.composition_layer = 1;
            v.depth_test_enabled = true;
            v.depth_write_enabled = true;
            // Each draw has its own identity, from 0 to 999, and keeps it in every pass.
            v.geometry_identity = static_cast<std::uint64_t>(i);
            v.textures = units;
            v.light_binding.worldToView = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        }
        // Effects are switched on for several stages, as a stage whose effect is off could return
        // early and be measured as cheaper than it is.
        effects.SurfaceLighting = Fast::Tavro::SurfaceLightingMode::PerPixel;
        effects.Reflections.Mode = Fast::Tavro::ReflectionMode::HiZ;
        effects.AO.Mode = Fast::Tavro::AmbientOcclusionMode::GTAO;
        effects.AO.TextureRelief = Fast::Tavro::AmbientOcclusionRelief::Medium;
        Fast::Tavro::ReflectionMaterialRule rule;
        rule.RuleId = 1;
        rule.Target.ContentHash = 0x1234;
        rules.push_back(rule);
        environment.enabled = true;
        environment.rimLight.enabled = true;
        rim.enabled = true;
        rim.scope = R::PicaRimLightScope::ActorsAndWorld;
        context.nativeFidelity = false;
        context.directionalShadowLightingPlanValid = true;
        context.directionalShadowLightingPassEnabled = true;
        sample.version = 1;
        sample.simulationRateHz = 30;
        sample.historyEpoch = 1;
        sample.subframes = 1;
        // The frame time agrees with the rate above: one subframe at 30 Hz.
        sample.frameSeconds = 1.0f / 30.0f;
    }

    std::vector<std::uint8_t> vertex;
    std::vector<std::uint8_t> fragment;
    std::array<R::PicaTextureView, 1> units{};
    std::vector<R::PicaDrawView> views;
    Fast::Tavro::EffectsSettings effects;
    std::vector<Fast::Tavro::ReflectionMaterialRule> rules;
    R::PicaEnvironmentLighting environment;
    R::PicaRimLightSettings rim;
    Fast::PicaDrawClassificationContext context;
    R::PicaFrameTemporalSample sample;
    // The cache starts empty and is filled during the first pass, as there is no separate warm-up.
    Fast::PicaSurfaceLightingViewCache cache;
    std::unordered_map<std::uint64_t, R::PicaWaterFlowTrack> tracks;
};

void BM_PicaDrawStagesWarmFrame(benchmark::State& state) {
    Frame frame;
    const std::array<Fast::PicaDrawFragmentLight, 8> lights{};
    std::uint64_t serial = 1;
    std::size_t blocks = 0;
    for (auto _ : state) {
        // Each pass counts as a new frame, the first one with sequence 2. With a fixed number the
        // water flow would be given the same frame again and again.
        frame.sample.currentSequence = ++serial;
        for (const R::PicaDrawView& view : frame.views) {
            const Fast::PicaDrawClassification c = Fast::ClassifyPicaDraw(view, frame.effects, frame.context);
            const Fast::PicaDrawReflectionProfile profile =
                Fast::ResolvePicaDrawReflectionProfile(view, frame.rules, c.unlitPerPixel);
            const Fast::PicaAoReliefResult relief =
                Fast::ResolvePicaAoReliefUnit(view, frame.effects, c.presentation, std::nullopt, 0);
            // The inputs hold pointers into frame, which stays alive for the whole benchmark.
            const Fast::PicaDrawSurfaceLightingInputs inputs{.environment = &frame.environment,
                                                             .rim = &frame.rim,
                                                             .globalIllumination = &frame.effects.GlobalIllumination,
                                                             .reflections = frame.effects.Reflections.Mode};
            auto block = Fast::BuildPicaDrawSurfaceLighting(view, c, inputs, frame.cache);
            if (block) {
                // The benchmark sets this entry itself, once the block exists and before the flow
                // step receives it.
                block->water_view_translation[3] = 1.0f;
                Fast::ApplyPicaDrawWaterFlow(*block, frame.tracks, view, frame.sample);
                const auto table = Fast::BuildPicaSurfaceShadowLightTable(*block, false, lights);
                benchmark::DoNotOptimize(table);
                // Only draws that got a lighting block are counted, for the check after the loop.
                ++blocks;
            }
            const Fast::PicaDrawEffectsBlock effects = Fast::BuildPicaDrawEffectsBlock(frame.effects.Toon, false, {});
            benchmark::DoNotOptimize(profile);
            benchmark::DoNotOptimize(relief);
            benchmark::DoNotOptimize(effects);
        }
    }
    // A draw without a block skips the flow and the light table and would make the average look
    // too low. Twenty passes must therefore have counted exactly 20,000 blocks, or the run is
    // reported as failed.
    if (blocks != static_cast<std::size_t>(state.iterations()) * kDraws) state.SkipWithError("a draw lost its block");
    // Seconds per draw, printed with its SI prefix (e.g. "3.4us").
    state.counters["per_draw"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDraws,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PicaDrawStagesWarmFrame)->Unit(benchmark::kMillisecond);

}  // namespace
