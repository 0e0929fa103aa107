// ns per texture override Apply on a 64 KiB texture that no entry replaces (every entry has the
// texture's size, so each is compared), with 16 and 256 entries; and us per pause projection with
// the map and four full indicator groups (2 + 256 tracked words).

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_pause_projection.h"
#include "tavro_native/ui/topscreen_texture_overrides.h"

namespace {

using namespace TavroNativeGame;

constexpr std::size_t kTextureBytes = 64 * 1024;

// Appends the low bytes of the value, lowest first: Le(out, 1, 4) adds 01 00 00 00. The width may
// be at most 8, because a shift by 64 or more is undefined.
void Le(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Builds the pack as bytes and loads it through LoadBytes. The header takes 12 bytes and each
// entry 20 plus its 65,536-byte payload, so 256 entries come to 16,782,348 bytes.
TopScreenTextureOverridePack MakePack(std::uint32_t entries) {
    std::vector<std::uint8_t> bytes = {'T', 'V', 'T', 'U'};
    Le(bytes, 1, 4);
    Le(bytes, entries, 4);
    std::vector<std::uint8_t> payload(kTextureBytes);
    for (std::uint32_t e = 0; e < entries; ++e) {
        // Adding e shifts every byte, so payloads differ for up to 256 entries; beyond that they
        // would repeat, since only the low 8 bits are kept. The buffer is reused, so the hash
        // below has to be taken after this fill.
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 31 + e);
        Le(bytes, 0x1000 + e, 8);  // a source hash no texture has
        Le(bytes, TopScreenFnv1a64(payload), 8);
        Le(bytes, payload.size(), 4);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    TopScreenTextureOverridePack pack;
    std::string error;
    if (!pack.LoadBytes(bytes, &error)) throw std::runtime_error(error);
    return pack;
}

void BM_TextureOverrideApply(benchmark::State& state) {
    const TopScreenTextureOverridePack pack = MakePack(static_cast<std::uint32_t>(state.range(0)));
    // The size equals that of every payload, so size alone rules out no entry. As nothing is
    // replaced, each iteration starts from the same bytes.
    std::vector<std::uint8_t> texture(kTextureBytes, 0x5A);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pack.Apply(texture));
        benchmark::ClobberMemory();
    }
    // Counts one texture per iteration whatever the number of entries, so the reported throughput
    // falls as the pack grows.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kTextureBytes));
}
BENCHMARK(BM_TextureOverrideApply)->Arg(16)->Arg(256)->Unit(benchmark::kNanosecond);

constexpr std::uint32_t kData = 0x4FC000;
constexpr std::uint32_t kHeap = 0x8000000;

void Map(NativeA32Memory& memory, const char* name, std::uint32_t base, std::uint32_t size) {
    NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base = base;
    config.size = size;
    config.writable = true;
    std::string error;
    if (!memory.MapRegion(config, &error)) throw std::runtime_error(error);
}

void PutFloat(NativeA32Memory& memory, std::uint32_t address, float value) {
    memory.Write32(address, std::bit_cast<std::uint32_t>(value));
}

void BM_PauseProjection(benchmark::State& state) {
    NativeA32Memory memory;
    Map(memory, "data", kData, 0xE4000);
    Map(memory, "heap", kHeap, 0x10000);
    // Three small blocks below kHeap + 0x1000, where the indicator groups begin. The root links to
    // the other two through its words at +12 and +28.
    const std::uint32_t root = kHeap, vertices = kHeap + 0x100, position = kHeap + 0x200;
    memory.Write32(0x4FDA84, root);
    memory.Write32(root + 12, vertices);
    memory.Write32(root + 28, position);
    PutFloat(memory, vertices, 0.0f);
    PutFloat(memory, vertices + 36, 64.0f);
    PutFloat(memory, position, 10.0f);
    PutFloat(memory, position + 4, 100.0f);
    for (std::uint32_t g = 0; g < 4; ++g) {
        // Each group has 0x1000 bytes to itself. Its stream starts at +0x200 and takes 64 * 8
        // bytes, ending at +0x400, so groups cannot overlap and the fourth still fits the
        // 0x10000-byte heap.
        const std::uint32_t group = kHeap + 0x1000 + 0x1000 * g, renderer = group + 0x100, stream = group + 0x200;
        memory.Write32(0x4FDA8C + 4 * g, group);
        memory.Write32(group + 8, renderer);
        memory.Write32(group + 12, 64);
        memory.Write32(renderer + 28, stream);
        // Only the first float of each 8-byte entry is written, with values from 0 to 315.
        for (std::uint32_t j = 0; j < 64; ++j) PutFloat(memory, stream + 8 * j, static_cast<float>(j * 5));
    }
    // One state object serves all iterations, so whatever the projection keeps in it is carried
    // from one call to the next.
    TopScreenPauseProjectionState projection;
    projection.visible = true;
    const TopScreenUiConfig config;
    std::string error;
    for (auto _ : state) {
        if (!ApplyTopScreenPauseProjection(memory, projection, &error, &config)) {
            state.SkipWithError(error.c_str());
            // SkipWithError does not leave a range-based loop by itself, hence the explicit break.
            break;
        }
        // The results lie in guest memory and are not read back here, so the compiler is told to
        // treat those writes as observed.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PauseProjection)->Unit(benchmark::kMicrosecond);

}  // namespace
