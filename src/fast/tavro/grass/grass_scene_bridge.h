#pragma once

// Where recognised grass surfaces meet the frame's grass pass. Every recognised grass source or
// overlay draw is published here as one `GrassSceneMesh`; the grass pass matches meshes by texture
// and render-target scope, the frame start prunes old entries. Static draws keep the transform they
// were first seen with (static anchors); overlays whose geometry or texture mapping animates are
// excluded for as long as their history lives. Overlay sets and the mask measurement are not built
// in this version: `OverlaysFor` finds none, no masks are observed and no highlight is drawn.

#include <chrono>
#include <cstddef>
#include <cstdint>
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

    static GrassSceneBridge& Instance();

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

    // The overlays lying over a grass source. None in this version.
    std::shared_ptr<const GrassOverlaySet> OverlaysFor(const GrassSceneMesh& source);
    // The footprints of overlays seen thinning grass. None in this version.
    std::vector<GrassOverlayFootprint> ObservedMasks() const;
    // Asks for the overlay texture's mask to be outlined in the scene (none: stop); the request is
    // kept, the outline itself is not drawn in this version.
    void HighlightMask(const std::optional<GrassTextureSelector>& mask);
    // The latest highlight request.
    std::optional<GrassTextureSelector> HighlightedMask() const;
    // The lines outlining the highlighted mask in `scope`: none in this version.
    WorldDebugLineSet MaskHighlight(const GrassSceneScope& scope) const;

private:
    GrassSceneBridge() = default;

    void ResolveStaticAnchorLocked(GrassSceneMesh& mesh);
    void IndexMeshLocked(const GrassSceneMesh& mesh);
    void UnindexMeshLocked(const GrassSceneMesh& mesh);
    void EraseMeshLocked(std::uint64_t instanceKey);
    void DropOverlayStateLocked(std::uint64_t instanceKey);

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
    std::unordered_map<std::uint64_t, MaskMeasurement> measurements_;
    std::uint64_t generation_ = 0;
    std::uint64_t maskRequestFrame_ = 0;
    std::optional<GrassTextureSelector> highlight_;
    std::chrono::steady_clock::time_point highlightDeadline_{};
};

}  // namespace Fast::Tavro
