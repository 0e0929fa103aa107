#pragma once

// The set of views a frame renders together, and when two cameras count as the same for history.

#include <array>
#include <cstdint>

#include "fast/scene_view/pica_perspective_camera_state.h"

namespace Fast::Renderer3ds {

enum class PicaViewEye : std::uint8_t {
    Single = 0,
    First = 1,
    Second = 2,
};

struct PicaView {
    std::uint32_t view_kind = 0;  // 1 perspective; anything else is invalid
    std::uint64_t view_id = 0;    // 0 is invalid
    std::uint64_t primary_revision = 0;
    std::uint64_t secondary_revision = 0;
    PicaViewEye eye = PicaViewEye::Single;
    PicaPerspectiveCameraState camera;
};

struct PicaViewFamily {
    static constexpr std::uint32_t kPerspectiveFamily = 1;
    static constexpr std::uint32_t kPerspectiveView = 1;

    std::uint32_t family_kind = 0;  // 1 perspective; anything else is invalid
    std::uint64_t family_id = 0;    // 0 is invalid
    std::uint8_t view_count = 0;    // 1 or 2
    std::array<PicaView, 2> views{};  // all zero at and beyond view_count

    // One Single view, or two distinct views First then Second.
    bool Valid() const;
};

// The single-view family a plain camera publishes: family and view id 1, both revisions the camera's.
PicaViewFamily SingleViewFamily(const PicaPerspectiveCameraState& camera);

// With a non-zero revision on either side the revisions and the view-known flags decide; otherwise
// every field but the projection, floats by ordinary equality (a NaN is never the same).
bool SamePerspectiveState(const PicaPerspectiveCameraState& a, const PicaPerspectiveCameraState& b);

// Same kind, id and count, and every view the same in identity, revisions, eye and camera.
bool SameViewFamily(const PicaViewFamily& a, const PicaViewFamily& b);

// Both valid and the same family of the same views: history carries over from one to the other.
bool ViewFamilyHistoryContinues(const PicaViewFamily& previous, const PicaViewFamily& current);

}  // namespace Fast::Renderer3ds
