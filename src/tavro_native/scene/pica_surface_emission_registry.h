#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace Fast::Renderer3ds {

// Carries the brightness the renderer measures on emissive surfaces (by texture content hash) back to
// the scene light capture. The capture says which surfaces it wants and reads the strengths of the
// last finished render frame; the render thread measures the followed surfaces during its frame. A
// surface never measured counts as fully bright, and a measurement lasts until the surface is measured
// again or no longer wanted, so the capture runs one or more frames behind by design.
class PicaSurfaceEmissionRegistry {
public:
    static PicaSurfaceEmissionRegistry& Instance();

    // Capture side.
    void Follow(std::span<const std::uint64_t> ids);
    float Strength(std::uint64_t id) const;

    // Render side, BeginFrame once at the start of every render frame.
    void BeginFrame();
    bool Follows(std::uint64_t id) const;
    void Observe(std::uint64_t id, float strength);

private:
    mutable std::mutex mutex;
    std::unordered_set<std::uint64_t> requested;            // guarded by mutex
    std::unordered_map<std::uint64_t, float> strengths;     // guarded by mutex
    std::unordered_set<std::uint64_t> followed;             // render thread only
    std::unordered_map<std::uint64_t, float> observed;      // render thread only
};

}  // namespace Fast::Renderer3ds
