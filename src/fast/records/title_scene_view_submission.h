#pragma once

#include <array>
#include <cstdint>

namespace Fast::Tavro {

// The frame's scene view as the title's runtime hands it to the renderer.
struct TitleSceneViewSubmission {
    std::uint32_t viewport_width = 0;
    std::uint32_t viewport_height = 0;
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
    std::array<float, 3> eye{};      // world space
    std::array<float, 3> forward{};  // view direction, not a target point
    bool has_camera = false;
    std::uint64_t scene_source_identity = 0;  // 0: none
};

}  // namespace Fast::Tavro
