#pragma once

#include <array>
#include <cstdint>

#include "fast/tavro/effects/display/display_effect_resource_table.h"
#include "fast/tavro/effects/display/effect_resource_residency.h"
#include "fast/tavro/effects/graph/compiled_effect_graph.h"
#include "fast/tavro/effects/graph/effect_resource.h"

// Where every resource of a compiled display effect graph lives and how its transient images alias.
// A fixed-size value rebuilt every frame without allocating.
namespace Fast::Tavro {

inline constexpr std::uint8_t kNoEffectAliasSlot = 255;

struct EffectPhysicalResource {
    EffectResource resource = EffectResource::None;
    std::uint8_t residency = 0;          // EffectResourceResidency
    std::uint8_t transient_storage = 0;  // EffectTransientStorage
    std::uint64_t first_pass = 0;
    std::uint64_t last_pass = 0;
    std::uint32_t read_count = 0;
    std::uint32_t write_count = 0;
    EffectResourceBinding display_binding;  // the table's unbound record when not bound
    std::uint8_t alias_slot = kNoEffectAliasSlot;
    bool bound = false;
};

struct EffectPhysicalAliasSlot {
    std::uint8_t transient_storage = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    std::uint64_t first_pass = 0;
    std::uint64_t last_pass = 0;
    std::uint64_t resource_mask = 0;  // bit r for every member resource r
    std::uint32_t count = 0;
};

// The counters the diagnostics record, in their order.
struct EffectPhysicalPlanSummary {
    std::uint32_t declared_count = 0;
    std::uint32_t resolved_count = 0;
    std::uint32_t missing_count = 0;
    std::uint64_t missing_resource_mask = 0;
    std::uint32_t semantic_count = 0;
    std::uint32_t external_image_count = 0;
    std::uint32_t native_attachment_count = 0;
    std::uint32_t transient_image_count = 0;
    std::uint32_t temporal_history_count = 0;
    std::uint32_t image_count = 0;
    std::uint32_t alias_eligible_count = 0;
    std::uint32_t alias_slot_count = 0;
    std::uint32_t alias_opportunity_count = 0;
    std::uint32_t peak_live_transient_count = 0;
};

struct EffectGraphPhysicalPlan {
    std::array<EffectPhysicalResource, kEffectResourceCount> resources{};
    std::array<EffectPhysicalAliasSlot, kEffectResourceCount> alias_slots{};
    std::uint64_t resource_count = 0;
    std::uint64_t alias_slot_count = 0;
    EffectPhysicalPlanSummary summary;

    const EffectPhysicalResource* Find(EffectResource resource) const;
    const EffectPhysicalResource& ResourceAt(std::uint64_t index) const { return resources[index]; }
    const EffectPhysicalAliasSlot& AliasSlotAt(std::uint64_t index) const { return alias_slots[index]; }
    std::uint64_t ResourceCount() const { return resource_count; }
    std::uint64_t AliasSlotCount() const { return alias_slot_count; }
    const EffectPhysicalPlanSummary& Summary() const { return summary; }
    // Also true for the empty plan of a failed build: look at declared_count to tell them apart.
    bool Complete() const;
};

// The empty plan when the graph failed or its portable compilation did.
EffectGraphPhysicalPlan BuildEffectGraphPhysicalPlan(const CompiledEffectGraph& graph,
                                                     const DisplayEffectResourceTable& table);

}  // namespace Fast::Tavro
