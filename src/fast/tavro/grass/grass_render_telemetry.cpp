/*
 * Turns grass render statuses into display text and keeps the latest frame snapshot for its
 * readers. Publishing, reading and resetting each copy or replace the whole snapshot under one
 * mutex, so a reader never gets a mix of two frames.
 */
#include "fast/tavro/grass/grass_render_telemetry.h"

namespace Fast::Tavro {

const char* GrassRenderStatusName(GrassRenderStatus status) {
    // With no default case, compilers that check enum switches can point out a missing status;
    // values outside the list fall through to the return below.
    switch (status) {
        case GrassRenderStatus::Disabled: return "disabled";
        case GrassRenderStatus::GeometryProviderContractUnavailable: return "geometry-provider contract unavailable";
        case GrassRenderStatus::PipelineUnavailable: return "pipeline unavailable";
        case GrassRenderStatus::CameraUnavailable: return "camera unavailable";
        case GrassRenderStatus::NoTextureRules: return "no texture rules";
        case GrassRenderStatus::ZeroBladeBudget: return "zero blade budget";
        case GrassRenderStatus::TextureMasksUnavailable: return "texture masks unavailable";
        case GrassRenderStatus::AssignedTextureNotOnEligibleSurface:
            return "assigned texture is not on an eligible surface";
        case GrassRenderStatus::MatchingSurfacesInAnotherRenderTarget:
            return "matching surfaces belong to another render target";
        case GrassRenderStatus::PlacementBuildingAsynchronously: return "placement is building asynchronously";
        case GrassRenderStatus::PlacementRulesRejectedEveryAnchor: return "placement rules rejected every anchor";
        case GrassRenderStatus::AnchorsOutsideVisibilityLimits: return "all anchors are outside visibility limits";
        case GrassRenderStatus::Drawing: return "drawing";
        case GrassRenderStatus::RendererError: return "renderer error";
        case GrassRenderStatus::PipelinesPreparing: return "preparing";
    }
    return "unknown";
}

GrassRenderTelemetry& GrassRenderTelemetry::Instance() {
    // The language makes initialization of a local static thread-safe, so the first calls may come
    // from several threads at once.
    static GrassRenderTelemetry telemetry;
    return telemetry;
}

// Replaces the earlier snapshot entirely; nothing is merged or accumulated here.
void GrassRenderTelemetry::Publish(const GrassRenderTelemetrySnapshot& snapshot) {
    const std::lock_guard lock(mMutex);
    mSnapshot = snapshot;
}

GrassRenderTelemetrySnapshot GrassRenderTelemetry::Snapshot() const {
    const std::lock_guard lock(mMutex);
    // The returned copy is made before the lock is released, so the caller can read it without
    // holding the mutex.
    return mSnapshot;
}

void GrassRenderTelemetry::Reset() {
    const std::lock_guard lock(mMutex);
    // The default snapshot has frame 0 and status Disabled, the same as before the first publish.
    mSnapshot = {};
}

}  // namespace Fast::Tavro
