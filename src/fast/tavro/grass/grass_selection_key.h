#pragma once

// Everything the CPU root selection of a frame depends on, and the key of the last completed one.
// An equal key means the previous roots and batches still stand and only per-frame constants need
// refreshing.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "fast/tavro/grass/grass_lod.h"

namespace Fast::Tavro {

struct InteractiveGrassSettings;

// One prepared placement's view of the frame.
struct GrassSelectionView {
    std::array<float, 16> positionToClip{};
    std::array<float, 3> cameraPosition{};

    bool operator==(const GrassSelectionView&) const = default;
};

struct GrassSelectionKey {
    std::uint64_t generation = 0;  // changes whenever the active placements are rebuilt
    GrassLodPolicy policy;
    float boundScale = 0.0f;
    std::uint32_t instanceBudget = 0;
    bool frustumCulling = false;
    std::vector<GrassSelectionView> views;  // in placement order
    float midrangeFarFraction = 0.0f;       // 0 while midrange clusters are off

    // Member by member in declaration order, floats by IEEE equality: -0 equals 0, and a NaN
    // anywhere makes the keys unequal, so such a frame never reuses a selection.
    bool operator==(const GrassSelectionKey&) const = default;
};

// The far blade fraction as the key holds it: only midrange clusters read it.
float GrassSelectionFarFraction(const InteractiveGrassSettings& settings);

// The key of a frame from its settings and the values computed for it.
GrassSelectionKey BuildGrassSelectionKey(std::uint64_t generation, const InteractiveGrassSettings& settings,
                                         const GrassLodPolicy& policy, float boundScale,
                                         std::vector<GrassSelectionView> views);

// Empty, or the key of the last completed CPU selection.
class GrassSelectionCache {
public:
    // Replaces any held key completely.
    void Store(GrassSelectionKey key);
    void Clear() { key_.reset(); }
    bool HasKey() const { return key_.has_value(); }
    // Null while empty.
    const GrassSelectionKey* Key() const { return key_ ? &*key_ : nullptr; }
    // A hit: a key is held and equals `key`.
    bool Matches(const GrassSelectionKey& key) const { return key_.has_value() && *key_ == key; }

private:
    std::optional<GrassSelectionKey> key_;
};

}  // namespace Fast::Tavro
