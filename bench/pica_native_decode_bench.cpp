// ns per draw of the draw environment and vertex state decoders (both run for every draw on the
// render thread), and ns per CityHash64 of the 1,024 fog table bytes (once per fogged draw).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fast/pica/decode/pica_native_draw_environment.h"
#include "fast/pica/decode/pica_native_vertex_state.h"
#include "tavro_native/texturepack/city_hash.h"

namespace {

// Two hand-filled uniform images and matching feature and hook descriptions are built once per
// benchmark and then only read, so the loops time decoding or hashing and not setup. Values go in
// at fixed byte offsets that have to match the layout the decoders read. This helper copies 16
// bytes without a bounds check, so the caller must keep offset + 16 within the vector.
void PutVec4(std::vector<std::uint8_t>& bytes, std::size_t offset, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    std::memcpy(bytes.data() + offset, v, sizeof(v));
}

// A lit vertex image (three lights), a fogged fragment image with four fragment lights.
struct Images {
    // The vertex image holds 80 leading bytes and 96 rows of 16, which makes 1616. The furthest
    // write to the fragment image ends at 2096, inside its 2112 bytes.
    Images() : vertex(1616, 0), fragment(2112, 0) {
        const std::uint32_t mask = 1u << 9;
        std::memcpy(vertex.data(), &mask, 4);
        PutVec4(vertex, 80 + 16 * 0, 1.5f, 0, 0, 0);
        PutVec4(vertex, 80 + 16 * 1, 0, 2, 0, 0);
        PutVec4(vertex, 80 + 16 * 2, 0, 0, 0.5f, -0.2f);
        PutVec4(vertex, 80 + 16 * 3, 0, 0, -1, 0);
        // Rows 4 to 6 form an identity rotation with 0.5 in the last column; rows 7 to 9 are zero
        // except for that 0.5.
        for (std::size_t r = 4; r < 10; ++r) PutVec4(vertex, 80 + 16 * r, r == 4 ? 1 : 0, r == 5 ? 1 : 0, r == 6 ? 1 : 0, 0.5f);
        for (std::size_t r = 80; r < 89; ++r) PutVec4(vertex, 80 + 16 * r, 0.3f, -0.8f, 0.5f, 1);
        PutVec4(fragment, 128, 0.5f, 0.6f, 0.7f, 1);
        // Covers bytes 144 to 1167, the same 1,024 bytes that the hash benchmark reads, so moving
        // this table means changing the offset there too.
        for (std::size_t k = 0; k < 64; ++k) PutVec4(fragment, 144 + 16 * k, k / 64.0f, -0.01f, k / 64.0f, -0.01f);
        // Seven arrays of eight vectors take 7 * 128 = 896 bytes from 1184, ending at 2080, where
        // the next write begins.
        for (std::size_t a = 0; a < 7; ++a) {
            for (std::size_t l = 0; l < 8; ++l) PutVec4(fragment, 1184 + 128 * a + 16 * l, 0.1f, 0.2f, 0.3f, 1);
        }
        PutVec4(fragment, 2080, 0.1f, 0.1f, 0.1f, 1);
        features.lighting_layout_kind = 1;
        features.fragment_lighting = true;
        features.fog = true;
        features.fog_mode = 5;
        auto& layout = features.fragment_lighting_layout;
        layout.schema_version = 1;
        layout.active_light_count = 4;
        layout.light_permutation = {0, 3, 5, 6, 0, 0, 0, 0};
        hooks.text_length = 4000;
        // The offsets never decrease and stay below the text length of 4000; no shader text is
        // needed, as the decoder gets only this layout.
        hooks.offsets = {100, 100, 3000, 3013, 3990};
        hooks.flags = 0x17;
        hooks.transform.bytes = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    }
    std::vector<std::uint8_t> vertex;
    std::vector<std::uint8_t> fragment;
    Fast::Renderer3ds::PicaFragmentFeatureView features;
    Fast::Renderer3ds::PicaVertexShaderHookLayout hooks;
};

void BM_DecodePicaNativeDrawEnvironment(benchmark::State& state) {
    const Images images;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Fast::Tavro::DecodePicaNativeDrawEnvironment(images.vertex, images.fragment, images.features));
    }
}
BENCHMARK(BM_DecodePicaNativeDrawEnvironment);

void BM_DecodePicaNativeVertexState(benchmark::State& state) {
    const Images images;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Fast::Tavro::DecodePicaNativeVertexState(images.vertex, images.vertex, true, images.hooks));
    }
}
BENCHMARK(BM_DecodePicaNativeVertexState);

void BM_CityHash64Of1024Bytes(benchmark::State& state) {
    const Images images;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fast::Renderer::ContentHashDetail::CityHash64(images.fragment.data() + 144, 1024));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 1024));
}
BENCHMARK(BM_CityHash64Of1024Bytes);

}  // namespace
