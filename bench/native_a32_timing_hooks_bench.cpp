// Cost of the timing hooks that run inside guest execution: one player temporal bridge block entry
// (cycling through a collision entry, the ledge-timer increment path and the return that reconciles
// both timers) and one temporal event ledger observation, with and without a transition.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/launcher/harness/native_a32_player_temporal_bridge.h"
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/launcher/harness/native_gameplay_timing.h"

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kPlayer = 0x08500000;

// One flat range holding the player object; the narrow accesses use the bus's word-based defaults.
class PlayerBus : public tavro::recomp::a32::MemoryBus {
public:
    PlayerBus() : bytes_(0x2500, 0) {}

    bool Read32(std::uint32_t address, std::uint32_t* out) override {
        if (address < kPlayer || address - kPlayer + 4 > bytes_.size()) return false;
        std::memcpy(out, &bytes_[address - kPlayer], 4);
        return true;
    }
    bool Write32(std::uint32_t address, std::uint32_t value) override {
        if (address < kPlayer || address - kPlayer + 4 > bytes_.size()) return false;
        std::memcpy(&bytes_[address - kPlayer], &value, 4);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

void BM_PlayerTemporalBridgeBlockEntry(benchmark::State& state) {
    NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
    NativeA32PlayerTemporalBridge bridge;
    PlayerBus bus;
    tavro::recomp::a32::GuestState registers;
    registers.r[1] = kPlayer;
    const std::uint32_t sequence[] = {0x32EEB4, 0x32F75C, 0x251708};
    std::size_t step = 0;
    for (auto _ : state) {
        if (step == 0) {
            clock.Advance();
            bus.Write8(kPlayer + 0x2489, 5);  // the title steps both timers inside the routine
            bus.Write8(kPlayer + 0x2279, 255);
        } else if (step == 2) {
            bus.Write8(kPlayer + 0x2489, 6);
            bus.Write8(kPlayer + 0x2279, 0);
        }
        bridge.ObserveBlockEntry(sequence[step], registers, bus, clock.Context());
        step = step == 2 ? 0 : step + 1;
    }
    state.counters["reconciliations"] = static_cast<double>(bridge.Stats().reconciliations);
}
BENCHMARK(BM_PlayerTemporalBridgeBlockEntry);

void BM_TemporalEventLedgerObservation(benchmark::State& state) {
    const bool transitions = state.range(0) != 0;
    NativeGameplayClock clock(ResolveNativeFrameRateContract(GameplayTimingMode::Enhanced60, 0));
    NativeTemporalEventLedger ledger(kNativeTemporalEventLedgerCapacity);
    NativeA32PlayerTimingSnapshot snapshot;
    snapshot.player_address = kPlayer;
    snapshot.category = 2;
    for (auto _ : state) {
        if (transitions) snapshot.action_function ^= 0x100;
        ledger.ObservePlayer(clock.Advance(), snapshot);
    }
    state.counters["events_observed"] = static_cast<double>(ledger.Stats().events_observed);
    state.counters["events_dropped"] = static_cast<double>(ledger.Stats().events_dropped);
}
BENCHMARK(BM_TemporalEventLedgerObservation)->ArgName("transition")->Arg(0)->Arg(1);

}  // namespace
