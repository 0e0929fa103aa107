/*
 * Joins each resource lifetime of a compiled graph with its policy and its binding, writes one
 * physical resource per lifetime into storage owned by the caller, and then lets bound transient
 * images share alias slots. All input checks that need no lookup run before the output is touched.
 * A missing policy fails the whole plan, while a missing binding is only counted. The slot
 * assignment runs last because it needs the sizes and formats taken from the bindings.
 */
#include "fast/tavro/effects/display/extension_physical_plan.h"

#include <algorithm>

namespace Fast::Renderer {
namespace {

// Residency arrives as a plain byte. These numbers match EffectResourceResidency and must change
// together with it.
constexpr std::uint8_t kSemanticResidency = 0;
constexpr std::uint8_t kTransientResidency = 3;
constexpr std::uint8_t kMaxResidency = 4;
constexpr std::uint8_t kImageBinding = 1;
constexpr std::uint8_t kSemanticBinding = 2;

const ExtensionPhysicalResourcePolicy* FindPolicy(std::span<const ExtensionPhysicalResourcePolicy> policies,
                                                  const ExtensionResourceIdentity& identity) {
    const auto found = std::find_if(policies.begin(), policies.end(), [&](const ExtensionPhysicalResourcePolicy& policy) {
        return policy.identity == identity;
    });
    return found == policies.end() ? nullptr : &*found;
}

// Compares every pair, because FindPolicy returns the first match and a second policy for the same
// identity would be ignored without notice.
bool PoliciesValid(std::span<const ExtensionPhysicalResourcePolicy> policies) {
    for (std::size_t i = 0; i < policies.size(); ++i) {
        if (!policies[i].Valid()) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (policies[j].identity == policies[i].identity) {
                return false;
            }
        }
    }
    return true;
}

// Compares only which object is bound, not its size or format.
bool SameImage(const ExtensionResourceBinding& a, const ExtensionResourceBinding& b) {
    return a.object_space == b.object_space && a.object == b.object && a.object_version == b.object_version;
}

// A negative alias_slot means not placed yet. AssignAliasSlots relies on this: a placed resource
// stops being a candidate, so its loop ends. Unbound resources are left out because they have no
// size or format to match.
bool AliasCandidate(const ExtensionPhysicalResource& resource) {
    return resource.bound && resource.residency == kTransientResidency && resource.storage_space != 0 &&
           resource.storage_class != 0 && resource.storage_version != 0 && resource.alias_slot < 0;
}

// Pass ranges include both ends, so the comparison is strict. A slot last used in pass 4 is free
// for a resource that starts in pass 5, but not for one that starts in pass 4, where both would be
// live.
bool SlotFits(const ExtensionPhysicalAliasSlot& slot, const ExtensionPhysicalResource& resource) {
    return slot.storage_space == resource.storage_space && slot.storage_class == resource.storage_class &&
           slot.storage_version == resource.storage_version && slot.width == resource.binding.width &&
           slot.height == resource.binding.height && slot.format == resource.binding.format &&
           slot.last_pass < resource.first_pass;
}

// Earliest first use, then the smaller identity value: the order that makes first fit optimal.
ExtensionPhysicalResource* NextAliasCandidate(std::span<ExtensionPhysicalResource> resources) {
    ExtensionPhysicalResource* next = nullptr;
    for (auto& resource : resources) {
        if (!AliasCandidate(resource)) {
            continue;
        }
        if (next == nullptr || resource.first_pass < next->first_pass ||
            (resource.first_pass == next->first_pass && resource.identity.value < next->identity.value)) {
            next = &resource;
        }
    }
    return next;
}

// Gives each candidate the first slot that fits, or opens a new one. With equal formats and sizes,
// A in passes 0-2 opens slot 0, B in 1-3 overlaps it and opens slot 1, and C in 3-4 goes into slot
// 0, free since pass 2. That makes 3 eligible resources, 2 slots and 1 alias opportunity.
void AssignAliasSlots(CompiledExtensionPhysicalPlan& plan, std::span<ExtensionPhysicalResource> resources,
                      std::span<ExtensionPhysicalAliasSlot> slots) {
    std::size_t slot_count = 0;
    while (ExtensionPhysicalResource* resource = NextAliasCandidate(resources)) {
        std::size_t index = 0;
        while (index < slot_count && !SlotFits(slots[index], *resource)) {
            ++index;
        }
        // The index stays in range even for a new slot: a resource opens at most one, and the
        // caller has checked that there are at least as many slots as lifetimes.
        ExtensionPhysicalAliasSlot& slot = slots[index];
        if (index == slot_count) {
            slot = {resource->storage_space, resource->storage_class, resource->storage_version,
                    resource->binding.width, resource->binding.height, resource->binding.format,
                    resource->first_pass,    resource->last_pass,     0};
            ++slot_count;
        }
        // Extending the slot to this resource's last pass is what keeps later overlapping
        // resources out of it.
        slot.last_pass = resource->last_pass;
        ++slot.count;
        resource->alias_slot = static_cast<std::int32_t>(index);
        ++plan.alias_eligible_count;
    }
    plan.alias_slot_count = slot_count;
    plan.alias_slot_total = static_cast<std::uint32_t>(slot_count);
    plan.alias_opportunity_count = plan.alias_eligible_count - plan.alias_slot_total;
}

// The greatest overlap of closed intervals is reached at one of their starts, so only those passes
// need counting.
std::uint32_t PeakLiveTransients(std::span<const ExtensionPhysicalResource> resources, std::uint64_t pass_count) {
    // Transients count here whether they are bound or not, unlike in the alias assignment, so the
    // peak can be higher than the number of slots.
    std::uint32_t peak = 0;
    for (const auto& start : resources) {
        if (start.residency != kTransientResidency || start.first_pass >= pass_count) {
            continue;
        }
        const std::uint64_t pass = start.first_pass;
        const auto live = std::count_if(resources.begin(), resources.end(), [&](const ExtensionPhysicalResource& r) {
            return r.residency == kTransientResidency && r.first_pass <= pass && pass <= r.last_pass;
        });
        peak = std::max(peak, static_cast<std::uint32_t>(live));
    }
    return peak;
}

void CountResidency(CompiledExtensionPhysicalPlan& plan, std::uint8_t residency) {
    // The order of the counters is the order of the residency values. The index needs no check
    // here, because PoliciesValid has already refused residencies above 4.
    std::uint32_t* counters[] = {&plan.semantic_count, &plan.external_image_count, &plan.native_attachment_count,
                                 &plan.transient_image_count, &plan.temporal_history_count};
    ++*counters[residency];
}

}  // namespace

bool ExtensionPhysicalResourcePolicy::Valid() const {
    if (!identity.Valid() || residency > kMaxResidency) {
        return false;
    }
    // Only transient images need a full storage identity, since they alone can share a slot.
    return residency != kTransientResidency || (storage_space != 0 && storage_class != 0 && storage_version != 0);
}

CompiledExtensionPhysicalPlan CompileExtensionPhysicalPlan(const CompiledExtensionResourceGraph& graph,
                                                           std::span<const ExtensionPhysicalResourcePolicy> policies,
                                                           ExtensionResourceBindingTableView bindings,
                                                           std::span<ExtensionPhysicalResource> resources,
                                                           std::span<ExtensionPhysicalAliasSlot> alias_slots) {
    using Plan = CompiledExtensionPhysicalPlan;
    Plan plan;
    if (!graph.error.empty()) {
        return plan;
    }
    if (!bindings.Valid()) {
        plan.status = Plan::kBindingTableInvalid;
        return plan;
    }
    if (!PoliciesValid(policies)) {
        plan.status = Plan::kPolicyInvalid;
        return plan;
    }
    const std::size_t lifetime_count = graph.lifetimes.size();
    // One slot per lifetime is the worst case, reached when no two resources can share.
    if (resources.size() < lifetime_count || alias_slots.size() < lifetime_count) {
        plan.status = Plan::kOutputTooSmall;
        return plan;
    }
    // Clears the whole spans, also past lifetime_count, so that nothing from an earlier compile
    // remains.
    std::fill(resources.begin(), resources.end(), ExtensionPhysicalResource{});
    std::fill(alias_slots.begin(), alias_slots.end(), ExtensionPhysicalAliasSlot{});
    plan.status = Plan::kOk;

    for (std::size_t i = 0; i < lifetime_count; ++i) {
        const ExtensionResourceLifetime& lifetime = graph.lifetimes[i];
        const ExtensionPhysicalResourcePolicy* policy = FindPolicy(policies, lifetime.identity);
        if (policy == nullptr) {
            // Resets the plan so that no partial counts are returned. The resources span keeps the
            // entries written so far, so its contents count only when the status is kOk.
            plan = Plan{};
            plan.status = Plan::kPolicyInvalid;
            return plan;
        }
        ExtensionPhysicalResource& resource = resources[i];
        resource.identity = lifetime.identity;
        resource.residency = policy->residency;
        resource.storage_space = policy->storage_space;
        resource.storage_class = policy->storage_class;
        resource.storage_version = policy->storage_version;
        resource.first_pass = lifetime.first_pass;
        resource.last_pass = lifetime.last_pass;
        resource.read_count = lifetime.read_count;
        resource.write_count = lifetime.write_count;
        plan.resource_count = i + 1;
        plan.declared_count = static_cast<std::uint32_t>(i + 1);
        CountResidency(plan, policy->residency);

        const ExtensionResourceBinding* binding = bindings.Find(lifetime.identity);
        const std::uint8_t wanted = policy->residency == kSemanticResidency ? kSemanticBinding : kImageBinding;
        // A binding of the wrong kind is treated like a missing one. The resource stays listed and
        // counted by residency, but is not bound and gets no alias slot.
        if (binding == nullptr || binding->kind != wanted) {
            ++plan.missing_count;
            continue;
        }
        resource.binding = *binding;
        resource.bound = true;
        ++plan.resolved_count;
        if (binding->kind == kImageBinding) {
            // Looks only at earlier entries, so each image counts at its first use. Two resources
            // bound to the same object add 2 to resolved_count and 1 to image_count.
            const bool seen = std::any_of(resources.begin(), resources.begin() + static_cast<std::ptrdiff_t>(i),
                                          [&](const ExtensionPhysicalResource& earlier) {
                                              return earlier.bound && earlier.binding.kind == kImageBinding &&
                                                     SameImage(earlier.binding, *binding);
                                          });
            if (!seen) {
                ++plan.image_count;
            }
        }
    }

    // The caller's span may be longer than the lifetimes, so the last two steps see only the
    // entries filled above.
    const auto written = resources.first(lifetime_count);
    AssignAliasSlots(plan, written, alias_slots);
    plan.peak_live_transient_count = PeakLiveTransients(written, graph.pass_count);
    return plan;
}

}  // namespace Fast::Renderer
