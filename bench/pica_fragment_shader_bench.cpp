// ns per fragment state key and per uniform snapshot (both run for every draw), and µs per
// Specialized and per Parametric fragment program generation.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_state_key.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_uniform_state.h"

namespace {

using namespace TavroNativeGame;

// A textured, fogged draw with an alpha test and four combiner stages.
struct Draw {
    Draw() {
        auto& r = packet->registers;
        r[0x080] = 3;
        r[0x0C0] = 0x00030003u;
        r[0x0C2] = 0x00000000u;
        // Combines to 0x004F040F. The two registers at 0x0D0 and 0x0D8 are put together the same
        // way and become 0x000E00EF and 0x000D00DF, so the four stages set here differ from one
        // another.
        r[0x0C8] = 0x000F040Fu | (0x4u << 20);
        r[0x0CA] = 0x00010001u;
        r[0x0D0] = 0x000E000Fu | (0xEu << 4);
        r[0x0D2] = 0x00010001u;
        r[0x0D8] = 0x000D000Fu | (0xDu << 4);
        r[0x0DA] = 0x00080008u;
        for (const std::size_t base : {0x0F0, 0x0F8}) r[base] = 0x000F000Fu;
        r[0x0E0] = 5 | 0x0000FF00u;
        r[0x104] = 0x00008061u;
        // Gives 128 distinct entries from 0 to 127 * 4099 = 520,573, so the table is neither empty
        // nor uniform.
        for (std::size_t k = 0; k < 128; ++k) packet->fog_lut[k] = static_cast<std::uint32_t>(k * 4099);
        // No decoder runs in these benchmarks, so the decoded state is filled in by hand. Fields
        // not set here keep their defaults.
        state.textures[0].enabled = true;
        state.textures[1].enabled = true;
    }
    // Declared after the constructor but initialised before its body runs, so the register writes
    // there already have a packet to go to.
    std::unique_ptr<TavroPicaDrawPacket> packet = std::make_unique<TavroPicaDrawPacket>();
    TavroPicaDecodedDrawState state;
};

void BM_FragmentStateKey(benchmark::State& bench) {
    // Built once outside the loop. The packet and state stay the same, so each iteration computes
    // the key of the same draw.
    const Draw draw;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(
            ComputeTavroPicaFragmentShaderStateKey(*draw.packet, draw.state, TavroPicaTevMode::Specialized));
    }
}
BENCHMARK(BM_FragmentStateKey);

void BM_FragmentUniformSnapshot(benchmark::State& bench) {
    const Draw draw;
    for (auto _ : bench) benchmark::DoNotOptimize(BuildTavroPicaFragmentUniformState(*draw.packet));
}
BENCHMARK(BM_FragmentUniformSnapshot);

// Shared by the two generator benchmarks, which differ only in the mode they pass; their timings
// therefore cover the same draw and the same steps.
void Generate(benchmark::State& bench, TavroPicaTevMode mode) {
    const Draw draw;
    for (auto _ : bench) {
        // A new result per iteration, so no generated text or storage is carried over from the
        // previous one.
        TavroPicaGeneratedFragmentShader result;
        const bool ok = GenerateTavroPicaFragmentShader(*draw.packet, draw.state, result, nullptr,
                                                        TavroPicaShaderBuildPurpose::LiveDraw, mode);
        // The generator is called with nullptr instead of an error string, so only this fixed text
        // can be reported on failure.
        if (!ok) bench.SkipWithError("generation refused");
        benchmark::DoNotOptimize(result.source.data());
    }
}

void BM_GenerateSpecialized(benchmark::State& bench) { Generate(bench, TavroPicaTevMode::Specialized); }
BENCHMARK(BM_GenerateSpecialized)->Unit(benchmark::kMicrosecond);

void BM_GenerateParametric(benchmark::State& bench) { Generate(bench, TavroPicaTevMode::Parametric); }
BENCHMARK(BM_GenerateParametric)->Unit(benchmark::kMicrosecond);

}  // namespace
