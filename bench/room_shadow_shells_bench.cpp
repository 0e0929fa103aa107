// Room shadow shells: welding a full room's triangles, the interior build of a large room, and
// decoding the largest cache file.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tavro_native/scene/room_shadow_triangle.h"
#include "tavro_native/scene/shells/room_shadow_shell.h"
#include "tavro_native/scene/shells/room_shadow_shell_builder.h"

namespace {

using Fast::Renderer3ds::RoomShadowTriangle;

// A height field of quads, two triangles each, sharing their corners with their neighbours.
std::vector<RoomShadowTriangle> Terrain(std::size_t triangles) {
    std::vector<RoomShadowTriangle> out;
    out.reserve(triangles);
    const std::size_t side = 500;
    // Height depends only on the grid corner, so neighbouring quads compute identical coordinates
    // for a shared corner and the weld can join them. Corner (1, 1) gives 7 + 13 = 20.
    const auto height = [](std::size_t x, std::size_t z) { return static_cast<float>((x * 7 + z * 13) % 50); };
    for (std::size_t i = 0; out.size() < triangles; ++i) {
        // Quads run row by row, 500 to a row: i = 501 is x = 1, z = 1. Half a million triangles
        // need 250,000 quads, or 500 rows.
        const std::size_t x = i % side;
        const std::size_t z = i / side;
        const std::array<float, 3> a{x * 10.0f, height(x, z), z * 10.0f};
        const std::array<float, 3> b{(x + 1) * 10.0f, height(x + 1, z), z * 10.0f};
        const std::array<float, 3> c{(x + 1) * 10.0f, height(x + 1, z + 1), (z + 1) * 10.0f};
        const std::array<float, 3> d{x * 10.0f, height(x, z + 1), (z + 1) * 10.0f};
        RoomShadowTriangle t;
        t.vertices = {a, b, c};
        out.push_back(t);
        // An odd count ends on the first half of a quad, so the result has exactly the requested
        // number.
        if (out.size() < triangles) {
            t.vertices = {a, c, d};
            out.push_back(t);
        }
    }
    return out;
}

// A closed box room with a dividing wall.
std::vector<RoomShadowTriangle> Room(float w, float h, float d) {
    std::vector<RoomShadowTriangle> out;
    // Splits along the diagonal from a to c, so the corners must be given in order around the
    // outline.
    const auto quad = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c,
                          std::array<float, 3> e) {
        RoomShadowTriangle t;
        t.vertices = {a, b, c};
        out.push_back(t);
        t.vertices = {a, c, e};
        out.push_back(t);
    };
    // In these six faces the corners are ordered so that right-hand normals point out of the box;
    // a new face should keep that winding.
    quad({0, 0, 0}, {w, 0, 0}, {w, 0, d}, {0, 0, d});
    quad({0, h, 0}, {0, h, d}, {w, h, d}, {w, h, 0});
    quad({0, 0, 0}, {0, 0, d}, {0, h, d}, {0, h, 0});
    quad({w, 0, 0}, {w, h, 0}, {w, h, d}, {w, 0, d});
    quad({0, 0, 0}, {0, h, 0}, {w, h, 0}, {w, 0, 0});
    quad({0, 0, d}, {w, 0, d}, {w, h, d}, {0, h, d});
    // The wall stands at half the width and covers 70% of the height and 60% of the depth, so the
    // two halves stay connected over and beside it. In a 3000 x 600 x 3000 room it is 420 high and
    // 1800 deep.
    quad({w / 2, 0, 0}, {w / 2, h * 0.7f, 0}, {w / 2, h * 0.7f, d * 0.6f}, {w / 2, 0, d * 0.6f});
    return out;
}

void WeldFiveHundredThousandTriangles(benchmark::State& state) {
    const std::vector<RoomShadowTriangle> triangles = Terrain(500000);
    for (auto _ : state) {
        // With the interior flag false and no stats, this call differs from the interior
        // benchmark's in more than its triangles.
        auto shell = Fast::Renderer3ds::BuildRoomShadowShell(1, triangles, 512, {}, false, nullptr);
        if (!shell) state.SkipWithError("weld failed");
        benchmark::DoNotOptimize(shell);
    }
}
BENCHMARK(WeldFiveHundredThousandTriangles)->Unit(benchmark::kMillisecond);

void InteriorBuildLargeRoom(benchmark::State& state) {
    const std::vector<RoomShadowTriangle> triangles = Room(3000, 600, 3000);
    Fast::Renderer3ds::RoomInteriorSunStats stats;
    for (auto _ : state) {
        auto shell = Fast::Renderer3ds::BuildRoomShadowShell(1, triangles, 512, {}, true, &stats);
        if (!shell) state.SkipWithError("interior build failed");
        benchmark::DoNotOptimize(shell);
    }
    // The counters are read after the loop and describe the last build, which is the only one with
    // Iterations(1).
    state.counters["voxels"] = static_cast<double>(stats.voxels);
    state.counters["interior_voxels"] = static_cast<double>(stats.interiorVoxels);
    state.counters["ray_work"] = static_cast<double>(stats.rayWork);
}
BENCHMARK(InteriorBuildLargeRoom)->Unit(benchmark::kSecond)->Iterations(1);

void DecodeLargestShellFile(benchmark::State& state) {
    Fast::Renderer3ds::RoomShadowShell shell;
    shell.key = 9;
    shell.interior = true;
    shell.vertices.resize(1500000);
    for (std::size_t i = 0; i < shell.vertices.size(); ++i) {
        // Every vertex is distinct: i = 1234 gives (234, 1, 1), since i / 1000 is an integer
        // division.
        shell.vertices[i] = {static_cast<float>(i % 1000), static_cast<float>(i / 1000), 1.0f};
    }
    shell.indices.resize(1500000);
    for (std::size_t i = 0; i < shell.indices.size(); ++i) shell.indices[i] = static_cast<std::uint32_t>(i);
    // One mask for each triangle: 1,500,000 indices / 3 = 500,000.
    shell.masks.assign(500000, 0x0123456789abcdefull);
    const std::vector<std::uint8_t> bytes = Fast::Renderer3ds::EncodeRoomShadowShell(shell);
    // The counts above are chosen to hit the size limit exactly. If the format or the limit
    // changes, this reports an error instead of quietly timing a file that is no longer the
    // largest.
    if (bytes.size() != Fast::Renderer3ds::kRoomShadowShellMaxFileBytes) state.SkipWithError("unexpected size");
    for (auto _ : state) {
        // The key and interior flag repeat the values stored in the shell above; change them
        // together.
        auto decoded = Fast::Renderer3ds::DecodeRoomShadowShell(bytes, 9, true);
        if (!decoded) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(DecodeLargestShellFile)->Unit(benchmark::kMillisecond);

}  // namespace
