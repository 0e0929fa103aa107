#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "fast/tavro/effects/camera/sample_projection.h"

namespace Fast::Tavro {

// The distinct projections a render target's scene draws used in one frame, with how often each was
// seen. Fixed size and allocation-free: it is fed by every scene draw.
struct SampleProjectionAccumulator {
    struct Entry {
        SampleProjection projection;
        std::uint32_t count = 0;
    };

    std::uint64_t frame_id = 0;
    std::array<Entry, 4> entries{};
    std::uint32_t entry_count = 0;

    // A new frame id discards the previous frame's entries; a fifth distinct sample is dropped.
    void Observe(std::uint64_t frame, const SampleProjection& projection);
    // The most frequent sample of `frame` (the earliest on ties), or none.
    std::optional<SampleProjection> Resolve(std::uint64_t frame) const;
};

// The same for the draws' world-to-view matrices (column-major).
struct SampleViewAccumulator {
    struct Entry {
        std::array<float, 16> view{};
        std::uint32_t count = 0;
    };

    std::uint64_t frame_id = 0;
    std::array<Entry, 4> entries{};
    std::uint32_t entry_count = 0;

    void Observe(std::uint64_t frame, const std::array<float, 16>& view);
    std::optional<std::array<float, 16>> Resolve(std::uint64_t frame) const;
    std::uint32_t DistinctViews(std::uint64_t frame) const;
};

}  // namespace Fast::Tavro
