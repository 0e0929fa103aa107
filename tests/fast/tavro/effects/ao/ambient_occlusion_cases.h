#pragma once

// The visibility table shared by the CPU test and the GPU run of the GLSL library: finite inputs only,
// where both forms must agree.

#include <array>

namespace ao_test {

struct VisibilityCase {
    float visibility;
    float alpha;     // normal guide alpha
    float coverage;  // ambient guide alpha as scene coverage
    std::array<float, 4> guide;
    float visibility_of_alpha;  // mix(1, v, response(alpha))
    float scene;                // mix(1, v, coverage)
    std::array<float, 3> rgb;
};

inline constexpr VisibilityCase kFiniteCases[] = {
    // Scene visibility: no coverage, full coverage, half coverage.
    {0.2f, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.2f, 1.0f, {0.2f, 0.2f, 0.2f}},
    {0.2f, 0.5f, 1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0.2f, {1.0f, 1.0f, 1.0f}},
    {0.2f, 0.75f, 0.5f, {0.0f, 0.0f, 0.0f, 0.49f}, 0.6f, 0.6f, {0.6f, 0.6f, 0.6f}},
    // Values outside their ranges are clamped first.
    {1.5f, 1.0f, 2.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f}},
    {-0.5f, 0.0f, -1.0f, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, {1.0f, 1.0f, 1.0f}},
    {-0.5f, 2.0f, 0.25f, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.75f, {0.0f, 0.0f, 0.0f}},
    // A per-channel guide (alpha at least 0.5) overrides the normal guide's response.
    {0.4f, 0.5f, 1.0f, {1.0f, 0.5f, 0.0f, 0.5f}, 1.0f, 0.4f, {0.4f, 0.7f, 1.0f}},
    {0.4f, 1.0f, 0.0f, {2.0f, -1.0f, 0.25f, 1.0f}, 0.4f, 1.0f, {0.4f, 1.0f, 0.85f}},
};

}  // namespace ao_test
