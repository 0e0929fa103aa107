// Nanoseconds per vertex-shader state key of a 310-word and a 4,096-word program, and
// microseconds per generated vertex shader of a 310-word transform program.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kDp4 = 0x02, kEnd = 0x22;

// "dp4 dest.<row>, c<uniform>, source" with descriptor `row` (identity swizzles, one component).
std::uint32_t Dp4(std::uint32_t dest, std::uint32_t uniform, std::uint32_t source, std::uint32_t row) {
    return kDp4 << 26 | dest << 21 | (0x20 + uniform) << 12 | source << 7 | row;
}

// `words` words of dot-product rows cycling through the matrices, then "end"; position in o0.
TavroPicaDrawPacket TransformPacket(std::uint32_t words) {
    TavroPicaDrawPacket packet;
    for (std::uint32_t row = 0; row < 4; ++row) packet.vertex_shader.swizzles[row] = 0x6C360 | (8u >> row);
    for (std::uint32_t n = 0; n + 1 < words; ++n) {
        const std::uint32_t row = n % 4;
        packet.vertex_shader.program[n] = Dp4(n % 8 < 4 ? 0x10 : 0x00, (4 * (n / 4) + row) % 96, 0x10, row);
    }
    packet.vertex_shader.program[words - 1] = kEnd << 26;
    packet.vertex_shader.program_word_count = words;
    packet.vertex_shader.swizzle_word_count = 4;
    packet.registers[0x2BD] = 1;
    packet.registers[0x50] = 0x03020100;
    return packet;
}

void StateKey(benchmark::State& state) {
    const TavroPicaDrawPacket packet = TransformPacket(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ComputeTavroPicaVertexShaderStateKey(packet));
}
BENCHMARK(StateKey)->Arg(310)->Arg(4096)->Unit(benchmark::kNanosecond);

void Generation(benchmark::State& state) {
    const TavroPicaDrawPacket packet = TransformPacket(310);
    TavroPicaDecodedDrawState decoded;
    decoded.vertex_shader_output_mask = 1;
    TavroPicaGeneratedVertexShader shader;
    std::string error;
    for (auto _ : state) {
        if (!GenerateTavroPicaVertexShader(packet, decoded, shader, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(shader.source.data());
    }
    state.counters["text_bytes"] = static_cast<double>(shader.source.size());
}
BENCHMARK(Generation)->Unit(benchmark::kMicrosecond);

}  // namespace
