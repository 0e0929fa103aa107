/*
 * Holds the camera and view family of the published scene frame together with those published
 * before them, and hands out the frame's data while it is still current. Every publishing path
 * ends in PublishResolved, which either moves the current state into the history or withdraws
 * everything. The frame is kept as a plain pointer, so it must stay alive until another one is
 * published or the view is reset. Readers go through Active, which checks the frame again on each
 * call.
 */
#include "fast/backends/vulkan_pica/native_scene_view.h"

#include <utility>

namespace Fast::Tavro {

using Renderer3ds::PicaFrameTemporalSample;
using Renderer3ds::PicaViewFamily;

namespace {

// Version 0 is never available; one phase at its end, as a frame without interpolation.
const PicaFrameTemporalSample& UnavailableSample() {
    static const PicaFrameTemporalSample unavailable = [] {
        PicaFrameTemporalSample sample{};
        sample.version = 0;
        sample.subframes = 1;
        sample.subframeIndex = 0;
        sample.alpha = 1.0f;
        return sample;
    }();
    return unavailable;
}

// Frame id 0 means no frame and never matches, even if the frame itself reports 0.
bool FrameRecords(const PicaSceneFrame& frame, std::uint64_t frameId) {
    return frameId != 0 && frame.Active() && frame.FrameId() == frameId;
}

bool SameCamera(const NativeSceneView::Camera& a, const NativeSceneView::Camera& b) {
    // After this check both are present or both empty, so testing one is enough before
    // dereferencing the two.
    if (a.has_value() != b.has_value()) return false;
    return !a || Renderer3ds::SamePerspectiveState(*a, *b);
}

bool SameFamily(const NativeSceneView::Family& a, const NativeSceneView::Family& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || Renderer3ds::SameViewFamily(*a, *b);
}

bool PresentAndValid(const NativeSceneView::Family& family) { return family && family->Valid(); }

}  // namespace

bool NativeSceneView::Publish(std::uint64_t frameId, const PicaSceneFrame& frame, const Camera& camera) {
    // A frame without a camera can still be published; it then has no view family either.
    if (!camera) return PublishResolved(frameId, frame, camera, std::nullopt);
    return PublishResolved(frameId, frame, camera, Renderer3ds::SingleViewFamily(*camera));
}

bool NativeSceneView::PublishResolved(std::uint64_t frameId, const PicaSceneFrame& frame, const Camera& camera,
                                      const Family& family) {
    // A missing family is accepted but an invalid one is not. Rejection also drops the history, so
    // the next successful publication starts without a previous camera.
    if (!FrameRecords(frame, frameId) || (family && !family->Valid())) {
        Withdraw();
        return false;
    }
    // Publishing the same frame again with equal state must not shift the history, or the previous
    // camera would become a copy of the current one. A new frame id always shifts it, even when
    // the camera has not moved.
    const bool unchanged = frame_ == &frame && frame_id_ == frameId && SameCamera(current_perspective_, camera) &&
                           SameFamily(current_view_family_, family);
    if (!unchanged) {
        // Copied first: the arguments may be this view's own optionals.
        Camera nextCamera = camera;
        Family nextFamily = family;
        // The current state moves to the history before it is overwritten. Publishing camera A for
        // frame 7 and B for frame 8 leaves A as previous and B as current.
        previous_perspective_ = std::move(current_perspective_);
        previous_view_family_ = std::move(current_view_family_);
        current_perspective_ = std::move(nextCamera);
        current_view_family_ = std::move(nextFamily);
        generation_ = next_generation_++;
    }
    frame_ = &frame;
    frame_id_ = frameId;
    return true;
}

bool NativeSceneView::PublishViewFamily(std::uint64_t frameId, const PicaSceneFrame& frame,
                                        const PicaViewFamily& family) {
    if (!family.Valid()) {
        Withdraw();
        return false;
    }
    return PublishResolved(frameId, frame, family.views[0].camera, family);
}

void NativeSceneView::Reset() { Withdraw(); }

void NativeSceneView::Withdraw() {
    const bool held = frame_ != nullptr || current_perspective_ || previous_perspective_ || current_view_family_ ||
                      previous_view_family_;
    frame_ = nullptr;
    frame_id_ = 0;
    // A view that held nothing keeps its generation, so repeated resets do not look like changes.
    if (!held) return;
    generation_ = next_generation_++;
    current_perspective_.reset();
    previous_perspective_.reset();
    current_view_family_.reset();
    previous_view_family_.reset();
}

// The frame object may since have ended or moved on to another id; the view then turns inactive by
// itself, but keeps its cameras as history for the next publication.
bool NativeSceneView::Active() const { return frame_ != nullptr && FrameRecords(*frame_, frame_id_); }

std::uint64_t NativeSceneView::FrameId() const { return Active() ? frame_id_ : 0; }

const PicaSceneFrame* NativeSceneView::PicaFrame() const { return Active() ? frame_ : nullptr; }

const PicaFrameTemporalSample& NativeSceneView::TemporalSample() const {
    return Active() ? frame_->TemporalSample() : UnavailableSample();
}

bool NativeSceneView::CameraHistoryAvailable() const {
    return Active() && current_perspective_ && previous_perspective_ && current_perspective_->has_camera &&
           previous_perspective_->has_camera;
}

bool NativeSceneView::ViewFamilyHistoryAvailable() const {
    // Two stored families are not enough: the later one must also continue the earlier.
    return Active() && current_view_family_ && previous_view_family_ &&
           Renderer3ds::ViewFamilyHistoryContinues(*previous_view_family_, *current_view_family_);
}

std::span<const Renderer3ds::PicaResolvedDrawRecord> NativeSceneView::Draws() const {
    return Active() ? frame_->Draws() : std::span<const Renderer3ds::PicaResolvedDrawRecord>{};
}

Renderer3ds::PicaSemanticSceneView NativeSceneView::SharedSemanticView() const {
    Renderer3ds::PicaSemanticSceneView view;
    // An inactive view returns the default description, with none of the fields below filled in.
    if (!Active()) return view;
    view.version = Renderer3ds::PicaSemanticSceneView::kVersion;
    view.frame_id = frame_id_;
    view.generation = generation_;
    view.draw_stream = frame_->ResolvedDrawStream();
    const PicaFrameTemporalSample& sample = frame_->TemporalSample();
    view.temporal_sample = sample.Available() ? &sample : nullptr;
    // These pointers lead into this object's own optionals, so the returned view must not be used
    // after the next publication or reset.
    view.current_view_family = PresentAndValid(current_view_family_) ? &*current_view_family_ : nullptr;
    view.previous_view_family = PresentAndValid(previous_view_family_) ? &*previous_view_family_ : nullptr;
    return view;
}

std::optional<Renderer3ds::PicaSemanticDrawDescription> NativeSceneView::DescribeDraw(std::uint64_t index) const {
    return SharedSemanticView().DescribeDraw(index);
}

}  // namespace Fast::Tavro
