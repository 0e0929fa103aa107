// Typed reads rebuild the tree from the whole flattened document: the cost of one read on a
// configuration the size of a full run's file.
#include <benchmark/benchmark.h>

#include <string>

#include "vorn/config/Config.h"

namespace {

// 40 blocks of 50 leaves: about 2,000, mixed types.
void FillConfiguration(Vorn::Config& config) {
    for (int block = 0; block < 40; ++block) {
        for (int leaf = 0; leaf < 50; ++leaf) {
            const std::string key = "Block" + std::to_string(block) + ".Key" + std::to_string(leaf);
            switch (leaf % 3) {
                case 0: config.SetInt(key, block * 50 + leaf); break;
                case 1: config.SetFloat(key, static_cast<float>(leaf) * 0.5f); break;
                default: config.SetString(key, "value " + key); break;
            }
        }
    }
}

void BM_ConfigGetInt(benchmark::State& state) {
    Vorn::Config config("None");
    FillConfiguration(config);
    for (auto _ : state) benchmark::DoNotOptimize(config.GetInt("Block20.Key24", -1));
}
BENCHMARK(BM_ConfigGetInt)->Unit(benchmark::kMicrosecond);

}  // namespace
