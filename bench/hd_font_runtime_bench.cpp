// ns per glyph blit observed against a 1 MiB native font file (a frame of 1,000 blits), with the
// whole-file comparison kept while the font's memory is unchanged and, for contrast, made on every
// blit because the memory cannot tell; and us per texture resolution of an A4 text surface against
// 128 recorded surfaces, found by its address (the HD texture reused) or searched by content.

#include <benchmark/benchmark.h>

#include <zip.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"
#include "tavro_native/ui/native_hd_font_runtime.h"

namespace {

using namespace TavroNativeGame;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kGuest = 0x08000000;
constexpr std::uint32_t kGuestSize = 0x01000000;
constexpr std::uint32_t kPhysical = 0x18000000;
constexpr std::uint32_t kText = kGuest;
constexpr std::uint32_t kFontRef = kGuest + 0x100;
constexpr std::uint32_t kStack = kGuest + 0x1000;
constexpr std::uint32_t kFontBase = kGuest + 0x100000;
constexpr std::uint32_t kSurfaces = kGuest + 0x400000;
constexpr std::uint32_t kSurfaceBytes = 256 * 32 / 2;

void Le16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Two codes over `glyphs` glyphs of 8 x 8 (native) or 16 x 16 (HD) texels.
Bytes Qbf(std::uint8_t cell, std::uint32_t glyphs) {
    Bytes out = {'Q', 'B', 'F', '1'};
    Le16(out, 2);
    Le16(out, glyphs);
    Le16(out, 0x41);
    Le16(out, 0);
    out.insert(out.end(), {4, cell, cell, 2});
    for (std::uint32_t code : {0x41u, 0x42u}) {
        Le16(out, code);
        Le16(out, code - 0x41);
        out.insert(out.end(), 4, 0);
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(glyphs) * cell * cell / 2; ++i) {
        out.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    }
    return out;
}

Bytes Zip(const std::vector<std::pair<std::string, Bytes>>& members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : members) {
        zip_file_add(archive, name.c_str(), zip_source_buffer(archive, bytes.data(), bytes.size(), 0), 0);
    }
    zip_close(archive);
    zip_stat_t stat;
    zip_source_stat(target, &stat);
    Bytes out(static_cast<std::size_t>(stat.size));
    zip_source_open(target);
    zip_source_read(target, out.data(), out.size());
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

struct Setup {
    Setup() {
        NativeA32MemoryRegionConfig config;
        config.name = "guest";
        config.base = kGuest;
        config.size = kGuestSize;
        config.writable = true;
        if (!memory.MapRegion(config, nullptr)) std::abort();
        // 32,768 glyphs of 32 bytes: a native file of just over 1 MiB.
        native = Qbf(8, 32768);
        const std::string manifest =
            R"({"format":"tavro_qbf_coverage_v1","fonts":[{"style":"bold","native_file":"n.qbf","coverage_file":"h.qbf"}]})";
        if (!runtime.LoadBytes(Zip({{"manifest.json", Bytes(manifest.begin(), manifest.end())},
                                    {"n.qbf", native},
                                    {"h.qbf", Qbf(16, 2)}}),
                               nullptr, "bold")) {
            std::abort();
        }
        memory.WriteBytes(kFontBase, native);
        memory.Write32(kText + 16, kFontRef);
        memory.Write32(kFontRef + 4, kFontBase);
    }

    void Blit(std::uint32_t surface, std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y) {
        const std::uint32_t args[5] = {kFontBase + 32, 8, 8, x, y};
        memory.WriteBytes(kStack, {reinterpret_cast<const std::uint8_t*>(args), sizeof args});
        tavro::recomp::a32::GuestState state;
        state.r[0] = kText;
        state.r[1] = surface;
        state.r[2] = width;
        state.r[3] = height;
        state.r[13] = kStack;
        runtime.ObserveBlit(state, memory);
    }

    NativeA32Memory memory;
    NativeHdFontRuntime runtime;
    Bytes native;
};

void BM_ObserveBlitOneMiBFont(benchmark::State& state) {
    Setup setup;
    if (state.range(0) == 0) {
        // A write pointer over the font: the memory can no longer vouch for the range.
        benchmark::DoNotOptimize(setup.memory.GetWritePointer(kFontBase, setup.native.size()));
    }
    const std::uint64_t before = setup.runtime.Stats().native_blits;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < 1000; ++i) setup.Blit(kSurfaces, 1024, 1024, (i % 128) * 8, (i / 128) * 8);
    }
    if (setup.runtime.Stats().native_blits - before != 1000 * static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("a blit was not recorded");
    }
    state.counters["blit"] = benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_ObserveBlitOneMiBFont)->ArgName("comparison_kept")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ResolveAgainst128Surfaces(benchmark::State& state) {
    Setup setup;
    const TavroPicaPhysicalMemoryView view(setup.memory, {{kPhysical, kGuest, kGuestSize}});
    for (std::uint32_t i = 0; i < 128; ++i) setup.Blit(kSurfaces + i * kSurfaceBytes, 256, 32, 0, 0);
    setup.runtime.outputHeight = 720;
    // Keyed: the last surface by its own address. Searched: a copy at an unrecorded address, found by
    // its bytes after the other 127 surfaces of the same size are read and compared.
    const bool keyed = state.range(0) == 1;
    const std::uint32_t target = kSurfaces + 127 * kSurfaceBytes;
    const std::uint32_t sampled = keyed ? target : kSurfaces + 200 * kSurfaceBytes;
    Bytes bytes(kSurfaceBytes);
    for (std::uint32_t i = 0; i < 128; ++i) {
        bytes.assign(kSurfaceBytes, static_cast<std::uint8_t>(i));
        setup.memory.WriteBytes(kSurfaces + i * kSurfaceBytes, bytes);
    }
    // Only the target holds its glyph (in the 8 x 8 tile at the origin: 32 bytes in tiled order);
    // the others hold bytes of their own.
    bytes.assign(kSurfaceBytes, 0);
    const std::uint8_t* glyph = setup.native.data() + 32;
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const std::uint8_t texel = (x & 1) != 0 ? glyph[(y * 8 + x) / 2] & 0x0F : glyph[(y * 8 + x) / 2] >> 4;
            const std::uint32_t at = (y & 1) | (x & 2) | ((y & 2) << 1) | ((x & 4) << 1) | ((y & 4) << 2);
            bytes[at] = static_cast<std::uint8_t>((x & 1) != 0 ? (bytes[at] & 0x0F) | (texel << 4)
                                                               : (bytes[at] & 0xF0) | texel);
        }
    }
    setup.memory.WriteBytes(target, bytes);
    setup.memory.WriteBytes(sampled, bytes);
    TavroPicaTextureState texture;
    texture.enabled = true;
    texture.width = 256;
    texture.height = 32;
    texture.format = 11;
    texture.physical_address = kPhysical + (sampled - kGuest);
    for (auto _ : state) {
        TavroPicaResourceSnapshot snapshot;
        snapshot.kind = TavroPicaResourceKind::Texture;
        snapshot.shared_bytes = std::make_shared<const Bytes>(bytes);
        setup.runtime.Resolve(view, texture, snapshot);
        benchmark::DoNotOptimize(snapshot.shared_bytes.get());
    }
    state.counters["replacements"] =
        static_cast<double>(setup.runtime.Stats().texture_replacements) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ResolveAgainst128Surfaces)->ArgName("keyed")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
