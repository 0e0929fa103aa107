#pragma once

// The frame's scene-capability table, filled from the scene frame and the native scene view: the
// draw stream always, the semantic view when the scene view published the same frame, the camera
// when its view is known. The entries point into this object and into the scene view, so the table
// holds only while both are unchanged; for that the adapter never moves. Render thread only.

#include <array>
#include <cstdint>

#include "fast/backends/vulkan_pica/native_scene_view.h"
#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/backends/vulkan_pica/pica_semantic_scene_view.h"
#include "fast/scene_view/pica_perspective_camera_state.h"
#include "fast/tavro/effects/scene/extension_scene_capability.h"
#include "fast/tavro/effects/scene/pica_scene_capability.h"

namespace Fast::Tavro {

class PicaScenePublicationAdapter {
public:
    PicaScenePublicationAdapter() = default;
    PicaScenePublicationAdapter(const PicaScenePublicationAdapter&) = delete;
    PicaScenePublicationAdapter& operator=(const PicaScenePublicationAdapter&) = delete;
    PicaScenePublicationAdapter(PicaScenePublicationAdapter&&) = delete;
    PicaScenePublicationAdapter& operator=(PicaScenePublicationAdapter&&) = delete;

    // Refills the table; false, leaving it empty, unless the frame records the id with a consistent
    // draw stream. Returns whether the table is valid.
    bool Publish(std::uint64_t frameId, const PicaSceneFrame& frame, const NativeSceneView& view);
    void Reset();

    std::uint64_t FrameId() const { return frame_id_; }
    Fast::Renderer::ExtensionScenePublicationTableView View() const;
    // Null unless published with the expected schema.
    const Renderer3ds::PicaResolvedDrawStreamView* ResolveDrawStream() const;
    const Renderer3ds::PicaSemanticSceneView* ResolveSemanticView() const;
    const Renderer3ds::PicaPerspectiveCameraState* ResolvePerspectiveCamera() const;

private:
    const void* Resolve(Renderer3ds::PicaSceneCapability capability) const;

    std::uint64_t frame_id_ = 0;
    Renderer3ds::PicaResolvedDrawStreamView draw_stream_ = Renderer3ds::NoDrawStream();
    Renderer3ds::PicaSemanticSceneView semantic_view_;
    std::array<Fast::Renderer::ExtensionSceneCapabilityPublication, Renderer3ds::kPicaSceneCapabilityCount>
        publications_{};
};

}  // namespace Fast::Tavro
