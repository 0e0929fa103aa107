#include "fast/tavro/effects/display/effect_graph_physical_plan.h"

#include "fast/tavro/effects/display/extension_physical_plan.h"

namespace Fast::Tavro {
namespace {

EffectPhysicalPlanSummary SummaryOf(const Renderer::CompiledExtensionPhysicalPlan& compiled) {
    EffectPhysicalPlanSummary summary;
    summary.declared_count = compiled.declared_count;
    summary.resolved_count = compiled.resolved_count;
    summary.missing_count = compiled.missing_count;
    summary.semantic_count = compiled.semantic_count;
    summary.external_image_count = compiled.external_image_count;
    summary.native_attachment_count = compiled.native_attachment_count;
    summary.transient_image_count = compiled.transient_image_count;
    summary.temporal_history_count = compiled.temporal_history_count;
    summary.image_count = compiled.image_count;
    summary.alias_eligible_count = compiled.alias_eligible_count;
    summary.alias_slot_count = compiled.alias_slot_total;
    summary.alias_opportunity_count = compiled.alias_opportunity_count;
    summary.peak_live_transient_count = compiled.peak_live_transient_count;
    return summary;
}

std::uint64_t PhysicalBit(EffectResource resource) { return std::uint64_t{1} << static_cast<std::uint8_t>(resource); }

}  // namespace

const EffectPhysicalResource* EffectGraphPhysicalPlan::Find(EffectResource resource) const {
    for (std::uint64_t i = 0; i < resource_count; ++i) {
        if (resources[i].resource == resource) {
            return &resources[i];
        }
    }
    return nullptr;
}

bool EffectGraphPhysicalPlan::Complete() const {
    return summary.declared_count == summary.resolved_count && summary.missing_count == 0;
}

EffectGraphPhysicalPlan BuildEffectGraphPhysicalPlan(const CompiledEffectGraph& graph,
                                                     const DisplayEffectResourceTable& table) {
    EffectGraphPhysicalPlan plan;
    if (!graph.error.empty()) {
        return plan;
    }

    std::array<Renderer::ExtensionPhysicalResourcePolicy, kEffectResourceCount> policies{};
    std::size_t policy_count = 0;
    for (const auto& lifetime : graph.lifetimes) {
        if (lifetime.resource == EffectResource::None) {
            continue;
        }
        if (policy_count == policies.size()) {
            break;
        }
        const auto storage = BuildTavroTransientStorageIdentity(ClassifyEffectTransientStorage(lifetime.resource));
        policies[policy_count++] = {BuildTavroEffectResourceIdentity(lifetime.resource),
                                    static_cast<std::uint8_t>(ClassifyEffectResourceResidency(lifetime.resource)),
                                    storage.space, storage.storage_class, storage.version};
    }

    std::array<Renderer::ExtensionPhysicalResource, kEffectResourceCount> resources{};
    std::array<Renderer::ExtensionPhysicalAliasSlot, kEffectResourceCount> slots{};
    const auto compiled = Renderer::CompileExtensionPhysicalPlan(
        graph.portable, std::span(policies.data(), policy_count), table.PortableBindings(), resources, slots);
    if (compiled.status != Renderer::CompiledExtensionPhysicalPlan::kOk) {
        return plan;
    }
    plan.summary = SummaryOf(compiled);

    for (std::uint64_t i = 0; i < compiled.resource_count && plan.resource_count < plan.resources.size(); ++i) {
        const auto& portable = resources[i];
        const auto resource = ResolveTavroEffectResourceIdentity(portable.identity);
        if (!resource) {
            continue;
        }
        EffectPhysicalResource& entry = plan.resources[plan.resource_count++];
        entry.resource = *resource;
        entry.residency = portable.residency;
        entry.transient_storage = static_cast<std::uint8_t>(ResolveTavroTransientStorageIdentity(
            portable.storage_space, portable.storage_class, portable.storage_version));
        entry.first_pass = portable.first_pass;
        entry.last_pass = portable.last_pass;
        entry.read_count = portable.read_count;
        entry.write_count = portable.write_count;
        entry.display_binding.resource = *resource;
        const EffectResourceBinding* record = portable.bound ? table.Find(*resource) : nullptr;
        if (record != nullptr) {
            entry.display_binding = *record;
            entry.bound = true;
        } else {
            plan.summary.missing_resource_mask |= PhysicalBit(*resource);
        }
        if (portable.alias_slot >= 0 && portable.alias_slot < kNoEffectAliasSlot) {
            entry.alias_slot = static_cast<std::uint8_t>(portable.alias_slot);
        }
    }

    for (std::uint64_t s = 0; s < compiled.alias_slot_count && plan.alias_slot_count < plan.alias_slots.size(); ++s) {
        const auto& portable = slots[s];
        const auto storage = ResolveTavroTransientStorageIdentity(portable.storage_space, portable.storage_class,
                                                                  portable.storage_version);
        if (storage == EffectTransientStorage::None) {
            continue;
        }
        EffectPhysicalAliasSlot& slot = plan.alias_slots[plan.alias_slot_count++];
        slot = {static_cast<std::uint8_t>(storage), portable.width,     portable.height, portable.format,
                portable.first_pass,                portable.last_pass, 0,               portable.count};
        for (std::uint64_t i = 0; i < compiled.resource_count; ++i) {
            const auto resource = ResolveTavroEffectResourceIdentity(resources[i].identity);
            if (resource && resources[i].alias_slot == static_cast<std::int32_t>(s)) {
                slot.resource_mask |= PhysicalBit(*resource);
            }
        }
    }
    return plan;
}

}  // namespace Fast::Tavro
