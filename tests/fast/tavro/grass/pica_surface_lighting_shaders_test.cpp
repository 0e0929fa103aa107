// The surface lighting atlas shaders: the vertex text over a generated program, with and without the
// surface shader, and every fragment pair pass the reference compiler and the validator.

#include "fast/tavro/grass/pica_surface_lighting_shaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using Fast::Renderer3ds::BuildPicaSurfaceLightingFragmentShader;
using Fast::Renderer3ds::BuildPicaSurfaceLightingVertexShader;
using Fast::Renderer3ds::PicaVertexShaderHookLayout;

// The layout is a copy held beside the shader, so a test can change it while the generated source
// stays as it was. Its offsets index into shader.source, so the two must come from the same
// generation.
struct LightingProgram {
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    PicaVertexShaderHookLayout layout;
};

// A generated program with the transform and surface parts of a recognised one: projection 0,
// view 4, model 7, normal input 1; lighting boolean 9, tint boolean 15 on input 3.
LightingProgram GeneratedLighting() {
    LightingProgram program;
    const auto draw = pica_vertex_test::PassThroughDraw();
    std::string error;
    // EXPECT is used because the ASSERT macros only work in functions that return void, and this
    // one returns the program.
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, program.shader, &error))
        << error;
    program.layout = program.shader.temporal_program->hook_layout;
    // Only the byte tables are replaced. The offsets and text_length stay those of the generated
    // text, and the vertex tests rely on that when they cut the source at them.
    program.layout.transform.bytes = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    program.layout.surface.bytes = {0, 9, 30, 31, 15, 3, 32, 1, 33, 0, 80, 83, 86, 40, 0, 40, 1, 40, 2,
                                    255, 255, 41, 0, 41, 1, 41, 2};
    return program;
}

// Checks the text along two routes: the validator run reports through its exit code, and the
// in-process compile yields SPIR-V words that are then validated themselves. The checks are
// EXPECTs, so a failure on one route does not hide the result of the other.
void ExpectValid(const std::string& text, tavro_test::GlslStage stage, const std::string& what) {
    const tavro_test::GlslangValidatorResult result = tavro_test::RunGlslangValidator(text, stage);
    EXPECT_EQ(result.exit_code, 0) << what << ": " << result.output;
    std::string problems;
    const std::vector<std::uint32_t> words = tavro_test::CompileGlslInProcess(text, stage, problems);
    EXPECT_FALSE(words.empty()) << what << ": " << problems;
    // No words means the compile has already been reported as failed; validating an empty module
    // would only add a second, misleading failure.
    if (!words.empty()) {
        EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "") << what;
    }
}

TEST(PicaSurfaceLightingShaders, VertexTextPlacesEachVertexOnItsTexel) {
    const LightingProgram program = GeneratedLighting();
    const std::string& source = program.shader.source;
    for (const bool lighting : {false, true}) {
        SCOPED_TRACE(lighting ? "lighting" : "no lighting");
        const std::string text = BuildPicaSurfaceLightingVertexShader(source, program.layout, lighting);
        // The size arithmetic further down needs a text at least as long as the kept tail, so an
        // empty result ends the test here.
        ASSERT_FALSE(text.empty());
        ExpectValid(text, tavro_test::GlslStage::Vertex, "native_surface_lighting.vert");
        // The program is kept whole around the two insertions.
        const std::size_t declarations = program.layout.offsets[0];
        EXPECT_EQ(text.substr(0, declarations), source.substr(0, declarations));
        // The tail is measured from the end because the insertions shift everything after them.
        // With a source of 1000 characters and offsets[4] at 900, the last 100 characters of the
        // text must equal the source from 900 on.
        EXPECT_EQ(text.substr(text.size() - (source.size() - program.layout.offsets[4])),
                  source.substr(program.layout.offsets[4]));
        // find returns the first match, so equality shows both that the block sits exactly at
        // offsets[0] and that it does not occur earlier.
        EXPECT_EQ(text.find("layout(push_constant) uniform SurfaceAtlas"), declarations);
        EXPECT_NE(text.find("gl_PointSize = 1.0;"), std::string::npos);
        EXPECT_EQ(text.find("pica_surface_normal") != std::string::npos, lighting);
    }
}

TEST(PicaSurfaceLightingShaders, VertexTextIsEmptyWhenTheDrawCannotBeLit) {
    const LightingProgram program = GeneratedLighting();
    PicaVertexShaderHookLayout longer = program.layout;
    // A layout whose text_length differs from the source by a single character is refused, even
    // with lighting off.
    longer.text_length += 1;
    EXPECT_EQ(BuildPicaSurfaceLightingVertexShader(program.shader.source, longer, false), "");
    PicaVertexShaderHookLayout noSurface = program.layout;
    // A missing surface layout matters only when lighting is asked for: the lit build gives an
    // empty string, the unlit one still gives a shader.
    noSurface.surface = Fast::Renderer3ds::PicaVertexSurfaceLayout::Absent();
    EXPECT_EQ(BuildPicaSurfaceLightingVertexShader(program.shader.source, noSurface, true), "");
    EXPECT_NE(BuildPicaSurfaceLightingVertexShader(program.shader.source, noSurface, false), "");
}

TEST(PicaSurfaceLightingShaders, EveryFragmentPairCompiles) {
    for (const bool lighting : {false, true}) {
        for (const bool three : {false, true}) {
            const std::string what = std::string(lighting ? "lit" : "unlit") + (three ? ", three outputs" : ", one output");
            const std::string text = BuildPicaSurfaceLightingFragmentShader(lighting, three);
            // rfind with position 0 can match only at index 0, which makes it a starts-with test:
            // #version must be the very first text.
            EXPECT_EQ(text.rfind("#version 450\n", 0), 0u) << what;
            ExpectValid(text, tavro_test::GlslStage::Fragment, what);
            std::string problems;
            // Compiled again here because ExpectValid does not hand back its words. Counting
            // locations in the SPIR-V checks the outputs the module really declares, not what the
            // text seems to say.
            const auto words = tavro_test::CompileGlslInProcess(text, tavro_test::GlslStage::Fragment, problems);
            EXPECT_EQ(tavro_test::SpirvOutputLocations(words).size(), three ? 3u : 1u) << what;
        }
    }
}

}  // namespace
