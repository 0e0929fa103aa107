/*
 * Checks the path from a packed 64-bit combiner id and its option bits to a linked OpenGL program,
 * from single operand texts up to a drawn pixel. Group and Combiner pack the id, Features decodes
 * it, and the builder functions turn the result into shader text, an attribute layout and a
 * program record that have to agree with one another. The formula test needs no GL window; the
 * others use the OglCombinerTest fixture and call Mount when a template has to be found. The
 * current directory, the shader path lookup and the Vorn context are process-wide, so the fixture
 * puts them back after each test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fast/backends/opengl/ogl_combiner_shader_builder.h"
#include "fast/backends/opengl/ogl_shader_program.h"
#include "fast/interpreter/cc_features.h"
#include "fast/prism/prism_processor.h"
#include "ogl_test_support.h"
#include "tavro_test/temp_dir.h"
#include "vorn/Context.h"

namespace {

using namespace Fast::CombinerOption;
using ogl_test::OglTest;

// Path returned by the lookup lambda in the failure test. That lambda captures nothing, so the
// path of the current case reaches it through this variable. It is only ever pointed at string
// literals, which stay valid however late the lookup runs.
const char* gCustomPath = nullptr;

// Packs the operands of (a - b) * c + d into one nibble each, with a lowest: Group(1, 2, 3, 4) is
// 0x4321. Each operand must lie in 0 to 15, since a larger one would spill into its neighbour's
// bits.
constexpr std::uint64_t Group(int a, int b, int c, int d) {
    return static_cast<std::uint64_t>(a | (b << 4) | (c << 8) | (d << 12));
}
// Lays four 16-bit groups side by side: first-cycle colour in bits 0 to 15, first-cycle alpha in
// 16 to 31, then second-cycle colour and alpha from bits 32 and 48. The parameters are 64 bits
// wide because shifting a 32-bit value by 32 or more is undefined. One-cycle cases leave the
// second half at zero.
constexpr std::uint64_t Combiner(std::uint64_t color0, std::uint64_t alpha0, std::uint64_t color1 = 0,
                                 std::uint64_t alpha1 = 0) {
    return color0 | (alpha0 << 16) | (color1 << 32) | (alpha1 << 48);
}

CCFeatures Features(std::uint64_t combiner, std::uint64_t options) {
    // Zeroed first, so a field that the decoder leaves alone reads as zero and not as stack
    // contents.
    CCFeatures features{};
    gfx_cc_get_features(combiner, options, &features);
    return features;
}

// The rendered text of one append_formula call on cycle `cycle` of `features`.
std::string Formula(const CCFeatures& features, int cycle, int channel, int withAlpha, int onlyAlpha,
                    int inputsHaveAlpha) {
    // The array view below is built on a pointer to mutable ints, so it points into a local copy
    // that lives until the call has returned.
    CCFeatures copy = features;
    prism::Processor processor;
    // Both rows of the cycle are passed, colour then alpha, four operands each. The channel
    // parameter picks only the shape flags; onlyAlpha tells append_formula which row to print, so
    // callers have to keep the two in step.
    prism::Value items = prism::MTDArray<int>{&copy.c[cycle][0][0], {2, 4}};
    // The arguments are positional: items, single, multiply, mix, withAlpha, onlyAlpha,
    // inputsHaveAlpha, first cycle. The flags are turned into the integers 1 and 0 because a value
    // of another type does not count as set.
    std::vector<prism::Value> values{items,
                                     copy.do_single[cycle][channel] ? 1 : 0,
                                     copy.do_multiply[cycle][channel] ? 1 : 0,
                                     copy.do_mix[cycle][channel] ? 1 : 0,
                                     withAlpha,
                                     onlyAlpha,
                                     inputsHaveAlpha,
                                     cycle == 0 ? 1 : 0};
    std::vector<prism::Value*> arguments;
    // Addresses are taken only once the vector has its final size; a later push_back to values
    // could move the elements and leave these pointers dangling.
    for (prism::Value& value : values) arguments.push_back(&value);
    // The call hands back a heap value that the caller owns, hence the unique_ptr. The std::get
    // below throws if it holds anything but a string.
    std::unique_ptr<prism::Value> result(Fast::append_formula(&processor, arguments.data(), arguments.size()));
    return std::get<std::string>(*result);
}

// Works without a GL context: it compares plain strings, first for single operands, then for whole
// formulas, then for arguments of the wrong type.
TEST(OglCombinerFormulas, OperandTextsAndFormulaShapes) {
    // The noise operand is a scalar expression, so the vector forms in the table repeat this whole
    // text three or four times.
    const std::string noise =
        "((random(vec3(floor(gl_FragCoord.xy * noise_scale), float(frame_count))) + 1.0) / 2.0)";
    struct Case {
        std::uint32_t item;
        bool withAlpha, onlyAlpha, inputsHaveAlpha, firstCycle, multiplier;
        std::string text;
    };
    // Three rules run through the table. In the second cycle the two texels swap, so SHADER_TEXEL0
    // prints texVal1 there and SHADER_TEXEL1 prints texVal0. A scalar operand such as
    // SHADER_TEXEL0A is widened to vec3 or vec4 unless it is the multiplier, where GLSL can scale
    // a vector by a float. An input gets the .rgb suffix only when inputs carry alpha and the
    // formula does not, because otherwise it already has the right width. Item 15 names no operand
    // and yields an empty text.
    const std::vector<Case> cases{
        {SHADER_0, false, true, false, true, false, "0.0"},
        {SHADER_INPUT_3, true, true, true, true, false, "vInput3.a"},
        {SHADER_TEXEL0, false, true, false, true, false, "texVal0.a"},
        {SHADER_TEXEL0A, false, true, false, false, false, "texVal1.a"},
        {SHADER_TEXEL1, false, true, false, true, false, "texVal1.a"},
        {SHADER_TEXEL1A, false, true, false, false, false, "texVal0.a"},
        {SHADER_1, false, true, false, true, false, "1.0"},
        {SHADER_COMBINED, false, true, false, true, false, "texel.a"},
        {SHADER_NOISE, false, true, false, true, false, noise},
        {SHADER_INPUT_5, false, true, false, true, false, "vInput5.a"},
        {15, false, true, false, true, false, ""},
        {SHADER_0, true, false, false, true, false, "vec4(0.0, 0.0, 0.0, 0.0)"},
        {SHADER_0, false, false, false, true, false, "vec3(0.0, 0.0, 0.0)"},
        {SHADER_INPUT_2, false, false, true, true, false, "vInput2.rgb"},
        {SHADER_INPUT_2, true, false, true, true, false, "vInput2"},
        {SHADER_INPUT_4, false, false, false, true, false, "vInput4"},
        {SHADER_TEXEL0, true, false, false, true, false, "texVal0"},
        {SHADER_TEXEL0, false, false, false, false, false, "texVal1.rgb"},
        {SHADER_TEXEL0A, false, false, false, true, true, "texVal0.a"},
        {SHADER_TEXEL0A, false, false, false, false, true, "texVal1.a"},
        {SHADER_TEXEL0A, true, false, false, true, false, "vec4(texVal0.a, texVal0.a, texVal0.a, texVal0.a)"},
        {SHADER_TEXEL0A, false, false, false, false, false, "vec3(texVal1.a, texVal1.a, texVal1.a)"},
        {SHADER_TEXEL1, false, false, false, true, false, "texVal1.rgb"},
        {SHADER_TEXEL1, true, false, false, false, false, "texVal0"},
        {SHADER_TEXEL1A, false, false, false, true, true, "texVal1.a"},
        {SHADER_TEXEL1A, false, false, false, true, false, "vec3(texVal1.a, texVal1.a, texVal1.a)"},
        {SHADER_1, true, false, false, true, false, "vec4(1.0, 1.0, 1.0, 1.0)"},
        {SHADER_1, false, false, false, true, false, "vec3(1.0, 1.0, 1.0)"},
        {SHADER_COMBINED, true, false, false, true, false, "texel"},
        {SHADER_COMBINED, false, false, false, true, false, "texel.rgb"},
        {SHADER_NOISE, false, false, false, true, false, "vec3(" + noise + ", " + noise + ", " + noise + ")"},
        {SHADER_NOISE, true, false, false, true, false,
         "vec4(" + noise + ", " + noise + ", " + noise + ", " + noise + ")"},
        {SHADER_INPUT_6, true, false, false, true, false, "vInput6"},
        {SHADER_INPUT_7, false, false, true, false, false, "vInput7.rgb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fast::shader_item_to_str(c.item, c.withAlpha, c.onlyAlpha, c.inputsHaveAlpha, c.firstCycle,
                                           c.multiplier),
                  c.text)
            << "item " << c.item << " alpha " << c.withAlpha << c.onlyAlpha << c.inputsHaveAlpha << " cycle "
            << c.firstCycle << " c " << c.multiplier;
    }

    // (a - b) * c + d in each shape; single wins over multiply and mix (c = 0 with b = d = 0 is all three).
    const CCFeatures all = Features(Combiner(Group(SHADER_TEXEL0, 0, SHADER_0, 0), Group(1, 2, 3, 4)), 0);
    // A precondition of the next check: the precedence of the single shape is only shown if the
    // other two flags are set as well. The formula then shrinks to d, which is zero here.
    ASSERT_TRUE(all.do_single[0][0] && all.do_multiply[0][0] && all.do_mix[0][0]);
    EXPECT_EQ(Formula(all, 0, 0, 0, 0, 0), "vec3(0.0, 0.0, 0.0)");
    // With b = d = 0 only a * c remains. The multiplier stays a scalar, so the text is texVal0.rgb
    // * texVal0.a.
    const CCFeatures multiply = Features(Combiner(Group(SHADER_TEXEL0, 0, SHADER_TEXEL0A, 0), 0), 0);
    EXPECT_EQ(Formula(multiply, 0, 0, 0, 0, 0), "texVal0.rgb * texVal0.a");
    // With b = d the formula (a - b) * c + b is a linear blend, and GLSL's mix takes its start
    // value first. Operands a = 1 and b = 2 therefore appear in swapped order, vInput2 before
    // vInput1.
    const CCFeatures mix = Features(Combiner(Group(1, 2, SHADER_TEXEL1A, 2), 0), 0);
    EXPECT_EQ(Formula(mix, 0, 0, 0, 0, 1), "mix(vInput2.rgb, vInput1.rgb, texVal1.a)");
    // The alpha of the first cycle and the colour of the second are filled, so a mix-up of cycle
    // or row would print the wrong operands.
    const CCFeatures full = Features(Combiner(0, Group(1, 2, 3, 4), Group(SHADER_TEXEL0A, SHADER_1, 9, SHADER_COMBINED)), 0);
    EXPECT_EQ(Formula(full, 0, 1, 0, 1, 1), "(vInput1.a - vInput2.a) * vInput3.a + vInput4.a");
    // Second cycle with alpha: the first operand is widened to vec4, while the multiplier next to
    // it stays the plain scalar texVal1.a.
    EXPECT_EQ(Formula(full, 1, 0, 1, 0, 1),
              "(vec4(texVal1.a, texVal1.a, texVal1.a, texVal1.a) - vec4(1.0, 1.0, 1.0, 1.0)) * texVal1.a + texel");

    // Flags count only as the integer 1; the items must be an integer array.
    prism::Processor processor;
    // Eight zero cells make each operand SHADER_0, so the text depends on the shape flags alone.
    int cells[8] = {};
    bool flags[1] = {true};
    prism::Value items = prism::MTDArray<int>{cells, {2, 4}};
    prism::Value two = 2;
    prism::Value boolArray = prism::MTDArray<bool>{flags, {1}};
    prism::Value zero = 0;
    // The integer 2 stands in the single slot and a bool array in the multiply slot. Neither is
    // the integer 1, so both count as unset and the long form is printed, even though zero
    // operands would qualify for the shorter shapes.
    prism::Value* args[8] = {&items, &two, &boolArray, &zero, &zero, &zero, &zero, &zero};
    std::unique_ptr<prism::Value> result(Fast::append_formula(&processor, args, 8));
    EXPECT_EQ(std::get<std::string>(*result), "(vec3(0.0, 0.0, 0.0) - vec3(0.0, 0.0, 0.0)) * vec3(0.0, 0.0, 0.0) + "
                                              "vec3(0.0, 0.0, 0.0)");
    // An integer in place of the operand array has to raise an exception, not be read as an array.
    args[0] = &two;
    EXPECT_THROW(Fast::append_formula(&processor, args, 8), std::bad_variant_access);
    // args + 2 makes the bool array the first and only argument.
    EXPECT_THROW(Fast::UpdateFloats(&processor, args + 2, 1), std::bad_variant_access);
}

// The framework context with the built archive (and any extra folders) mounted.
class OglCombinerTest : public OglTest {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // The directory changes before the base class starts up, so relative names such as
        // settings.json resolve inside the temporary directory from the first use on.
        std::filesystem::current_path(dir_.Path());
        OglTest::SetUp();
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp. The lookup is reset because it would
        // otherwise go on redirecting shader ids in later tests, and the context is destroyed only
        // if the test created one. The old directory is restored while dir_ still exists, since
        // members are destroyed after TearDown.
        OglTest::TearDown();
        Fast::SetShaderPathLookupForTesting(nullptr);
        if (Vorn::Context::GetRawInstance() != nullptr) Vorn::Context::DestroyInstance();
        std::filesystem::current_path(previous_);
    }
    // Creates the context and mounts the given archives or folders. At most one context may be
    // alive, so a test that mounts repeatedly destroys the previous one first. The ASSERT macros
    // leave only this function; the calling test carries on after a failure.
    void Mount(std::vector<std::string> archives) {
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Test", "test", "settings.json");
        ASSERT_TRUE(context->InitConfiguration());
        ASSERT_TRUE(context->InitResourceManager(archives, {}, 1, true));
    }
    const std::filesystem::path& Dir() const { return dir_.Path(); }

    // glslangValidator's verdict on one stage text.
    bool Validates(const std::string& text, const char* stage) {
        // The tool picks the shader stage from the file extension, so stage has to be "vert" or
        // "frag" here.
        const std::filesystem::path file = Dir() / (std::string("stage.") + stage);
        // The unnamed stream closes at the end of this statement, which flushes the text to disk
        // before the validator opens it.
        std::ofstream(file) << text;
        const std::string command = "glslangValidator " + file.string() + " > " + (Dir() / "glslang.log").string();
        // An exit status of zero means the text was accepted. If the tool cannot be started the
        // status is not zero, so its absence shows up as a failed check.
        return std::system(command.c_str()) == 0;
    }

private:
    tavro_test::TempDir dir_;
    std::filesystem::path previous_;
};

// For each case the layout, the linked program and the generated texts are compared with one
// another and with the table, so a template that falls out of step with the layout code is caught.
TEST_F(OglCombinerTest, CombinerCasesGiveTheirLayoutsSamplersAndValidTexts) {
    Mount({TAVRO_TEST_F3D_ARCHIVE});
    // Only d is set in both groups, so (0 - 0) * 0 + d passes input 1 through as colour and gives
    // a constant alpha of one. The next id does the same with texel 0.
    const std::uint64_t input1 = Combiner(Group(0, 0, 0, SHADER_INPUT_1), Group(0, 0, 0, SHADER_1));
    const std::uint64_t texel0 = Combiner(Group(0, 0, 0, SHADER_TEXEL0), Group(0, 0, 0, SHADER_TEXEL0));
    // Position plus seven inputs of four floats each, 32 floats per vertex.
    const std::vector<std::pair<std::string, int>> sevenInputsWithAlpha{
        {"aVtxPos", 4}, {"aInput1", 4}, {"aInput2", 4}, {"aInput3", 4},
        {"aInput4", 4}, {"aInput5", 4}, {"aInput6", 4}, {"aInput7", 4}};
    // One row of the table. The attribute list is ordered and complete, while the text lists hold
    // fragments that must or must not occur.
    struct Case {
        const char* name;
        std::uint64_t combiner;
        std::uint64_t options;
        std::vector<std::pair<std::string, int>> attributes;
        // A sampler that is not listed here is expected to be absent from the linked program, so
        // an empty list is a check too.
        std::vector<std::pair<std::string, int>> samplers = {};
        std::vector<const char*> fragmentHas = {};
        std::vector<const char*> fragmentLacks = {};
        std::vector<const char*> vertexHas = {};
        std::vector<const char*> vertexLacks = {};
    };
    // Attribute order is position, texture coordinates with their clamps, fog, grayscale, extra
    // coordinates of a special shader, then inputs. Inputs take three floats, or four with kAlpha.
    // The two-cycle case adds up to 4 + 2 + 2 + 1 + 4 = 13 floats. Unit 2 serves uTexMask0 in one
    // case and uTavroPicaTex2 in another.
    const std::vector<Case> cases{
        {"nothing", 0, 0, {{"aVtxPos", 4}}, {}, {}, {"texture2D(uTex0"}, {}, {"uTavroModelViewProjection"}},
        {"texture 0 clamped on t",
         texel0,
         kTexture0ClampT,
         {{"aVtxPos", 4}, {"aTexCoord0", 2}, {"aTexClampT0", 1}},
         {{"uTex0", 0}}},
        {"texture 0 and fog", texel0, kFog, {{"aVtxPos", 4}, {"aTexCoord0", 2}, {"aFog", 4}}, {{"uTex0", 0}}},
        {"texture 0 masked and blended, noise, edge, invisible and primitive depth",
         Combiner(Group(SHADER_NOISE, 0, SHADER_TEXEL0A, 0), Group(0, 0, 0, SHADER_TEXEL0)),
         kAlpha | kNoise | kTextureEdge | kInvisible | kPrimitiveDepth | kTexture0Mask | kTexture0Blend,
         {{"aVtxPos", 4}, {"aTexCoord0", 2}},
         {{"uTex0", 0}, {"uTexMask0", 2}, {"uTexBlend0", 4}},
         {"gl_FragDepth = prim_depth", "uTexMask0"}},
        {"shader -7",
         texel0,
         ShaderIdBits(-7),
         {{"aVtxPos", 4}, {"aTexCoord0", 2}, {"aTexCoord1", 2}, {"aTavroPicaTexCoord2", 2}},
         {{"uTex0", 0}, {"uTex1", 1}, {"uTavroPicaTex2", 2}},
         {"uTavroPicaTex2", "picaByteRound(clamp"},
         {},
         {"uTavroModelViewProjection"}},
        {"shader -3",
         input1,
         ShaderIdBits(-3),
         {{"aVtxPos", 4}, {"aInput1", 3}, {"aTavroShadowTexCoord", 3}},
         {{"uTavroShadow2d", 6}},
         {"sampleTavroShadow2d(vTavroShadowTexCoord.xy"}},
        {"shader -2 with fog",
         input1,
         kFog | ShaderIdBits(-2),
         {{"aVtxPos", 4}, {"aFog", 4}, {"aInput1", 3}},
         {},
         {"samplePicaFogFactor()", "picaByteRound(vInput1)"},
         {},
         {"uTavroModelViewProjection"}},
        {"shader -1 with fog",
         input1,
         kFog | ShaderIdBits(-1),
         {{"aVtxPos", 4}, {"aFog", 4}, {"aInput1", 3}},
         {},
         {"mix(texel.rgb, vFog.rgb, vFog.a)"},
         {"samplePicaFogFactor", "picaByteRound(vInput1)"},
         {},
         {"uTavroModelViewProjection"}},
        {"shader -4 with alpha test and fog",
         input1,
         kAlpha | kFog | kAlphaThreshold | ShaderIdBits(-4),
         {{"aVtxPos", 4}, {"aFog", 4}, {"aInput1", 4}},
         {},
         {"texel.rgb *= vInput1.rgb", "tavro_pica_alpha_test_enabled", "samplePicaFogFactor()"}},
        {"shader -6 with alpha test and fog",
         input1,
         kAlpha | kFog | kAlphaThreshold | ShaderIdBits(-6),
         {{"aVtxPos", 4}, {"aFog", 4}, {"aInput1", 4}},
         {},
         {"tavro_pica_alpha_test_enabled", "mix(texel.rgb, vFog.rgb, vFog.a)"},
         {"picaByteRound(vInput1)"}},
        {"alpha threshold without a mode",
         input1,
         kAlpha | kAlphaThreshold,
         {{"aVtxPos", 4}, {"aInput1", 4}},
         {},
         {"texel.a < 8.0 / 256.0"},
         {"tavro_pica_alpha_test_enabled"}},
        {"grayscale", input1, kGrayscale, {{"aVtxPos", 4}, {"aGrayscaleColor", 4}, {"aInput1", 3}}, {},
         {"vGrayscaleColor"}},
        {"seven inputs with alpha",
         Combiner(Group(1, 2, 3, 4), Group(4, 3, 2, 1), Group(SHADER_INPUT_7, 0, 0, 0)),
         kAlpha,
         sevenInputsWithAlpha,
         {},
         {"(vInput1.rgb - vInput2.rgb) * vInput3.rgb + vInput4.rgb", "(vInput4.a - vInput3.a) * vInput2.a + vInput1.a"}},
        {"inputs five to seven in the formula",
         Combiner(Group(SHADER_INPUT_5, SHADER_INPUT_6, SHADER_INPUT_7, SHADER_INPUT_5),
                  Group(SHADER_INPUT_7, SHADER_INPUT_6, SHADER_INPUT_5, SHADER_INPUT_7)),
         kAlpha,
         sevenInputsWithAlpha,
         {},
         {"(vInput5.rgb - vInput6.rgb) * vInput7.rgb + vInput5.rgb", "(vInput7.a - vInput6.a) * vInput5.a + vInput7.a"}},
        {"two cycles",
         Combiner(Group(SHADER_TEXEL0, 0, SHADER_INPUT_1, 0), Group(0, 0, 0, SHADER_TEXEL0),
                  Group(SHADER_COMBINED, 0, SHADER_TEXEL0, 0), Group(0, 0, 0, SHADER_COMBINED)),
         kTwoCycle | kAlpha | kTexture1ClampS,
         {{"aVtxPos", 4}, {"aTexCoord0", 2}, {"aTexCoord1", 2}, {"aTexClampS1", 1}, {"aInput1", 4}},
         {{"uTex0", 0}, {"uTex1", 1}},
         {"texVal0.rgb * vInput1.rgb", "texel.rgb * texVal1.rgb"}},
    };
    // The full set of names asked of each program, so that samplers a case does not want are
    // looked for as well.
    const char* const samplerNames[] = {"uTex0",      "uTex1",      "uTavroPicaTex2", "uTexMask0",
                                        "uTexMask1",  "uTexBlend0", "uTexBlend1",     "uTavroShadow2d"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CCFeatures features = Features(c.combiner, c.options);
        const std::vector<Fast::CombinerAttribute> layout = Fast::CombinerAttributeLayout(features);
        std::vector<std::pair<std::string, int>> names;
        // Summed from the layout itself and compared below with the separate count derived from
        // the features. Vertices are packed without gaps, so any difference would shift each later
        // vertex.
        int floats = 0;
        for (const auto& attribute : layout) {
            names.emplace_back(attribute.name, attribute.size);
            floats += attribute.size;
        }
        EXPECT_EQ(names, c.attributes);
        EXPECT_EQ(static_cast<std::uint32_t>(floats), Fast::CCFeaturesVertexFloatCount(features));

        // Creating a shader also stores its record and makes its program current; the lookup and
        // the GL_CURRENT_PROGRAM check below depend on both.
        Fast::ShaderProgram* record = api->CreateAndLoadNewShader(c.combiner, c.options);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(api->LookupShader(c.combiner, c.options), record);
        EXPECT_EQ(record->floatsPerVertex, floats) << "the template's stride matches the layout";
        // numFloats is shared by successive builds, so it is compared here, before the direct
        // builder calls further down run the templates again.
        EXPECT_EQ(Fast::numFloats, floats);
        // Fatal on mismatch, because the loop below indexes the record's sizes by the length of
        // the layout.
        ASSERT_EQ(record->attributeCount, layout.size());
        for (std::size_t i = 0; i < layout.size(); ++i) EXPECT_EQ(record->attributeSizes[i], layout[i].size);
        // Only the position has to be live. A linker may drop an attribute that does not affect
        // the output, and GL then reports its location as -1.
        EXPECT_NE(record->attributeLocations[0], -1);
        EXPECT_EQ(record->inputCount, features.num_inputs);
        EXPECT_EQ(ogl_test::GetInt(GL_CURRENT_PROGRAM), static_cast<GLint>(record->program));
        for (const char* sampler : samplerNames) {
            const GLint location = glGetUniformLocation(record->program, sampler);
            // -1 doubles as the marker for a sampler that the case does not list; real units start
            // at 0.
            int expected = -1;
            for (const auto& [name, unit] : c.samplers) {
                if (name == sampler) expected = unit;
            }
            if (expected < 0) {
                EXPECT_EQ(location, -1) << sampler;
                continue;
            }
            ASSERT_NE(location, -1) << sampler;
            GLint unit = -1;
            // Reads the unit stored in the program, which shows that the builder assigned it and
            // not merely that the sampler exists.
            glGetUniformiv(record->program, location, &unit);
            EXPECT_EQ(unit, expected) << sampler;
        }

        // The texts are built again directly, since the record keeps a program but this check
        // needs the source.
        const std::string fragment = Fast::BuildFsShader(features, false, true);
        const std::string vertex = Fast::BuildVsShader(features);
        // rfind with position 0 can match only at the start, so this is a prefix test. GLSL
        // accepts nothing but white space and comments ahead of the version directive.
        EXPECT_EQ(fragment.rfind("#version 130\n", 0), 0u);
        EXPECT_EQ(vertex.rfind("#version 110\n", 0), 0u);
        EXPECT_TRUE(Validates(vertex, "vert")) << vertex;
        EXPECT_TRUE(Validates(fragment, "frag")) << fragment;
        for (const char* text : c.fragmentHas) EXPECT_NE(fragment.find(text), std::string::npos) << text;
        for (const char* text : c.fragmentLacks) EXPECT_EQ(fragment.find(text), std::string::npos) << text;
        for (const char* text : c.vertexHas) EXPECT_NE(vertex.find(text), std::string::npos) << text;
        for (const char* text : c.vertexLacks) EXPECT_EQ(vertex.find(text), std::string::npos) << text;
    }
    // The sRGB output conversion follows the rendering object's flag.
    const CCFeatures plain = Features(input1, 0);
    // The second argument switches the conversion: the same features give a text with fromLinear
    // only when it is true.
    EXPECT_EQ(Fast::BuildFsShader(plain, false, true).find("fromLinear"), std::string::npos);
    EXPECT_NE(Fast::BuildFsShader(plain, true, true).find("texel = fromLinear(texel);"), std::string::npos);
    EXPECT_EQ(Fast::BuildFsShader(plain, true, false).find("threePointSample"), std::string::npos);
}

// Follows one combiner through to the framebuffer: texel 0 times input 1 for colour and a constant
// one for alpha.
TEST_F(OglCombinerTest, AQuadDrawnThroughTheBuiltProgramShowsTexelTimesInput) {
    Mount({TAVRO_TEST_F3D_ARCHIVE});
    DrawTarget(4, 4);
    const std::uint64_t combiner = Combiner(Group(SHADER_TEXEL0, 0, SHADER_INPUT_1, 0), Group(0, 0, 0, SHADER_1));
    // A single-texel texture gives the same colour wherever it is sampled, so the result does not
    // depend on coordinates or filtering.
    const std::uint32_t texture = api->NewTexture();
    api->SelectTexture(0, texture);
    const std::uint8_t orange[4] = {255, 128, 0, 255};
    api->UploadTexture(orange, 1, 1);
    api->SetSamplerParameters(0, false, 0, 0);
    // Built twice: the rebuilt record keeps its place and binds its new layout.
    Fast::ShaderProgram* first = api->CreateAndLoadNewShader(combiner, 0);
    Fast::ShaderProgram* record = api->CreateAndLoadNewShader(combiner, 0);
    ASSERT_EQ(first, record);
    // Position 4, texture coordinate 2 and input 3, as the program has no alpha. The vertex data
    // below is written by hand in exactly this order.
    ASSERT_EQ(record->floatsPerVertex, 9);
    api->SetClearColor(0, 0, 0, 1);
    api->ClearFramebuffer(true, true);
    // Two triangles cover the whole target. With w = 1 the corners are already in clip space.
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    std::vector<float> vertices;
    for (const auto& corner : corners) vertices.insert(vertices.end(), {corner[0], corner[1], 0, 1, 0.5f, 0.5f, 0.5f, 1.0f, 0.25f});
    // The length is given in floats, 6 vertices * 9 = 54, and the last argument is the number of
    // triangles.
    api->DrawTriangles(vertices.data(), vertices.size(), 2);
    std::array<std::uint8_t, 4> pixel{};
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    // (1, 0.5, 0) * (0.5, 1, 0.25), alpha from SHADER_1 left out of a program without alpha.
    EXPECT_NEAR(pixel[0], 128, 1);
    // The tolerance of one absorbs rounding: red is 255 * 0.5 = 127.5, which may land on 127 or
    // 128.
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
}

// Shows that one template file serves both stages, that a registered path gains the .glsl suffix,
// and that ids unknown to the lookup still reach the default template.
TEST_F(OglCombinerTest, ARegisteredShaderLoadsItsOwnTemplate) {
    const std::filesystem::path folder = Dir() / "res";
    std::filesystem::create_directories(folder / "custom");
    // VERTEX_SHADER picks the branch. The directive lines leave nothing behind in the output, so
    // each stage text is exactly one line.
    std::ofstream(folder / "custom" / "mine.glsl")
        << "@prism(type='fragment')\n@if(VERTEX_SHADER)\nvertex mine\n@else\nfragment mine\n@end\n";
    // The folder is mounted next to the archive because the last check still needs the default
    // template. The file is written beforehand so that it exists when the folder is mounted.
    Mount({TAVRO_TEST_F3D_ARCHIVE, folder.string()});
    Fast::SetShaderPathLookupForTesting([](std::int16_t id) -> const char* { return id == 0 ? "custom/mine" : nullptr; });
    EXPECT_EQ(Fast::CombinerTemplatePath(0), "custom/mine.glsl");
    EXPECT_EQ(Fast::CombinerTemplatePath(-1), "shaders/opengl/default.shader.glsl");
    const CCFeatures features = Features(0, ShaderIdBits(0));
    EXPECT_EQ(Fast::BuildFsShader(features, false, true), "fragment mine\n");
    EXPECT_EQ(Fast::BuildVsShader(features), "vertex mine\n");
    // Id -1 makes the lookup return null, so the default template is used although a lookup is
    // installed.
    EXPECT_NE(Fast::BuildFsShader(Features(0, ShaderIdBits(-1)), false, true).find("gl_FragColor"), std::string::npos);
}

// Each case breaks a different step: no context, a template missing from the mounted folder, a
// stage that does not compile, and stages that compile but do not link. In each one the builder
// must throw std::runtime_error and leave no record behind.
TEST_F(OglCombinerTest, FailuresThrowInsteadOfEndingTheProcess) {
    struct Case {
        bool mount;
        std::string text;  // of custom/bad.glsl, empty for none
        std::string message;
    };
    // In the last case f is declared and called but never defined. Each stage compiles on its own,
    // and the unresolved call surfaces only when the program is linked.
    const std::vector<Case> cases{
        {false, "", "Failed to load default fragment shader, missing f3d.vkz?"},
        {true, "", "Failed to load default fragment shader, missing f3d.vkz?"},
        {true, "@prism(type='fragment')\n@if(VERTEX_SHADER)\nvoid main() { gl_Position = vec4(0.0); }\n@else\nnot glsl\n@end\n",
         "Fragment shader compilation failed\n"},
        {true, "@prism(type='fragment')\nnot glsl\n", ""},
        {true, "@prism(type='fragment')\n@if(VERTEX_SHADER)\nvoid main() { gl_Position = vec4(0.0); }\n@else\nvoid f();\nvoid main() { f(); }\n@end\n",
         "OpenGL combiner program link failed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.mount) {
            const std::filesystem::path folder = Dir() / "bad";
            // The cases share one folder name, so a bad.glsl left by the previous case has to go
            // before the next mount.
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder / "custom");
            if (!c.text.empty()) std::ofstream(folder / "custom" / "bad.glsl") << c.text;
            Mount({folder.string()});
            // Without a text the lookup points at the default template's name, which the otherwise
            // empty folder does not contain.
            gCustomPath = c.text.empty() ? "shaders/opengl/default.shader" : "custom/bad";
            Fast::SetShaderPathLookupForTesting([](std::int16_t id) -> const char* { return id == 0 ? gCustomPath : nullptr; });
        }
        // Id 0 sends the build through the lookup installed above. The unmounted case uses no
        // option bits and no lookup.
        const std::uint64_t options = c.mount ? ShaderIdBits(0) : 0;
        tavro_test::GlTestWindow::ExpectGlErrors expect(ogl_test::Window());
        try {
            api->CreateAndLoadNewShader(0, options);
            // This failure is not fatal, so the clean-up at the end of the loop still runs.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // Only the start of the message is compared, because the compile and link messages may
            // go on with text from the driver.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
        expect.Take();
        // A record kept after a failed build would be found by later lookups and used for drawing.
        EXPECT_EQ(api->LookupShader(0, options), nullptr);
        Fast::SetShaderPathLookupForTesting(nullptr);
        // The next iteration may call Mount, which creates a new context, so the old one cannot
        // stay.
        if (Vorn::Context::GetRawInstance() != nullptr) Vorn::Context::DestroyInstance();
    }
    // A seventeenth attribute is refused before anything is built.
    const std::uint64_t sevenInputs = Combiner(Group(SHADER_TEXEL0, SHADER_TEXEL1, 7, 0), 0);
    const std::uint64_t everything = kAlpha | kFog | kGrayscale | kTwoCycle | kTexture0ClampS | kTexture0ClampT |
                                     kTexture1ClampS | kTexture1ClampT | ShaderIdBits(-3);
    // The inner handler checks the message and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        {
            try {
                Fast::CombinerAttributeLayout(Features(sevenInputs, everything));
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "OpenGL combiner layout exceeds 16 attributes");
                throw;
            }
        },
        std::runtime_error);
    // The same refusal has to come through the rendering object, again without leaving a record.
    EXPECT_THROW(api->CreateAndLoadNewShader(sevenInputs, everything), std::runtime_error);
    EXPECT_EQ(api->LookupShader(sevenInputs, everything), nullptr);
    // Dropping grayscale removes one attribute and lands exactly on the limit, which is still
    // accepted.
    EXPECT_EQ(Fast::CombinerAttributeLayout(Features(sevenInputs, everything & ~kGrayscale)).size(), 16u);
}

}  // namespace
