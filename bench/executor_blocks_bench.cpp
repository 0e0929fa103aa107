// Blocks per second through the packed-operation executor on the compiled fixture functions
// (tests/fixtures/compiled), split into blocks by the test-side classifier.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "tavro_native/guest/a32/block_executor.h"
// This program links no test library: it takes the classifier and the fixture loader as sources.
#include "../tests/support/a32_classifier.cpp"
#include "../tests/tavro_native/guest/compiled/compiled_fixture.h"

namespace {

using namespace tavro::recomp::a32;

const tavro_test::CompiledFixture& Fixture() {
    static const tavro_test::CompiledFixture fixture = tavro_test::LoadCompiledFixture(TAVRO_COMPILED_GOLDEN);
    return fixture;
}

const tavro_test::A32Program& Program() {
    static const std::unique_ptr<tavro_test::A32Program> program = [] {
        std::vector<std::uint32_t> entries;
        for (const auto& [name, address] : Fixture().functions) entries.push_back(address);
        return tavro_test::BuildA32Program(Fixture().text_base, Fixture().text, entries);
    }();
    return *program;
}

// Runs every golden case whose function name starts with the prefix, once per iteration.
void RunCases(benchmark::State& bench, const std::string& prefix) {
    const tavro_test::CompiledFixture& fixture = Fixture();
    TavroNativeGame::NativeA32Memory memory = fixture.MakeMemory();
    std::uint64_t blocks = 0;
    for (auto _ : bench) {
        for (const tavro_test::CompiledCase& c : fixture.cases) {
            if (c.function.rfind(prefix, 0) != 0) continue;
            GuestState state = c.initial;
            std::uint32_t pc = c.entry;
            // Block by block, as the dispatcher does, counting each one.
            while (const Block* block = FindBlock(Program().registry, pc)) {
                const ExecutionResult result =
                    ExecuteBlock(*block, state, memory, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
                ++blocks;
                if (result.kind > kExitBranch) break;
                pc = result.pc;
            }
            benchmark::DoNotOptimize(state);
        }
    }
    bench.counters["blocks_per_second"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
}

void BM_CopyBytes(benchmark::State& bench) { RunCases(bench, "copy_bytes"); }
void BM_Crc32(benchmark::State& bench) { RunCases(bench, "crc32"); }
void BM_Dot(benchmark::State& bench) { RunCases(bench, "dot"); }
void BM_AllFixtures(benchmark::State& bench) { RunCases(bench, ""); }

BENCHMARK(BM_CopyBytes);
BENCHMARK(BM_Crc32);
BENCHMARK(BM_Dot);
BENCHMARK(BM_AllFixtures);

}  // namespace
