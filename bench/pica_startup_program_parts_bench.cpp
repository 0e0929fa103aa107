// Pairing a title's precompiled programs for start-up preparation: 300 vertex programs by 300
// render-interface fragment programs, nearly a tenth of the fragments suiting no vertex program (so each of
// those walks the whole vertex table). Reported in microseconds per pairing.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fast/backends/vulkan_pica/pica_startup_program_parts.h"

namespace {

// A module with one variable of `storage_class` per location, each decorated with its location.
std::vector<std::uint32_t> InterfaceModule(std::uint32_t storage_class, const std::vector<std::uint32_t>& locations) {
    std::vector<std::uint32_t> words = {0x07230203, 0x00010000, 0, 1000, 0};
    const auto add = [&words](std::uint32_t opcode, std::vector<std::uint32_t> operands) {
        words.push_back(static_cast<std::uint32_t>(operands.size() + 1) << 16 | opcode);
        words.insert(words.end(), operands.begin(), operands.end());
    };
    add(17, {1});  // OpCapability Shader
    add(14, {0, 1});
    std::uint32_t id = 100;
    for (std::uint32_t location : locations) add(71, {id++, 30, location});  // OpDecorate Location
    add(22, {2, 32});
    add(23, {3, 2, 4});
    add(32, {4, storage_class, 3});
    id = 100;
    for (std::size_t i = 0; i < locations.size(); ++i) add(59, {4, id++, storage_class});  // OpVariable
    return words;
}

void BM_PicaStartupProgramParts(benchmark::State& state) {
    constexpr std::uint32_t kCount = 300;
    std::vector<std::vector<std::uint32_t>> vertexWords;
    std::vector<std::vector<std::uint32_t>> fragmentWords;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        vertexWords.push_back(InterfaceModule(3, {0, 1 + i % 20, 30 + i % 7}));
        fragmentWords.push_back(InterfaceModule(1, i % 10 == 9 && i >= 20 ? std::vector<std::uint32_t>{0, 50}
                                                               : std::vector<std::uint32_t>{0, 1 + i % 20}));
    }
    std::vector<Fast::Renderer3ds::PicaVertexArtifact> vertices;
    std::vector<Fast::Renderer3ds::PicaFragmentArtifact> fragments;
    for (std::uint32_t i = 0; i < kCount; ++i) {
        vertices.push_back({i + 1, i + 1, 100, vertexWords[i].data(), vertexWords[i].size()});
        fragments.push_back({i + 1, i + 1, 100, true, fragmentWords[i]});
    }
    const Fast::Renderer3ds::PicaStartupProgramDevice device{VK_FORMAT_D24_UNORM_S8_UINT, 4, true};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fast::Renderer3ds::PicaStartupProgramParts(vertices, {}, fragments, device));
    }
}
BENCHMARK(BM_PicaStartupProgramParts)->Unit(benchmark::kMicrosecond);

}  // namespace
