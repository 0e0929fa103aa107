/*
 * Plain tallies for one preparation, starting at zero; nothing here ties one count to another.
 */
#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// One shadow page-cache preparation's counters, reset by every preparation.
struct VirtualShadowPageStatistics {
    std::uint32_t requestedPages = 0;
    std::uint32_t residentPages = 0;
    std::uint32_t reusedPages = 0;
    std::uint32_t emptyPages = 0;
    std::uint32_t evictedPages = 0;
    std::uint32_t unmappedPages = 0;
    std::uint32_t staticUpdatedPages = 0;
    std::uint32_t staticReusedPages = 0;
    std::uint32_t pendingPages = 0;

    // Defaulted, so a counter added later joins the comparison without an edit here.
    friend bool operator==(const VirtualShadowPageStatistics&, const VirtualShadowPageStatistics&) = default;
};

}  // namespace Fast::Renderer3ds
