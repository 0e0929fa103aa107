// ns per draw through the PICA command-list parser: 1,000 draws, each with a few state writes and a
// uniform upload, into a sink that only counts.
#include <benchmark/benchmark.h>

#include <vector>

#include "tavro_native/pica/tavro_native_pica_frontend.h"

namespace {

using namespace TavroNativeGame;

// BuildList encodes register writes as command words, the frontend parses them, and this sink
// accepts whatever comes out, so the time measured is almost wholly the parser's. The list is
// built once and submitted again to the same frontend on each iteration. A submission that fails
// ends the run with the parser's error.
class CountingSink : public TavroPicaPacketSink {
public:
    bool SubmitHardwareRegisterWrite(const TavroPicaHardwareRegisterWrite&, std::string*) override { return true; }
    bool SubmitDrawPacket(const TavroPicaDrawPacket& packet, std::string*) override {
        // Reading a register makes the sink use the packet, and the low bit makes each draw add at
        // least one.
        draws += packet.registers[0x22E] | 1u;
        return true;
    }
    bool SubmitInterruptAfterGpuWork(TavroPicaInterruptId, std::string*) override { return true; }
    bool SubmitDisplayTransfer(const TavroPicaDisplayTransfer&, bool*, std::string*, bool*) override { return true; }
    bool SubmitMemoryFill(const TavroPicaMemoryFillCommand&, bool*, std::string*) override { return true; }
    std::uint64_t draws = 0;
};

// Appends the first value, then a header with the register id, a full byte mask and the number of
// further values, then those values. Twelve values for 0x2C1 give the header 0x00BF02C1 and 13
// words, padded to 14 so that the next group starts on an even word. The values must not be empty.
void Group(std::vector<std::uint32_t>& words, std::uint16_t id, std::vector<std::uint32_t> values) {
    words.push_back(values[0]);
    words.push_back(id | (0xFu << 16) | (static_cast<std::uint32_t>(values.size() - 1) << 20));
    words.insert(words.end(), values.begin() + 1, values.end());
    if (words.size() % 2 != 0) {
        words.push_back(0);
    }
}

std::vector<std::uint32_t> BuildList(int draws) {
    std::vector<std::uint32_t> words;
    for (int i = 0; i < draws; ++i) {
        Group(words, 0x200, {0x1000u + static_cast<std::uint32_t>(i) * 64});  // vertex base
        Group(words, 0x227, {0x2000u, 36});                                    // index address and count
        Group(words, 0x2C0, {0x80000004u});                                    // model matrix uniforms
        Group(words, 0x2C1, std::vector<std::uint32_t>(12, 0x3F800000u));
        Group(words, 0x22F, {1});
    }
    return words;
}

void BM_ParseCommandListDraws(benchmark::State& state) {
    constexpr int kDraws = 1000;
    const std::vector<std::uint32_t> words = BuildList(kDraws);
    TavroGspCommandPacket packet;
    packet.words[0] = 1;
    packet.words[1] = 0x00100000;
    // The size is in bytes: a draw takes 2 + 4 + 2 + 14 + 2 = 24 words, so 1,000 draws take 96,000
    // bytes.
    packet.words[2] = static_cast<std::uint32_t>(words.size() * 4);
    CountingSink sink;
    TavroNativePicaFrontend frontend(&sink);
    frontend.SetDiagnosticHistoryEnabled(false);
    std::string error;
    for (auto _ : state) {
        if (!frontend.SubmitGspCommand(packet, words, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    benchmark::DoNotOptimize(sink.draws);
    state.SetItemsProcessed(state.iterations() * kDraws);
    // Inverting the rate gives seconds per draw, printed with an SI prefix: 200 µs per iteration
    // shows as 200n.
    state.counters["ns_per_draw"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kDraws,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseCommandListDraws)->Unit(benchmark::kMicrosecond);

}  // namespace
