// ns per block entry the scene light probe sees (one it ignores, one slot assignment), us per frame
// capture of a worst-case play context, and MB/s of the room model copy through Read32, all on the
// guest memory compiled code uses.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <vector>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/scene/lights/native_a32_lighting_probe.h"

namespace {

using TavroNativeGame::NativeA32LightingProbe;
using TavroNativeGame::NativeA32Memory;

// Times the light probe's block-entry and capture calls on guest memory filled by hand, and a
// plain word-by-word copy out of the same kind of memory. Each benchmark maps its own regions
// through MakeMemory and does its set-up before the loop. WorstCasePlay adds the light nodes and
// linked actor lists that the capture walks.
constexpr std::uint32_t kLow = 0x00500000;     // clock, camera matrices
constexpr std::uint32_t kPlay = 0x09000000;
constexpr std::uint32_t kActors = 0x08000000;  // 12 lists of 255 actors, 0x1000 bytes each
constexpr std::uint32_t kActorBytes = 0x1000;
constexpr std::uint32_t kNodes = kPlay + 0x4000;

std::unique_ptr<NativeA32Memory> MakeMemory() {
    auto memory = std::make_unique<NativeA32Memory>();
    auto map = [&](const char* name, std::uint32_t base, std::uint64_t size) {
        TavroNativeGame::NativeA32MemoryRegionConfig config;
        config.name = name;
        config.base = base;
        config.size = size;
        config.writable = true;
        std::string error;
        if (!memory->MapRegion(config, &error)) throw std::runtime_error(error);
    };
    map("low", kLow, 0x100000);
    // The twelve lists need 12 * 255 * 0x1000 = 0xBF4000 bytes, which fits in this region; a
    // larger stride or more actors must still fit.
    map("actors", kActors, 0x1000000);
    map("play", kPlay, 0x10000);
    return memory;
}

void WorstCasePlay(NativeA32Memory& m) {
    m.Write16(kPlay + 0x104, 0x51);
    // This address belongs to the low region, which spans 0x500000 to 0x600000.
    m.Write16(0x587964, 0x8000);
    m.Write8(kPlay + 0x3237, 0xFF);
    // 32 light nodes, all naming the first environment light.
    m.Write32(kPlay + 0xA70, kNodes);
    for (std::uint32_t i = 0; i < 32; ++i) {
        // Even nodes point at the record at 0x31BC and odd ones at 0x31D4, so the chain alternates
        // between two lights.
        m.Write32(kNodes + 16 * i, kPlay + (i % 2 == 0 ? 0x31BC : 0x31D4));
        m.Write32(kNodes + 16 * i + 8, kNodes + 16 * (i + 1));
    }
    for (std::uint32_t light : {0x31BCu, 0x31D4u}) {
        m.Write8(kPlay + light, 1);
        // The two lights get opposite signed values in this byte; -120 is stored as 136.
        m.Write8(kPlay + light + 5, light == 0x31BC ? 120 : static_cast<std::uint8_t>(-120));
    }
    for (std::uint32_t list = 0; list < 12; ++list) {
        const std::uint32_t first = kActors + list * 255 * kActorBytes;
        // Each list has an 8-byte entry, the count first and the address of its first actor 4
        // bytes later.
        m.Write32(kPlay + 0x2098 + 8 * list, 255);
        m.Write32(kPlay + 0x2098 + 8 * list + 4, first);
        for (std::uint32_t i = 0; i < 255; ++i) {
            const std::uint32_t actor = first + i * kActorBytes;
            m.Write16(actor, list == 0 && i == 0 ? 0 : 8);  // one player, torch flames
            m.Write8(actor + 2, static_cast<std::uint8_t>(list));
            // Guest floats are written as their bit patterns, since Write32 takes an integer.
            // Positions run from 0 to 12,700 in steps of 50.
            m.Write32(actor + 0x28, std::bit_cast<std::uint32_t>(static_cast<float>(i * 50)));
            m.Write32(actor + 0x54, std::bit_cast<std::uint32_t>(0.0075f));
            m.Write32(actor + 0x13C, 1);
            // Links each actor to the one right behind it in memory; the actor at i = 254 gets 0,
            // which ends the list.
            m.Write32(actor + 0x130, i + 1 < 255 ? actor + kActorBytes : 0);
        }
    }
}

void BM_ObserveBlockEntryUnmatched(benchmark::State& state) {
    auto memory = MakeMemory();
    NativeA32LightingProbe probe;
    tavro::recomp::a32::GuestState regs;
    std::uint32_t pc = 0x100000;
    for (auto _ : state) {
        probe.ObserveBlockEntry(pc, regs, *memory);
        // Makes the compiler assume that pc may have changed, so it cannot work out the probe's
        // address comparisons ahead of time.
        benchmark::DoNotOptimize(pc);
    }
}
BENCHMARK(BM_ObserveBlockEntryUnmatched);

void BM_ObserveBlockEntryAssignment(benchmark::State& state) {
    auto memory = MakeMemory();
    NativeA32LightingProbe probe;
    const std::uint32_t set = kPlay + 0x8000;
    memory->Write8(kPlay + 0x9003, 255);
    // Must come before the loop: it tells the probe of the light at set + 16, and r6 and r5 below
    // name that same set and entry.
    probe.ObserveAcceptedLight(set, kPlay + 0x9000, set + 16, false, *memory);
    tavro::recomp::a32::GuestState regs;
    regs.r[0] = kPlay + 0xA000;
    regs.r[1] = 1;
    regs.r[5] = set + 16;
    regs.r[6] = set;
    regs.r[14] = 0x35BEE8;
    for (auto _ : state) probe.ObserveBlockEntry(0x33D14C, regs, *memory);
}
BENCHMARK(BM_ObserveBlockEntryAssignment);

void BM_CaptureSceneLightsWorstCase(benchmark::State& state) {
    auto memory = MakeMemory();
    WorstCasePlay(*memory);
    NativeA32LightingProbe probe;
    for (auto _ : state) probe.CaptureSceneLights(kPlay, *memory);
}
BENCHMARK(BM_CaptureSceneLightsWorstCase)->Unit(benchmark::kMicrosecond);

void BM_ModelCopyThroughRead32(benchmark::State& state) {
    auto memory = MakeMemory();
    constexpr std::uint32_t kBytes = 1 << 20;
    std::vector<std::uint8_t> copy(kBytes);
    for (auto _ : state) {
        // One pass makes 262,144 reads. kBytes has to stay a multiple of 4, or the last memcpy
        // would run past the end of copy.
        for (std::uint32_t at = 0; at < kBytes; at += 4) {
            std::uint32_t word = 0;
            memory->Read32(kActors + at, &word);
            std::memcpy(copy.data() + at, &word, 4);
        }
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ModelCopyThroughRead32);

}  // namespace
