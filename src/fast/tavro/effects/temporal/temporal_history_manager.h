#pragma once

#include <cstdint>
#include <unordered_map>

#include "fast/tavro/effects/temporal/temporal_view.h"

namespace Fast::Tavro {

// Decides once per view and frame whether last frame's images still belong to the same camera.
// Used from the renderer's recording thread only.
class TemporalHistoryManager {
public:
    // The per-frame query; records the frame. A second call in the same frame returns the recorded
    // state and leaves the record alone.
    TemporalViewState Prepare(const TemporalViewInput& input);

    // Forgets every view and starts a new epoch.
    void Reset();
    void Invalidate(const SceneViewKey& key);
    std::uint64_t Epoch() const { return epoch_; }

    static std::uint64_t KeyHash(const SceneViewKey& key);

private:
    struct Record {
        TemporalViewInput input;
        TemporalViewState state;
    };
    struct KeyHasher {
        std::size_t operator()(const SceneViewKey& key) const { return KeyHash(key); }
    };

    std::uint64_t epoch_ = 0;
    std::unordered_map<SceneViewKey, Record, KeyHasher> records_;
};

}  // namespace Fast::Tavro
