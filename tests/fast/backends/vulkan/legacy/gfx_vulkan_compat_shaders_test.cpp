/*
 * Checks the GLSL text built for a combiner, from single expressions up to whole shaders. Ids
 * packed by Combiner and Options go through Decode into a CCFeatures, the builders turn that into
 * text, and the tests compare strings, so even a change of spacing in a builder fails here. The
 * two sweep tests hand the text to outside tools instead: one compiles and validates a range of
 * feature sets, the other compares the reflected draw block with the C++ struct DrawUniformState.
 * No renderer is created.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "compat_shader_ids.h"
#include "compat_shader_sweep.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_compat_shaders.h"
#include "tavro_test/glsl_compiler.h"

namespace {

using namespace compat_test;
using Fast::Renderer::BuildCombinerFormula;
using Fast::Renderer::BuildCompatibilityFragmentShader;
using Fast::Renderer::BuildCompatibilityVertexShader;
using Fast::Renderer::ShaderItemExpression;
using namespace Fast::CombinerOption;
namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text from "void main() {" on.
std::string MainOf(const std::string& text) { return text.substr(text.find("void main() {")); }

TEST(CompatShaderItems, EachCodeRendersPerChannelResultAndCycle) {
    struct Case {
        unsigned item;
        // vec4 asks for all four components, alphaChannel for the single alpha value. With
        // programAlpha the inputs are vec4, so a colour needs input3.rgb; without it input3 is
        // already a vec3 and stands alone.
        bool vec4, alphaChannel, programAlpha, firstCycle, slotC;
        const char* expected;
    };
    // Items 8 and 9 read texVal0 in the first cycle and texVal1 in the second; 10 and 11 do the
    // reverse. Slot c turns a texture's alpha (9, 11) into a bare float, since GLSL can multiply a
    // vector by a float, but item 14 keeps its vec4 there. Codes such as 15 and 200 come out as
    // zero in the width asked for.
    const Case cases[] = {
        {3, false, false, true, true, false, "input3.rgb"},
        {3, false, false, false, true, false, "input3"},
        {3, true, false, true, true, false, "input3"},
        {7, false, true, true, true, false, "input7.a"},
        {8, false, false, true, true, false, "texVal0.rgb"},
        {8, true, false, true, true, false, "texVal0"},
        {8, false, true, true, true, false, "texVal0.a"},
        {8, false, false, true, false, false, "texVal1.rgb"},
        {10, true, false, true, false, false, "texVal0"},
        {9, false, false, true, true, false, "vec3(texVal0.a)"},
        {9, true, false, true, true, false, "vec4(texVal0.a)"},
        {9, false, false, true, true, true, "texVal0.a"},
        {9, false, false, true, false, false, "vec3(texVal1.a)"},
        {11, false, true, true, false, false, "texVal0.a"},
        {11, true, false, true, true, true, "texVal1.a"},
        {12, false, false, false, true, false, "vec3(1.0)"},
        {12, false, true, true, true, true, "1.0"},
        {13, false, false, true, true, false, "texel.rgb"},
        {13, true, false, true, true, false, "texel"},
        {13, false, true, true, false, true, "texel.a"},
        {14, true, false, true, true, true, "vec4(drawRandom)"},
        {14, false, true, true, true, false, "drawRandom"},
        {0, false, false, true, true, false, "vec3(0.0)"},
        {15, true, false, true, true, false, "vec4(0.0)"},
        {200, false, true, true, true, false, "0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShaderItemExpression(c.item, c.vec4, c.alphaChannel, c.programAlpha, c.firstCycle, c.slotC),
                  c.expected)
            << "item " << c.item << " vec4 " << c.vec4 << " alpha channel " << c.alphaChannel << " first "
            << c.firstCycle << " slot c " << c.slotC;
    }
}

// The general form is (a - b) * c + d; Single keeps its one item and Multiply gives a * c. Mix(a,
// b, c) prints mix(b, a, c), because GLSL mix returns its first argument at factor 0, just as (a -
// b) * c + b gives b there.
TEST(CompatShaderFormula, ReductionsAndSlotCScalars) {
    struct Case {
        Formula colour;
        int cycle;
        bool vec4;
        const char* expected;
    };
    const Case cases[] = {
        {Single(8), 0, false, "texVal0.rgb"},
        {Multiply(1, 9), 0, false, "input1.rgb * texVal0.a"},
        {Mix(8, 10, 11), 0, true, "mix(texVal1, texVal0, texVal1.a)"},
        {General(12, 8, 9, 14), 0, false, "(vec3(1.0) - texVal0.rgb) * texVal0.a + vec3(drawRandom)"},
        {General(13, 8, 9, 12), 1, false, "(texel.rgb - texVal1.rgb) * texVal1.a + vec3(1.0)"},
    };
    for (const Case& c : cases) {
        // The same colour formula goes into both cycles, so c.cycle alone decides which textures
        // items 8 and 9 name.
        const CCFeatures features = Decode(Combiner(c.colour, {}, c.colour, {}), Options(kAlpha | kTwoCycle, 0));
        EXPECT_EQ(BuildCombinerFormula(features, c.cycle, false, c.vec4), c.expected);
    }
    const CCFeatures alpha = Decode(Combiner({}, General(1, 8, 11, 12)), Options(kAlpha, 0));
    EXPECT_EQ(BuildCombinerFormula(alpha, 0, true, false), "(input1.a - texVal0.a) * texVal1.a + 1.0");
}

TEST(CompatShaderText, NoTextureFogOrInputsGivesPositionOnlyAndTheWrapAroundClamp) {
    // The colour adds up to (1 - 0) * 1 + 1 = 2. The wrap then gives mod(2.0 + 0.51, 2.02) - 0.51
    // = -0.02, which clamps to 0: a sum past 1.51 wraps round to dark and does not saturate.
    const CCFeatures f = Decode(Combiner(General(12, 0, 12, 12), {}), Options(0, 0));
    EXPECT_EQ(BuildCompatibilityVertexShader(f),
              "#version 450\nlayout(location = 0) in vec4 aPosition;\nlayout(push_constant) uniform TransformState {\n"
              "    mat4 modelViewProjection;\n} transformState;\nvoid main() {\n"
              "    gl_Position = transformState.modelViewProjection * aPosition;\n}\n");
    const std::string fragment = BuildCompatibilityFragmentShader(f, false);
    EXPECT_FALSE(Contains(fragment, "uTex"));
    EXPECT_FALSE(Contains(fragment, "in vec"));
    EXPECT_EQ(MainOf(fragment),
              "void main() {\n    float drawRandom = (randomValue(vec3(floor(gl_FragCoord.xy * draw.noiseScale),\n"
              "                                           float(draw.frameCount))) + 1.0) / 2.0;\n"
              "    vec3 texel;\n"
              "    texel = (vec3(1.0) - vec3(0.0)) * vec3(1.0) + vec3(1.0);\n"
              "    texel = clamp(mod(texel - vec3(-0.51), vec3(2.02)) + vec3(-0.51), 0.0, 1.0);\n"
              "    outColor = vec4(texel, 1.0);\n}\n");
}

TEST(CompatShaderText, SecondCycleSwapsTheTexturesAfterTheWrapAroundCarryOver) {
    // Slot c of the second cycle's alpha reads the combined result: its wrap starts at -1.01.
    const CCFeatures f = Decode(Combiner(Single(8), Single(9), Single(8), General(13, 12, 13, 9)),
                                Options(kAlpha | kTwoCycle, 0));
    // The carry-over only wraps; the clamp to 0..1 comes after the last cycle. A window from -0.51
    // would turn -0.8 into 1.22, while one from -1.01 leaves -0.8 alone. Colour keeps the first
    // window, as its second cycle does not read the combined result in slot c.
    const std::string body = MainOf(BuildCompatibilityFragmentShader(f, false));
    EXPECT_TRUE(Contains(body,
                         "    texel = vec4(texVal0.rgb, texVal0.a);\n"
                         "    texel.a = mod(texel.a - (-1.01), 2.02) + (-1.01);\n"
                         "    texel.rgb = mod(texel.rgb - vec3(-0.51), vec3(2.02)) + vec3(-0.51);\n"
                         "    texel = vec4(texVal1.rgb, (texel.a - 1.0) * texel.a + texVal1.a);\n"
                         "    texel = clamp(mod(texel - vec4(-0.51), vec4(2.02)) + vec4(-0.51), 0.0, 1.0);\n"))
        << body;

    // Mode -2 clamps and rounds between the cycles where mode 0 wraps. Colour and alpha are both
    // Single(8) in the second cycle, so texVal1 is assigned whole; formulas that differ are joined
    // with vec4(rgb, a).
    const CCFeatures rounded = Decode(Combiner(Single(8), Single(9), Single(8), Single(8)),
                                      Options(kAlpha | kTwoCycle, -2));
    EXPECT_TRUE(Contains(BuildCompatibilityFragmentShader(rounded, false),
                         "    texel.a = picaByteRound(vec4(clamp(texel.a, 0.0, 1.0))).a;\n"
                         "    texel.rgb = picaByteRound(clamp(texel.rgb, 0.0, 1.0));\n"
                         "    texel = texVal1;\n"
                         "    texel = picaByteRound(clamp(texel, 0.0, 1.0));\n"));
}

TEST(CompatShaderText, ShadowModeAddsItsSamplerCoordinateAndShadowsInputOne) {
    for (const bool alpha : {true, false}) {
        // Mode -3 multiplies the shadow sample into input 1 alone; input 2 is only rounded. The
        // coordinate leaves the vertex shader at location 13, and the fragment shader must declare
        // the same number for the stages to match.
        const CCFeatures f = Decode(Combiner(Multiply(1, 2), Single(1)), Options(alpha ? kAlpha : 0, -3));
        const std::string vertex = BuildCompatibilityVertexShader(f);
        const std::string fragment = BuildCompatibilityFragmentShader(f, false);
        EXPECT_TRUE(Contains(vertex, "layout(location = 14) in vec3 aShadowCoordinate;\n"
                                     "layout(location = 13) out vec3 vShadowCoordinate;\n"));
        EXPECT_TRUE(Contains(vertex, "    vInput2 = aInput2;\n    vShadowCoordinate = aShadowCoordinate;\n}\n"));
        EXPECT_TRUE(Contains(fragment, "layout(set = 0, binding = 3) uniform usampler2D uTavroShadow2d;\n"));
        EXPECT_TRUE(Contains(fragment, "layout(location = 13) in vec3 vShadowCoordinate;\n"));
        // The shadow factor comes before picaByteRound, so the product is rounded once. With
        // alpha, only rgb is darkened and vInput1.a passes through.
        const std::string shadowed =
            alpha ? "    vec4 shadowedInput1 = vec4(vInput1.rgb * sampleTavroShadow2d(vShadowCoordinate.xy, "
                    "vShadowCoordinate.z), vInput1.a);\n    vec4 input1 = picaByteRound(shadowedInput1);\n"
                    "    vec4 input2 = picaByteRound(vInput2);\n"
                  : "    vec3 shadowedInput1 = vInput1 * sampleTavroShadow2d(vShadowCoordinate.xy, "
                    "vShadowCoordinate.z);\n    vec3 input1 = picaByteRound(shadowedInput1);\n"
                    "    vec3 input2 = picaByteRound(vInput2);\n";
        EXPECT_TRUE(Contains(fragment, shadowed)) << MainOf(fragment);
    }
}

// What each PICA mode changes in the fragment text with fog and the alpha threshold on.
TEST(CompatShaderText, ModesChooseRoundingCombinerEndFogAndAlphaTest) {
    struct Case {
        std::int16_t mode;
        bool rounded;
        const char* end;
        bool picaFog;
        bool picaAlphaTest;
    };
    const char* byteClamp = "    texel = picaByteRound(clamp(texel, 0.0, 1.0));\n";
    const char* wrap = "    texel = clamp(mod(texel - vec4(-0.51), vec4(2.02)) + vec4(-0.51), 0.0, 1.0);\n";
    // Rounding, PICA fog and the PICA alpha test do not switch together: -5 has fog and alpha test
    // without rounding, -6 only the alpha test. Modes -1 and -8 match 0 in these checks. Mode -4
    // adds a multiply by input 1 after the combiner, and -7 adds the product of texture 2 and
    // texVal1 to a colour that was clamped first.
    const Case cases[] = {
        {0, false, wrap, false, false},
        {-1, false, wrap, false, false},
        {-2, true, byteClamp, true, true},
        {-3, true, byteClamp, true, true},
        {-4, true, "    texel.rgb *= input1.rgb;\n    texel = picaByteRound(clamp(texel, 0.0, 1.0));\n", true, true},
        {-5, false, wrap, true, true},
        {-6, false, wrap, false, true},
        {-7, true,
         "    texel.rgb = clamp(texel.rgb, 0.0, 1.0);\n"
         "    texel.rgb = clamp(texture(uTex2, vTexCoord2).rgb * texVal1.rgb + texel.rgb, 0.0, 1.0);\n"
         "    texel = picaByteRound(clamp(texel, 0.0, 1.0));\n",
         true, true},
        {-8, false, wrap, false, false},
    };
    for (const Case& c : cases) {
        // Equal formulas for colour and alpha keep the combiner on one vec4 line. They name input
        // 2 alone, yet mode -4 still has an input1 to multiply by.
        const CCFeatures f =
            Decode(Combiner(Multiply(2, 8), Multiply(2, 8)), Options(kAlpha | kFog | kAlphaThreshold, c.mode));
        const std::string body = MainOf(BuildCompatibilityFragmentShader(f, false));
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        EXPECT_EQ(Contains(body, "    vec4 input2 = picaByteRound(vInput2);\n"), c.rounded);
        EXPECT_TRUE(Contains(body, std::string("    texel = input2 * texVal0;\n") + c.end)) << body;
        EXPECT_EQ(Contains(body, "    float fogFactor = samplePicaFogFactor();\n"
                                 "    texel = vec4(mix(vFog.rgb, texel.rgb, fogFactor), texel.a);\n"),
                  c.picaFog);
        // The two fog forms take their arguments in opposite order. A PICA factor of 0.25 leaves a
        // quarter of the texel, while vFog.a of 0.25 adds a quarter of fog, so swapping one
        // without the other would invert the fog.
        EXPECT_EQ(Contains(body, "    texel = vec4(mix(texel.rgb, vFog.rgb, vFog.a), texel.a);\n"), !c.picaFog);
        EXPECT_EQ(Contains(body, "draw.alphaTestFunction"), c.picaAlphaTest);
        EXPECT_EQ(Contains(body, "    if (texel.a < 8.0 / 256.0) discard;\n"), !c.picaAlphaTest);
    }
}

// Post-multiply without input 1 keeps the combined result and never names the missing input.
TEST(CompatShaderText, PostMultiplyWithoutInputOneOnlyClamps) {
    // Both operands are textures, so no input is declared and a multiply by input1 would not
    // compile.
    const CCFeatures f = Decode(Combiner(Multiply(8, 10), Multiply(8, 10)), Options(kAlpha, -4));
    ASSERT_EQ(f.num_inputs, 0);
    const std::string body = MainOf(BuildCompatibilityFragmentShader(f, false));
    EXPECT_FALSE(Contains(body, "input1")) << body;
    EXPECT_TRUE(Contains(body, "    texel = texVal0 * texVal1;\n    texel = picaByteRound(clamp(texel, 0.0, 1.0));\n"))
        << body;
}

TEST(CompatShaderText, AlphaShapingOutputAndDepthComeInOrder) {
    // The order matters: the threshold test has to run before kInvisible sets alpha to 0, or 0 < 8
    // / 256 would discard the fragment and its depth with it. The noise line multiplies alpha by 0
    // or 1: with alpha 1.0 a random value of 0.3 clamps to 1 and keeps it, and -0.2 gives
    // floor(0.8) = 0. The true passed to the builder adds the fromLinear line.
    const CCFeatures f =
        Decode(Combiner(Single(8), Single(9)), Options(kAlpha | kTextureEdge | kNoise | kGrayscale | kAlphaThreshold |
                                                           kInvisible | kPrimitiveDepth, 0));
    EXPECT_TRUE(Contains(BuildCompatibilityFragmentShader(f, true),
                         "    if (texel.a > 0.19) texel.a = 1.0; else discard;\n"
                         "    texel.a *= floor(clamp(randomValue(vec3(floor(gl_FragCoord.xy * draw.noiseScale), "
                         "float(draw.frameCount))) + texel.a, 0.0, 1.0));\n"
                         "    float intensity = (texel.r + texel.g + texel.b) / 3.0;\n"
                         "    texel.rgb = mix(texel.rgb, vGrayscale.rgb * intensity, vGrayscale.a);\n"
                         "    if (texel.a < 8.0 / 256.0) discard;\n"
                         "    texel.a = 0.0;\n"
                         "    outColor = texel;\n"
                         "    outColor = fromLinear(outColor);\n"
                         "    gl_FragDepth = draw.primDepth;\n}\n"));
    // Without alpha none of the alpha options reach the text.
    const CCFeatures opaque =
        Decode(Combiner(Single(8), {}), Options(kTextureEdge | kNoise | kAlphaThreshold | kInvisible, -2));
    const std::string body = MainOf(BuildCompatibilityFragmentShader(opaque, false));
    EXPECT_FALSE(Contains(body, "discard"));
    EXPECT_FALSE(Contains(body, "texel.a"));
    EXPECT_TRUE(Contains(body, "    outColor = vec4(texel, 1.0);\n}\n"));
}

void WriteWords(const fs::path& file, const std::vector<std::uint32_t>& words) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
}

TEST(CompatShaderSweep, EveryTextCompilesAndValidates) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("compat_sweep_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const SweepCase& c : FeatureSweep()) {
        SCOPED_TRACE(c.label);
        const CCFeatures f = Decode(c.id0, c.id1);
        const std::pair<std::string, tavro_test::GlslStage> stages[] = {
            {BuildCompatibilityVertexShader(f), tavro_test::GlslStage::Vertex},
            {BuildCompatibilityFragmentShader(f, c.srgb), tavro_test::GlslStage::Fragment},
        };
        for (const auto& [text, stage] : stages) {
            std::vector<std::uint32_t> words;
            try {
                words = tavro_test::CompileGlsl(text, stage, c.label);
            } catch (const std::exception& error) {
                // A text that does not compile is recorded and skipped, as it leaves no module to
                // validate, and the sweep goes on so that one broken feature set does not hide the
                // rest.
                ADD_FAILURE() << error.what() << "\n" << text;
                continue;
            }
            const fs::path file = folder / "module.spv";
            WriteWords(file, words);
            // spirv-val has to be on the PATH; if the shell cannot start it, the status is not 0
            // and the test fails.
            const std::string command = "spirv-val --target-env vulkan1.2 " + file.string();
            EXPECT_EQ(std::system(command.c_str()), 0) << text;
        }
    }
    fs::remove_all(folder);
}

TEST(CompatShaderSweep, DrawBlockReflectsToTheHostOffsets) {
    const CCFeatures f = Decode(Combiner(Single(1), Single(1)), Options(kAlpha | kFog, -3));
    // Without --reflect-all-block-variables the listing leaves out members this shader never
    // reads, and the lookups below would miss them.
    const auto result = tavro_test::RunGlslangValidator(BuildCompatibilityFragmentShader(f, false),
                                                        tavro_test::GlslStage::Fragment,
                                                        {"-q", "--reflect-all-block-variables"});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    using S = Fast::Renderer::DrawUniformState;
    // Each block member is paired with the C++ field of the same name. A shift on one side alone
    // would make the shader read a neighbouring field.
    const std::pair<const char*, std::size_t> members[] = {
        {"textureWidth", offsetof(S, textureWidth)},
        {"textureHeight", offsetof(S, textureHeight)},
        {"textureFiltering", offsetof(S, textureFiltering)},
        {"frameCount", offsetof(S, frameCount)},
        {"noiseScale", offsetof(S, noiseScale)},
        {"primDepth", offsetof(S, primDepth)},
        {"fogFlip", offsetof(S, fogFlip)},
        {"alphaTestEnabled", offsetof(S, alphaTestEnabled)},
        {"alphaTestFunction", offsetof(S, alphaTestFunction)},
        {"alphaTestReference", offsetof(S, alphaTestReference)},
        {"shadowTextureBias", offsetof(S, shadowTextureBias)},
        {"shadowOrthographic", offsetof(S, shadowOrthographic)},
        {"shadowInvert", offsetof(S, shadowInvert)},
        {"reserved", offsetof(S, reserved)},
        {"fogLut", offsetof(S, fogLut)},
    };
    for (const auto& [name, offset] : members) {
        const std::string prefix = "DrawUniformState." + std::string(name) + ": offset ";
        const std::size_t at = result.output.find(prefix);
        ASSERT_NE(at, std::string::npos) << name << "\n" << result.output;
        // stoul stops at the comma after the number, so the rest of the line does no harm.
        EXPECT_EQ(std::stoul(result.output.substr(at + prefix.size())), offset) << name;
    }
    EXPECT_TRUE(Contains(result.output, "DrawUniformState: offset -1, type ffffffff, size 604, index 0, binding 4"))
        << result.output;
    // The count equals the 15 names above, so a member added to the shader block alone is noticed
    // although the loop never looks for it.
    EXPECT_TRUE(Contains(result.output, "numMembers 15"));
}

}  // namespace
