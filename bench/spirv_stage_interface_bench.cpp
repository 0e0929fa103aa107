// Reading the stage interface of a module whose output is a struct nested many levels deep, three
// members a level: the time must grow with the module's size (levels), not with the members the
// nesting spans (three to the power of the levels).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fast/spirv/spirv_stage_interface.h"

namespace {

std::vector<std::uint32_t> NestedOutputModule(int levels) {
    std::vector<std::uint32_t> words = {0x07230203, 0x00010000, 0, 100000, 0};
    const auto add = [&words](std::uint32_t opcode, std::vector<std::uint32_t> operands) {
        words.push_back(static_cast<std::uint32_t>(operands.size() + 1) << 16 | opcode);
        words.insert(words.end(), operands.begin(), operands.end());
    };
    add(17, {1});                  // OpCapability Shader
    add(14, {0, 1});               // OpMemoryModel
    add(15, {0, 1, 0x6D, 10});     // OpEntryPoint Vertex %1 "m" %10
    add(22, {2, 32});              // OpTypeFloat
    add(23, {3, 2, 4});            // OpTypeVector
    std::uint32_t inner = 3;
    for (int level = 0; level < levels; ++level) {
        const std::uint32_t id = 100 + static_cast<std::uint32_t>(level);
        add(30, {id, inner, inner, inner});  // OpTypeStruct
        inner = id;
    }
    add(32, {11, 3, inner});  // OpTypePointer Output
    add(59, {11, 10, 3});     // OpVariable
    add(71, {10, 30, 0});     // OpDecorate Location 0
    return words;
}

void BM_ReadNestedStructOutput(benchmark::State& state) {
    const std::vector<std::uint32_t> words = NestedOutputModule(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Fast::Renderer::ReadSpirvStageInterface(words));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadNestedStructOutput)->Arg(4)->Arg(14)->Arg(16)->Arg(64)->Arg(1024)->Complexity();

}  // namespace
