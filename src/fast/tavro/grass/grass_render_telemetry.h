#pragma once

#include <cstdint>
#include <mutex>

namespace Fast::Tavro {

// The outcome of the grass pass's frame preparation.
enum class GrassRenderStatus : std::uint8_t {
    Disabled = 0,
    GeometryProviderContractUnavailable = 1,
    PipelineUnavailable = 2,
    CameraUnavailable = 3,
    NoTextureRules = 4,
    ZeroBladeBudget = 5,
    TextureMasksUnavailable = 6,
    AssignedTextureNotOnEligibleSurface = 7,
    MatchingSurfacesInAnotherRenderTarget = 8,
    PlacementBuildingAsynchronously = 9,
    PlacementRulesRejectedEveryAnchor = 10,
    AnchorsOutsideVisibilityLimits = 11,
    Drawing = 12,
    RendererError = 13,
};

// The display name of a status; "unknown" for a value outside the list. A static string.
const char* GrassRenderStatusName(GrassRenderStatus status);

// The latest grass frame preparation as its readers see it. Frame 0: nothing was published.
struct GrassRenderTelemetrySnapshot {
    std::uint64_t frame = 0;
    std::uint64_t visibility_nodes = 0;  // shown as "tested_nodes"
    std::uint64_t candidate_clusters = 0;
    std::uint32_t visible_blades = 0;
    std::uint32_t draw_calls = 0;
    std::uint32_t cluster_instances = 0;
    std::uint32_t cluster_blades = 0;
    std::uint32_t prepared_draw_clusters = 0;
    std::uint32_t large_draw_clusters = 0;
    std::uint32_t maximum_cluster_members = 0;
    std::uint32_t capacity_limited_ranges = 0;
    std::uint64_t dynamic_upload_bytes = 0;
    std::uint64_t static_upload_bytes = 0;
    double placement_ms = 0.0;
    double selection_ms = 0.0;
    double upload_ms = 0.0;
    double cpu_ms = 0.0;
    bool gpu_compaction = false;
    GrassRenderStatus status = GrassRenderStatus::Disabled;
};

// The process-wide grass telemetry. This build has no grass pass to publish into it, so every
// snapshot is the empty one (frame 0).
class GrassRenderTelemetry {
public:
    static GrassRenderTelemetry& Instance();

    GrassRenderTelemetrySnapshot Snapshot() const;

private:
    GrassRenderTelemetry() = default;

    mutable std::mutex mMutex;
    GrassRenderTelemetrySnapshot mSnapshot;
};

}  // namespace Fast::Tavro
