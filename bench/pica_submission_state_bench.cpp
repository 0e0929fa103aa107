// The submission queue's state document at its largest: 4,096 geometry and 65,536 texture entries,
// written from a queue and read back into one.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"

namespace {

using nlohmann::json;
using TavroNativeGame::TavroNativePicaSubmissionQueue;
using TavroNativeGame::TavroPicaPhysicalMemoryView;

// The reader returns an empty span for every address, and the other two arguments are null. That
// is enough here because these benchmarks submit no draws and only move state in and out.
TavroPicaPhysicalMemoryView View() {
    return TavroPicaPhysicalMemoryView({{0x20000000, 0x14000000, 0x10000}},
                                       [](std::uint32_t, std::uint64_t) { return std::span<const std::uint8_t>(); },
                                       nullptr, nullptr);
}

// Starting from the capture of an empty queue supplies the remaining fields of the document, so
// only the sequence and the two cache arrays are filled in here.
json LargestDocument() {
    json document = TavroNativePicaSubmissionQueue(View(), true).CaptureState();
    // Equals the highest last_used_sequence below, which is i + 1 = 4096 for the last entry.
    document["geometry_snapshot_sequence"] = 4096;
    json& geometry = document["geometry_snapshot_cache"];
    for (std::uint32_t i = 0; i < 4096; ++i) {
        // Addresses 64 bytes apart keep the entries distinct although their 4,096-byte ranges
        // overlap. Entry 13 has kind 1, slot 1 and address 0x20000340. The hash product wraps
        // modulo 2^64, and its odd factor keeps the hashes distinct.
        geometry.push_back({{"kind", i & 1}, {"slot", i % 12}, {"physical_address", 0x20000000 + i * 64},
                            {"size", 4096}, {"content_hash", i * 0x9E3779B97F4A7C15ull}, {"content_version", i + 1},
                            {"last_used_sequence", i + 1}});
    }
    json& textures = document["texture_snapshot_cache"];
    for (std::uint32_t i = 0; i < 65536; ++i) {
        // The 256-byte step gives each entry its own address, the last being 0x20FFFF00, which
        // still fits in 32 bits.
        textures.push_back({{"physical_address", 0x20000000 + i * 256}, {"width", 64}, {"height", 64},
                            {"format", 0}, {"type", 0}, {"wrap_s", 0}, {"wrap_t", 0}, {"min_linear", true},
                            {"mag_linear", true}, {"mip_linear", false}, {"lod_bias_raw", 0}, {"min_mip_level", 0},
                            {"max_mip_level", 0}, {"source_hash", i}, {"content_hash", i * 31ull}});
    }
    return document;
}

void BM_RestoreLargestState(benchmark::State& state) {
    const json document = LargestDocument();
    TavroNativePicaSubmissionQueue queue(View(), true);
    std::string error;
    for (auto _ : state) {
        // The same queue is used throughout, so from the second iteration on a restore also has to
        // replace a full state.
        if (!queue.RestoreState(document, &error)) throw std::runtime_error(error);
    }
    state.SetLabel("ms per restore");
}
BENCHMARK(BM_RestoreLargestState)->Unit(benchmark::kMillisecond);

void BM_CaptureLargestState(benchmark::State& state) {
    TavroNativePicaSubmissionQueue queue(View(), true);
    std::string error;
    // Restoring the document once, before the loop, fills the queue without submitting 69,632
    // resources.
    if (!queue.RestoreState(LargestDocument(), &error)) throw std::runtime_error(error);
    for (auto _ : state) {
        // The document is destroyed at the end of each iteration, so the time includes freeing its
        // entries as well as building them.
        json document = queue.CaptureState();
        benchmark::DoNotOptimize(document);
    }
    state.SetLabel("ms per capture");
}
BENCHMARK(BM_CaptureLargestState)->Unit(benchmark::kMillisecond);

}  // namespace
