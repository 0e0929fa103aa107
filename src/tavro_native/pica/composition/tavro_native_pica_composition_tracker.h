#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/pica/composition/tavro_native_pica_composition_contexts.h"
#include "tavro_native/pica/composition/tavro_native_pica_pending_composition_spans.h"
#include "tavro_native/pica/composition/tavro_pica_composition_tracker_stats.h"
#include "tavro_native/pica/scene_probe/native_scene_light_probe.h"
#include "tavro_native/pica/tavro_pica_composition_span.h"

namespace TavroNativeGame {

// Watches the title's code at its composition hooks and records which command-buffer ranges were
// written for which layer, actor and model part, until the GSP service submits the list that holds
// them. Main thread only.
class TavroNativePicaCompositionTracker final : public TavroPicaCommandListCompositionProvider {
public:
    // Actors nested deeper are not kept (a push beyond waits for its pop, so matched pairs still unwind
    // to the right actor); an atmosphere scope keeps at most the pending queue's capacity of packet
    // spans, each one beyond counted as evicted. Both bound what a scope or push whose end never comes
    // collects in a long run.
    static constexpr std::size_t kActorStackCapacity = 256;
    static constexpr std::size_t kAtmospherePacketSpanCapacity = TavroPicaPendingCompositionSpans::kCapacity;

    TavroNativePicaCompositionTracker() = default;

    // Called before the block at pc runs, for every observed block entry.
    void ObserveBlockEntry(std::uint32_t pc, const tavro::recomp::a32::GuestState& state,
                           tavro::recomp::a32::MemoryBus& bus);

    bool TakeCommandListCompositionSpans(std::uint32_t address, std::uint32_t size,
                                         std::vector<TavroPicaCommandListCompositionSpan>& out,
                                         std::string* error) override;

    // Forgets everything and starts a new lifetime epoch, so temporal identities made before never
    // equal ones made after.
    void Reset();

    // The session's scene light probe; without one nothing is captured and every binding is empty.
    void SetLightingProbe(NativeSceneLightProbe* probe) { probe_ = probe; }

    const TavroPicaCompositionTrackerStats& Stats() const { return stats_; }

    // The lifetime id of the actor at the low 32 bits of identity; 0 when unknown.
    std::uint64_t ActorTemporalLifetime(std::uint64_t identity) const;

private:
    struct Registers {
        std::uint32_t r0, r1, r2, r4, r8, r14;
    };

    bool RecordPendingSpan(TavroPicaCommandListCompositionSpan span);

    void ObserveProjectedShadowCasters(const Registers& regs, tavro::recomp::a32::MemoryBus& bus);
    void PushActor(std::uint32_t address, tavro::recomp::a32::MemoryBus& bus);
    void StartFrame(std::uint32_t r0, tavro::recomp::a32::MemoryBus& bus);
    void QueueModelComposition(const Registers& regs);
    bool ObserveUiView(std::uint32_t pc, const Registers& regs, tavro::recomp::a32::MemoryBus& bus);
    bool EnterAtmosphereScope(std::uint32_t pc, const Registers& regs, tavro::recomp::a32::MemoryBus& bus);
    void ExitAtmosphereScope(tavro::recomp::a32::MemoryBus& bus);
    void EnterModelPass(const Registers& regs);
    void ExitPrimitivePacket(tavro::recomp::a32::MemoryBus& bus);
    void ObserveMeshPacket(const Registers& regs, tavro::recomp::a32::MemoryBus& bus);
    void EnterPrimitivePacket(const Registers& regs, tavro::recomp::a32::MemoryBus& bus);

    bool InProjectedShadowSet(std::uint32_t model_object) const;
    void ClearModelPass();
    std::uint64_t NextLifetime();

    NativeSceneLightProbe* probe_ = nullptr;
    std::vector<QueuedComposition> queued_compositions_;  // sorted by key, unique
    std::vector<std::uint64_t> actor_stack_;
    std::uint64_t actor_pushes_beyond_capacity_ = 0;  // pushes not kept, each waiting for its pop
    std::unordered_map<std::uint32_t, std::uint64_t> actor_lifetimes_;
    std::uint64_t lifetime_counter_ = 1;
    std::uint64_t epoch_ = 1;
    std::vector<std::uint32_t> projected_shadow_objects_;  // sorted, unique
    ActiveModelPass model_pass_;
    std::optional<ActiveUiScope> ui_scope_;
    std::optional<ActiveAtmosphereScope> atmosphere_scope_;
    std::optional<ActivePrimitivePacket> primitive_packet_;
    TavroPicaPendingCompositionSpans pending_;
    TavroPicaCompositionTrackerStats stats_;
};

}  // namespace TavroNativeGame
