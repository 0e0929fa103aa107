// ns per fragment-lighting decode (the per-thread cache hit, and a miss on every call) and per
// generated procedural-texture sampler.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/tavro_pica_proctex_sampler.h"

namespace {

using namespace TavroNativeGame;

// Equal seeds give equal packets, which the cache-miss benchmark relies on to get two register
// files that differ in one place.
std::unique_ptr<TavroPicaDrawPacket> LitPacket(std::uint32_t seed) {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    std::mt19937 random(seed);
    for (std::size_t reg = 0x140; reg <= 0x1D9; ++reg) packet->registers[reg] = random();
    // The fixed values are written after the random fill because 0x1C6 lies inside the filled
    // range and would otherwise be overwritten. 0x08F lies outside it.
    packet->registers[0x08F] = 1;
    packet->registers[0x1C6] = 0;
    return packet;
}

void BM_DecodeFragmentLightingCacheHit(benchmark::State& state) {
    const auto packet = LitPacket(1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fast::Tavro::DecodePicaFragmentLighting(packet->registers));
    }
}
BENCHMARK(BM_DecodeFragmentLightingCacheHit);

// Two register files that differ in one light colour, alternating: every call decodes.
void BM_DecodeFragmentLightingCacheMiss(benchmark::State& state) {
    const auto first = LitPacket(2);
    auto second = LitPacket(2);
    // Flipping a bit guarantees a difference whatever the generator produced, where assigning a
    // constant could happen to match the random value.
    second->registers[0x142] ^= 1;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(Fast::Tavro::DecodePicaFragmentLighting((flip ? first : second)->registers));
    }
}
BENCHMARK(BM_DecodeFragmentLightingCacheMiss);

// The packet is filled from a fixed seed before timing, so each iteration generates from the same
// input and runs can be compared.
void BM_GenerateProceduralTextureSampler(benchmark::State& state) {
    auto packet = std::make_unique<TavroPicaDrawPacket>();
    packet->registers[0x080] = 1u << 10;
    // The fields combine to 0x8192: 2 in the low bits, 2 at bit 3, 6 at bit 6 and the flag at bit
    // 15.
    packet->registers[0x0A8] = 2u | (2u << 3) | (6u << 6) | (1u << 15);  // mirrored, combiner 6, noise
    packet->registers[0x0AC] = 5u | (7u << 7) | (128u << 11) | (0x3Cu << 19);
    std::mt19937 random(3);
    for (auto* table : {&packet->noise, &packet->color_map, &packet->alpha_map}) {
        // Table words are cut to 24 bits, while the colour words below use all 32.
        for (auto& word : *table) word = random() & 0xFFFFFFu;
    }
    for (auto& word : packet->color) word = random();
    for (auto& word : packet->color_difference) word = random();
    std::string source;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GenerateTavroPicaProceduralTextureSampler(*packet, source, nullptr));
        benchmark::DoNotOptimize(source.data());
    }
    // The size is that of the text left by the last call.
    state.counters["bytes"] = static_cast<double>(source.size());
}
BENCHMARK(BM_GenerateProceduralTextureSampler);

}  // namespace
