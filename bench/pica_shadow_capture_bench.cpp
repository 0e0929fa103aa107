// The shadow capture of one guest draw on the frame-recording thread: splicing the directional caster
// program into a 310-word generated vertex program, the caster of an anchored rigid draw that did not
// move (no vertex is read: the benchmark hands it no vertex bytes), and the caster of a skinned draw of
// 10,000 corners weighted over two bones.

#include <benchmark/benchmark.h>

#include <string>

#include "fast/tavro/shaders/variants/pica_shadow_caster_shaders.h"
#include "fast/tavro/shadows/pica_shadow_caster_builder.h"
#include "pica_vertex_fixture.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"
#include "tavro_test/pica_random_program.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace pica_vertex_fixture;

constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A random program is first turned into generated vertex source, outside the timing. The loop then
// splices the caster into that same source again and again, so only the splice is measured.
void BM_DirectionalCasterShader(benchmark::State& state) {
    // The first random program of 310 words or more, as a title's skinned-model program.
    tavro_test::pica::RandomProgram random;
    // The statement count grows by two until the program is long enough. The loop has no other
    // exit, so the generator must be able to reach 310 words.
    for (int statements = 60;; statements += 2) {
        random = tavro_test::pica::MakeRandomProgram(310, {.statements = statements, .subroutines = 4});
        if (random.word_count >= 310) break;
    }
    auto draw = pica_vertex_test::MakeDraw(random.builder, 4096, 4096);
    draw.SetEntryPoint(static_cast<std::uint16_t>(random.entry_point));
    // The four mask bits enable outputs 0 to 3, the ones mapped below. Adding a mapping for
    // another output needs its bit here too.
    draw.SetOutputMask(0xF);
    draw.SetOutputMap(0, 0, 1, 2, 3);
    draw.SetOutputMap(1, 8, 9, 10, 11);
    draw.SetOutputMap(2, 12, 13, 31, 31);
    draw.SetOutputMap(3, 18, 19, 20, 31);
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    std::string error;
    if (!TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // This is a reference into the generated shader's own data, so the shader must stay alive and
    // unchanged while the loop runs.
    const PicaVertexShaderHookLayout& layout = shader.temporal_program->hook_layout;
    std::size_t length = 0;
    for (auto _ : state) {
        const Fast::Tavro::PicaShadowShaderText text =
            Fast::Tavro::BuildPicaDirectionalShadowCasterShader(shader.source, 0x1234, layout);
        // An empty text is how a refusal shows up. The length is kept so that this can be tested
        // after the loop, without adding a branch to the timed part.
        length = text.source.size();
        benchmark::DoNotOptimize(text.source.data());
    }
    if (length == 0) state.SkipWithError("the caster program was refused");
    state.counters["text_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_DirectionalCasterShader)->Unit(benchmark::kMicrosecond);

// One build with real vertices fills the anchor, then the timed builds repeat it with the same
// uniforms, matrix and identity, so the draw counts as not having moved. Changing any of these
// between the two calls would measure another path.
void BM_AnchoredRigidCaster(benchmark::State& state) {
    std::vector<Vertex> vertices(4);
    for (std::size_t v = 0; v < vertices.size(); ++v) vertices[v].position = {float(v), 1, float(v * v), 1};
    Geometry geometry(vertices, {0, 1, 2, 2, 1, 3});
    Uniforms uniforms;
    // The fourth value of each row is the translation, so the model is moved by (30, 2, -7) and
    // not rotated or scaled.
    uniforms.Rows(kModel, {1, 0, 0, 30, 0, 1, 0, 2, 0, 0, 1, -7});
    PicaShadowCasterCache cache;
    PicaShadowCasterAnchor anchor;
    BuildPicaShadowCaster(geometry.view, Layout(), kRigidBooleans, uniforms.bytes, kIdentity, 77, cache, &anchor);
    // Without bytes a vertex walk would fail: a rigid result shows the anchor answered.
    PicaShadowGeometryView empty = geometry.view;
    empty.bytes = {};
    std::uint8_t category = 0;
    for (auto _ : state) {
        const VirtualShadowCaster caster =
            BuildPicaShadowCaster(empty, Layout(), kRigidBooleans, uniforms.bytes, kIdentity, 77, cache, &anchor);
        category = caster.category;
        benchmark::DoNotOptimize(caster);
    }
    // The category is checked once, after the loop, so a run that took another path reports an
    // error rather than a misleading time.
    if (category != 1) state.SkipWithError("the anchor did not answer");
}
BENCHMARK(BM_AnchoredRigidCaster)->Unit(benchmark::kNanosecond);

void BM_SkinnedCaster10000Corners(benchmark::State& state) {
    std::vector<Vertex> vertices(2500);
    std::vector<std::uint16_t> indices;
    for (std::size_t v = 0; v < vertices.size(); ++v) {
        vertices[v].position = {float(v % 50), float(v / 50), float(v % 7), 1};
        // The two bones are neighbours that wrap around: vertex 7 uses bones 7 and 0. Their
        // weights below add up to 1.
        vertices[v].boneIndices = {float(v % 8), float((v + 1) % 8), 0, 0};
        vertices[v].boneWeights = {0.75f, 0.25f, 0, 0};
    }
    // 7 and 2,500 share no factor, so the indices visit every vertex once in each 2,500 corners,
    // four times in all, without running in order. The vertex count must stay within 16 bits for
    // the cast to keep the index.
    for (std::size_t k = 0; k < 10000; ++k) indices.push_back(static_cast<std::uint16_t>((k * 7) % vertices.size()));
    Geometry geometry(vertices, indices);
    Uniforms uniforms;
    for (std::uint32_t bone = 0; bone < 8; ++bone) {
        // Each bone takes three rows, so bone 7 fills rows 21 to 23 after the base. A bone's
        // matrix only shifts x by the bone's number, which makes the blended bones differ.
        uniforms.Rows(kBoneBase + 3 * bone, {1, 0, 0, float(bone), 0, 1, 0, 0, 0, 0, 1, 0});
    }
    const PicaVertexShaderHookLayout layout = Layout(2);
    PicaShadowCasterCache cache;
    std::uint8_t category = 0;
    for (auto _ : state) {
        // No anchor is passed here, unlike in the rigid benchmark, so none can answer in place of
        // the vertex walk.
        const VirtualShadowCaster caster =
            BuildPicaShadowCaster(geometry.view, layout, kWeightedBooleans, uniforms.bytes, kIdentity, 77, cache, nullptr);
        category = caster.category;
        benchmark::DoNotOptimize(caster);
    }
    if (category != 3) state.SkipWithError("the draw did not walk as skinned");
    // This constant must follow the length of the index list above. Dividing the time by it gives
    // the cost per corner.
    state.counters["corners"] = 10000;
}
BENCHMARK(BM_SkinnedCaster10000Corners)->Unit(benchmark::kMicrosecond);

}  // namespace
