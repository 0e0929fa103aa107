/*
 * Builds the camera motion and temporal anti-aliasing compute shaders and expects the shared
 * validator to report no problems with either.
 */
#include <gtest/gtest.h>

#include "fast/tavro/effects/shaders/view_orientation_shader_library.h"
#include "fast/tavro/effects/temporal/camera_motion_shader.h"
#include "fast/tavro/effects/temporal/temporal_aa_shader.h"
#include "shaders/shader_validation.h"

namespace Fast::Tavro {
namespace {

TEST(TemporalShaders, CompileAndValidate) {
    EXPECT_EQ(effects_test::ShaderProblems(BuildCameraMotionComputeShader()), "");
    EXPECT_EQ(effects_test::ShaderProblems(BuildTemporalAaComputeShader()), "");
}

TEST(TemporalShaders, CameraMotionIncludesTheSharedOrientationText) {
    const std::string text = BuildCameraMotionComputeShader();
    // The library text must appear verbatim, so an edited private copy fails.
    EXPECT_NE(text.find(ViewOrientationShaderLibrary()), std::string::npos);
    // Building twice must give identical text.
    EXPECT_EQ(text, BuildCameraMotionComputeShader());
}

}  // namespace
}  // namespace Fast::Tavro
