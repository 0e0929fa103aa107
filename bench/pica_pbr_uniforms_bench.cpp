// ns per material block: every physically based draw builds one.

#include <benchmark/benchmark.h>

#include "fast/tavro/shaders/variants/pica_pbr_uniforms.h"

namespace {

using namespace Fast::Renderer3ds;

// Times the block builder with fixed parameters and one lighting program, whose lights and tables
// are all filled alike, while the map mask changes on each call.
void BM_BuildPicaPbrUniforms(benchmark::State& state) {
    PicaPbrMaterialParameters parameters;
    parameters.seamSofteningEnabled = true;
    PicaLightingProgram program;
    program.control = {4, 8, 0, 0x86};
    for (auto& light : program.lights) light = {1, 0x31, 0, 0};
    for (auto& lut : program.luts) lut = {1.0f, 1.0f, 1.0f, 1.0f};
    std::uint8_t maps = 0;
    for (auto _ : state) {
        PicaPbrUniforms block = BuildPicaPbrUniforms(parameters, maps, program);
        benchmark::DoNotOptimize(block);
        // Steps through the 16 combinations of the four low bits, then wraps from 15 to 0.
        maps = static_cast<std::uint8_t>((maps + 1) & 0x0F);
    }
}
BENCHMARK(BM_BuildPicaPbrUniforms);

}  // namespace
