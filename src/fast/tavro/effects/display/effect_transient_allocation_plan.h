#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fast/tavro/effects/graph/compiled_effect_graph.h"
#include "fast/tavro/effects/graph/effect_resource.h"

// Which transient images one display graph execution needs and which of them share a physical image.
// A fixed-size, copyable value; building it allocates only inside the portable allocation.
namespace Fast::Tavro {

struct EffectTransientImageRequirement {
    EffectResource resource = EffectResource::None;
    std::uint32_t format = 0;  // VkFormat number
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 0;
    std::uint32_t layers = 0;
    std::uint32_t samples = 0;
    std::uint32_t usage = 0;  // VkImageUsageFlags
};

inline constexpr std::uint8_t kNoEffectTransientSlot = 255;

struct EffectTransientResource {
    EffectResource resource = EffectResource::None;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 1;
    std::uint32_t layers = 1;
    std::uint32_t samples = 1;
    std::uint32_t usage = 0;
    std::uint8_t transient_storage = 0;  // EffectTransientStorage
    std::uint64_t first_pass = 0;
    std::uint64_t last_pass = 0;
    std::uint8_t slot = kNoEffectTransientSlot;

    bool operator==(const EffectTransientResource&) const = default;
};

struct EffectTransientSlot {
    std::uint8_t transient_storage = 0;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 1;
    std::uint32_t layers = 1;
    std::uint32_t samples = 1;
    std::uint32_t usage = 0;
    std::uint64_t first_pass = 0;
    std::uint64_t last_pass = 0;
    std::uint64_t resource_mask = 0;  // bit r for every member resource r
    std::uint32_t count = 0;

    bool operator==(const EffectTransientSlot&) const = default;
};

struct EffectTransientAllocationSummary {
    std::uint32_t requirement_count = 0;
    std::uint32_t resource_count = 0;
    std::uint32_t slot_count = 0;
    std::uint32_t alias_opportunity_count = 0;
    std::uint32_t unscheduled_count = 0;
    std::uint32_t rejected_count = 0;
    std::uint64_t unscheduled_resource_mask = 0;
    std::uint64_t rejected_resource_mask = 0;
    std::uint32_t peak_live_resource_count = 0;
};

struct EffectTransientAllocationPlan {
    std::array<EffectTransientResource, kEffectResourceCount> resources{};
    std::array<EffectTransientSlot, kEffectResourceCount> slots{};
    std::uint64_t resource_count = 0;
    std::uint64_t slot_count = 0;
    EffectTransientAllocationSummary summary;

    const EffectTransientResource* Find(EffectResource resource) const;
    const EffectTransientResource& ResourceAt(std::uint64_t index) const { return resources[index]; }
    const EffectTransientSlot& SlotAt(std::uint64_t index) const { return slots[index]; }
    std::uint64_t ResourceCount() const { return resource_count; }
    std::uint64_t SlotCount() const { return slot_count; }
    const EffectTransientAllocationSummary& Summary() const { return summary; }
    // Every requirement accepted: none unscheduled or rejected.
    bool Complete() const;
};

EffectTransientAllocationPlan BuildEffectTransientAllocationPlan(
    const CompiledEffectGraph& graph, std::span<const EffectTransientImageRequirement> requirements);

// Equal counts and equal used resources and slots, field by field.
bool SameEffectTransientAllocation(const EffectTransientAllocationPlan& a, const EffectTransientAllocationPlan& b);
// The images of stored can serve wanted: every wanted resource has an equal image there, and stored never
// puts two wanted resources into one image that wanted keeps apart.
bool EffectTransientAllocationCovers(const EffectTransientAllocationPlan& stored,
                                     const EffectTransientAllocationPlan& wanted);

}  // namespace Fast::Tavro
