// Cost of the composition tracker on the guest's hot path: a block entry that is no hook, a mesh
// packet inside a model pass, and recording one span into a queue of 10,000 pending spans.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "tavro_native/pica/composition/tavro_native_pica_composition_hooks.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_tracker.h"

namespace {

using namespace TavroNativeGame;

// Flat guest memory around the command cursor, holding the objects the hooks read.
class FlatBus : public tavro::recomp::a32::MemoryBus {
public:
    static constexpr std::uint32_t kBase = 0x540000;
    static constexpr std::uint32_t kMesh = 0x541000;
    static constexpr std::uint32_t kModel = 0x542000;

    FlatBus() : bytes_(0x20000, 0) { Put(kMesh + 16, 0x20); }

    void Put(std::uint32_t address, std::uint32_t value) { std::memcpy(&bytes_[address - kBase], &value, 4); }

    bool Read32(std::uint32_t address, std::uint32_t* out) override {
        if (address < kBase || address - kBase > bytes_.size() - 4) return false;
        std::memcpy(out, &bytes_[address - kBase], 4);
        return true;
    }
    bool Write32(std::uint32_t, std::uint32_t) override { return false; }

private:
    std::vector<std::uint8_t> bytes_;
};

void BM_ObserveBlockEntryNoHook(benchmark::State& state) {
    FlatBus bus;
    TavroNativePicaCompositionTracker tracker;
    std::mt19937 random(7);
    std::vector<std::uint32_t> pcs;
    while (pcs.size() < 4096) {
        const std::uint32_t pc = 0x100000 + (random() % 0x100000) * 4;
        if (!IsTavroPicaCompositionHook(pc)) pcs.push_back(pc);
    }
    tavro::recomp::a32::GuestState guest;
    std::size_t i = 0;
    for (auto _ : state) {
        tracker.ObserveBlockEntry(pcs[i++ & 4095], guest, bus);
        benchmark::ClobberMemory();
    }
}

// Each packet lands after the previous one; the GSP service takes the spans of every 64 packets.
void BM_ObserveBlockEntryMeshPacket(benchmark::State& state) {
    constexpr std::uint32_t kBuffer = 0x10000000;
    FlatBus bus;
    TavroNativePicaCompositionTracker tracker;
    tavro::recomp::a32::GuestState guest;
    guest.r[0] = FlatBus::kModel;
    guest.r[14] = 0x2FADDC;
    tracker.ObserveBlockEntry(0x30F4D0, guest, bus);
    guest.r[0] = FlatBus::kMesh;
    std::vector<TavroPicaCommandListCompositionSpan> spans;
    std::uint32_t packet = 0;
    for (auto _ : state) {
        bus.Put(kCompositionCommandCursorAddress, kBuffer + 0x20 * packet);
        tracker.ObserveBlockEntry(0x466E2C, guest, bus);
        if (++packet == 64) {
            state.PauseTiming();
            tracker.TakeCommandListCompositionSpans(kBuffer, 0x20 * 64, spans, nullptr);
            packet = 0;
            state.ResumeTiming();
        }
    }
    state.counters["spans"] = static_cast<double>(tracker.Stats().recorded_packet_spans);
}

void BM_RecordPendingSpanWith10000Pending(benchmark::State& state) {
    TavroPicaPendingCompositionSpans pending;
    TavroPicaCompositionTrackerStats stats;
    TavroPicaCommandListCompositionSpan span;
    span.composition_layer = 1;
    span.composition_provenance = 1;
    for (std::uint32_t i = 0; i < 10000; ++i) {
        span.begin = 0x10000000 + 0x40 * i;
        span.end = span.begin + 0x20;
        span.native_actor_identity = i;  // no two neighbours merge
        pending.Record(span, stats);
    }
    // The newest span again: the whole queue is walked, and the merge keeps its size.
    for (auto _ : state) {
        benchmark::DoNotOptimize(pending.Record(span, stats));
    }
    state.counters["pending"] = static_cast<double>(pending.Spans().size());
}

BENCHMARK(BM_ObserveBlockEntryNoHook);
BENCHMARK(BM_ObserveBlockEntryMeshPacket);
BENCHMARK(BM_RecordPendingSpanWith10000Pending);

}  // namespace
