// The in-process check every effect shader test relies on reports what the compiler refuses.

#include <gtest/gtest.h>

#include "shaders/shader_validation.h"

namespace {

constexpr const char* kCompute =
    "#version 450\nlayout(local_size_x = 8) in;\nlayout(set=0, binding=0) buffer Out { uint v[]; } o;\n"
    "void main() { o.v[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x; }\n";

TEST(ShaderValidation, PassesAValidTextAndReportsWhatDoesNotCompile) {
    EXPECT_EQ(effects_test::ShaderProblems(kCompute), "");
    const std::string undeclared = effects_test::ShaderProblems(
        "#version 450\nlayout(local_size_x = 1) in;\nvoid main() { float x = missing_value; }\n");
    EXPECT_NE(undeclared.find("missing_value"), std::string::npos) << undeclared;
    // The stage is the caller's: a compute text is no fragment program.
    EXPECT_NE(effects_test::ShaderProblems(kCompute, tavro_test::GlslStage::Fragment), "");
}

}  // namespace
