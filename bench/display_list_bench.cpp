// The display-list executor on the recording rendering API: a 10,000-triangle list as one frame, and
// a texture-cache hit (a load of an image already decoded, as a list makes it, and the cache lookup alone).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "fast/interpreter/display_list.h"
#include "fast/interpreter/gfx_functions.h"
#include "fast/interpreter/interpreter.h"
#include "fast/interpreter/texture_cache.h"
#include "tavro_test/recording_gfx_rendering_api.h"
#include "tavro_test/recording_gfx_window_backend.h"

namespace {

using Fast::F3DGfx;

// The recording API without the recording: only the work of the executor is measured.
class QuietApi : public tavro_test::RecordingGfxRenderingAPI {
public:
    // These overrides replace the recording versions with nothing or a bare sum. Calls not
    // overridden here still reach the base class, which is why the benchmarks call ClearCalls
    // after each run.
    void DrawTriangles(float*, std::uint64_t, std::uint64_t triangles) override { drawn += triangles; }
    void SelectTexture(int, std::uint32_t) override {}
    void SetSamplerParameters(int, bool, std::uint32_t, std::uint32_t) override {}
    void SetCurrentPrimDepth(float) override {}
    void UploadTexture(const std::uint8_t*, std::uint32_t, std::uint32_t) override { ++uploads; }
    std::uint64_t drawn = 0;
    std::uint64_t uploads = 0;
};

// Puts the opcode in bits 24 to 31 of the first command word, so rest must fit in the low 24 bits:
// Op(0x05, 0x0204) is 0x05000204. The opcode is widened first because shifting 0xDA by 24 would
// overflow a 32-bit int.
constexpr std::uint64_t Op(std::uint8_t opcode, std::uint64_t rest = 0) { return (std::uint64_t{opcode} << 24) | rest; }
// The segment number goes above a 24-bit offset and bit 0 is set on each address, so offsets must
// be even. Seg(3, 0) is 0x03000001.
constexpr std::uint64_t Seg(std::uint32_t segment, std::uint32_t offset) {
    return (std::uint64_t{segment} << 24) | offset | 1;
}

Fast::MtxS Identity() {
    Fast::MtxS m{};
    // Steps of five hit 0, 5, 10 and 15, the diagonal of a 4x4 matrix; the value initialisation
    // leaves the rest at zero.
    for (int i = 0; i < 4; ++i) m.integer[i * 5] = 1;
    return m;
}

struct Setup {
    Setup() {
        backend.width = 320;
        backend.height = 240;
        interpreter->Init(&backend, &api, "Bench", false, 320, 240, 0, 0);
        interpreter->mGameWindowViewport = {0, 0, 320, 240};
        // The lists below are written in F3DEX2 opcodes, so this handler set has to be chosen
        // before one is run.
        Fast::gfx_set_target_ucode(Fast::UcodeHandlers::F3dex2);
        interpreter->StartFrame();
        // The segment numbers 1, 2 and 3 are the ones passed to Seg. The interpreter is given raw
        // pointers, so these vectors must not be resized afterwards.
        interpreter->SetSegment(1, matrices.data(), matrices.size() * sizeof(Fast::MtxS));
        interpreter->SetSegment(2, vertices.data(), vertices.size() * sizeof(Fast::F3DVtx));
        interpreter->SetSegment(3, image.data(), image.size());
    }
    ~Setup() { Fast::GfxSetInstance(nullptr); }

    // Loads the projection matrix, then the modelview matrix, then three vertices. F3DEX2 stores
    // the push flag inverted, so 7 and 3 both mean load without push, the first for projection.
    // The vertex word holds the count 3 and the end slot 3, which fills slots 0 to 2.
    std::vector<F3DGfx> Prologue() const {
        return {{Op(0xDA, 7), Seg(1, 0)}, {Op(0xDA, 3), Seg(1, sizeof(Fast::MtxS))},
                {Op(0x01, (3u << 12) | (3u << 1)), Seg(2, 0)}};
    }
    void Run(std::vector<F3DGfx>& list) {
        // Registered with its byte size on each run, so the list must be complete and must not
        // reallocate before Run returns.
        interpreter->RegisterBuffer(list.data(), list.size() * sizeof(F3DGfx));
        interpreter->Run(list.data(), replacements);
    }

    // Declared ahead of the interpreter so that the API and the backend are destroyed after this
    // object's reference to it; Init receives pointers to both.
    QuietApi api;
    tavro_test::RecordingGfxWindowBackend backend{&api};
    std::shared_ptr<Fast::Interpreter> interpreter = std::make_shared<Fast::Interpreter>();
    std::vector<Fast::MtxS> matrices{Identity(), Identity()};
    std::vector<Fast::F3DVtx> vertices{{{0, 0, 0}, 0, {0, 0}, {255, 0, 0, 255}},
                                       {{1, 0, 0}, 0, {32, 0}, {0, 255, 0, 255}},
                                       {{0, 1, 0}, 0, {0, 32}, {0, 0, 255, 255}}};
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(32 * 32 * 2, 0x5A);
    std::unordered_map<Fast::MtxS*, Fast::MtxF> replacements;
};

// Shaded triangles, one combiner input per vertex (the shade colour).
void BM_TenThousandTriangleList(benchmark::State& state) {
    Setup setup;
    constexpr int kTriangles = 10000;
    std::vector<F3DGfx> list = setup.Prologue();
    // The combiner computes (a - b) * c + d. With a and b equal the product drops out and d
    // remains, here 4, the shade colour.
    list.push_back({Op(0xFC), 4u << 15});
    // F3DEX2 stores triangle indices doubled, so 0, 2 and 4 name vertices 0, 1 and 2.
    for (int i = 0; i < kTriangles; ++i) list.push_back({Op(0x05, (0u << 16) | (2u << 8) | 4u), 0});
    list.push_back({Op(0xDF), 0});
    for (auto _ : state) {
        setup.Run(list);
        setup.api.ClearCalls();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
    // Seconds per triangle, printed with its unit.
    state.counters["per_triangle"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTriangles,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TenThousandTriangleList)->Unit(benchmark::kMillisecond);

// 1,000 loads of one 32 x 32 image, each followed by a textured triangle: every load after the first
// is a cache hit. Compare with the same list loading nothing (argument 0).
void BM_TextureLoadHitsPerTriangle(benchmark::State& state) {
    Setup setup;
    constexpr int kLoads = 1000;
    const bool load = state.range(0) != 0;
    std::vector<F3DGfx> list = setup.Prologue();
    // Selects the texel as d twice, at bit 15 for colour and at bit 9 for alpha.
    list.push_back({Op(0xFC), (1u << 15) | (1u << 9)});  // TEXEL0
    // The image width is stored minus one, and size code 2 means 16 bits per texel, which matches
    // the 32 * 32 * 2 bytes of image.
    list.push_back({Op(0xFD, (2u << 19) | 31u), Seg(3, 0)});
    // Tile 7 is the load tile and tile 0, set up next, the one drawn with. Both clamp in s and t.
    list.push_back({Op(0xF5, 2u << 19), (7ull << 24) | (2u << 18) | (2u << 8)});
    list.push_back({Op(0xF5, 2u << 19), (2u << 18) | (2u << 8)});
    // Tile sizes are in quarter texels, so the last texel, 31, is written as 124.
    list.push_back({Op(0xF2), (31u * 4 << 12) | (31u * 4)});
    for (int i = 0; i < kLoads; ++i) {
        // The block length is also stored minus one: 1023 stands for 32 * 32 texels. With argument
        // 0 the first pass still loads, so the triangles have a texture.
        if (load || i == 0) list.push_back({Op(0xF3), (7ull << 24) | (1023ull << 12)});
        list.push_back({Op(0x05, (0u << 16) | (2u << 8) | 4u), 0});
    }
    list.push_back({Op(0xDF), 0});
    for (auto _ : state) {
        setup.Run(list);
        setup.api.ClearCalls();
    }
    // Both arguments count 1,000 items per run, so the difference between their per_load values is
    // close to the cost of one hit.
    state.SetItemsProcessed(state.iterations() * kLoads);
    state.counters["per_load"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLoads,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // A total over all runs, since ClearCalls does not touch this member; hits add nothing to it.
    state.counters["uploads"] = static_cast<double>(setup.api.uploads);
}
BENCHMARK(BM_TextureLoadHitsPerTriangle)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The cache lookup alone, with the cache full (1,024 entries) and the hit moving its entry to the front.
void BM_TextureCacheLookupHit(benchmark::State& state) {
    Fast::GfxTextureCache cache;
    cache.ReserveBuckets();
    // Supplies a distinct address for each key; the bytes themselves are not read here. The keys
    // differ only in address, and there are exactly as many as the cache holds, so filling it
    // evicts none.
    std::vector<std::uint8_t> addresses(Fast::GfxTextureCache::kCapacity);
    std::vector<Fast::TextureCacheKey> keys(Fast::GfxTextureCache::kCapacity);
    std::uint32_t nextId = 1;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i].texture_address = &addresses[i];
        keys[i].byte_size = 2048;
        const Fast::GfxTextureCache::Entry* evicted = nullptr;
        cache.Insert(keys[i], [&] { return nextId++; }, &evicted);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.Lookup(keys[next]));
        // 97 and 1024 share no factor, so all entries are visited before one repeats: 0, 97, and
        // so on to 970, then 43. From the second round on, each hit finds its entry least recently
        // used, the longest move to the front.
        next = (next + 97) % keys.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextureCacheLookupHit);

}  // namespace
