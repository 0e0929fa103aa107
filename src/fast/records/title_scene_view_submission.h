#pragma once

#include <array>
#include <cstdint>

namespace Fast::Tavro {

// The frame's scene view as the title's runtime hands it to the renderer.
struct TitleSceneViewSubmission {
    // The guest code that set the projection up, and the address it returns to.
    std::uint32_t source_block = 0;
    std::uint32_t source_return = 0;
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
    std::array<float, 3> eye{};      // world space
    std::array<float, 3> forward{};  // view direction, not a target point
    bool has_camera = false;
    std::uint64_t scene_source_identity = 0;  // the scene id plus 1; 0: none
};

}  // namespace Fast::Tavro
