#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/effects/display/effect_transient_configuration_cache.h"
#include "fast/tavro/effects/graph/effect_resource.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/resource_state.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

class NriInteropContext;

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

// The effect graph's transient images as images of the interop context. Up to four realised plans are
// kept, so a plan seen before (or one a kept plan covers) reuses its images and bindings unchanged.
// The arena owns the state trackers of every image it hands out. Recording thread only.
class NriEffectGraphTransientImageArena {
public:
    NriEffectGraphTransientImageArena();
    NriEffectGraphTransientImageArena(const NriEffectGraphTransientImageArena&) = delete;
    NriEffectGraphTransientImageArena& operator=(const NriEffectGraphTransientImageArena&) = delete;

    bool Initialize(VkDevice_T* device, NriInteropContext& context);
    bool Configure(const EffectTransientAllocationPlan& plan);
    bool ConfiguredFor(const EffectTransientAllocationPlan& plan) const;
    // Configuring the plan would destroy a realised configuration: all four are in use and none fits.
    bool ReplacesConfigurationFor(const EffectTransientAllocationPlan& plan) const;
    const NriEffectGraphTransientImageBinding* Find(EffectResource resource) const;
    // Drops every configuration; the running totals stay.
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return available_; }
    const NriEffectGraphTransientImageArenaStats& Stats() const { return stats_; }
    const std::string& UnavailableReason() const { return reason_; }

private:
    static constexpr std::size_t kMaxSlots = kEffectResourceCount;

    struct Configuration {
        std::array<NriOwnedTexture2D, kMaxSlots> slotImages{};
        std::array<NriEffectGraphTransientImageBinding, kMaxSlots> bindings{};
        std::array<std::vector<ResourceStateTracker>, kMaxSlots> mipTrackers{};
        ResourceStateTracker tracker;
        std::uint64_t slotCount = 0;
        std::uint64_t resourceCount = 0;
    };

    bool Usable(const EffectTransientAllocationPlan& plan) const;
    bool Fail(const char* reason);
    void DestroyConfiguration(std::size_t index);
    void DestroyImages(std::array<NriOwnedTexture2D, kMaxSlots>& images);
    void TakeSummary(const EffectTransientAllocationPlan& plan);

    VkDevice_T* device_ = nullptr;
    NriInteropContext* context_ = nullptr;
    std::array<Configuration, EffectTransientConfigurationCache::kEntryCount> configurations_{};
    EffectTransientConfigurationCache cache_{};
    Configuration* current_ = nullptr;
    bool available_ = false;
    NriEffectGraphTransientImageArenaStats stats_;
    std::string reason_;
};

}  // namespace Fast::Tavro
