/*
 * Picks one of four entries for a transient allocation plan and records when each was last used.
 * Select changes nothing, so an entry becomes more recent only through Commit, for a newly stored
 * plan, or Touch, for a reused one.
 */
#include "fast/tavro/effects/display/effect_transient_configuration_cache.h"

namespace Fast::Tavro {

EffectTransientConfigurationChoice EffectTransientConfigurationCache::Select(
    const EffectTransientAllocationPlan& plan) const {
    for (std::uint64_t i = 0; i < kEntryCount; ++i) {
        if (occupied[i] && SameEffectTransientAllocation(entries[i], plan)) {
            return {i, true, false, false};
        }
    }
    bool found = false;
    std::uint64_t best = 0;
    for (std::uint64_t i = 0; i < kEntryCount; ++i) {
        // The found test is needed because best starts at 0, an entry that may be free or may not
        // cover the plan. The costly cover check comes last and runs only for entries newer than
        // the best so far.
        if (occupied[i] && (!found || stamps[i] > stamps[best]) && EffectTransientAllocationCovers(entries[i], plan)) {
            found = true;
            best = i;
        }
    }
    if (found) {
        return {best, true, false, true};
    }
    for (std::uint64_t i = 0; i < kEntryCount; ++i) {
        if (!occupied[i]) {
            return {i, false, false, false};
        }
    }
    // Reached only with all four entries occupied. Stamps {5, 2, 7, 4} give index 1.
    std::uint64_t oldest = 0;
    for (std::uint64_t i = 1; i < kEntryCount; ++i) {
        if (stamps[i] < stamps[oldest]) {
            oldest = i;
        }
    }
    return {oldest, false, true, false};
}

void EffectTransientConfigurationCache::Commit(std::uint64_t index, const EffectTransientAllocationPlan& plan) {
    if (index >= kEntryCount) {
        return;
    }
    entries[index] = plan;
    occupied[index] = true;
    // Incrementing first makes every occupied stamp at least 1, which leaves 0 for free entries.
    stamps[index] = ++clock;
}

void EffectTransientConfigurationCache::Touch(std::uint64_t index) {
    if (index >= kEntryCount || !occupied[index]) {
        return;
    }
    stamps[index] = ++clock;
}

void EffectTransientConfigurationCache::Remove(std::uint64_t index) {
    if (index >= kEntryCount) {
        return;
    }
    entries[index] = EffectTransientAllocationPlan{};
    occupied[index] = false;
    stamps[index] = 0;
}

void EffectTransientConfigurationCache::Clear() {
    for (std::uint64_t i = 0; i < kEntryCount; ++i) {
        Remove(i);
    }
}

std::uint32_t EffectTransientConfigurationCache::Count() const {
    std::uint32_t count = 0;
    for (const bool used : occupied) {
        count += used ? 1 : 0;
    }
    return count;
}

}  // namespace Fast::Tavro
