#pragma once

// Where recognised grass surfaces meet the frame's grass pass. Every recognised grass source or
// overlay draw is published here as one `GrassSceneMesh`; the grass pass matches meshes by texture
// and render-target scope, the frame start prunes old entries. Static draws keep the transform they
// were first seen with (static anchors); overlays whose geometry or texture mapping animates are
// excluded for as long as their history lives. For each grass source the bridge also keeps the set of
// overlay triangles lying over it, and measures in the background, while the settings panel asks, how
// much of the source each overlay covers.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fast/tavro/grass/grass_scene_mesh.h"
#include "fast/tavro/settings/grass_rules.h"
#include "tavro_native/scene/world_debug_line_set.h"

namespace Fast::Tavro {

class GrassSceneBridge {
public:
    struct StaticAnchor {
        std::uint64_t geometryId = 0;
        std::uint64_t positionHash = 0;
        std::uint64_t textureContentHash = 0;
        std::uint64_t targetKey = 0;
        std::uint64_t stamp = 0;  // last use
        std::uint16_t textureWidth = 0;
        std::uint16_t textureHeight = 0;
        std::uint8_t textureSlot = 0;
        std::array<float, 16> worldFromLocal{};  // as first observed
    };
    struct OverlayHistory {
        std::uint64_t uvTransformVersion = 0;
        std::uint64_t positionHash = 0;
        std::uint64_t targetKey = 0;
        std::uint64_t lastSeenFrame = 0;
        std::array<float, 16> worldFromLocal{};  // as first observed
        bool excluded = false;                   // sticky
    };
    struct PendingOverlayPlacement {
        std::uint64_t coverableVersion = 0;
        std::uint64_t sinceFrame = 0;
    };
    struct MaskMeasurement {
        std::uint64_t sourceKey = 0;
        std::uint64_t overlaySetVersion = 0;
        std::uint64_t generation = 0;
        std::vector<GrassOverlayFootprint> footprints;
    };

    static constexpr std::size_t kAnchorCapacity = 4096;
    static constexpr std::size_t kOverlayHistoryCapacity = 4096;
    // A covering change of the overlays is adopted only after it held this many frames.
    static constexpr std::uint64_t kOverlayDebounceFrames = 20;
    // More stored overlay sets than this purge them all.
    static constexpr std::size_t kOverlaySetCapacity = 256;

    static GrassSceneBridge& Instance();

    // Waits for a running mask measurement.
    ~GrassSceneBridge();
    GrassSceneBridge(const GrassSceneBridge&) = delete;
    GrassSceneBridge& operator=(const GrassSceneBridge&) = delete;

    // Meshes without geometry id, instance key, vertices or indices are ignored.
    void Publish(GrassSceneMesh mesh);
    // A null scope accepts every scope.
    GrassSceneMatch Match(const GrassTextureSelector& selector, const GrassSceneScope* scope) const;
    std::vector<GrassSceneMesh> Matching(const GrassTextureSelector& selector, const GrassSceneScope* scope) const;
    // The distinct grass textures published so far.
    std::vector<GrassTextureSelector> AvailableTextures() const;
    // Published meshes, overlays included.
    std::size_t Size() const;
    // Ages out entries last seen before `frame`.
    void PruneBeforeFrame(std::uint64_t frame);
    void RemoveInstance(std::uint64_t instanceKey);
    void RemoveRoom(std::uint64_t targetKey);
    void Clear();

    // The overlay triangles drawn later over `source` in its frame, target and sequence; null when
    // none covers it. The same inputs return the same set object; a change of the covering overlays
    // shows only once it held for 20 frames. May throw std::system_error when a mask measurement is
    // due and its thread cannot be started.
    std::shared_ptr<const GrassOverlaySet> OverlaysFor(const GrassSceneMesh& source);
    // The measured footprints of overlays over sources prepared in the last two frames, without their
    // triangles. Asking keeps measurements running.
    std::vector<GrassOverlayFootprint> ObservedMasks() const;
    // Chooses the overlay texture to outline (none: stop) for the next 500 ms.
    void HighlightMask(const std::optional<GrassTextureSelector>& mask);
    // The latest highlight request.
    std::optional<GrassTextureSelector> HighlightedMask() const;
    // The covered pieces of the highlighted overlay texture over the sources prepared in `scope`, at
    // most 16,384 lines.
    WorldDebugLineSet MaskHighlight(const GrassSceneScope& scope) const;

private:
    GrassSceneBridge();

    void ResolveStaticAnchorLocked(GrassSceneMesh& mesh);
    void IndexMeshLocked(const GrassSceneMesh& mesh);
    void UnindexMeshLocked(const GrassSceneMesh& mesh);
    void EraseMeshLocked(std::uint64_t instanceKey);
    void DropOverlayStateLocked(std::uint64_t instanceKey);
    // Both under the lock. Queueing starts at most one measurement, on a thread of its own over
    // private copies; collecting never waits.
    void QueueMaskMeasurement(const GrassSceneMesh& source, const std::vector<const GrassSceneMesh*>& overlays,
                              const std::shared_ptr<const GrassOverlaySet>& set);
    void CollectMaskMeasurement() const;

    mutable std::mutex mutex_;
    std::unordered_map<std::uint64_t, GrassSceneMesh> meshes_;
    std::unordered_map<std::uint64_t, std::unordered_set<std::uint64_t>> textureIndex_;
    std::uint64_t overlayCount_ = 0;
    std::unordered_map<std::uint64_t, StaticAnchor> staticAnchors_;
    std::uint64_t anchorClock_ = 0;
    std::unordered_map<std::uint64_t, OverlayHistory> overlayHistory_;
    std::uint64_t latestFrame_ = 0;
    std::unordered_map<std::uint64_t, std::shared_ptr<const GrassOverlaySet>> overlaySets_;
    std::unordered_map<std::uint64_t, PendingOverlayPlacement> pendingPlacements_;
    std::unordered_map<std::uint64_t, GrassSceneScope> preparedScopes_;
    mutable std::unordered_map<std::uint64_t, MaskMeasurement> measurements_;
    mutable std::future<MaskMeasurement> pendingMeasurement_;
    std::uint64_t generation_ = 0;
    mutable std::uint64_t maskRequestFrame_ = 0;
    std::optional<GrassTextureSelector> highlight_;
    std::chrono::steady_clock::time_point highlightDeadline_{};
};

}  // namespace Fast::Tavro
