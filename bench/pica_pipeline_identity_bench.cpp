// What every draw pays at pipeline lookup: building its pipeline identity and finding it in the record
// table, with 1,000 and 10,000 records; and the bridge's interning of a 20 KB SPIR-V module that is
// already known (a hit among 256 modules of that size).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_identity.h"
#include "fast/backends/vulkan_pica/pica_device_pipeline_record.h"
#include "fast/backends/vulkan_pica/pica_pipeline_identity.h"
#include "fast/records/pica_draw_view.h"

namespace {

using namespace Fast::Renderer3ds;

// A depth-tested, blended world draw with three vertex attributes and the colour target plus six guides.
struct WorldDraw {
    std::array<PicaVertexBindingView, 1> bindings{{{0, 28, false, {}}}};
    std::array<PicaVertexAttributeView, 3> attributes{{{0, 0, 3, 3, 0}, {1, 0, 3, 2, 12}, {2, 0, 1, 4, 20}}};
    PicaDrawView view;
    NriPicaGraphicsPipelineDesc state;

    WorldDraw() {
        view.vertex_bindings = bindings;
        view.vertex_attributes = attributes;
        state.depth_test = 1;
        state.depth_write = 1;
        state.depth_compare = VK_COMPARE_OP_LESS_OR_EQUAL;
        state.color_count = 7;
        for (auto& blend : state.blend) {
            blend = {VK_TRUE, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                     VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF};
        }
        state.depth_stencil_format = VK_FORMAT_D24_UNORM_S8_UINT;
    }
};

PicaPipelineProgramIdentity Programs(std::uint64_t index) {
    return {{0x9e3779b97f4a7c15ull * (index + 1), index + 7, 4000 + index % 97},
            {0xc2b2ae3d27d4eb4full * (index + 1), index + 9, 9000 + index % 89},
            {0x165667b19e3779f9ull * (index + 1), index + 11, 9500 + index % 83},
            true};
}

void BM_PipelineIdentityAndRecordLookup(benchmark::State& state) {
    const auto records = static_cast<std::uint64_t>(state.range(0));
    const WorldDraw draw;
    PicaDevicePipelineRecordTable table;
    std::uint64_t next = 1;
    for (std::uint64_t i = 0; i < records; ++i) {
        FindOrInsertPicaDevicePipelineRecord(table, BuildPicaPipelineIdentity(Programs(i), draw.view, draw.state, true),
                                             next);
    }
    std::vector<PicaPipelineProgramIdentity> programs;
    for (std::uint64_t i = 0; i < records; i += records / 64) programs.push_back(Programs(i));
    std::size_t cursor = 0;
    for (auto _ : state) {
        const auto identity = BuildPicaPipelineIdentity(programs[cursor], draw.view, draw.state, true);
        const auto found = table.find(identity);
        benchmark::DoNotOptimize(found->second.id);
        cursor = (cursor + 1) % programs.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PipelineIdentityAndRecordLookup)->Arg(1000)->Arg(10000);

void BM_InternHitOf20KbModule(benchmark::State& state) {
    constexpr std::size_t kWords = 20 * 1024 / 4;
    std::mt19937 random(67);
    std::vector<std::vector<std::uint32_t>> modules(256, std::vector<std::uint32_t>(kWords));
    NriPicaPipelineIdentity interner;
    for (std::size_t m = 0; m < modules.size(); ++m) {
        auto& words = modules[m];
        // The header is the same for every module of one compiler; the id bound then differs.
        words[0] = 0x07230203u;
        words[1] = 0x00010000u;
        words[2] = 0x000d000bu;
        for (std::size_t i = 3; i < kWords; ++i) words[i] = random() % 256;
        interner.Intern(words);
    }
    const std::vector<std::uint32_t> hit = modules[modules.size() / 3];
    for (auto _ : state) benchmark::DoNotOptimize(interner.Intern(hit));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kWords * 4));
}
BENCHMARK(BM_InternHitOf20KbModule);

}  // namespace
