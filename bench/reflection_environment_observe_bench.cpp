// Cost of feeding one lit draw to the reflection environment accumulator when its source analysis is
// already cached: the per-draw price the draw path pays.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fast/tavro/effects/reflections/pica_reflection_environment.h"

namespace {

void BM_ObserveLitDrawCachedSource(benchmark::State& state) {
    Fast::Tavro::PicaReflectionEnvironmentAccumulator accumulator;
    std::string source(4096, ' ');
    source += "fog_factor lighting_global_ambient fragment_uniforms.lighting_ambient[0] "
              "fragment_uniforms.lighting_ambient[3]";
    std::vector<std::uint8_t> uniforms(2096, 0);
    const float fog[3] = {0.4f, 0.5f, 0.6f};
    const float ambient[3] = {0.1f, 0.2f, 0.3f};
    std::memcpy(uniforms.data() + 128, fog, sizeof(fog));
    std::memcpy(uniforms.data() + 1568, ambient, sizeof(ambient));
    std::memcpy(uniforms.data() + 1568 + 48, ambient, sizeof(ambient));
    std::memcpy(uniforms.data() + 2080, ambient, sizeof(ambient));
    accumulator.Observe(1, source, uniforms, true, 0x51ab);
    for (auto _ : state) {
        accumulator.Observe(1, source, uniforms, true, 0x51ab);
    }
    benchmark::DoNotOptimize(accumulator.Resolve(1));
}
BENCHMARK(BM_ObserveLitDrawCachedSource);

}  // namespace
