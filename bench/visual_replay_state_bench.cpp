// Encoding and decoding the visual replay payload of a heavy state: 300 plans with three 64 KiB
// textures each, sharing a few lighting tables. Target: decode under 100 ms in the release build.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "tavro_native/planning/tavro_pica_draw_plan_textures.h"
#include "tavro_native/trace/tavro_pica_visual_replay_state.h"

namespace {

using namespace TavroNativeGame;

// Builds one large replay state in memory and times turning it into bytes and back. Both
// benchmarks start from the same deterministic state, so their throughput figures refer to the
// same payload. The decode run encodes once before its loop and then reads that buffer repeatedly.
TavroPicaVisualReplayState HeavyState() {
    std::vector<std::shared_ptr<const TavroPicaLightingLutState>> luts;
    for (std::uint32_t i = 0; i < 4; ++i) {
        auto lut = std::make_shared<TavroPicaLightingLutState>();
        for (std::size_t w = 0; w < lut->words.size(); ++w) lut->words[w] = static_cast<std::uint32_t>(w * 31 + i);
        // Hashed after the words are filled, since the hash covers them; a later change to the
        // words would leave it stale.
        lut->content_hash = ComputeTavroPicaLightingLutContentHash(*lut);
        lut->content_hash_valid = true;
        luts.push_back(std::move(lut));
    }
    TavroPicaVisualReplayState state;
    auto& plans = state.scheduler.accumulator.plans;
    plans.resize(300);
    for (std::size_t p = 0; p < plans.size(); ++p) {
        auto& plan = plans[p];
        plan.submission_id = p + 1;
        plan.vertex_shader.source = std::string(4096, 'v');
        plan.fragment_shader.source = std::string(8192, 'f');
        // Plans share the table by pointer: with 300 plans and 4 tables, each table serves 75
        // plans.
        plan.lighting_luts = luts[p % luts.size()];
        TavroPicaVulkanVertexBinding vertices;
        vertices.stride = 32;
        vertices.bytes.assign(16384, static_cast<std::uint8_t>(p));
        plan.vertex_bindings.push_back(std::move(vertices));
        plan.attributes.push_back({0, 0, 3, 4, 0});
        // Read as 16-bit values, these are 1,024 indices of 0x0101 = 257, which stays below the
        // 512 vertices that 16,384 bytes at stride 32 hold.
        plan.index_bytes.assign(2048, 1);
        plan.indices_are_16_bit = true;
        for (std::uint8_t slot = 0; slot < 3; ++slot) {
            TavroPicaVulkanTextureBinding texture;
            texture.slot = slot;
            texture.texture.enabled = true;
            texture.texture.width = 128;
            texture.texture.height = 128;  // RGBA8: 64 KiB
            // The fill byte wraps at 256 and repeats across neighbours: plan 0 slot 1 and plan 1
            // slot 0 are both filled with 1.
            texture.bytes.assign(65536, static_cast<std::uint8_t>(p + slot));
            // Needs the final size and bytes, so it runs after both are set and before the binding
            // is moved away.
            ResolveTavroPicaTextureContentIdentity(texture, nullptr);
            plan.texture_bindings.push_back(std::move(texture));
        }
    }
    return state;
}

void BM_EncodeHeavyState(benchmark::State& run) {
    const TavroPicaVisualReplayState state = HeavyState();
    std::vector<std::uint8_t> bytes;
    for (auto _ : run) {
        EncodeTavroPicaVisualReplayState(state, bytes, nullptr);
        benchmark::DoNotOptimize(bytes.data());
    }
    run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * bytes.size()));
}
BENCHMARK(BM_EncodeHeavyState)->Unit(benchmark::kMillisecond);

void BM_DecodeHeavyState(benchmark::State& run) {
    std::vector<std::uint8_t> bytes;
    // Encoded once outside the timed loop; on failure the benchmark is marked as skipped and
    // returns without decoding.
    if (!EncodeTavroPicaVisualReplayState(HeavyState(), bytes, nullptr)) {
        run.SkipWithError("the heavy state does not encode");
        return;
    }
    for (auto _ : run) {
        // A fresh state for every pass, so its construction and the release of its plans are part
        // of the measured time.
        TavroPicaVisualReplayState state;
        if (!DecodeTavroPicaVisualReplayState(bytes, state, nullptr)) run.SkipWithError("decode failed");
        benchmark::DoNotOptimize(state.scheduler.accumulator.plans.data());
    }
    run.SetBytesProcessed(static_cast<std::int64_t>(run.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeHeavyState)->Unit(benchmark::kMillisecond);

}  // namespace
