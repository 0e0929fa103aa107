#pragma once

#include <cstdint>
#include <string>

#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

class NriInteropContext;
struct EffectTransientAllocationPlan;

// What the arena has realised; the four sizes are those of the plan last configured.
struct NriEffectGraphTransientImageArenaStats {
    std::uint32_t resourceCount = 0;
    std::uint32_t physicalSlotCount = 0;
    std::uint32_t aliasOpportunityCount = 0;
    std::uint32_t peakLiveResourceCount = 0;
    std::uint32_t lastSlotsAllocated = 0;
    std::uint64_t slotsAllocated = 0;
    std::uint64_t configurationsReused = 0;
    bool lastConfigureReused = false;
};

// The effect graph's transient images on the interop context. Not built in this version: it is never
// configured, so no pass receives a binding from it.
class NriEffectGraphTransientImageArena {
public:
    NriEffectGraphTransientImageArena();
    NriEffectGraphTransientImageArena(const NriEffectGraphTransientImageArena&) = delete;
    NriEffectGraphTransientImageArena& operator=(const NriEffectGraphTransientImageArena&) = delete;

    // The context's reason when it cannot run, else "not built in this version".
    bool Initialize(VkDevice_T* device, NriInteropContext& context);
    bool Configure(const EffectTransientAllocationPlan& plan);
    bool ConfiguredFor(const EffectTransientAllocationPlan& plan) const;
    bool ReplacesConfigurationFor(const EffectTransientAllocationPlan& plan) const;
    const NriEffectGraphTransientImageBinding* Find(EffectResource resource) const;
    void InvalidateScreenResources() {}
    void Shutdown() {}

    bool Available() const { return false; }
    const NriEffectGraphTransientImageArenaStats& Stats() const { return stats_; }
    const std::string& UnavailableReason() const { return reason_; }

private:
    NriEffectGraphTransientImageArenaStats stats_;
    std::string reason_;
};

}  // namespace Fast::Tavro
