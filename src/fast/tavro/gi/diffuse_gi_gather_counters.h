/*
 * Keeps zero-initialised tallies for a gather and adds two sets field by field, so partial counts
 * can be merged in any order with the same total.
 */
#pragma once

#include <cstdint>

namespace Fast::Renderer::DiffuseGi {

// What happened to the candidate positions of a gather.
struct GatherCounters {
    std::uint64_t scheduled = 0;
    std::uint64_t valid = 0;
    std::uint64_t sky = 0;
    std::uint64_t hidden = 0;
    std::uint64_t outsideRadius = 0;
    std::uint64_t nearReceiver = 0;
    std::uint64_t backFacing = 0;
    std::uint64_t missingNormal = 0;
    std::uint64_t duplicates = 0;
    std::uint64_t withInterval = 0;
    std::uint64_t coarse = 0;
    std::uint64_t levelDescents = 0;
    std::uint64_t contactClamps = 0;

    // The fields are listed by hand: a counter added to the struct but not here would silently
    // keep only the left-hand value in a merged total. Returning *this lets merges be chained.
    GatherCounters& operator+=(const GatherCounters& other) {
        scheduled += other.scheduled;
        valid += other.valid;
        sky += other.sky;
        hidden += other.hidden;
        outsideRadius += other.outsideRadius;
        nearReceiver += other.nearReceiver;
        backFacing += other.backFacing;
        missingNormal += other.missingNormal;
        duplicates += other.duplicates;
        withInterval += other.withInterval;
        coarse += other.coarse;
        levelDescents += other.levelDescents;
        contactClamps += other.contactClamps;
        return *this;
    }
};

}  // namespace Fast::Renderer::DiffuseGi
