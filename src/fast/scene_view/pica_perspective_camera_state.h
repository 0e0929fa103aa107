#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {

// The title's latest perspective camera. Matrices are column-major (index = column * 4 + row), clip
// depth 0 to 1, right-handed, looking down -z.
struct PicaPerspectiveCameraState {
    std::uint64_t revision = 0;
    std::uint32_t source_block = 0;   // guest code address of the routine that set the projection
    std::uint32_t source_return = 0;  // guest return address of that routine
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
    std::array<float, 16> projection{};
    std::array<float, 3> eye{};     // world space; valid only with has_camera
    std::array<float, 3> target{};  // world space; valid only with has_camera
    std::array<float, 16> world_to_clip{};  // projection x view; valid only with has_camera
    bool has_camera = false;
};

}  // namespace Fast::Renderer3ds
