// The shader stores on the draw path: the source identity of a generated program (per preparation),
// a lookup in the ahead-of-time pack and in the built-in tables (per program resolution), and one
// inventory observation (per draw while the inventory is on).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "fast/tavro/shaders/stores/pica_aot_shader_pack.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack_writer.h"
#include "fast/tavro/shaders/stores/pica_effective_shader_inventory.h"
#include "fast/tavro/shaders/stores/pica_fragment_artifact_tables.h"

namespace {

using namespace Fast::Tavro;

std::string Program(std::size_t bytes, int seed) {
    std::string text = "#version 450\n// program " + std::to_string(seed) + "\n";
    for (int line = 0; text.size() < bytes; ++line) {
        text += "    vec4 t" + std::to_string(line) + " = texture(tex0, uv) * " + std::to_string(seed) + ".5;\n";
    }
    text.resize(bytes);
    return text;
}

std::vector<std::uint32_t> Module(std::uint32_t tag) {
    std::vector<std::uint32_t> words(64, tag);
    words[0] = 0x07230203;
    return words;
}

void BM_Identity(benchmark::State& state) {
    const std::string text = Program(static_cast<std::size_t>(state.range(0)), 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(IdentifyPicaAotShaderSource(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Identity)->Arg(20 * 1024)->Arg(60 * 1024);

// A pack of 400 programs; each lookup is by identity, as the resolver has it already.
void BM_AotPackFind(benchmark::State& state) {
    std::vector<PicaAotShaderBinary> binaries;
    std::vector<PicaAotShaderSourceIdentity> identities;
    for (std::uint32_t i = 0; i < 400; ++i) {
        identities.push_back(IdentifyPicaAotShaderSource(Program(2048, static_cast<int>(i))));
        binaries.push_back({PicaAotShaderStage::Fragment, identities.back(), Module(i)});
    }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("shader_stores_bench_" + std::to_string(getpid()) + ".tvps");
    PicaAotShaderPack pack;
    if (!WritePicaAotShaderPack(path, 1, binaries) || !pack.Load(path)) {
        state.SkipWithError("could not build the pack");
        return;
    }
    std::filesystem::remove(path);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pack.Find(PicaAotShaderStage::Fragment, identities[next]));
        next = (next + 97) % identities.size();
    }
}
BENCHMARK(BM_AotPackFind);

// 400 artifacts over three tables; the wanted one is the last of the last table (the worst case).
void BM_BuiltInLookup(benchmark::State& state) {
    std::vector<std::vector<std::uint32_t>> modules;
    for (std::uint32_t i = 0; i < 400; ++i) {
        modules.push_back(Module(i));
    }
    std::vector<Fast::Renderer3ds::PicaFragmentArtifact> artifacts;
    for (std::uint32_t i = 0; i < 400; ++i) {
        artifacts.push_back({0x1000u + i, 0x2000u + i, 4096, i % 2 == 1, modules[i]});
    }
    const std::span<const Fast::Renderer3ds::PicaFragmentArtifact> all(artifacts);
    const std::array<PicaFragmentArtifactTable, 3> tables = {all.subspan(0, 16), all.subspan(16, 40), all.subspan(56)};
    const Fast::Renderer3ds::PicaShaderSourceIdentity wanted{0x1000u + 399, 0x2000u + 399, 4096};
    for (auto _ : state) {
        benchmark::DoNotOptimize(FindPicaFragmentSpirv(tables, wanted, true));
    }
}
BENCHMARK(BM_BuiltInLookup);

void BM_InventoryObserveRepeated(benchmark::State& state) {
    const std::string text = Program(40 * 1024, 7);
    PicaEffectiveShaderInventory inventory;
    inventory.Configure("/nonexistent/inventory.json");  // never finished: nothing is written
    std::uint64_t revision = 0;
    for (auto _ : state) {
        inventory.Observe(PicaAotShaderStage::Fragment, text, 1, 0x10, 0x20, revision++ % 4);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_InventoryObserveRepeated);

}  // namespace
