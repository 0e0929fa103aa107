#pragma once

#include <array>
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
    PipelinesPreparing = 14,  // skipped until the preparation workers hand the pipelines over
};

// The display name of a status; "unknown" for a value outside the list. A static string.
const char* GrassRenderStatusName(GrassRenderStatus status);

// The latest grass frame preparation as its readers see it. Frame 0: nothing was published. The
// comments name the labels the diagnostic line shows a field under where they differ.
struct GrassRenderTelemetrySnapshot {
    std::uint64_t frame = 0;
    std::uint64_t meshes = 0;
    std::uint64_t textures = 0;
    std::uint64_t rules = 0;
    std::uint64_t masks = 0;
    std::uint64_t matches = 0;
    std::uint64_t scoped = 0;
    std::uint64_t placements = 0;
    std::uint64_t cache_hits = 0;    // "cache=%zu/%zu"
    std::uint64_t cache_misses = 0;
    std::uint64_t pending = 0;
    std::uint64_t world_cache_size = 0;  // third value of "world_cache"
    std::uint64_t clusters = 0;
    std::uint64_t visibility_nodes = 0;  // "tested_nodes"
    std::uint64_t candidate_clusters = 0;
    std::uint64_t world_cache_hits = 0;    // first value of "world_cache"
    std::uint64_t world_cache_misses = 0;  // second value of "world_cache"
    std::array<std::uint64_t, 2> async_builds{};  // first and second value of "async_build"
    std::uint64_t anchors = 0;
    std::uint64_t evaluated = 0;
    std::uint32_t visible_blades = 0;
    std::uint32_t draw_calls = 0;
    std::uint32_t cluster_instances = 0;
    std::uint32_t cluster_blades = 0;
    std::uint32_t prepared_draw_clusters = 0;
    std::uint32_t large_draw_clusters = 0;
    std::uint32_t maximum_cluster_members = 0;
    std::uint32_t capacity_limited_ranges = 0;
    std::uint32_t workers = 0;
    std::uint64_t upload_bytes = 0;  // dynamic plus static; first value of "upload"
    std::uint64_t dynamic_upload_bytes = 0;
    std::uint64_t static_upload_bytes = 0;
    std::uint64_t miss_geometry = 0;
    std::uint64_t miss_content = 0;
    double placement_ms = 0.0;    // "place_ms"
    double async_build_ms = 0.0;  // third value of "async_build"
    double selection_ms = 0.0;    // "select_ms"
    double upload_ms = 0.0;       // "copy_ms"
    double cpu_ms = 0.0;
    std::uint8_t drew = 0;
    bool gpu_compaction = false;
    GrassRenderStatus status = GrassRenderStatus::Disabled;
};

// The process-wide grass telemetry: one snapshot behind one mutex.
class GrassRenderTelemetry {
public:
    static GrassRenderTelemetry& Instance();

    GrassRenderTelemetry(const GrassRenderTelemetry&) = delete;
    GrassRenderTelemetry& operator=(const GrassRenderTelemetry&) = delete;

    void Publish(const GrassRenderTelemetrySnapshot& snapshot);
    GrassRenderTelemetrySnapshot Snapshot() const;
    // Every field back to zero.
    void Reset();

private:
    GrassRenderTelemetry() = default;

    mutable std::mutex mMutex;
    GrassRenderTelemetrySnapshot mSnapshot;
};

}  // namespace Fast::Tavro
