// Grass recognition per draw, publication included: a memo hit (the refresh
// only), a full resolution of a draw whose texture is already decoded, an
// ineligible draw (rejected before any texture hashing), and a frame of 500
// draws right after the texture source generation advanced (every key new).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/grass/grass_draw_memo.h"
#include "fast/tavro/grass/grass_geometry_registry.h"
#include "fast/tavro/grass/grass_scene_bridge.h"
#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/native_pica_grass_hooks.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace {

using namespace Fast::Tavro;

// The registers named here are filled by the constructor below: f[91].x is 1, f[10] is (1, 0, 0,
// 0) and f[11] is (0, 1, 0, 0). The texture coordinate therefore passes through unchanged. Edit
// the text and the `Rows` calls together.
constexpr std::string_view kVertexText =
    "reg_tmp10.xy = uniforms.f[91].xxxx * pica_input2.xy;\n"
    "reg_tmp3.x = dot(uniforms.f[10].xyzw, reg_tmp10.xyzw);\n"
    "reg_tmp3.y = dot(uniforms.f[11].xyzw, reg_tmp10.xyzw);\n"
    "pica_output2.xy = (reg_tmp3.xyyy).xy;\n";
constexpr std::string_view kFragmentText = "texture(pica_texture0, vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y))\n";
// Set both as the texture's stored content hash and as the target of the placement rule in
// `Settings`, so that the rule names this draw's texture.
constexpr std::uint64_t kTextureHash = 0x5151000000000001ull;

// A configured 8 x 8 quad grid ground draw with a 32 x 32 RGBA8 texture.
struct GroundDraw {
    // 1616 bytes are 80 leading bytes plus 96 registers of 16 bytes, so register 95 is the last
    // one that `Rows` can write.
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(1616, 0);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(6112, 0);
    std::vector<std::uint8_t> texels = std::vector<std::uint8_t>(32 * 32 * 4, 0);
    // The bindings hold spans into these vectors and the view holds a span over `texture`, so the
    // vectors must not grow after the constructor and the object must stay in place while its view
    // is in use.
    std::vector<float> positions;
    std::vector<float> uvs;
    std::vector<std::uint8_t> indices;
    Fast::Renderer3ds::PicaTextureView texture;
    std::array<Fast::Renderer3ds::PicaVertexAttributeView, 2> attributes{{{0, 0, 3, 3, 0}, {2, 1, 3, 2, 0}}};
    std::array<Fast::Renderer3ds::PicaVertexBindingView, 2> bindings{};
    Fast::Renderer3ds::PicaDrawView view;

    GroundDraw() {
        // The cast keeps the low byte, so the values wrap: index 36 gives 252 and index 37 gives
        // 259 - 256 = 3. The texels vary instead of being one flat colour.
        for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(i * 7);
        // 9 x 9 corners give 81 vertices on the plane y = 0, with texture coordinates running from
        // 0 to 1 across the grid.
        for (int z = 0; z <= 8; ++z) {
            for (int x = 0; x <= 8; ++x) {
                positions.insert(positions.end(), {float(x), 0.0f, float(z)});
                uvs.insert(uvs.end(), {x / 8.0f, z / 8.0f});
            }
        }
        for (int z = 0; z < 8; ++z) {
            for (int x = 0; x < 8; ++x) {
                // A row holds nine vertices, so the highest index is 8 * 9 + 8 = 80 and fits a
                // byte. The first cell yields the triangles 0, 1, 10 and 0, 10, 9.
                const auto at = [](int cx, int cz) { return static_cast<std::uint8_t>(cz * 9 + cx); };
                indices.insert(indices.end(),
                               {at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x, z + 1)});
            }
        }
        // Four floats fill one register, so the 16 values here cover registers 0 to 3, and the 12
        // values of the next call cover 4 to 6.
        Rows(0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -1, 0});
        Rows(4, {1, 0, 0, 0, 0, 1, 0, -2, 0, 0, 1, -10});
        Rows(20, {1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 1});
        // Bits 1 and 6 give 0x42, stored in the first four bytes of the block, ahead of the
        // registers that start at byte 80.
        const std::uint32_t booleans = (1u << 1) | (1u << 6);
        std::memcpy(uniforms.data(), &booleans, 4);
        Rows(10, {1, 0, 0, 0, 0, 1, 0, 0});
        Rows(91, {1, 0, 0, 0, 7, 0, 0, 0});
        Rows(95, {8, 9, 0, 0});
        texture.width = texture.height = 32;
        texture.wrap_s = texture.wrap_t = 2;
        texture.bytes = texels;
        texture.content_hash = kTextureHash;
        texture.content_hash_available = true;
        // The strides match the tightly packed data: three floats take 12 bytes per position, two
        // floats take 8 per texture coordinate. The spans are in bytes, hence the element count
        // times 4.
        bindings[0] = {0, 12, false,
                       std::span(reinterpret_cast<const std::uint8_t*>(positions.data()), positions.size() * 4)};
        bindings[1] = {1, 8, false, std::span(reinterpret_cast<const std::uint8_t*>(uvs.data()), uvs.size() * 4)};
        view.submission_id = 41;
        view.target_namespace = 3;
        view.color_physical_address = 0x18000000;
        view.vertex_source = kVertexText;
        view.fragment_source = kFragmentText;
        view.geometry_identity = 0x6000;
        view.geometry_content_version = 12;
        view.geometry_identity_available = true;
        view.cmb_vertex_semantic_locations = 0x0200;
        view.indexed = true;
        // This counts indices, not distinct vertices: 64 cells with six indices each make 384.
        view.vertex_count = static_cast<std::uint32_t>(indices.size());
        view.color_write_mask = 0xF;
        view.depth_test_enabled = true;
        view.depth_write_enabled = true;
        view.depth_compare = 4;
        // The translation (0, -2, -10) sits in the last four values here, but in the fourth column
        // of the rows written to registers 4 to 6. Both describe the same transform and must be
        // changed together.
        view.light_binding.worldToView = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -2, -10, 1};
        view.vertex_uniform_bytes = uniforms;
        view.fragment_uniform_bytes = fragmentUniforms;
        view.textures = std::span(&texture, 1);
        view.vertex_attributes = attributes;
        view.vertex_bindings = bindings;
        view.index_bytes = indices;
    }
    // Copies whole floats from the start of register `reg` and runs on into the following ones.
    // Register 10 begins at byte 80 + 160 = 240, and eight values also fill register 11. There is
    // no bounds check, so the caller must stay within the 1616 bytes.
    void Rows(std::uint32_t reg, std::initializer_list<float> values) {
        std::memcpy(uniforms.data() + 80 + 16 * reg, values.begin(), values.size() * 4);
    }
};

InteractiveGrassSettings Settings() {
    InteractiveGrassSettings settings;
    GrassPlacementRule rule;
    rule.RuleId = 7;
    rule.Target.Rgba8Hash = kTextureHash;
    // The size repeats the 32 x 32 of the draw's texture, so the rule agrees with it in size as
    // well as in hash.
    rule.Target.Width = rule.Target.Height = 32;
    settings.Sources.push_back(rule);
    return settings;
}

struct Fixture {
    // Each benchmark gets its own draw, registry, memo and occurrence map. The scene bridge and
    // the texture cache are shared by the whole process, which is why the benchmarks that publish
    // clear the bridge when they finish.
    GroundDraw draw;
    InteractiveGrassSettings settings = Settings();
    GrassGeometryRegistry registry{1024};
    GrassDrawMemo memo;
    std::unordered_map<std::uint64_t, std::uint32_t> occurrences;

    // `occurrences` is passed on and keeps its contents between calls. A loop that repeats the
    // same draw as if for the first time must clear it itself.
    bool Publish(const Fast::Renderer3ds::PicaDrawView& view, std::uint64_t frame) {
        return Fast::PublishNativePicaGrassSurface(view, frame, occurrences, settings, true, true, true, registry, memo,
                                                   1, 0, false);
    }
};

void BM_MemoHit(benchmark::State& state) {
    Fixture f;
    f.Publish(f.draw.view, 1);  // decodes the texture: the generation moves once
    // This call runs after that move, so the memo has an entry for the current generation before
    // timing starts.
    f.Publish(f.draw.view, 1);
    for (auto _ : state) {
        f.occurrences.clear();
        benchmark::DoNotOptimize(f.Publish(f.draw.view, 1));
    }
    GrassSceneBridge::Instance().Clear();
}
BENCHMARK(BM_MemoHit);

void BM_FullResolution(benchmark::State& state) {
    Fixture f;
    // Gets the texture decoded before timing, so that the loop does not pay for it.
    f.Publish(f.draw.view, 1);
    for (auto _ : state) {
        f.occurrences.clear();
        f.memo.entries.clear();  // a miss: resolved, extracted, stored and published
        // The registry is emptied along with the memo, so that no geometry from the previous
        // iteration is left to be found.
        f.registry.Clear();
        benchmark::DoNotOptimize(f.Publish(f.draw.view, 1));
    }
    GrassSceneBridge::Instance().Clear();
}
BENCHMARK(BM_FullResolution);

void BM_IneligibleDraw(benchmark::State& state) {
    Fixture f;
    // Otherwise this is the same draw the other benchmarks publish; switching off depth writes is
    // what makes it ineligible.
    f.draw.view.depth_write_enabled = false;
    // No stored hash: a texture hash would have to read the 4 KiB of texels.
    f.draw.texture.content_hash_available = false;
    f.draw.texture.content_identity = 0x99;
    f.draw.texture.content_identity_available = true;
    std::uint64_t frame = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.Publish(f.draw.view, ++frame));
}
BENCHMARK(BM_IneligibleDraw);

// 500 ground draws of distinct geometry after a generation step: all resolve in
// full.
void BM_FrameOf500AfterGenerationStep(benchmark::State& state) {
    Fixture f;
    f.Publish(f.draw.view, 1);
    std::vector<std::uint8_t> other(16 * 16 * 4, 1);
    std::uint64_t frame = 1;
    for (auto _ : state) {
        // The pause keeps the texture step and the clearing of the map out of the measured time,
        // leaving the 500 publications.
        state.PauseTiming();
        ++frame;
        other[0] = static_cast<std::uint8_t>(frame);
        // The hash includes the frame number, so each iteration reports a texture not seen before:
        // the first uses 0x900002. The changed first byte alone would repeat after 256 frames.
        GrassTextureSourceCache::Instance().ObserveDecoded(0x900000 + frame, 16, 16, other);
        f.occurrences.clear();
        state.ResumeTiming();
        for (std::uint64_t draw = 0; draw < 500; ++draw) {
            // The identities run from 0x10000 to 0x101F3 and are the same in every iteration, so
            // it is the generation step and not the geometry that makes the memo keys new.
            f.draw.view.geometry_identity = 0x10000 + draw;
            benchmark::DoNotOptimize(f.Publish(f.draw.view, frame));
        }
    }
    // Counting draws instead of iterations makes the reported rate draws per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 500);
    GrassSceneBridge::Instance().Clear();
}
BENCHMARK(BM_FrameOf500AfterGenerationStep)->Unit(benchmark::kMillisecond);

}  // namespace
