#pragma once

// The renderer's one record of the current frame's scene: the scene frame of the frame id, the camera
// and view family the title used, and those of the previous distinct publication, so that temporal
// effects can tell whether history carries over. Publishing the same content again changes nothing.
// It does not own the scene frame; every query checks the frame still records the published id.
// Render thread only; what it hands out stays valid until the next publication or Reset.

#include <cstdint>
#include <optional>
#include <span>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/backends/vulkan_pica/pica_semantic_scene_view.h"
#include "fast/backends/vulkan_pica/pica_view_family.h"
#include "fast/records/pica_frame_temporal_sample.h"
#include "fast/scene_view/pica_perspective_camera_state.h"

namespace Fast::Tavro {

class NativeSceneView {
public:
    using Camera = std::optional<Renderer3ds::PicaPerspectiveCameraState>;
    using Family = std::optional<Renderer3ds::PicaViewFamily>;

    // Each returns whether the scene is published after the call. A refused publication withdraws.
    // Publish derives the single-view family from the camera (none without one).
    bool Publish(std::uint64_t frameId, const PicaSceneFrame& frame, const Camera& camera);
    bool PublishResolved(std::uint64_t frameId, const PicaSceneFrame& frame, const Camera& camera,
                         const Family& family);
    // The first view's camera goes with the family; an invalid family withdraws.
    bool PublishViewFamily(std::uint64_t frameId, const PicaSceneFrame& frame,
                           const Renderer3ds::PicaViewFamily& family);
    // Withdraws; the generation moves only when something was held, and all history is lost.
    void Reset();

    // The frame still records the published, non-zero frame id.
    bool Active() const;
    std::uint64_t FrameId() const;
    std::uint64_t Generation() const { return generation_; }
    const PicaSceneFrame* PicaFrame() const;
    // A never-available sample while not active.
    const Renderer3ds::PicaFrameTemporalSample& TemporalSample() const;
    const Camera& CurrentPerspective() const { return current_perspective_; }
    const Camera& PreviousPerspective() const { return previous_perspective_; }
    const Family& CurrentViewFamily() const { return current_view_family_; }
    const Family& PreviousViewFamily() const { return previous_view_family_; }
    // Both cameras present with their views known.
    bool CameraHistoryAvailable() const;
    // Both families valid, and the same family of the same views.
    bool ViewFamilyHistoryAvailable() const;
    std::span<const Renderer3ds::PicaResolvedDrawRecord> Draws() const;
    // The empty view (version 0) while not active.
    Renderer3ds::PicaSemanticSceneView SharedSemanticView() const;
    std::optional<Renderer3ds::PicaSemanticDrawDescription> DescribeDraw(std::uint64_t index) const;

private:
    void Withdraw();

    const PicaSceneFrame* frame_ = nullptr;
    std::uint64_t frame_id_ = 0;
    std::uint64_t generation_ = 0;  // 0: never published
    std::uint64_t next_generation_ = 1;
    Camera current_perspective_;
    Camera previous_perspective_;
    Family current_view_family_;
    Family previous_view_family_;
};

}  // namespace Fast::Tavro
