/*
 * Translates image requirements into the portable form, has the portable allocation place them in
 * slots, and copies the result into a fixed-size plan with effect resources and storage classes
 * restored. Entries that cannot be translated back, or do not fit the plan, are added to the
 * rejected count, which makes Complete() false. The two comparisons at the end tell whether a
 * stored plan equals a new one or can stand in for it.
 */
#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"

#include <limits>
#include <vector>

#include "fast/tavro/effects/display/effect_resource_residency.h"
#include "fast/tavro/effects/display/extension_transient_allocation.h"

namespace Fast::Tavro {
namespace {

// Clamps instead of wrapping, so a huge list cannot show up as a small count.
std::uint32_t SaturatingPlanCount(std::size_t count) {
    return count > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                              : static_cast<std::uint32_t>(count);
}

// The shifted one has to be 64 bits wide because resource values go past 31. HiZPyramid, at row 12
// of the residency table, gives 0x1000. Values must stay below 64.
std::uint64_t TransientBit(EffectResource resource) { return std::uint64_t{1} << static_cast<std::uint8_t>(resource); }

// Residency and storage come from the resource itself and not from the caller, so a requirement
// cannot claim a storage class its resource does not have.
Renderer::ExtensionTransientImageRequirement Portable(const EffectTransientImageRequirement& requirement) {
    Renderer::ExtensionTransientImageRequirement portable;
    portable.identity = BuildTavroEffectResourceIdentity(requirement.resource);
    // For None and other values without a table row, residency and storage keep the portable
    // defaults. The requirement is still passed on, so the list stays the same length.
    if (static_cast<std::uint8_t>(requirement.resource) < kEffectResourceCount) {
        portable.residency = static_cast<std::uint8_t>(ClassifyEffectResourceResidency(requirement.resource));
        const auto storage = BuildTavroTransientStorageIdentity(ClassifyEffectTransientStorage(requirement.resource));
        portable.storage_space = storage.space;
        portable.storage_class = storage.storage_class;
        portable.storage_version = storage.version;
    }
    portable.format = requirement.format;
    portable.width = requirement.width;
    portable.height = requirement.height;
    portable.mip_levels = requirement.mip_levels;
    portable.layers = requirement.layers;
    portable.samples = requirement.samples;
    portable.usage = requirement.usage;
    return portable;
}

// Moves one resource from accepted to rejected after the portable counts were copied. The guard
// stops the unsigned count from wrapping below zero.
void DropResource(EffectTransientAllocationSummary& summary) {
    ++summary.rejected_count;
    if (summary.resource_count > 0) {
        --summary.resource_count;
    }
}

}  // namespace

const EffectTransientResource* EffectTransientAllocationPlan::Find(EffectResource resource) const {
    for (std::uint64_t i = 0; i < resource_count; ++i) {
        if (resources[i].resource == resource) {
            return &resources[i];
        }
    }
    return nullptr;
}

// Failed slot translations raise rejected_count too, so they also make a plan incomplete. A plan
// without requirements is complete.
bool EffectTransientAllocationPlan::Complete() const {
    return summary.requirement_count == summary.resource_count && summary.unscheduled_count == 0 &&
           summary.rejected_count == 0;
}

EffectTransientAllocationPlan BuildEffectTransientAllocationPlan(
    const CompiledEffectGraph& graph, std::span<const EffectTransientImageRequirement> requirements) {
    EffectTransientAllocationPlan plan;
    auto& summary = plan.summary;
    // With a graph error, every requirement counts as rejected and the portable allocation is not
    // run. The resource masks stay zero.
    if (!graph.error.empty()) {
        summary.requirement_count = SaturatingPlanCount(requirements.size());
        summary.rejected_count = summary.requirement_count;
        return plan;
    }

    std::vector<Renderer::ExtensionTransientImageRequirement> portable;
    portable.reserve(requirements.size());
    for (const auto& requirement : requirements) {
        portable.push_back(Portable(requirement));
    }
    const auto allocation = Renderer::CompileExtensionTransientAllocation(graph.portable, portable);
    // The portable counts are copied first, because the loops below correct them for whatever is
    // lost in translation.
    summary.requirement_count = allocation.requirement_count;
    summary.resource_count = allocation.resource_count;
    summary.slot_count = allocation.slot_count;
    summary.alias_opportunity_count = allocation.alias_opportunity_count;
    summary.unscheduled_count = allocation.unscheduled_count;
    summary.rejected_count = allocation.rejected_count;
    summary.peak_live_resource_count = allocation.peak_live_resource_count;
    // An identity that names no effect resource has no bit to set. It still shows in the count
    // copied above.
    for (const auto& identity : allocation.unscheduled) {
        if (const auto resource = ResolveTavroEffectResourceIdentity(identity)) {
            summary.unscheduled_resource_mask |= TransientBit(*resource);
        }
    }
    for (const auto& identity : allocation.rejected) {
        if (const auto resource = ResolveTavroEffectResourceIdentity(identity)) {
            summary.rejected_resource_mask |= TransientBit(*resource);
        }
    }

    for (const auto& allocated : allocation.resources) {
        const auto& r = allocated.requirement;
        const auto resource = ResolveTavroEffectResourceIdentity(r.identity);
        if (!resource) {
            DropResource(summary);
            continue;
        }
        const auto storage = ResolveTavroTransientStorageIdentity(r.storage_space, r.storage_class, r.storage_version);
        // The plan stores the slot in 8 bits and 255 means no slot, so 254 is the highest one that
        // can be kept. The test must come before the narrowing cast, which would turn slot 256
        // into 0.
        if (storage == EffectTransientStorage::None || allocated.slot >= kNoEffectTransientSlot ||
            plan.resource_count == plan.resources.size()) {
            DropResource(summary);
            summary.rejected_resource_mask |= TransientBit(*resource);
            continue;
        }
        // The values are positional and must follow the field order of EffectTransientResource.
        // Here plan.resource_count grows with each stored entry, while summary.resource_count
        // starts at the portable total and shrinks with each drop.
        plan.resources[plan.resource_count++] = {*resource,
                                                 r.format,
                                                 r.width,
                                                 r.height,
                                                 r.mip_levels,
                                                 r.layers,
                                                 r.samples,
                                                 r.usage,
                                                 static_cast<std::uint8_t>(storage),
                                                 allocated.first_pass,
                                                 allocated.last_pass,
                                                 static_cast<std::uint8_t>(allocated.slot)};
    }

    for (const auto& allocated : allocation.slots) {
        const auto storage = ResolveTavroTransientStorageIdentity(allocated.storage_space, allocated.storage_class,
                                                                  allocated.storage_version);
        if (storage == EffectTransientStorage::None || plan.slot_count == plan.slots.size()) {
            ++summary.rejected_count;
            continue;
        }
        EffectTransientSlot& slot = plan.slots[plan.slot_count++];
        // The last two zeros are resource_mask and count, which the member loop fills in. For
        // members 13 and 14 it ends with mask 0x6000 and count 2.
        slot = {static_cast<std::uint8_t>(storage),
                allocated.format,
                allocated.width,
                allocated.height,
                allocated.mip_levels,
                allocated.layers,
                allocated.samples,
                allocated.usage,
                allocated.first_pass,
                allocated.last_pass,
                0,
                0};
        for (const auto& member : allocated.members) {
            if (const auto resource = ResolveTavroEffectResourceIdentity(member)) {
                slot.resource_mask |= TransientBit(*resource);
                ++slot.count;
            } else {
                ++summary.rejected_count;
            }
        }
    }
    return plan;
}

// Entries are compared by position, so the same resources in another order are not equal. The
// summary takes no part.
bool SameEffectTransientAllocation(const EffectTransientAllocationPlan& a, const EffectTransientAllocationPlan& b) {
    if (a.slot_count != b.slot_count || a.resource_count != b.resource_count) {
        return false;
    }
    for (std::uint64_t i = 0; i < a.slot_count; ++i) {
        if (!(a.slots[i] == b.slots[i])) {
            return false;
        }
    }
    for (std::uint64_t j = 0; j < a.resource_count; ++j) {
        if (!(a.resources[j] == b.resources[j])) {
            return false;
        }
    }
    return true;
}

bool EffectTransientAllocationCovers(const EffectTransientAllocationPlan& stored,
                                     const EffectTransientAllocationPlan& wanted) {
    // An empty wanted plan is refused, because the loop below would have nothing to check and any
    // complete plan would seem to cover it.
    if (!stored.Complete() || !wanted.Complete() || wanted.resource_count == 0) {
        return false;
    }
    for (std::uint64_t j = 0; j < wanted.resource_count; ++j) {
        const EffectTransientResource& w = wanted.resources[j];
        const EffectTransientResource* s = stored.Find(w.resource);
        // Everything that shapes the image must match exactly, usage flags included. Slot numbers
        // and pass ranges may differ, since only the grouping into slots matters, and that is
        // checked next.
        if (s == nullptr || s->format != w.format || s->width != w.width || s->height != w.height ||
            s->mip_levels != w.mip_levels || s->layers != w.layers || s->samples != w.samples || s->usage != w.usage ||
            s->transient_storage != w.transient_storage) {
            return false;
        }
        // Checks each pair of wanted resources once. If wanted has A in slot 0 and B in slot 1
        // while stored has both in slot 0, their contents could overwrite each other, so the
        // answer is false. The reverse is fine: stored may keep apart what wanted lets share, at
        // the cost of memory only.
        for (std::uint64_t k = 0; k < j; ++k) {
            const EffectTransientResource& v = wanted.resources[k];
            if (v.slot == w.slot) {
                continue;
            }
            const EffectTransientResource* stored_v = stored.Find(v.resource);
            if (stored_v != nullptr && stored_v->slot == s->slot) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace Fast::Tavro
