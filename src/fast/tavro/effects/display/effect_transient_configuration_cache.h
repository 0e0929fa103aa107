#pragma once

#include <array>
#include <cstdint>

#include "fast/tavro/effects/display/effect_transient_allocation_plan.h"

// The transient image configurations the arena keeps alive, so that a plan seen before reuses its
// images. A fixed-size value: nothing here allocates.
namespace Fast::Tavro {

struct EffectTransientConfigurationChoice {
    std::uint64_t index = 0;
    bool reusable = false;  // the entry's images can serve the plan
    bool evicts = false;    // an occupied entry must be replaced
    bool covering = false;  // the entry covers the plan rather than equalling it
};

struct EffectTransientConfigurationCache {
    static constexpr std::uint64_t kEntryCount = 4;

    std::array<EffectTransientAllocationPlan, kEntryCount> entries{};
    std::array<std::uint64_t, kEntryCount> stamps{};  // clock at the entry's last use; 0 when free
    std::array<bool, kEntryCount> occupied{};
    std::uint64_t clock = 0;  // only grows, also across Clear

    // An identical entry, else the most recent covering one, else a free one, else the least recent.
    EffectTransientConfigurationChoice Select(const EffectTransientAllocationPlan& plan) const;
    // Indices above 3 are ignored.
    void Commit(std::uint64_t index, const EffectTransientAllocationPlan& plan);
    void Touch(std::uint64_t index);
    void Remove(std::uint64_t index);
    void Clear();
    std::uint32_t Count() const;
};

}  // namespace Fast::Tavro
