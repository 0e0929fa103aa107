/*
 * Generates the scanout, outline and display-transfer shaders as text and checks them in three
 * ways: they compile and validate, their push blocks have the same member offsets as the C++
 * records, and chosen pieces of source appear an exact number of times. The builders depend on the
 * binding model, the diagnostic mode and the orientation, so the tests vary those arguments and
 * compare the results. The text checks match spacing and line breaks too, so reformatting a shader
 * template can fail them. The diagnostic mode may also come from an environment variable, which is
 * shared by the whole process and therefore set through a scope guard.
 */
#include "fast/tavro/effects/display/pica_scanout_shaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "fast/tavro/effects/display/pica_display_transfer_shader.h"
#include "fast/tavro/effects/display/pica_guide_diagnostic_shader_library.h"
#include "fast/tavro/effects/display/pica_scanout_policy.h"
#include "shaders/block_offsets.h"
#include "shaders/shader_validation.h"

namespace Fast::Tavro {
namespace {

using tavro_test::GlslStage;

// Counts matches that do not overlap, since the search resumes after the end of the last match.
// The part must not be empty, because the search advances by its length.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// Sets or clears the diagnostic variable for one scope.
class DiagnosticVariable {
public:
    // A null value means that the variable is absent, which is a different case from a variable
    // that holds text.
    explicit DiagnosticVariable(const char* value) {
        if (value == nullptr) {
            unsetenv(kName);
        } else {
            // The last argument makes setenv replace a value that is already there.
            setenv(kName, value, 1);
        }
    }
    // Leaves the variable unset, whatever it held before the guard, so later tests start without a
    // diagnostic mode from the environment.
    ~DiagnosticVariable() { unsetenv(kName); }

private:
    static constexpr const char* kName = "CORVANE_GUIDE_DIAGNOSTIC_VIEW";
};

// Covers both binding models, the diagnostic modes 0 to 7 and both orientations, 2 * 8 * 2 = 32
// fragment shaders. ShaderProblems returns its findings as text, so comparing with an empty string
// prints them on failure.
TEST(PicaScanoutShaders, EveryVariantCompilesAndValidates) {
    for (bool separate : {false, true}) {
        for (int mode = 0; mode <= 7; ++mode) {
            for (PicaScanoutOrientation orientation :
                 {PicaScanoutOrientation::Display, PicaScanoutOrientation::GuestSurface}) {
                SCOPED_TRACE(::testing::Message() << "separate " << separate << " mode " << mode << " orientation "
                                                  << int(orientation));
                EXPECT_EQ(effects_test::ShaderProblems(BuildPicaScanoutFragmentShader(separate, mode, orientation),
                                                       GlslStage::Fragment),
                          "");
            }
        }
    }
    // The radius is built into the shader text, so each supported radius is a program of its own
    // and has to be compiled separately. Radius 0 is left out because it stands for no mask.
    for (int radius = 1; radius <= kPicaOutlineMaskMaxRadius; ++radius) {
        SCOPED_TRACE(::testing::Message() << "mask radius " << radius);
        for (PicaScanoutOrientation orientation : {PicaScanoutOrientation::Display, PicaScanoutOrientation::GuestSurface}) {
            EXPECT_EQ(effects_test::ShaderProblems(BuildPicaScanoutOutsideOutlineShader(0, orientation, radius),
                                                   GlslStage::Fragment),
                      "");
        }
        // The window shader takes no orientation, so one build per radius is enough.
        EXPECT_EQ(effects_test::ShaderProblems(BuildPicaOutlineWindowShader(radius), GlslStage::Fragment), "");
    }
    EXPECT_EQ(effects_test::ShaderProblems(BuildPicaScanoutVertexShader(), GlslStage::Vertex), "");
    EXPECT_EQ(effects_test::ShaderProblems(BuildPicaDisplayTransferComputeShader()), "");
}

// The outline's taps reach at most its width (in guide texels) from the centre's texel, wherever the
// centre lies in it: the mask's radius covers that with room for rounding, and wider outlines go
// without the mask.
TEST(PicaScanoutShaders, TheEdgeMaskRadiusCoversTheOutlinesReach) {
    // The step from 1 to 2 lies between 0.985 and 0.995, and the step from 2 to no mask between
    // 1.985 and 1.995, so it comes slightly before the whole number to leave room for rounding. A
    // result of 0 means no mask; negative widths and NaN must give it too. NaN needs its own row
    // because every ordered comparison with it is false.
    const std::pair<float, int> cases[] = {{0.0f, 1},  {0.4f, 1},  {0.985f, 1}, {0.995f, 2}, {1.0f, 2},
                                           {1.5f, 2},  {1.985f, 2}, {1.995f, 0}, {2.0f, 0},  {9.0f, 0},
                                           {-1.0f, 0}, {std::nanf(""), 0}};
    for (const auto& [width, radius] : cases) {
        EXPECT_EQ(PicaOutlineMaskRadius(width), radius) << width;
    }
}

TEST(PicaScanoutShaders, PushBlocksMatchTheirRecords) {
// The member name is used twice, as text to look up the shader's offset and as a field for
// offsetof. Shader and C++ record must therefore use the same names as well as the same offsets.
#define TAVRO_EXPECT_OFFSET(offsets, type, member) \
    EXPECT_EQ(offsets.at(#member), offsetof(type, member)) << #type "::" #member
    const auto scanout = effects_test::BlockOffsets(
        BuildPicaScanoutFragmentShader(true, 0, PicaScanoutOrientation::Display), GlslStage::Fragment, "ScanoutState");
    // The count catches a member that was added to the shader block but not to the list below.
    // When a member is added, this number, the list and the C++ record have to change together.
    // ASSERT stops the test here, as comparing offsets of a block with a different shape would say
    // little.
    ASSERT_EQ(scanout.size(), 29u);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, flip_y);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, aa_mode);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, ambient_occlusion);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, outline);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, inverse_size);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, outline_width);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, outline_depth_sensitivity);
    // Three-component members are where the two sides drift apart most easily: GLSL block layouts
    // align a vec3 to 16 bytes, while an array of three floats in C++ needs only 4.
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, outline_color);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, outline_opacity);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, outline_normal_sensitivity);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, reflection_strength);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, reflection_max_distance);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, reflection_thickness);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, reflection_edge_fade);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, reflections);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, reflection_max_steps);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, hiz_mip_count);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, reflection_debug);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, projection_scale_x);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, projection_scale_y);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, projection_offset_x);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, projection_offset_y);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, near_plane);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, far_plane);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, reflection_roughness_bias);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, reflection_normal_reject);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, input_linear);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, encode_srgb);
    TAVRO_EXPECT_OFFSET(scanout, ScanoutState, outline_softness);

    const auto transfer =
        effects_test::BlockOffsets(BuildPicaDisplayTransferComputeShader(), GlslStage::Compute, "TransferState");
    // The same guard as for the scanout block, with three members for the compute shader.
    ASSERT_EQ(transfer.size(), 3u);
    TAVRO_EXPECT_OFFSET(transfer, TransferState, source_extent);
    TAVRO_EXPECT_OFFSET(transfer, TransferState, destination_extent);
    TAVRO_EXPECT_OFFSET(transfer, TransferState, sample_count);
#undef TAVRO_EXPECT_OFFSET
}

TEST(PicaScanoutShaders, OrientationDecidesSourceUvAndFlip) {
    for (bool separate : {false, true}) {
        const std::string display = BuildPicaScanoutFragmentShader(separate, 0, PicaScanoutOrientation::Display);
        const std::string guest = BuildPicaScanoutFragmentShader(separate, 0, PicaScanoutOrientation::GuestSurface);
        // The display orientation swaps the axes and mirrors one of them: output (0, 0) reads the
        // source at (1, 0), and output (1, 0) reads it at (1, 1).
        EXPECT_EQ(Count(display, "vec2 source_uv = vec2(1.0 - output_uv.y, output_uv.x);"), 1u);
        EXPECT_EQ(Count(display, "if (scanout.flip_y != 0u) {\n        source_uv.y = 1.0 - source_uv.y;"), 1u);
        EXPECT_EQ(Count(guest, "vec2 source_uv = output_uv;"), 1u);
        // A guest surface is read without rotation, and its flip condition is the constant false,
        // so flip_y in the push block has no effect there.
        EXPECT_EQ(Count(guest, "if (false) {\n        source_uv.y = 1.0 - source_uv.y;"), 1u);
        for (const std::string& text : {display, guest}) {
            // These are placeholders in the shader template. A count above 0 would mean that the
            // builder left one unreplaced.
            EXPECT_EQ(Count(text, "TAVRO_SCANOUT_SOURCE_UV"), 0u);
            EXPECT_EQ(Count(text, "TAVRO_SCANOUT_FLIP_Y"), 0u);
        }
    }
}

// Builds the same shader for both binding models and uses the combined one as the reference: the
// separate one must hold the same reads, merely spelled differently.
TEST(PicaScanoutShaders, SeparateSamplersRewriteEveryImageOnce) {
    const std::string combined = BuildPicaScanoutFragmentShader(false, 5, PicaScanoutOrientation::Display);
    const std::string separate = BuildPicaScanoutFragmentShader(true, 5, PicaScanoutOrientation::Display);
    EXPECT_EQ(Count(combined, "scanout_sampler"), 0u);
    EXPECT_EQ(Count(combined, "texture2D"), 0u);
    EXPECT_EQ(Count(combined, "GL_EXT_samplerless_texture_functions"), 0u);

    for (const char* name : {"physical_scanout", "ao_visibility", "scene_depth", "normal_guide", "hiz_depth",
                             "material_guide", "filtered_reflection", "ambient_guide", "transparent_depth_guide",
                             "fog_guide"}) {
        SCOPED_TRACE(name);
        const std::string image(name);
        EXPECT_EQ(Count(combined, "uniform sampler2D " + image + ";"), 1u);
        EXPECT_EQ(Count(separate, "uniform sampler2D " + image + ";"), 0u);
        EXPECT_EQ(Count(separate, "uniform texture2D " + image + ";"), 1u);
        // Filtered reads take the sampler; fetches and size queries go to the image alone, so a depth
        // view (never linearly filterable here) meets no linear sampler.
        const std::size_t filtered = Count(combined, "texture(" + image + ",");
        EXPECT_EQ(Count(separate, "texture(" + image + ","), 0u);
        // The number of filtered reads must equal that of the combined text. Together with the
        // zero above, this shows that each one was rewritten and none was lost or doubled.
        EXPECT_EQ(Count(separate, "texture(sampler2D(" + image + ", scanout_sampler),"), filtered);
        for (const char* call : {"textureSize(", "texelFetch("}) {
            EXPECT_EQ(Count(separate, call + image + ","), Count(combined, call + image + ","));
            // The pair of image and sampler must not show up inside a fetch or a size query, which
            // take the bare image.
            EXPECT_EQ(Count(separate, call + ("sampler2D(" + image + ", scanout_sampler),")), 0u);
        }
    }
    // Makes sure that the comparisons above really covered depth fetches; without any in the text,
    // they would hold trivially as 0 equals 0.
    EXPECT_GT(Count(combined, "texelFetch(scene_depth,"), 0u);
    EXPECT_EQ(Count(separate, "scene_depth, scanout_sampler"), 0u);
    EXPECT_EQ(Count(separate, "uniform utexture2D outline_geometry_guide;"), 1u);
    // The integer guide is fetched without the linear sampler, which its format cannot filter.
    EXPECT_EQ(Count(separate, "usampler2D(outline_geometry_guide, scanout_sampler),"), 0u);
    EXPECT_EQ(Count(separate, "outline_geometry_guide,"), Count(combined, "outline_geometry_guide,"));
    EXPECT_GT(Count(combined, "outline_geometry_guide,"), 0u);

    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix. The extension has to come before other code, and it is what allows fetches and size
    // queries on an image without a sampler.
    EXPECT_EQ(separate.rfind("#version 450\n#extension GL_EXT_samplerless_texture_functions : require\n", 0), 0u);
    // One sampler serves the filtered images, and its declaration must stand directly before the
    // push block.
    EXPECT_EQ(Count(separate, "layout(set = 0, binding = 11) uniform sampler scanout_sampler;\nlayout(push_constant)"),
              1u);
}

// The environment can select modes 1 to 7; other numbers fall back to 0. The text is read like
// strtol does it: leading blanks are skipped and reading stops at the first character that is not
// a digit, so " 4th" gives 4 and "lines" gives 0. A number too large to represent also gives 0 and
// is not clamped to a mode.
TEST(PicaScanoutShaders, DiagnosticModeComesFromTheArgumentOrTheEnvironment) {
    const struct {
        const char* variable;
        int mode;
    } cases[] = {{nullptr, 0}, {"1", 1}, {"7", 7}, {"8", 0}, {"0", 0}, {"-3", 0}, {"lines", 0}, {" 4th", 4},
                 {"99999999999999999999999", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable == nullptr ? "(unset)" : c.variable);
        // The guard lives for one round of the loop, so the variable is unset again before the
        // next row.
        DiagnosticVariable variable(c.variable);
        EXPECT_EQ(ResolvePicaGuideDiagnosticMode(std::nullopt), c.mode);
        const std::string text = BuildPicaScanoutFragmentShader(false, std::nullopt, PicaScanoutOrientation::Display);
        // The semicolon and line break in the searched text keep mode 1 from matching a longer
        // number such as 12.
        EXPECT_EQ(Count(text, "const int tavro_guide_diagnostic_mode = " + std::to_string(c.mode) + ";\n"), 1u);
    }
    // The environment asks for mode 3 here, so getting 0 and 12 below proves that a given argument
    // takes precedence over it.
    DiagnosticVariable variable("3");
    // A given mode is used as it is, even one the environment could not select.
    EXPECT_EQ(ResolvePicaGuideDiagnosticMode(0), 0);
    EXPECT_EQ(ResolvePicaGuideDiagnosticMode(12), 12);
    EXPECT_EQ(Count(BuildPicaScanoutFragmentShader(true, 12, PicaScanoutOrientation::GuestSurface),
                    "const int tavro_guide_diagnostic_mode = 12;\n"),
              1u);
}

TEST(PicaScanoutShaders, VertexShaderDrawsOneCoveringTriangle) {
    const std::string text = BuildPicaScanoutVertexShader();
    // The text begins with a line break before the version directive, and the check is for exactly
    // that prefix.
    EXPECT_EQ(text.rfind("\n#version 450\n", 0), 0u);
    // The long edge of this triangle runs through the corner (1, 1), so it covers the whole clip
    // square from -1 to 1. One triangle leaves no inner diagonal as two would.
    EXPECT_EQ(Count(text, "vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0)"), 1u);
    EXPECT_EQ(Count(text, "layout(location = 0) out vec2 output_uv;"), 1u);
}

}  // namespace
}  // namespace Fast::Tavro
