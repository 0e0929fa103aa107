/*
 * Checks which draws get a toon variant, how its key is derived and what shader text comes out, by
 * comparing values and strings without running a shader. The tests follow a draw's path: its state
 * and mode, the hook layout, the inserted body and declarations, and a complete rewritten source.
 * Hook layouts come from one helper and are then spoiled in one respect per case. The reference
 * keys come from a Python script run as a child process, so the build must supply the interpreter
 * and the test directory as macros.
 */
#include "fast/tavro/shaders/variants/pica_toon_variant.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaShaderHookLayout;
namespace Flag = PicaShaderHookFlag;

// Read against the table below, the values are colour target, depth test, depth write, blending
// and colour write mask. This draw passes each check, so what later tests reject is due to the
// hooks or the mode.
constexpr PicaToonDrawInfo kOpaqueToonDraw{1, 1, 1, 0, 0xF};
constexpr std::uint32_t kToonFlags = Flag::kNormalQuaternion | Flag::kPrimaryColor | Flag::kViewVector;
constexpr std::uint32_t kMaterialFlags =
    kToonFlags | Flag::kCombinerOutput | Flag::kNormalValue | Flag::kToonPoint | Flag::kSecondaryColor;

// Gives a layout with made-up offsets and no shader text behind them. The offsets rise through
// 100, 112, 300, 600 and 990 and stay below the size of 1000; a layout whose main ends past that
// size is refused.
PicaShaderHookLayout ToonUsableLayout(std::uint32_t flags) {
    PicaShaderHookLayout layout;
    layout.version = Fast::Renderer3ds::kPicaShaderHookLayoutVersion;
    layout.source_size = 1000;
    layout.main_offset = 100;
    layout.body_offset = 112;
    layout.lighting_offset = 300;
    layout.depth_line_offset = 600;
    layout.main_end_offset = 990;
    layout.flags = flags;
    layout.output_contract = {1, 1, 0, 1, 0, 0};
    return layout;
}

// Returns what the command prints to standard output. The result is empty if the pipe cannot be
// opened, and a non-zero exit status fails the test but still returns the text.
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << output;
    return output;
}

// Computes the expected key in a separate process, so that an error in VariantKey is not repeated
// in the expectation. The argument order is a contract with the script. If the script prints
// nothing, stoull throws and the test fails instead of comparing with a made-up key.
std::uint64_t ReferenceKey(std::uint64_t base, ToonMode mode, const ToonStyleSettings& s) {
    std::ostringstream command;
    // Base, mode and band count go out in decimal, because std::hex enters the stream after them.
    // The casts to int keep a byte-sized field from being printed as a character.
    command << TAVRO_PYTHON3 << ' ' << TOON_TEST_DIR << "/toon_key_reference.py " << base << ' '
            << static_cast<int>(mode) << ' ' << static_cast<int>(s.LightBands) << ' ' << (s.CustomLightBands ? 1 : 0)
            << std::hex;
    std::vector<float> floats(s.LightBandLevels.begin(), s.LightBandLevels.end());
    floats.insert(floats.end(), s.LightBandThresholds.begin(), s.LightBandThresholds.end());
    floats.insert(floats.end(),
                  {s.BandSoftness, s.Saturation, s.ShadowTint[0], s.ShadowTint[1], s.ShadowTint[2], s.ShadowStrength,
                   s.RimStrength, s.RimWidth, s.RimTint[0], s.RimTint[1], s.RimTint[2]});
    // Floats travel as their 32 bits in hex, 0.5f as 3f000000, so the script gets the exact value
    // and no decimal rounding can change the key.
    for (const float f : floats) command << ' ' << std::bit_cast<std::uint32_t>(f);
    return std::stoull(RunCommand(command.str()));
}

TEST(PicaToonClassification, DrawStatesTable) {
    struct Case {
        const char* name;
        PicaToonDrawInfo info;
        ToonMode mode;
        PicaToonEligibility expected;
    };
    // Rows start from the opaque draw and change the state they test. Depth needs both test and
    // write, and one of the three colour channels is enough: mask 0x4 is blue and passes, while
    // 0x8 leaves just alpha and is refused.
    const Case cases[] = {
        {"mode off", kOpaqueToonDraw, ToonMode::Off, PicaToonEligibility::ToonOff},
        {"no colour target", {0, 1, 1, 0, 0xF}, ToonMode::PostProcessPreview, PicaToonEligibility::NoColorTarget},
        {"colour target 2 is not a target",
         {2, 1, 1, 0, 0xF},
         ToonMode::PicaMaterial,
         PicaToonEligibility::NoColorTarget},
        {"depth tested, not written", {1, 1, 0, 0, 0xF}, ToonMode::PicaMaterial, PicaToonEligibility::NoDepth},
        {"depth written, not tested", {1, 0, 1, 0, 0xF}, ToonMode::PicaMaterial, PicaToonEligibility::NoDepth},
        {"only alpha written", {1, 1, 1, 0, 0x8}, ToonMode::PicaMaterial, PicaToonEligibility::NoColorWrites},
        {"blue only", {1, 1, 1, 0, 0x4}, ToonMode::PicaMaterial, PicaToonEligibility::Eligible},
        {"blended is still eligible", {1, 1, 1, 1, 0x1}, ToonMode::PostProcessPreview, PicaToonEligibility::Eligible},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyPicaToonDraw(c.info, c.mode), c.expected) << c.name;
    }
}

TEST(PicaToonKey, EqualsTheReferenceComputation) {
    ToonStyleSettings custom;
    custom.LightBands = 5;
    custom.CustomLightBands = true;
    custom.LightBandLevels = {0.05f, 0.3f, 0.55f, 0.8f, 0.95f, 0.25f};
    custom.LightBandThresholds = {0.1f, 0.35f, 0.6f, 0.85f, 0.5f};
    custom.BandSoftness = 0.0f;
    custom.RimTint = {0.2f, -0.4f, 1.5f};
    ToonStyleSettings many_bands;
    many_bands.LightBands = 9;
    many_bands.CustomLightBands = true;
    const struct {
        std::uint64_t base;
        ToonMode mode;
        ToonStyleSettings style;
    } cases[] = {{0, ToonMode::PostProcessPreview, ToonStyleSettings{}},
                 {0x0123456789abcdefull, ToonMode::PicaMaterial, ToonStyleSettings{}},
                 {0xfedcba9876543210ull, ToonMode::PicaMaterial, custom},
                 {42, ToonMode::PostProcessPreview, many_bands}};
    for (const auto& c : cases) {
        EXPECT_EQ(PicaToonDetail::VariantKey(c.base, c.mode, c.style), ReferenceKey(c.base, c.mode, c.style));
    }
}

TEST(PicaToonKey, BandCountClampAndInactiveStyleValues) {
    ToonStyleSettings style;
    const auto key = [&style] { return PicaToonDetail::VariantKey(7, ToonMode::PicaMaterial, style); };
    // The band count is clamped to 2 through 6 before it enters the key: 1 yields the key of 2,
    // and 9 the key of 6.
    style.LightBands = 2;
    const std::uint64_t two = key();
    style.LightBands = 1;
    EXPECT_EQ(key(), two);
    style.LightBands = 6;
    const std::uint64_t six = key();
    style.LightBands = 9;
    EXPECT_EQ(key(), six);
    // Without custom bands the levels and thresholds are not part of the look.
    style.LightBandLevels[1] = 0.9f;
    style.LightBandThresholds[0] = 0.05f;
    EXPECT_EQ(key(), six);
    // Turning the switch on brings both lists into the key, so from here changing one level from
    // 0.9 to 0.1 must give a new key.
    style.CustomLightBands = true;
    const std::uint64_t custom = key();
    EXPECT_NE(custom, six);
    style.LightBandLevels[1] = 0.1f;
    EXPECT_NE(key(), custom);
}

TEST(PicaToonInstrumentation, MissingHooksTable) {
    struct Case {
        const char* name;
        PicaShaderHookLayout hooks;
    };
    std::vector<Case> cases = {
        {"no normal quaternion", ToonUsableLayout(kMaterialFlags & ~Flag::kNormalQuaternion)},
        {"no primary colour", ToonUsableLayout(kMaterialFlags & ~Flag::kPrimaryColor)},
        {"no view vector", ToonUsableLayout(kMaterialFlags & ~Flag::kViewVector)},
        {"no combiner output", ToonUsableLayout(kToonFlags)},
        {"default layout", PicaShaderHookLayout{}},
    };
    // These flags leave out the material point, so the combiner body is the one choice left. It
    // goes in at the depth line, and without that line there is nowhere to put it.
    PicaShaderHookLayout no_depth_line = ToonUsableLayout(kToonFlags | Flag::kCombinerOutput);
    no_depth_line.depth_line_offset = Fast::Renderer3ds::kPicaShaderOffsetNone;
    cases.push_back({"no depth line", no_depth_line});
    PicaShaderHookLayout conflicting = ToonUsableLayout(kMaterialFlags);
    conflicting.output_contract.conflicting_outputs = 1;
    cases.push_back({"conflicting outputs", conflicting});
    PicaShaderHookLayout beyond = ToonUsableLayout(kMaterialFlags);
    beyond.main_end_offset = beyond.source_size + 1;
    cases.push_back({"main ends beyond the text", beyond});
    for (const Case& c : cases) {
        const auto result = BuildPicaToonInstrumentation(99, kOpaqueToonDraw, ToonMode::PicaMaterial,
                                                         ToonStyleSettings{}, c.hooks, false);
        EXPECT_EQ(result.eligibility, static_cast<std::uint8_t>(PicaToonEligibility::MissingHooks)) << c.name;
        // A refused draw gets its base key back and no text, so the key still names the shader
        // without toon.
        EXPECT_EQ(result.key, 99u) << c.name;
        EXPECT_TRUE(result.declarations.empty() && result.body.empty()) << c.name;
    }
}

TEST(PicaToonInstrumentation, MaterialPointOrCombinerBody) {
    const ToonStyleSettings style;
    const auto material = BuildPicaToonInstrumentation(5, kOpaqueToonDraw, ToonMode::PicaMaterial, style,
                                                       ToonUsableLayout(kMaterialFlags), false);
    EXPECT_EQ(material.eligibility, 0u);
    EXPECT_EQ(material.material_point, 1u);
    EXPECT_EQ(material.hook_offset, kPicaToonLightingHook);
    // The body opens with a line break and ends without one because it is inserted right behind
    // the marker's text, whose own line break then closes the last statement.
    EXPECT_EQ(material.body,
              "\n    primary_fragment_color.rgb = tavro_material_bands(primary_fragment_color.rgb, true);\n"
              "    secondary_fragment_color.rgb = clamp(tavro_material_bands(secondary_fragment_color.rgb, false) + "
              "tavro_material_rim(normal), 0.0, 1.0);");
    EXPECT_EQ(material.key, PicaToonDetail::VariantKey(5, ToonMode::PicaMaterial, style));

    // This body goes in at the start of the depth line, so it ends with its own line break and
    // needs none in front.
    const std::string combiner = "    combiner_output.rgb = tavro_apply_toon(combiner_output.rgb);\n";
    // The preview mode never takes the material point; mode 2 without the marker falls back.
    PicaShaderHookLayout no_lighting = ToonUsableLayout(kMaterialFlags);
    no_lighting.lighting_offset = Fast::Renderer3ds::kPicaShaderOffsetNone;
    // The pairs block the material point by mode, by flag and by offset. The result stays
    // eligible, with the combiner body at the depth line.
    for (const auto& [mode, hooks] :
         {std::pair{ToonMode::PostProcessPreview, ToonUsableLayout(kMaterialFlags)},
          std::pair{ToonMode::PicaMaterial, ToonUsableLayout(kMaterialFlags & ~Flag::kToonPoint)},
          std::pair{ToonMode::PicaMaterial, no_lighting}}) {
        const auto result = BuildPicaToonInstrumentation(5, kOpaqueToonDraw, mode, style, hooks, false);
        EXPECT_EQ(result.eligibility, 0u);
        EXPECT_EQ(result.material_point, 0u);
        EXPECT_EQ(result.hook_offset, kPicaToonDepthLineHook);
        EXPECT_EQ(result.body, combiner);
    }
}

TEST(PicaToonInstrumentation, UniformDrivenKeyIgnoresTheStyle) {
    const PicaShaderHookLayout hooks = ToonUsableLayout(kMaterialFlags | Flag::kRoundedPrimaryReused);
    ToonStyleSettings style;
    const auto first = BuildPicaToonInstrumentation(11, kOpaqueToonDraw, ToonMode::PicaMaterial, style, hooks, true);
    const auto constant_first =
        BuildPicaToonInstrumentation(11, kOpaqueToonDraw, ToonMode::PicaMaterial, style, hooks, false);
    style.LightBands = 3;
    style.RimStrength = 0.9f;
    const auto second = BuildPicaToonInstrumentation(11, kOpaqueToonDraw, ToonMode::PicaMaterial, style, hooks, true);
    const auto constant_second =
        BuildPicaToonInstrumentation(11, kOpaqueToonDraw, ToonMode::PicaMaterial, style, hooks, false);
    EXPECT_EQ(first.key, second.key);
    // Equal keys need equal text: a style value left in the declarations would make one key stand
    // for two shaders.
    EXPECT_EQ(first.declarations, second.declarations);
    EXPECT_NE(constant_first.key, constant_second.key);
    // The uniform-driven key is the default style's key put through one more xor and multiply in
    // wrapping 64-bit arithmetic. The multiplier is odd, so the step is reversible and cannot
    // merge two different keys.
    EXPECT_EQ(first.key, (PicaToonDetail::VariantKey(11, ToonMode::PicaMaterial, ToonStyleSettings{}) ^ 0xF) *
                             0x9ffaac085635bc91ull);
    EXPECT_NE(first.declarations.find("    p.flags.y = 1.0;\n    return p;\n}\n"), std::string::npos);
    EXPECT_NE(first.declarations.find("layout(set=0,binding=15,std140) uniform TavroToonSurface {"), std::string::npos);
}

TEST(PicaToonDeclarations, ConstantParametersText) {
    // Values such as 0.0625 and 0.1875 are exact in binary and fit in six decimals, so the
    // expected text involves no rounding. The saturation of -1.25 is written out without clamping.
    ToonStyleSettings style;
    style.LightBands = 1;
    style.BandSoftness = 0.5f;
    style.Saturation = -1.25f;
    style.ShadowTint = {0.0f, 0.25f, 1.0f};
    style.ShadowStrength = 0.75f;
    style.RimTint = {1.0f, 0.5f, 0.0f};
    style.RimStrength = 2.0f;
    style.RimWidth = 3.0f;
    style.LightBandLevels = {0.0f, 0.125f, 0.25f, 0.5f, 0.75f, 1.0f};
    style.LightBandThresholds = {0.0625f, 0.1875f, 0.375f, 0.625f, 0.875f};
    const std::string text = PicaToonDetail::Declarations(style, false, false);
    const std::string expected =
        "\nToonSurfaceParameters tavro_toon_parameters() {\n    return ToonSurfaceParameters("
        "vec4(1.000000, 0.500000, -1.250000, 0.000000), vec4(0.000000, 0.250000, 1.000000, 0.750000), "
        "vec4(1.000000, 0.500000, 0.000000, 2.000000), vec4(1.000000, 0.000000, 3.000000, 0.000000), "
        "vec4[2](vec4(0.000000, 0.125000, 0.250000, 0.500000), vec4(0.750000, 1.000000, 0.000000, 0.000000)), "
        "vec4[2](vec4(0.062500, 0.187500, 0.375000, 0.625000), vec4(0.875000, 0.000000, 0.000000, 0.000000)));\n}\n";
    const std::string_view library = ToonSurfaceLibraryText();
    // ASSERT is needed: on a text shorter than the library, the compare and substr calls below
    // would start past its end and throw.
    ASSERT_EQ(text.compare(0, library.size(), library), 0);
    EXPECT_EQ(text.compare(library.size(), expected.size(), expected), 0) << text.substr(library.size());
    EXPECT_NE(text.find("vec3 tavro_apply_toon(vec3 source)"), std::string::npos);
}

// A decimal comma in the global locale must not reach the shader texts.
struct ToonCommaDecimal : std::numpunct<char> {
    // Together these overrides turn 1234567.0 into 1.234.567,000000. The grouping string holds the
    // byte value 3, not the digit.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(PicaToonDeclarations, TextsIgnoreTheGlobalLocale) {
    ToonStyleSettings style;
    style.CustomLightBands = true;
    style.RimWidth = 1234.5f;
    const auto build = [&style] {
        return PicaToonDetail::Declarations(style, true, false) + PicaToonDetail::Float(-0.5f) +
               PicaToonDetail::Float(1234567.0f);
    };
    const std::string classic = build();
    // Streams take over the global locale when they are constructed, so build has to run again
    // after the switch. The new locale owns the facet and deletes it, and global returns the
    // locale to put back.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new ToonCommaDecimal));
    const std::string comma = build();
    // Restored before the expectations, so that neither their messages nor later tests run under
    // the comma locale.
    std::locale::global(previous);
    EXPECT_EQ(comma, classic);
    EXPECT_EQ(PicaToonDetail::Float(0.5f), "0.500000");
    EXPECT_EQ(PicaToonDetail::Float(-0.5f), "-0.500000");
    EXPECT_EQ(PicaToonDetail::Float(1234567.0f), "1234567.000000");
}

TEST(PicaToonShaderVariant, StandaloneRewrite) {
    // No layout is passed to this entry point, so these pieces carry what has to be found in the
    // text: main, the depth line and, for the material point, the marker.
    const std::string head = "#version 450\nvec4 rounded_primary_color;\n";
    const std::string depth = "    float pica_z_over_w = -gl_FragCoord.z;\n";
    const std::string marker = "    // TAVRO_PICA_MATERIAL_TOON_POINT\n";
    const std::string plain = head + "void main() {\n    rounded_primary_color = vec4(1.0);\n" + depth + "}\n";
    const ToonStyleSettings style;

    // Without a marker PicaMaterial falls back to the combiner body. The plain source names
    // rounded_primary_color twice, which matches the true passed to Declarations below; the marked
    // source names it once and gets 0.0 in that place.
    const auto combiner = BuildPicaToonShaderVariant(plain, 3, kOpaqueToonDraw, ToonMode::PicaMaterial, style);
    EXPECT_EQ(combiner.eligibility, 0u);
    EXPECT_EQ(combiner.material_point, 0u);
    EXPECT_EQ(combiner.key, PicaToonDetail::VariantKey(3, ToonMode::PicaMaterial, style));
    EXPECT_EQ(combiner.source, head + PicaToonDetail::Declarations(style, true, false) +
                                   "void main() {\n    rounded_primary_color = vec4(1.0);\n"
                                   "    combiner_output.rgb = tavro_apply_toon(combiner_output.rgb);\n" +
                                   depth + "}\n");

    const std::string lit = head + "void main() {\n" + marker + depth + "}\n";
    const auto material = BuildPicaToonShaderVariant(lit, 3, kOpaqueToonDraw, ToonMode::PicaMaterial, style);
    EXPECT_EQ(material.material_point, 1u);
    EXPECT_NE(material.source.find("    // TAVRO_PICA_MATERIAL_TOON_POINT\n    primary_fragment_color.rgb = "),
              std::string::npos);
    // One use of rounded_primary_color: the primary colour carries no lighting.
    EXPECT_NE(material.source.find("vec4(1.000000, 0.000000, 3.170000, 0.000000)"), std::string::npos);
    const auto preview = BuildPicaToonShaderVariant(lit, 3, kOpaqueToonDraw, ToonMode::PostProcessPreview, style);
    EXPECT_EQ(preview.material_point, 0u);

    for (const std::string& broken : {head + "void main() {\n}\n", head + depth}) {
        const auto result = BuildPicaToonShaderVariant(broken, 3, kOpaqueToonDraw, ToonMode::PicaMaterial, style);
        EXPECT_EQ(result.eligibility, static_cast<std::uint8_t>(PicaToonEligibility::MissingHooks));
        EXPECT_TRUE(result.source.empty());
        EXPECT_EQ(result.key, 3u);
    }
    const auto off = BuildPicaToonShaderVariant(plain, 3, kOpaqueToonDraw, ToonMode::Off, style);
    EXPECT_EQ(off.eligibility, static_cast<std::uint8_t>(PicaToonEligibility::ToonOff));
    EXPECT_TRUE(off.source.empty());
}

TEST(PicaToonUberDeclarations, ParametersFromTheUberBlock) {
    // Both arguments are pasted in as they are. BLOCK brings its own line break, since none is
    // added after it, and LIT becomes the value of flags.y.
    const std::string text = PicaToonUberDeclarations("BLOCK\n", "LIT");
    const std::string_view library = ToonSurfaceLibraryText();
    ASSERT_EQ(text.compare(0, library.size(), library), 0);
    const std::string expected =
        "BLOCK\nToonSurfaceParameters tavro_toon_parameters() {\n"
        "    ToonSurfaceParameters p = tavro_uber.toon;\n    p.flags.y = LIT;\n"
        "    return p;\n}\nvec3 tavro_toon_rotate_z(vec4 q) {";
    EXPECT_EQ(text.compare(library.size(), expected.size(), expected), 0);
}

}  // namespace
