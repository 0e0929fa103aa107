/*
 * Checks the frame's draw stream, then lists it and whatever the native scene view adds in a table
 * of untyped pointers looked up by capability. Publish clears the table first and adds the camera
 * only once the semantic view is accepted. The Resolve calls go back through that table, so after
 * Reset or a refused Publish they find nothing from an earlier frame.
 */
#include "fast/backends/vulkan_pica/pica_scene_publication_adapter.h"

namespace Fast::Tavro {

using Renderer3ds::PicaSceneCapability;

namespace {

std::size_t Slot(PicaSceneCapability capability) { return static_cast<std::size_t>(capability); }

}  // namespace

void PicaScenePublicationAdapter::Reset() {
    frame_id_ = 0;
    draw_stream_ = Renderer3ds::NoDrawStream();
    semantic_view_ = {};
    publications_ = {};
}

bool PicaScenePublicationAdapter::Publish(std::uint64_t frameId, const PicaSceneFrame& frame,
                                          const NativeSceneView& view) {
    Reset();
    if (frameId == 0 || !frame.Active() || frame.FrameId() != frameId) return false;
    draw_stream_ = frame.ResolvedDrawStream();
    // NoDrawStream carries layout version 0, so a frame without a stream is refused here. The copy
    // already sits in the member by now, hence the second Reset.
    if (draw_stream_.layout_version != Renderer3ds::PicaResolvedDrawStreamView::kLayoutVersion ||
        draw_stream_.frame_id == 0 || !Renderer3ds::PicaDrawStreamBindingsConsistent(draw_stream_)) {
        Reset();
        return false;
    }
    frame_id_ = frameId;
    const auto publish = [&](PicaSceneCapability capability, const void* data, std::uint64_t generation) {
        publications_[Slot(capability)] = Renderer3ds::BuildPicaSceneCapabilityPublication(
            capability, data, Renderer3ds::PicaSceneCapabilitySchemaVersion(capability), generation, frameId);
    };
    // The address has to be the member's, not a local's, because the table keeps it after Publish
    // returns.
    publish(PicaSceneCapability::ResolvedDrawStream, &draw_stream_, frame.FrameId());

    // Equal frame ids are not enough: the semantic view points into the scene frame it was built
    // from, so that must be this very object.
    if (view.Active() && view.FrameId() == frameId && view.PicaFrame() == &frame) {
        semantic_view_ = view.SharedSemanticView();
        if (semantic_view_.Available()) {
            publish(PicaSceneCapability::SemanticSceneView, &semantic_view_, semantic_view_.generation);
            const NativeSceneView::Camera& camera = view.CurrentPerspective();
            if (camera && camera->has_camera) {
                // The camera stays in the scene view's storage, so its entry carries that view's
                // generation.
                publish(PicaSceneCapability::PerspectiveCamera, &*camera, view.Generation());
            }
        } else {
            semantic_view_ = {};
        }
    }
    return View().Valid();
}

Fast::Renderer::ExtensionScenePublicationTableView PicaScenePublicationAdapter::View() const {
    return {frame_id_, publications_};
}

const void* PicaScenePublicationAdapter::Resolve(PicaSceneCapability capability) const {
    const auto* entry = View().Find(Renderer3ds::PicaSceneCapabilityIdentity(capability));
    // Another schema version counts as absent, since the typed callers cast the pointer without a
    // further check.
    if (entry == nullptr || entry->schema_version != Renderer3ds::PicaSceneCapabilitySchemaVersion(capability)) {
        return nullptr;
    }
    return entry->data;
}

const Renderer3ds::PicaResolvedDrawStreamView* PicaScenePublicationAdapter::ResolveDrawStream() const {
    return static_cast<const Renderer3ds::PicaResolvedDrawStreamView*>(Resolve(PicaSceneCapability::ResolvedDrawStream));
}

const Renderer3ds::PicaSemanticSceneView* PicaScenePublicationAdapter::ResolveSemanticView() const {
    return static_cast<const Renderer3ds::PicaSemanticSceneView*>(Resolve(PicaSceneCapability::SemanticSceneView));
}

const Renderer3ds::PicaPerspectiveCameraState* PicaScenePublicationAdapter::ResolvePerspectiveCamera() const {
    return static_cast<const Renderer3ds::PicaPerspectiveCameraState*>(Resolve(PicaSceneCapability::PerspectiveCamera));
}

}  // namespace Fast::Tavro
