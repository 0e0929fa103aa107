// ns per surface lighting block of a busy draw (2 scene directionals, 32 scene points, 16 placed lights)
// and per water assignment over 64 candidate bodies, with the heap allocations counted on the way.

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bench_allocation_counter.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_builder.h"
#include "fast/tavro/shaders/variants/pica_surface_water_assignment.h"

namespace {

using namespace Fast::Renderer3ds;

// All inputs of one draw, built once and then only read, so the loop measures the builders and not
// the set-up.
struct Draw {
    PicaVertexShaderHookLayout layout;
    // Room for 96 registers of four floats, 16 bytes each, or 1,536 bytes. Registers not set below
    // stay zero.
    std::vector<std::uint8_t> floats = std::vector<std::uint8_t>(96 * 16, 0);
    PicaNativeLightBinding binding;
    PicaEnvironmentLighting environment;
    PicaSurfaceLightingView view;
    PicaPointShadowAssignment shadows;
    PicaSceneWaterBodies water;

    Draw() {
        layout.transform.bytes = {1, 0, 4, 4, 3, 7, 3, 0, 1};
        // Filling first leaves the entries after the thirteen copied ones marked as unset. Zero
        // could not serve for that, since it occurs among the thirteen.
        layout.surface.bytes.fill(kPicaVertexLayoutUnset);
        const std::array<std::uint8_t, 13> surface{0, 2, 20, 21, 3, 2, 22, 0, 23, 1, 30, 33, 36};
        std::copy(surface.begin(), surface.end(), layout.surface.bytes.begin());
        // Copies one register to byte offset 16 * reg, so register 20 starts at byte 320. There is
        // no range check: reg must stay below 96.
        const auto set = [&](std::uint32_t reg, std::array<float, 4> v) {
            std::memcpy(floats.data() + 16 * reg, v.data(), 16);
        };
        set(20, {0.8f, 0.7f, 0.6f, 1});
        set(21, {0.3f, 0.3f, 0.3f, 1});
        set(23, {0, 1, 0, 0});
        // Each light takes three consecutive registers, so bases three apart fill 30 to 38 without
        // overlap.
        for (const std::uint32_t light : {30u, 33u, 36u}) {
            set(light, {0.2f, -1, 0.1f, 1});
            set(light + 1, {0.5f, 0.5f, 0.5f, 0});
            set(light + 2, {0.1f, 0.1f, 0.1f, 0});
        }
        auto directional = std::make_shared<PicaSceneDirectionalLights>();
        directional->count = 2;
        directional->caster = 1;
        directional->lights[0] = {.source = 1, .direction = {0.3f, 0.9f, 0.1f}, .colour = {1, 0.9f, 0.8f}, .sky = true};
        directional->lights[1] = {.source = 2, .direction = {-0.3f, 0.5f, 0.1f}, .colour = {0.2f, 0.2f, 0.4f}};
        binding.directionalLights = directional;
        auto points = std::make_shared<PicaScenePointLights>();
        points->count = 32;
        for (std::uint32_t i = 0; i < 32; ++i) {
            // The lights lie on a diagonal from (0, 2, 0) to (31, 2, -31), about 44 units long.
            // With a radius of 80 each one reaches the positions of all the others. The groups 0
            // to 3 get eight lights each.
            points->lights[i] = {.id = 100 + i, .position = {float(i), 2, -float(i)}, .colour = {1, 0.5f, 0.2f},
                                 .radius = 80, .group = i % 4};
        }
        binding.pointLights = points;
        environment.enabled = true;
        environment.nativeDirectStrength = 1;
        environment.nativeLocalStrength = 1;
        environment.directionalLights[0].intensity = 1;
        environment.directionalLights[1].intensity = 0.5f;
        environment.placedLightCount = 16;
        for (std::uint32_t i = 0; i < 16; ++i) {
            // The kinds cycle through 0 to 5, so 16 lights give kinds 0 to 3 three times and kinds
            // 4 and 5 twice. Identities 200 to 215 stay clear of the point light ids 100 to 131.
            environment.placedLights[i] = {.identity = 200 + i, .kind = static_cast<PicaPlacedLightKind>(i % 6),
                                           .positionWorld = {float(i), 10, 0}, .linearColorTimesIntensity = {2, 2, 2},
                                           .reach = 300, .halfExtents = {20, 10}, .spreadDegrees = 60,
                                           .castShadows = true};
        }
        // The result is dereferenced without a test, so the matrix must be one the builder
        // accepts. This one is a rotation (0.8 and 0.6, whose squares add up to 1) with a
        // translation in its last four values.
        view = *BuildPicaSurfaceLightingView({1, 0, 0, 0, 0, 0.8f, -0.6f, 0, 0, 0.6f, 0.8f, 0, 5, -10, -300, 1});
        water.count = 64;
        for (std::uint32_t i = 0; i < 64; ++i) {
            const float x = float(i % 8) * 50.0f;
            const float z = float(i / 8) * 50.0f;
            // Places the bodies on an 8 by 8 grid with a pitch of 50. They are 40 to 44 by 45
            // units, so neighbours never touch. Body 13 is in column 5, row 1, and spans 250 to
            // 293 by 50 to 95.
            water.bodies[i] = {x, z, x + 40.0f + float(i % 5), z + 45.0f, 1.0f};
        }
    }
};

void BM_BuildPicaSurfaceLightingUniforms(benchmark::State& state) {
    const Draw draw;
    if (!bench_allocations::CounterInEffect(state)) return;
    // Read after the Draw has been built, so the allocations of its vector and shared lights are
    // not counted.
    const std::uint64_t before = bench_allocations::Count();
    for (auto _ : state) {
        auto block = BuildPicaSurfaceLightingUniforms(draw.layout, 1u << 2, draw.floats, draw.binding, draw.environment,
                                                      &draw.view, &draw.shadows);
        if (block) {
            // Works on the block just built, so it must come second and needs a block to exist.
            // The corners passed enclose the whole grid, which ends at 394 by 395, so none of the
            // 64 bodies lies outside them.
            AssignPicaSurfaceWater(*block, draw.view, draw.water, {-10, -5, -10}, {500, 5, 500}, 12.5f, false,
                                   nullptr);
        }
        benchmark::DoNotOptimize(block);
    }
    // The difference covers both calls and is divided by the iterations, giving allocations per
    // block.
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(bench_allocations::Count() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BuildPicaSurfaceLightingUniforms);

}  // namespace
