// µs per build and compile of the PICA extension graph, with every feature request set and with none;
// and µs per compile of a portable resource graph whose passes form one dependency chain, where the
// ancestor sets copied from pass to pass grow with the graph.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/effects/portable/extension_resource_graph.h"

namespace {

using Fast::Renderer3ds::PicaAttachmentFeatureRequests;

void BuildPica(benchmark::State& state, const PicaAttachmentFeatureRequests& requests) {
    for (auto _ : state) {
        auto graph = Fast::Tavro::BuildPicaExtensionGraph(requests);
        benchmark::DoNotOptimize(graph);
    }
}

void BM_BuildPicaExtensionGraphAllRequests(benchmark::State& state) {
    BuildPica(state, {true, true, true, true, true, true, true, true, true, true, true});
}
BENCHMARK(BM_BuildPicaExtensionGraphAllRequests)->Unit(benchmark::kMicrosecond);

void BM_BuildPicaExtensionGraphNoRequest(benchmark::State& state) { BuildPica(state, {}); }
BENCHMARK(BM_BuildPicaExtensionGraphNoRequest)->Unit(benchmark::kMicrosecond);

// Each pass depends on the one before, reads what it wrote and writes a resource of its own.
void BM_CompileExtensionResourceChain(benchmark::State& state) {
    using namespace Fast::Renderer;
    const auto passes = static_cast<std::uint64_t>(state.range(0));
    ExtensionResourceGraphInput input;
    for (std::uint64_t k = 1; k <= passes; ++k) {
        input.resources.push_back({{0x42, k, 1}, true, false});
        ExtensionResourcePassDeclaration pass{
            k, "pass " + std::to_string(k), {}, {{{0x42, k, 1}, ExtensionResourceAccess::Write}}};
        if (k > 1) {
            pass.dependencies.push_back(k - 1);
            pass.uses.push_back({{0x42, k - 1, 1}, ExtensionResourceAccess::Read});
        }
        input.passes.push_back(std::move(pass));
    }
    for (auto _ : state) {
        auto compiled = CompileExtensionResourceGraph(input);
        benchmark::DoNotOptimize(compiled);
    }
}
BENCHMARK(BM_CompileExtensionResourceChain)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
