// The output contract and hook analysis of fragment programs: the text cases of the analysis, and
// agreement with the layout the fragment generator records for its own programs.

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/shaders/analysis/pica_glsl_text_scan.h"
#include "fragment_shader_fixtures.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"

namespace {

using Fast::Renderer3ds::kPicaShaderOffsetNone;
using Fast::Renderer3ds::PicaFragmentOutputContract;
using Fast::Renderer3ds::PicaShaderHookLayout;
using Fast::Tavro::AnalyzePicaFragmentOutputContract;
using Fast::Tavro::AnalyzePicaFragmentShaderHooks;
namespace Flag = Fast::Tavro::PicaShaderHookFlag;

// Short name for the value a layout holds where an offset was not found.
constexpr std::uint64_t kNone = kPicaShaderOffsetNone;
// The colour output at location 0 that the hook cases start from; a case that declares no further
// output therefore has the location mask 0x1.
constexpr const char* kColor = "layout(location=0) out vec4 pica_color;\n";

// Gives the offset of the first occurrence, so a needle has to be unique up to the spot it is
// meant to mark. A missing needle becomes kNone, the layout's own value for an absent offset,
// instead of npos.
std::uint64_t At(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    return at == std::string::npos ? kNone : at;
}

TEST(PicaGlslTextScan, IdentifiersAndLayoutLocations) {
    using Fast::Tavro::ContainsIdentifier;
    EXPECT_TRUE(ContainsIdentifier("a normal;", "normal"));
    EXPECT_TRUE(ContainsIdentifier("normal", "normal"));
    EXPECT_TRUE(ContainsIdentifier("pica_normal, normal", "normal"));  // the second occurrence counts
    // Letters, digits and underscores next to the word make it part of a longer identifier, and
    // each of the three candidates here has such a neighbour.
    EXPECT_FALSE(ContainsIdentifier("normal_guide normal2 _normal", "normal"));

    using Fast::Tavro::ParseLayoutLocation;
    // Blanks around the number and other qualifiers beside it are accepted, but a number with
    // trailing letters is rejected whole: "7x" is not read as 7. A value too large for 32 bits,
    // such as 99999999999, saturates to 0xFFFFFFFF instead of wrapping or failing.
    const std::vector<std::pair<const char*, std::optional<std::uint32_t>>> cases = {
        {"location=3", 3},          {" location = 12 ", 12},      {"location=1, index=0", 1},
        {"set=0,location=4", 4},    {"binding=2", std::nullopt},  {"location=7x", std::nullopt},
        {"location=", std::nullopt}, {"location=a", std::nullopt}, {"location=99999999999", 0xFFFFFFFFu},
    };
    for (const auto& [qualifiers, expected] : cases) EXPECT_EQ(ParseLayoutLocation(qualifiers), expected) << qualifiers;
}

struct HookCase {
    const char* name;
    std::string source;
    // Checks on the analysed layout.
    void (*check)(const std::string& source, const PicaShaderHookLayout& layout);
};

// Builds the sources on a shared prologue with one colour output and one primary colour input. The
// texts need not compile as GLSL, since the analysis works on the characters and looks for
// particular names, markers and statements.
std::vector<HookCase> HookCases() {
    const std::string prologue = std::string(kColor) + "layout(location=0) in vec4 pica_primary_color;\n";
    return {
        {"no void main()", prologue + "void mainx() {}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // The output contract is read from the declarations, so it is filled in even without
             // a main. The hook flags depend on main: they stay 0 although the prologue declares
             // both a colour output and the primary colour.
             EXPECT_EQ(l.version, 10u);
             EXPECT_EQ(l.output_contract.status, 1u);
             EXPECT_EQ(l.main_offset, kNone);
             EXPECT_EQ(l.main_end_offset, kNone);
             EXPECT_EQ(l.flags, 0u);
             EXPECT_EQ(l.sampled_textures, 0u);
         }},
        {"braces in comments and strings", prologue + "void main() {\n  // }\n  /* } { */\n  x(\"}\\\"}\");\n}\n",
         [](const std::string& s, const PicaShaderHookLayout& l) {
             EXPECT_EQ(l.main_offset, At(s, "void main()"));
             // The body starts one character past the opening brace, before the line break.
             EXPECT_EQ(l.body_offset, At(s, "{\n  //") + 1);
             // The source ends in a brace and a line break, so size - 2 is the closing brace
             // itself. Counting a brace in a comment, or ending the string at its escaped quote,
             // would close main at an earlier offset.
             EXPECT_EQ(l.main_end_offset, s.size() - 2);
             EXPECT_EQ(l.flags & Flag::kPrimaryColor, Flag::kPrimaryColor);
         }},
        {"unbalanced body", prologue + "void main() {\n  if (a) {\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // Two braces open and one closes, so the end of main is not found. The whole function
             // then counts as absent, including its start offset, and no flag is set.
             EXPECT_EQ(l.main_offset, kNone);
             EXPECT_EQ(l.main_end_offset, kNone);
             EXPECT_EQ(l.flags, 0u);
         }},
        {"spaced layout at location 1",
         prologue + "layout( location = 1 ) out vec4 pica_normal_guide;\nvoid main() {\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // Bit n of the mask stands for location n, so outputs at 0 and 1 give 0x3. The blanks
             // inside the layout parentheses must not hide the second one.
             EXPECT_EQ(l.output_contract.output_locations, 0x3u);
             EXPECT_NE(l.flags & Flag::kNormalGuideOutput, 0u);
             EXPECT_NE(l.flags & Flag::kColorOutput, 0u);
             // A second colour attachment is enough to make the contract non-canonical, even with
             // the colour output in its usual place.
             EXPECT_FALSE(l.output_contract.CanonicalNative());
         }},
        {"an input at 1", prologue + "layout(location=1) in vec4 pica_normal_guide;\nvoid main() {\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // The name and location match the guide output, but the declaration is an `in`, so
             // neither the mask nor the flag picks it up.
             EXPECT_EQ(l.output_contract.output_locations, 0x1u);
             EXPECT_EQ(l.flags & Flag::kNormalGuideOutput, 0u);
             EXPECT_TRUE(l.output_contract.CanonicalNative());
         }},
        {"two outputs at 0", prologue + "layout(location=0) out vec4 other;\nvoid main() {\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // The first declaration keeps location 0 as the colour location, and the second one
             // is reported as a conflict.
             EXPECT_EQ(l.output_contract.conflicting_outputs, 1u);
             EXPECT_EQ(l.output_contract.color_location, 0u);
             EXPECT_FALSE(l.output_contract.CanonicalNative());
         }},
        {"location 40", prologue + "layout(location=40) out vec4 far;\nvoid main() {\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // Location 40 does not fit the mask. It is reported through the overflow field and
             // leaves the mask at 0x1, rather than being folded onto a lower bit.
             EXPECT_EQ(l.output_contract.location_overflow, 1u);
             EXPECT_EQ(l.output_contract.output_locations, 0x1u);
             EXPECT_FALSE(l.output_contract.CanonicalNative());
         }},
        {"colour output with gl_FragDepth", prologue + "void main() {\n    gl_FragDepth = 0.5;\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // The depth field is 2 when the shader writes gl_FragDepth and 1 when it does not, as
             // the next case shows; either way the contract stays canonical.
             EXPECT_EQ(l.output_contract.depth_output, 2u);
             EXPECT_TRUE(l.output_contract.CanonicalNative());
         }},
        {"colour output without gl_FragDepth", prologue + "void main() {\n    pica_color = vec4(1.0);\n}\n",
         [](const std::string& s, const PicaShaderHookLayout& l) {
             EXPECT_EQ(l.output_contract.depth_output, 1u);
             EXPECT_TRUE(l.output_contract.CanonicalNative());
             // The offset points at the start of the line, including its four blanks of
             // indentation, not at the name.
             EXPECT_EQ(l.color_line_offset, At(s, "    pica_color ="));
         }},
        {"toon marker wins over the lighting marker",
         prologue + "void main() {\n    vec4 rounded_primary_color = x;\n    // TAVRO_PICA_LIGHTING_EXTENSION_POINT\n"
                    "    // TAVRO_PICA_MATERIAL_TOON_POINT\n}\n",
         [](const std::string& s, const PicaShaderHookLayout& l) {
             // The marker line is 37 characters long with its indentation, so the splice point is
             // the line break right after it. The toon marker is chosen although the lighting
             // marker stands earlier in the text.
             EXPECT_EQ(l.lighting_offset, At(s, "    // TAVRO_PICA_MATERIAL_TOON_POINT") + 37);
             EXPECT_NE(l.flags & Flag::kToonPoint, 0u);
             EXPECT_EQ(l.flags & Flag::kLightingPoint, 0u);
         }},
        {"lighting marker",
         prologue + "void main() {\n    vec4 rounded_primary_color = x;\n    // TAVRO_PICA_LIGHTING_EXTENSION_POINT\n}\n",
         [](const std::string& s, const PicaShaderHookLayout& l) {
             // Same rule with the longer marker: 42 characters lead to the line break behind it.
             EXPECT_EQ(l.lighting_offset, At(s, "    // TAVRO_PICA_LIGHTING_EXTENSION_POINT") + 42);
             EXPECT_EQ(l.flags & (Flag::kToonPoint | Flag::kLightingPoint), Flag::kLightingPoint);
         }},
        {"markers after main",
         prologue + "void main() {\n    vec4 rounded_primary_color = x;\n}\n    // TAVRO_PICA_MATERIAL_TOON_POINT\n"
                    "    // TAVRO_PICA_LIGHTING_EXTENSION_POINT\n",
         [](const std::string& s, const PicaShaderHookLayout& l) {
             // Markers outside main are ignored. The splice point then falls back to just after
             // the semicolon that ends the rounded_primary_color statement, four characters past
             // the start of "= x;", and is flagged as a lighting point.
             EXPECT_EQ(l.lighting_offset, At(s, "= x;") + 4);
             EXPECT_EQ(l.flags & (Flag::kToonPoint | Flag::kLightingPoint), Flag::kLightingPoint);
         }},
        {"no splice point", prologue + "void main() {\n    vec4 rounded_primary_color\n}\n;",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // The semicolon that could end the statement stands after main's closing brace, so
             // the fallback finds no splice point inside the function.
             EXPECT_EQ(l.lighting_offset, kNone);
             EXPECT_EQ(l.flags & Flag::kLightingPoint, 0u);
         }},
        {"spaced unit 1 lookup of set 2",
         prologue + "void main() {\n    vec4 t = pica_sample_texture1( vec2( pica_texcoord2.x , 1.0 - pica_texcoord2.y ) );\n"
                    "    vec4 u = texture(pica_texture0, vec2(pica_texcoord1.x, 1.0 - pica_texcoord1.y));\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // Units 0 and 1 are sampled, which gives the bits 0x1 and 0x2. One lookup goes
             // through the helper function with extra blanks and the other through texture(), and
             // both must be recognised.
             EXPECT_EQ(l.sampled_textures, 0x3u);
             // The pair is the coordinate set and the lookup mode, indexed by texture unit: unit 1
             // reads set 2 and unit 0 reads set 1, both in mode 1, the plain lookup. Unit and set
             // numbers need not agree.
             EXPECT_EQ(l.texture_coordinates[1], (Fast::Renderer3ds::PicaShaderTextureCoordinate{2, 1}));
             EXPECT_EQ(l.texture_coordinates[0], (Fast::Renderer3ds::PicaShaderTextureCoordinate{1, 1}));
             // A unit without a lookup holds set 255 and mode 0.
             EXPECT_EQ(l.texture_coordinates[2], (Fast::Renderer3ds::PicaShaderTextureCoordinate{255, 0}));
         }},
        {"projective lookup replaces the plain one",
         prologue + "void main() {\n    a = texture(pica_texture0, vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y));\n"
                    "    b = textureProj(pica_texture0, vec3(pica_texcoord0.x, pica_texcoord0_w - pica_texcoord0.y, "
                    "pica_texcoord0_w));\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // Mode 2 is the projective lookup. Unit 0 is looked up both ways here and has room
             // for one mode, so the projective one is kept.
             EXPECT_EQ(l.texture_coordinates[0], (Fast::Renderer3ds::PicaShaderTextureCoordinate{0, 2}));
         }},
        {"secondary colour read before the specular signal",
         prologue + "void main() {\n    vec4 secondary_fragment_color = vec4(0.0);\n    x = secondary_fragment_color;\n"
                    "    float tavro_specular_signal = clamp(max(max(secondary_fragment_color.r, "
                    "secondary_fragment_color.g), secondary_fragment_color.b) * 4.0, 0.0, 1.0);\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             // The plain read in `x = secondary_fragment_color` comes before the specular signal
             // and sets the second flag. The declaration above it does not count as a read, which
             // the next case confirms.
             EXPECT_NE(l.flags & Flag::kSecondaryColor, 0u);
             EXPECT_NE(l.flags & Flag::kSecondaryBeforeSpecular, 0u);
         }},
        {"secondary colour only in the specular signal",
         prologue + "void main() {\n    vec4 secondary_fragment_color = vec4(0.0);\n"
                    "    float tavro_specular_signal = clamp(max(max(secondary_fragment_color.r, "
                    "secondary_fragment_color.g), secondary_fragment_color.b) * 4.0, 0.0, 1.0);\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             EXPECT_NE(l.flags & Flag::kSecondaryColor, 0u);
             EXPECT_EQ(l.flags & Flag::kSecondaryBeforeSpecular, 0u);
         }},
        {"fog, view, normal and ambient occlusion facts",
         prologue + "layout(location=6) in vec3 pica_view;\nlayout(location=4) out vec4 pica_ambient_guide;\n"
                    "// TAVRO_PICA_AMBIENT_OCCLUSION_GUIDE_READY\nvoid main() {\n    float fog_factor = "
                    "fragment_uniforms.x;\n    vec3 normal = tavro_ao_response_rgb;\n    rounded_primary_color;\n}\n",
         [](const std::string&, const PicaShaderHookLayout& l) {
             for (const std::uint32_t flag : {Flag::kFogFactor, Flag::kViewVector, Flag::kNormalValue,
                                              Flag::kAmbientGuideOutput, Flag::kAmbientOcclusionReady}) {
                 EXPECT_NE(l.flags & flag, 0u) << flag;
             }
             EXPECT_EQ(l.flags & Flag::kRoundedPrimaryReused, 0u);  // one occurrence only
         }},
    };
}

TEST(PicaFragmentHookAnalysis, TextCases) {
    for (const HookCase& c : HookCases()) {
        // The checks fail inside lambdas, so the trace is what ties a failure message to its case.
        SCOPED_TRACE(c.name);
        const PicaShaderHookLayout layout = AnalyzePicaFragmentShaderHooks(c.source);
        EXPECT_EQ(layout.source_size, c.source.size());
        // The layout must embed the same contract that the separate function returns, so the two
        // entry points cannot drift apart.
        EXPECT_EQ(layout.output_contract, AnalyzePicaFragmentOutputContract(c.source));
        // The text analysis leaves the end of the lighting region unset, even in the cases where
        // it finds the start.
        EXPECT_EQ(layout.lighting_end_offset, kNone);
        c.check(c.source, layout);
    }
}

TEST(PicaFragmentOutputContract, ColourOutputsBeyondTheRangeAndRepeated) {
    // A colour output out of range leaves the colour location free for a later one without conflict.
    const auto far = AnalyzePicaFragmentOutputContract(
        "layout(location=33) out vec4 pica_color;\nlayout(location=0) out vec4 pica_color;");
    // Location 33 is out of range, so the first declaration does not claim the colour location and
    // the second can take 0. The overflow is still recorded.
    EXPECT_EQ(far.color_location, 0u);
    EXPECT_EQ(far.conflicting_outputs, 0u);
    EXPECT_EQ(far.location_overflow, 1u);
    const auto twice = AnalyzePicaFragmentOutputContract(
        "layout(location=0) out vec4 pica_color;\nlayout(location=1) out vec4 pica_color;");
    EXPECT_EQ(twice.color_location, 0u);
    // When both locations are in range, both bits are set, but the first keeps the colour location
    // and the repeat is a conflict.
    EXPECT_EQ(twice.output_locations, 0x3u);
    EXPECT_EQ(twice.conflicting_outputs, 1u);
    // An empty source yields a filled-in contract rather than a failure.
    EXPECT_EQ(AnalyzePicaFragmentOutputContract(""), (PicaFragmentOutputContract{1, 0, 0xFF, 1, 0, 0}));
}

// The generator records its own layout; the analysis of its text must agree wherever both describe
// the same fact.
TEST(PicaFragmentHookAnalysis, AgreesWithTheGeneratorsLayout) {
    using fragment_shader_test::Fixture;
    namespace Lighting = Fast::Tavro::PicaLightingRegister;
    // Each entry sets up one pipeline state through the fixture; the name appears in the trace
    // when a comparison fails.
    const std::vector<std::pair<const char*, void (*)(Fixture&)>> states = {
        {"texture 0 replace", [](Fixture& f) { f.EnableUnit(0); f.PassThrough(3); }},
        {"textures 0 to 2", [](Fixture& f) {
             f.EnableUnit(0);
             f.EnableUnit(1);
             f.EnableUnit(2);
             f.PassThrough(3);
             f.Reg(0x0C8) = 0x00040004u | (0x5u << 4);
             f.Reg(0x0D0) = 0x00060006u;
         }},
        {"projective texture 0", [](Fixture& f) { f.EnableUnit(0, 3); f.PassThrough(3); }},
        {"fog", [](Fixture& f) { f.PassThrough(0); f.Reg(0x0E0) = 5; }},
        {"shadow mode", [](Fixture& f) { f.PassThrough(0); f.Reg(0x100) = 3; f.state.fragment_operation_mode = 3; }},
        {"fragment lighting", [](Fixture& f) {
             f.PassThrough(1);
             f.Reg(Lighting::kEnable) = 1;
             // Bit 0 is the one bit left clear, which spares light 0, the light configured below.
             f.Reg(Lighting::kDisable) = 0xFFFFFFFEu;
             // Taking out bit 16 turns 0xFF7B0000 into 0xFF7A0000, and the second operand then
             // makes it 0xFF7AFF00.
             f.Reg(Lighting::kConfig1) = (0xFF7B0000u & ~(1u << 16)) | 0x0000FF00u;
             f.Reg(Lighting::Light(0, Lighting::kLightConfig)) = 1;
             f.AttachLightingLuts();
         }},
    };
    for (const auto& [name, build] : states) {
        SCOPED_TRACE(name);
        // A new fixture per state keeps register writes from leaking into the next one.
        Fixture f;
        build(f);
        TavroNativeGame::TavroPicaGeneratedFragmentShader shader;
        std::string error;
        // A failed generation leaves nothing to compare, so the assertion ends the whole test,
        // including the states still to come.
        ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(
            *f.packet, f.state, shader, &error, TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw,
            TavroNativeGame::TavroPicaTevMode::Specialized))
            << error;
        const PicaShaderHookLayout& generated = shader.hook_layout;
        const PicaShaderHookLayout analysed = AnalyzePicaFragmentShaderHooks(shader.source);
        EXPECT_EQ(analysed.version, generated.version);
        EXPECT_EQ(analysed.source_size, generated.source_size);
        EXPECT_EQ(analysed.main_offset, generated.main_offset);
        // The generator records the body after the brace's line break and the colour region from its
        // depth write on; the analysis marks the brace and the colour line themselves.
        EXPECT_EQ(shader.source[analysed.body_offset - 1], '{');
        EXPECT_LE(analysed.body_offset, generated.body_offset);
        EXPECT_EQ(analysed.lighting_offset, generated.lighting_offset);
        EXPECT_EQ(analysed.depth_line_offset, generated.depth_line_offset);
        // The colour line may be missing from the generated text, and the analysis then reports
        // kNone, which cannot be used as an index into the source.
        if (analysed.color_line_offset != kNone) {
            // The 16 characters are four blanks, the ten of pica_color, a blank and the equals
            // sign.
            EXPECT_EQ(shader.source.compare(analysed.color_line_offset, 16, "    pica_color ="), 0);
            EXPECT_GE(analysed.color_line_offset, generated.color_line_offset);
        }
        EXPECT_EQ(analysed.main_end_offset, generated.main_end_offset);
        EXPECT_EQ(analysed.output_contract, generated.output_contract);
        // The generator's always-present facts and fog mean the same in both.
        constexpr std::uint32_t kShared = Flag::kNormalQuaternion | Flag::kColorOutput | Flag::kSecondaryColor |
                                          Flag::kPrimaryColor | Flag::kViewVector | Flag::kCombinerOutput |
                                          Flag::kFogFactor;
        // Flags outside the mask are left out of the comparison, so the two sides may differ in
        // them.
        EXPECT_EQ(analysed.flags & kShared, generated.flags & kShared);
        for (std::size_t unit = 0; unit < 3; ++unit) {
            // Every lookup the analysis recognises is one the generator recorded.
            if (analysed.texture_coordinates[unit].mode == 0) continue;
            // The check runs one way: a unit the generator recorded but the analysis did not
            // recognise has mode 0 and is skipped above.
            EXPECT_NE(generated.sampled_textures & (1u << unit), 0u) << unit;
            EXPECT_EQ(analysed.texture_coordinates[unit], generated.texture_coordinates[unit]) << unit;
        }
    }
}

}  // namespace
