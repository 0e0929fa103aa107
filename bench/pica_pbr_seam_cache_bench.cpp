// The PBR seam cache on a wrapped grid (a cylinder whose texture jumps once round): building the seam
// geometry of a 2,000-triangle mesh, and re-posing a skinned 2,000-vertex mesh whose bones move.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../tests/fast/pica/pica_vertex_fixture.h"
#include "fast/pica/pica_pbr_seam_cache.h"

namespace {

using namespace Fast::Renderer3ds;
using namespace pica_vertex_fixture;

// columns x rows quads round a cylinder; column `columns` repeats column 0 with u = 1. Each vertex leans
// on two of four bones.
Mesh Grid(int columns, int rows) {
    Mesh mesh;
    for (int j = 0; j <= columns; ++j) {
        const double angle = 2.0 * 3.14159265358979 * (j % columns) / columns;
        const auto x = static_cast<float>(std::cos(angle));
        const auto z = static_cast<float>(std::sin(angle));
        for (int r = 0; r <= rows; ++r) {
            Vertex v;
            const float y = static_cast<float>(r) / static_cast<float>(rows);
            v.position = {x, y, z, 1};
            v.normal = {x, 0, z, 0};
            v.texcoord = {static_cast<float>(j) / static_cast<float>(columns), y, 0, 1};
            v.boneIndices = {static_cast<float>(3 * (r % 4)), static_cast<float>(3 * ((r + 1) % 4)), 0, 0};
            v.boneWeights = {0.75f, 0.25f, 0, 0};
            mesh.vertices.push_back(v);
        }
    }
    for (int j = 0; j < columns; ++j) {
        for (int r = 0; r < rows; ++r) {
            const auto b = static_cast<std::uint16_t>(j * (rows + 1) + r);
            const auto n = static_cast<std::uint16_t>(b + rows + 1);
            for (const std::uint16_t i : {b, n, static_cast<std::uint16_t>(n + 1), b, static_cast<std::uint16_t>(n + 1),
                                          static_cast<std::uint16_t>(b + 1)}) {
                mesh.indices.push_back(i);
            }
        }
    }
    return mesh;
}

void BM_BuildPicaPbrSeams(benchmark::State& state) {
    const Mesh mesh = Grid(50, 20);  // 2,000 triangles
    const Geometry geometry(mesh.vertices, mesh.indices);
    const PicaVertexShaderHookLayout layout = Layout();
    const Uniforms uniforms;
    PicaPbrSeamCache cache;
    for (auto _ : state) {
        // Key 0: no stable identity, so every call builds afresh.
        const PicaPbrSeamResolution& resolution =
            cache.Resolve(geometry.view, layout, kRigidBooleans, uniforms.bytes, 0, false, 0);
        benchmark::DoNotOptimize(resolution.words.data());
    }
    if (cache.Resolve(geometry.view, layout, kRigidBooleans, uniforms.bytes, 0, false, 0).triangleCount == 0) {
        state.SkipWithError("the mesh did not resolve");
    }
    state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
}
BENCHMARK(BM_BuildPicaPbrSeams)->Unit(benchmark::kMicrosecond);

void BM_RePosePicaPbrSeams(benchmark::State& state) {
    const Mesh mesh = Grid(49, 39);  // 50 x 40 = 2,000 vertices
    const Geometry geometry(mesh.vertices, mesh.indices);
    const PicaVertexShaderHookLayout layout = Layout(2);
    Uniforms uniforms;
    for (std::uint32_t bone = 0; bone < 4; ++bone) {
        uniforms.Rows(kBoneBase + 3 * bone, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    }
    PicaPbrSeamCache cache;
    cache.Resolve(geometry.view, layout, kWeightedBooleans, uniforms.bytes, 0, false, 1);
    float offset = 0.0f;
    for (auto _ : state) {
        offset += 0.001f;  // the first bone moves every frame
        uniforms.Set(kBoneBase, {1, 0, 0, offset});
        const PicaPbrSeamResolution& resolution =
            cache.Resolve(geometry.view, layout, kWeightedBooleans, uniforms.bytes, 0, false, 1);
        benchmark::DoNotOptimize(resolution.revision);
    }
    if (cache.Resolve(geometry.view, layout, kWeightedBooleans, uniforms.bytes, 0, false, 1).triangleCount == 0) {
        state.SkipWithError("the skinned mesh did not resolve");
    }
    state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
}
BENCHMARK(BM_RePosePicaPbrSeams)->Unit(benchmark::kMicrosecond);

}  // namespace
