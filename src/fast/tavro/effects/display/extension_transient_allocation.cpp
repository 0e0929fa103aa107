/*
 * Packs transient image requirements into shared slots for one compiled graph. Each requirement is
 * checked, matched with its lifetime in the graph, and ends up accepted, unscheduled or rejected.
 * AssignSlots then places the accepted ones greedily by first pass, and PeakLive finds how many
 * are alive at once. Acceptance has to be finished before either runs, since both work on the
 * whole resource list. The pointers to graph lifetimes serve only inside the call; the result
 * holds copies.
 */
#include "fast/tavro/effects/display/extension_transient_allocation.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace Fast::Renderer {
namespace {

constexpr std::uint8_t kAllocationTransientResidency = 3;

std::uint32_t SaturatingCount(std::size_t count) {
    return count > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                              : static_cast<std::uint32_t>(count);
}

bool Valid(const ExtensionTransientImageRequirement& r) {
    return r.identity.Valid() && r.residency == kAllocationTransientResidency && r.storage_space != 0 &&
           r.storage_class != 0 && r.storage_version != 0 && r.format != 0 && r.width != 0 && r.height != 0 &&
           r.mip_levels != 0 && r.layers != 0 && r.samples != 0 && r.usage != 0;
}

// Everything but the usage must agree for two resources to share an image.
bool AllocationSlotFits(const ExtensionTransientAllocationSlot& slot,
                        const ExtensionTransientAllocationResource& resource) {
    // Comparing the slot's last pass is enough because resources arrive in order of first pass.
    // The comparison is strict: a slot in use until pass 4 can take a resource starting at 5, but
    // not one starting at 4, where both would be live.
    const auto& r = resource.requirement;
    return slot.storage_space == r.storage_space && slot.storage_class == r.storage_class &&
           slot.storage_version == r.storage_version && slot.format == r.format && slot.width == r.width &&
           slot.height == r.height && slot.mip_levels == r.mip_levels && slot.layers == r.layers &&
           slot.samples == r.samples && slot.last_pass < resource.first_pass;
}

ExtensionTransientAllocationSlot SlotFor(const ExtensionTransientAllocationResource& resource) {
    const auto& r = resource.requirement;
    return {r.storage_space, r.storage_class, r.storage_version, r.format, r.width, r.height, r.mip_levels,
            r.layers,        r.samples,       r.usage,           resource.first_pass, resource.last_pass, {}};
}

void AssignSlots(CompiledExtensionTransientAllocation& allocation) {
    auto& resources = allocation.resources;
    // Sorts indices instead of the resources, which must stay in requirement order.
    std::vector<std::size_t> order(resources.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Identity breaks ties between equal first passes, so slot numbers do not depend on the order
    // in which requirements were given.
    const auto key = [&](std::size_t i) {
        const auto& id = resources[i].requirement.identity;
        return std::tuple(resources[i].first_pass, id.space, id.value, id.version);
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });

    // First fit. With matching images and lifetimes 0-2, 1-3 and 3-4, the first opens slot 0, the
    // second opens slot 1 because 2 < 1 fails, and the third joins slot 0, whose last pass becomes
    // 4.
    for (const std::size_t i : order) {
        auto& resource = resources[i];
        const auto fits = std::find_if(
            allocation.slots.begin(), allocation.slots.end(),
            [&](const ExtensionTransientAllocationSlot& slot) { return AllocationSlotFits(slot, resource); });
        // Taken before push_back, which may invalidate the iterator. When nothing fits, this is
        // the old size, which is the index of the slot about to be added.
        const auto index = static_cast<std::size_t>(fits - allocation.slots.begin());
        if (fits == allocation.slots.end()) {
            allocation.slots.push_back(SlotFor(resource));
        } else {
            fits->last_pass = resource.last_pass;
            fits->usage |= resource.requirement.usage;
        }
        allocation.slots[index].members.push_back(resource.requirement.identity);
        resource.slot = static_cast<std::uint32_t>(index);
    }
}

// The greatest overlap of closed intervals is reached at one of their starts.
std::uint32_t PeakLive(const std::vector<ExtensionTransientAllocationResource>& resources, std::uint64_t pass_count) {
    std::uint32_t peak = 0;
    for (const auto& start : resources) {
        // A lifetime starting at or past the graph's pass count adds nothing to the peak.
        if (start.first_pass >= pass_count) continue;
        const std::uint64_t pass = start.first_pass;
        const auto live = std::count_if(resources.begin(), resources.end(), [&](const auto& r) {
            return r.first_pass <= pass && pass <= r.last_pass;
        });
        peak = std::max(peak, static_cast<std::uint32_t>(live));
    }
    return peak;
}

}  // namespace

CompiledExtensionTransientAllocation CompileExtensionTransientAllocation(
    const CompiledExtensionResourceGraph& graph, std::span<const ExtensionTransientImageRequirement> requirements) {
    CompiledExtensionTransientAllocation allocation;
    allocation.requirement_count = SaturatingCount(requirements.size());
    // A graph with an error rejects every requirement by count alone; the rejected list stays
    // empty.
    if (!graph.error.empty()) {
        allocation.rejected_count = allocation.requirement_count;
        return allocation;
    }

    std::unordered_map<ExtensionResourceIdentity, const ExtensionResourceLifetime*, ExtensionResourceIdentityHash>
        lifetimes;
    for (const auto& lifetime : graph.lifetimes) {
        lifetimes.emplace(lifetime.identity, &lifetime);
    }
    std::unordered_set<ExtensionResourceIdentity, ExtensionResourceIdentityHash> seen;
    for (const auto& requirement : requirements) {
        // The check comes before the insert, so an invalid requirement does not claim its identity
        // and a later valid one is still accepted. An unscheduled one does claim it, so its repeat
        // is rejected.
        if (Valid(requirement) && seen.insert(requirement.identity).second) {
            const auto found = lifetimes.find(requirement.identity);
            if (found != lifetimes.end() && found->second->write_count != 0) {
                allocation.resources.push_back(
                    {requirement, found->second->first_pass, found->second->last_pass, kExtensionTransientUnassignedSlot});
            } else {
                allocation.unscheduled.push_back(requirement.identity);
            }
            continue;
        }
        // An incomplete identity is counted but not listed, so rejected_count can exceed the
        // length of the list.
        if (requirement.identity.Valid()) {
            allocation.rejected.push_back(requirement.identity);
        }
        ++allocation.rejected_count;
    }
    allocation.resource_count = SaturatingCount(allocation.resources.size());
    allocation.unscheduled_count = SaturatingCount(allocation.unscheduled.size());

    AssignSlots(allocation);
    allocation.slot_count = SaturatingCount(allocation.slots.size());
    // Each slot is opened by one resource, so this cannot wrap below zero. Three resources in two
    // slots give 1.
    allocation.alias_opportunity_count = allocation.resource_count - allocation.slot_count;
    allocation.peak_live_resource_count = PeakLive(allocation.resources, graph.pass_count);
    return allocation;
}

}  // namespace Fast::Renderer
