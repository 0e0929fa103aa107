// The contact-shadow compute programs: each length compiles with the reference compiler and passes
// the SPIR-V validator, with its read count and the interface the recording binds.

#include <gtest/gtest.h>

#include <string>

#include "fast/pica/contact_shadow_dispatch.h"
#include "fast/tavro/shadows/contact_shadow_compute_shader.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/spirv_in_process.h"

namespace Fast::Tavro {
namespace {

// Each variant's program must start with its own READ_COUNT line, compile through glslang and give
// SPIR-V that passes validation. The text of one variant is then searched for the declarations the
// recording depends on, and the next test checks the push-constant layout against the C++ record.
TEST(ContactShadowComputeShader, EveryLengthCompilesAndValidates) {
    struct Case {
        std::uint32_t variant;
        const char* readCount;
    };
    // Variants 0, 1 and 2 read 2, 3 and 4 times. Variant 7 stands for a value past the last
    // program and must give the same count as variant 2.
    for (const Case& c : {Case{0, "2"}, Case{1, "3"}, Case{2, "4"}, Case{7, "4"}}) {
        SCOPED_TRACE(c.variant);
        const std::string text = ContactShadowComputeShader(c.variant);
        // rfind with position 0 can match only at the very start, so a result of 0 means the text
        // begins with these two lines. The closing newline keeps a count of 3 from matching a
        // longer number such as 30.
        EXPECT_EQ(text.rfind(std::string("#version 450\n#define READ_COUNT ") + c.readCount + "\n", 0), 0u);
        const tavro_test::GlslangValidatorResult compiled =
            tavro_test::RunGlslangValidator(text, tavro_test::GlslStage::Compute);
        EXPECT_EQ(compiled.exit_code, 0) << compiled.output;
        const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(text, tavro_test::GlslStage::Compute);
        EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    }
    // The bindings and the push-constant block the recording fills.
    const std::string text = ContactShadowComputeShader(1);
    // The declarations are compared as exact text, so even a changed space or qualifier fails
    // here. Bindings 0, 2 and 1 are the depth texture, its sampler and the written mask.
    for (const char* declaration :
         {"layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;",
          "layout(set = 0, binding = 0) uniform texture2D depth_texture;",
          "layout(set = 0, binding = 2) uniform sampler depth_sampler;",
          "layout(set = 0, binding = 1, r8) uniform restrict writeonly image2D output_shadow;",
          "layout(push_constant, std430) uniform Params {"}) {
        EXPECT_NE(text.find(declaration), std::string::npos) << declaration;
    }
    EXPECT_EQ(kContactShadowPushConstantBytes, 48u);
}

// The reflection of the push-constant block: 48 bytes in the order of the dispatch record.
TEST(ContactShadowComputeShader, ThePushConstantBlockMatchesTheDispatchRecord) {
    // The -q option makes glslang print its reflection, which the searches below read as text.
    const tavro_test::GlslangValidatorResult reflected =
        tavro_test::RunGlslangValidator(ContactShadowComputeShader(0), tavro_test::GlslStage::Compute, {"-q"});
    ASSERT_EQ(reflected.exit_code, 0) << reflected.output;
    EXPECT_NE(reflected.output.find("Params: offset -1, type ffffffff, size 48,"), std::string::npos) << reflected.output;
    struct Member {
        const char* name;
        std::size_t offset;
    };
    // The expected offsets come from offsetof on the C++ record, so moving a field in either the
    // record or the GLSL block without the other fails.
    for (const Member& m : {Member{"Params.screen_size", offsetof(ContactShadowDispatch, screen_size)},
                            Member{"Params.light_offset", offsetof(ContactShadowDispatch, light_offset)},
                            Member{"Params.light_coordinate", offsetof(ContactShadowDispatch, light_coordinate)},
                            Member{"Params.surface_thickness", offsetof(ContactShadowDispatch, surface_thickness)},
                            Member{"Params.opacity", offsetof(ContactShadowDispatch, opacity)},
                            Member{"Params.blur", offsetof(ContactShadowDispatch, blur)},
                            Member{"Params.taa_frame_count", offsetof(ContactShadowDispatch, taa_frame_count)}}) {
        const std::string line = std::string(m.name) + ": offset " + std::to_string(m.offset);
        EXPECT_NE(reflected.output.find(line), std::string::npos) << line << "\n" << reflected.output;
    }
}

}  // namespace
}  // namespace Fast::Tavro
