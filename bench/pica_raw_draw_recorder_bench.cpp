// The raw draw recorder's cost per observed draw: an identity already recorded (every repeated draw
// of a recording run) and a new one whose five payloads (two programs, two swizzle memories, the
// tables with lighting) are all full and new to the recording.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_allocation_counter.h"
#include "tavro_native/trace/tavro_pica_raw_draw_recorder.h"

namespace {

using namespace TavroNativeGame;

std::unique_ptr<TavroPicaDrawPacket> FullPacket() {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    for (std::uint32_t r = 0; r < kTavroPicaRegisterCount; ++r) packet->registers[r] = 0x01000001u * (r + 1);
    TavroPicaShaderState* units[2] = {&packet->vertex_shader, &packet->geometry_shader};
    for (std::uint32_t u = 0; u < 2; ++u) {
        for (std::uint32_t k = 0; k < kTavroPicaShaderWordCount; ++k) {
            units[u]->program[k] = 0x80000000u | (u << 20) | k;
            units[u]->swizzles[k] = 0x40000000u | (u << 20) | k;
        }
    }
    packet->fog_lut.fill(0x12345678u);
    auto lighting = std::make_shared<TavroPicaLightingLutState>();
    lighting->words.fill(0x00ABCDEFu);
    packet->lighting_luts = lighting;
    return packet;
}

void BM_ObserveRecordedIdentity(benchmark::State& state) {
    if (!bench_allocations::CounterInEffect(state)) return;
    const auto packet = FullPacket();
    TavroPicaRawDrawRecorder recorder;
    if (!recorder.Configure("/dev/null", false, false, nullptr)) {
        state.SkipWithError("cannot write /dev/null");
        return;
    }
    recorder.Observe(1, *packet, {});
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) recorder.Observe(1, *packet, {});
    state.counters["allocations"] =
        static_cast<double>(bench_allocations::Count() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ObserveRecordedIdentity);

void BM_ObserveNewIdentityFivePayloads(benchmark::State& state) {
    auto packet = FullPacket();
    TavroPicaRawDrawRecorder recorder;
    std::uint64_t identity = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh recording now and then, so the kept payloads stay a few megabytes.
        if (identity % 64 == 0 && !recorder.Configure("/dev/null", false, false, nullptr)) {
            state.SkipWithError("cannot write /dev/null");
            return;
        }
        ++identity;
        const auto word = static_cast<std::uint32_t>(identity);
        packet->vertex_shader.program[0] = word;
        packet->vertex_shader.swizzles[0] = word;
        packet->geometry_shader.program[0] = word;
        packet->geometry_shader.swizzles[0] = word;
        packet->fog_lut[0] = word;
        state.ResumeTiming();
        recorder.Observe(identity, *packet, {});
    }
}
BENCHMARK(BM_ObserveNewIdentityFivePayloads)->Unit(benchmark::kMicrosecond);

}  // namespace
