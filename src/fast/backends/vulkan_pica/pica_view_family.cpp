/*
 * Builds, validates and compares the views of a frame. Two comparisons differ in strictness:
 * SameViewFamily also demands equal revisions and camera state, while ViewFamilyHistoryContinues
 * looks only at validity, ids and count, so a moving camera keeps its history.
 */
#include "fast/backends/vulkan_pica/pica_view_family.h"

#include <algorithm>

namespace Fast::Renderer3ds {

namespace {

bool ViewIdentified(const PicaView& view) {
    return view.view_kind == PicaViewFamily::kPerspectiveView && view.view_id != 0;
}

template <std::size_t N>
bool SameFloats(const std::array<float, N>& a, const std::array<float, N>& b) {
    // Element by element: a NaN never equals, a signed zero does.
    for (std::size_t i = 0; i < N; ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

// Bounds the loops by the array: a view_count of 5 still visits two views. SameViewFamily relies
// on this because it never calls Valid().
std::size_t ViewsUsed(const PicaViewFamily& family) {
    return std::min<std::size_t>(family.view_count, family.views.size());
}

}  // namespace

bool PicaViewFamily::Valid() const {
    if (family_kind != kPerspectiveFamily || family_id == 0) return false;
    if (view_count == 1) return ViewIdentified(views[0]) && views[0].eye == PicaViewEye::Single;
    if (view_count == 2) {
        return ViewIdentified(views[0]) && ViewIdentified(views[1]) && views[0].view_id != views[1].view_id &&
               views[0].eye == PicaViewEye::First && views[1].eye == PicaViewEye::Second;
    }
    return false;
}

// The ids are constants, so history continues between any two families built here, whatever their
// cameras; a camera cut does not show in the ids.
PicaViewFamily SingleViewFamily(const PicaPerspectiveCameraState& camera) {
    PicaViewFamily family;
    family.family_kind = PicaViewFamily::kPerspectiveFamily;
    family.family_id = 1;
    family.view_count = 1;
    PicaView& view = family.views[0];
    view.view_kind = PicaViewFamily::kPerspectiveView;
    view.view_id = 1;
    view.primary_revision = camera.revision;
    view.secondary_revision = camera.revision;
    view.eye = PicaViewEye::Single;
    view.camera = camera;
    return family;
}

bool SamePerspectiveState(const PicaPerspectiveCameraState& a, const PicaPerspectiveCameraState& b) {
    // Equal non-zero revisions settle the matter without reading the floats, so a changed camera
    // must carry a new revision to be noticed. Revision 7 against 0 differs even if every float
    // matches.
    if (a.revision != 0 || b.revision != 0) return a.revision == b.revision && a.has_camera == b.has_camera;
    if (a.source_block != b.source_block || a.source_return != b.source_return) return false;
    const std::array<float, 6> frustumA = {a.left, a.right, a.bottom, a.top, a.near, a.far};
    const std::array<float, 6> frustumB = {b.left, b.right, b.bottom, b.top, b.near, b.far};
    return SameFloats(frustumA, frustumB) && SameFloats(a.eye, b.eye) && SameFloats(a.target, b.target) &&
           SameFloats(a.world_to_clip, b.world_to_clip) && a.has_camera == b.has_camera;
}

bool SameViewFamily(const PicaViewFamily& a, const PicaViewFamily& b) {
    // Two default families pass as the same here, though neither is valid. Equal counts also let
    // the loop below use a's count for both.
    if (a.family_kind != b.family_kind || a.family_id != b.family_id || a.view_count != b.view_count) return false;
    for (std::size_t i = 0; i < ViewsUsed(a); ++i) {
        const PicaView& x = a.views[i];
        const PicaView& y = b.views[i];
        if (x.view_kind != y.view_kind || x.view_id != y.view_id || x.primary_revision != y.primary_revision ||
            x.secondary_revision != y.secondary_revision || x.eye != y.eye ||
            !SamePerspectiveState(x.camera, y.camera)) {
            return false;
        }
    }
    return true;
}

bool ViewFamilyHistoryContinues(const PicaViewFamily& previous, const PicaViewFamily& current) {
    if (!previous.Valid() || !current.Valid()) return false;
    if (previous.family_id != current.family_id || previous.view_count != current.view_count) return false;
    for (std::size_t i = 0; i < ViewsUsed(current); ++i) {
        // Views are matched by position: ids 1, 2 followed by 2, 1 break the history.
        if (previous.views[i].view_id != current.views[i].view_id) return false;
    }
    return true;
}

}  // namespace Fast::Renderer3ds
