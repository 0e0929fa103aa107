/*
 * Checks on the CPU how a draw is classified for reflections and for the reactive mask, and how
 * its GLSL text is then rewritten. Classification looks at the draw state first and at the shader
 * second, either through a hook layout or through the text itself. The builders repeat that
 * decision, edit the program and salt its key so that the variant gets a key of its own. In the
 * refusals checked here the source comes back empty and the key unchanged, which lets a caller
 * keep the program it had.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <locale>
#include <string>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_reactive_mask_variant.h"
#include "fast/tavro/shaders/variants/pica_reflection_material_variant.h"
#include "fast/tavro/shaders/variants/reflection_debug_shader_library.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaShaderHookLayout;
namespace Class = PicaReflectionClass;

// This line and the material line are matched as text, so spacing, digits and the closing newline
// all count. The programs below are put together from these pieces in different orders.
const std::string kSpecularLine =
    "    float tavro_specular_signal = clamp(max(max(secondary_fragment_color.r, secondary_fragment_color.g), "
    "secondary_fragment_color.b) * 4.0, 0.0, 1.0);\n";
const std::string kMaterialLine =
    "    pica_material_guide = vec4(tavro_specular_signal, clamp(1.0 - tavro_specular_signal * 0.75, 0.08, 1.0), "
    "1.0, 0.0);\n";
const std::string kMarker = "    // TAVRO_PICA_MATERIAL_TOON_POINT\n";
const std::string kHead = "layout(location=2) out vec4 pica_material_guide;\nvoid main() {\n";
const std::string kUse = "    secondary_fragment_color = vec4(0.5);\n";
// A program whose specular signal reads the secondary colour after the toon point.
const std::string kSpecularProgram = kHead + kMarker + kUse + kSpecularLine + kMaterialLine + "}\n";

// The fields are colour target, operation mode, depth test, depth write and colour write mask, as
// the cases below show by changing one at a time. 0x7 covers red, green and blue without alpha.
constexpr PicaReflectionMaterialDrawInfo kOpaqueReflectionDraw{1, 0, 1, 1, 0x7};

// The offsets are consistent with each other: main starts at 10, ends at 499 and lies inside the
// 500 bytes of source. The mask 0x5 has bits 0 and 2 set, so locations 0 and 2 are written and
// location 1 is not; HookLayoutForm relies on that gap.
PicaShaderHookLayout ReactiveUsableLayout(std::uint32_t flags) {
    PicaShaderHookLayout layout;
    layout.version = Fast::Renderer3ds::kPicaShaderHookLayoutVersion;
    layout.source_size = 500;
    layout.main_offset = 10;
    layout.main_end_offset = 499;
    layout.flags = flags;
    layout.output_contract = {1, 0x5, 0, 1, 0, 0};
    return layout;
}

// Every row pairs a draw with a shader that offers nothing to hook into. Getting the draw's own
// reason back shows that draw state is tested before the shader. The depth test value 2 counts as
// no depth, so a nonzero value is not enough.
TEST(PicaReflectionMaterial, DrawChecksComeFirstInBothForms) {
    const std::optional<ReflectionMaterialParameters> none;
    struct Case {
        const char* name;
        PicaReflectionMaterialDrawInfo info;
        bool enabled;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"disabled", kOpaqueReflectionDraw, false, Class::kDisabled},
        {"no colour target", {0, 0, 1, 1, 7}, true, Class::kNoColorTarget},
        {"shadow mode", {1, 3, 1, 1, 7}, true, Class::kOperationMode},
        {"depth tested, not written", {1, 0, 1, 0, 7}, true, Class::kNoDepth},
        {"depth test 2", {1, 0, 2, 1, 7}, true, Class::kNoDepth},
        {"alpha only", {1, 0, 1, 1, 8}, true, Class::kNoColorWrites},
    };
    for (const Case& c : cases) {
        // Neither a useless layout nor a text without markers hides the draw's own reason.
        EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(PicaShaderHookLayout{}, c.info, c.enabled, none), c.expected)
            << c.name;
        EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(std::string_view{}, c.info, c.enabled, none), c.expected)
            << c.name;
    }
}

// Explicit parameters win over the specular signal when both are available. They do not rescue a
// layout whose output contract is broken: the last case passes them and still gets kMissingHooks.
TEST(PicaReflectionMaterial, HookLayoutForm) {
    const std::optional<ReflectionMaterialParameters> none;
    const ReflectionMaterialParameters water{0.78f, 0.1f};
    const auto usable = ReactiveUsableLayout(PicaShaderHookFlag::kSecondaryBeforeSpecular);
    EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(usable, kOpaqueReflectionDraw, true, none), Class::kSpecular);
    EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(usable, kOpaqueReflectionDraw, true, water), Class::kExplicit);
    EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(ReactiveUsableLayout(0), kOpaqueReflectionDraw, true, none),
              Class::kNoSpecularSignal);
    auto unusable = usable;
    unusable.output_contract.color_location = 1;  // its bit is not set
    EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(unusable, kOpaqueReflectionDraw, true, water), Class::kMissingHooks);
}

// Each row takes away or moves one piece of the program that classifies as specular. The order
// matters as much as the presence: the secondary colour has to be used between the toon marker and
// the specular line. Without that use, or with the marker too late, the result is
// kNoSpecularSignal, whereas a missing guide, marker or material line gives kMissingHooks.
TEST(PicaReflectionMaterial, TextFormTable) {
    const std::optional<ReflectionMaterialParameters> none;
    struct Case {
        const char* name;
        std::string source;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"specular after the toon point", kSpecularProgram, Class::kSpecular},
        {"no material guide", "void main() {\n" + kMarker + kUse + kSpecularLine + "}\n", Class::kMissingHooks},
        {"no specular line", kHead + kMarker + kUse + kMaterialLine + "}\n", Class::kNoSpecularSignal},
        {"no marker", kHead + kUse + kSpecularLine + kMaterialLine + "}\n", Class::kMissingHooks},
        {"no material line", kHead + kMarker + kUse + kSpecularLine + "}\n", Class::kMissingHooks},
        {"marker after the specular line", kHead + kUse + kSpecularLine + kMarker + kMaterialLine + "}\n",
         Class::kNoSpecularSignal},
        {"secondary colour unused before it", kHead + kMarker + kSpecularLine + kMaterialLine + "}\n",
         Class::kNoSpecularSignal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyPicaReflectionMaterialDraw(c.source, kOpaqueReflectionDraw, true, none), c.expected)
            << c.name;
    }
    // With explicit parameters the guide declaration is enough to classify: this program has no
    // marker, no specular line and no material statement. Whether there is a statement to replace
    // is settled later, by the builder.
    EXPECT_EQ(
        ClassifyPicaReflectionMaterialDraw(kHead + "}\n", kOpaqueReflectionDraw, true, ReflectionMaterialParameters{}),
        Class::kExplicit);
}

TEST(PicaReflectionMaterial, QuotedLinesHaveTheirLengths) {
    // Pins the byte counts, so an accidental edit of the quoted text fails here and not as a
    // puzzling classification elsewhere.
    EXPECT_EQ(kSpecularLine.size(), 151u);
    EXPECT_EQ(kMaterialLine.size(), 119u);
}

// The block replaces the specular and material lines together, 270 bytes by 646, and leaves the
// marker and the use before them in place. The key is salted by XOR: 0x1234 turns the low 16 bits
// of the salt from 0x7402 into 0x6636. The empty braces pass no explicit parameters.
TEST(PicaReflectionMaterialVariant, CalibratedSpecularRewrite) {
    const auto variant =
        BuildPicaReflectionMaterialShaderVariant(kSpecularProgram, 0x1234, kOpaqueReflectionDraw, true, {});
    ASSERT_EQ(variant.reflection_class, Class::kSpecular);
    EXPECT_EQ(variant.key, 0x1234u ^ 0x7265666c6d617402ull);
    const std::string block =
        "    float tavro_specular_peak = max(max(secondary_fragment_color.r, secondary_fragment_color.g), "
        "secondary_fragment_color.b);\n"
        "    float tavro_specular_energy = dot(secondary_fragment_color.rgb, vec3(0.2126, 0.7152, 0.0722));\n"
        "    float tavro_specular_response = smoothstep(0.015, 0.300, max(tavro_specular_peak, "
        "tavro_specular_energy));\n"
        "    float tavro_material_reflectivity = mix(0.120, 1.0, tavro_specular_response);\n"
        "    float tavro_material_roughness = mix(0.720, 0.160, tavro_specular_response);\n"
        "    pica_material_guide = vec4(tavro_material_reflectivity, tavro_material_roughness, (127.0 / 255.0), "
        "0.0); // TAVRO calibrated specular material\n";
    EXPECT_EQ(block.size(), 646u);
    EXPECT_EQ(variant.source, kHead + kMarker + kUse + block + "}\n");

    // Classified as specular, but the two lines are not adjacent.
    const std::string apart = kHead + kMarker + kUse + kSpecularLine + "    x = 1;\n" + kMaterialLine + "}\n";
    const auto missing = BuildPicaReflectionMaterialShaderVariant(apart, 0x1234, kOpaqueReflectionDraw, true, {});
    EXPECT_EQ(missing.reflection_class, Class::kMissingHooks);
    EXPECT_TRUE(missing.source.empty());
    EXPECT_EQ(missing.key, 0x1234u);
}

// Reflectivity is clamped to 0..1 and roughness to 0.02..1, so a roughness of 0.001 becomes 0.02.
// Values that are not finite are replaced and not clamped: positive infinity as reflectivity gives
// 0, not 1, and negative infinity as roughness gives 1, not 0.02.
TEST(PicaReflectionMaterialVariant, ExplicitMaterialRewriteClampsAndSaltsTheKey) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case {
        ReflectionMaterialParameters given;
        float reflectivity;
        float roughness;
        const char* text;
    };
    const Case cases[] = {
        {{0.78f, 0.1f}, 0.78f, 0.1f, "vec4(0.780000, 0.100000, "},
        {{-0.5f, 0.001f}, 0.0f, 0.02f, "vec4(0.000000, 0.020000, "},
        {{1.5f, 1.5f}, 1.0f, 1.0f, "vec4(1.000000, 1.000000, "},
        {{kNaN, kNaN}, 0.0f, 1.0f, "vec4(0.000000, 1.000000, "},
        {{kInfinity, -kInfinity}, 0.0f, 1.0f, "vec4(0.000000, 1.000000, "},
    };
    // The earlier assignment must survive, which shows that the search takes the last one. The
    // stray ";" inside vec4(a; b) marks where the replaced statement ends: " b);" stays behind the
    // inserted comment.
    const std::string program =
        kHead + "    pica_material_guide = vec4(0.0);\n" + kMarker + "    pica_material_guide = vec4(a; b);\n}\n";
    for (const Case& c : cases) {
        const auto variant =
            BuildPicaReflectionMaterialShaderVariant(program, 77, kOpaqueReflectionDraw, true, c.given);
        ASSERT_EQ(variant.reflection_class, Class::kExplicit);
        // Only the last statement is replaced, up to its first ";".
        EXPECT_EQ(variant.source, kHead + "    pica_material_guide = vec4(0.0);\n" + kMarker +
                                      "    pica_material_guide = " + c.text +
                                      "(127.0 / 255.0), 0.0); // TAVRO explicit texture material b);\n}\n");
        // The key mixes in the bits of the clamped values, in the order reflectivity, roughness,
        // with the 64-bit FNV prime and wrapping multiplication. Inputs that clamp to the same
        // pair therefore share a key, as the NaN and infinity rows do.
        std::uint64_t key =
            (77u ^ 0x7265666c74787402ull ^ std::bit_cast<std::uint32_t>(c.reflectivity)) * 0x100000001b3ull;
        key = (key ^ std::bit_cast<std::uint32_t>(c.roughness)) * 0x100000001b3ull;
        EXPECT_EQ(variant.key, key);
    }
    // Writing a single component is not a whole assignment to the guide, so the builder finds
    // nothing to replace even though explicit parameters were given.
    const auto no_statement =
        BuildPicaReflectionMaterialShaderVariant(kHead + "    pica_material_guide.a = 1.0;\n}\n", 77,
                                                 kOpaqueReflectionDraw, true, ReflectionMaterialParameters{0.5f, 0.5f});
    EXPECT_EQ(no_statement.reflection_class, Class::kMissingHooks);
    EXPECT_TRUE(no_statement.source.empty());
}

TEST(PicaReflectionMaterialVariant, IneligibleDrawsKeepTheirProgram) {
    const auto variant =
        BuildPicaReflectionMaterialShaderVariant(kSpecularProgram, 9, {1, 0, 1, 0, 7}, true, std::nullopt);
    EXPECT_EQ(variant.reflection_class, Class::kNoDepth);
    EXPECT_TRUE(variant.source.empty());
    EXPECT_EQ(variant.key, 9u);
}

// Makes streams print 0,88 for 0.88. In GLSL that comma would split one vec4 argument into two.
struct ReactiveCommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(PicaReflectionMaterialVariant, ExplicitValuesIgnoreTheGlobalLocale) {
    const std::string program = kHead + "    pica_material_guide = vec4(0.0);\n}\n";
    const ReflectionMaterialParameters metal{0.88f, 0.22f};
    const auto classic = BuildPicaReflectionMaterialShaderVariant(program, 1, kOpaqueReflectionDraw, true, metal);
    // The new locale owns the facet and deletes it. Streams take the global locale when they are
    // constructed, so the second build has to run while this one is installed.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new ReactiveCommaDecimal));
    const auto comma = BuildPicaReflectionMaterialShaderVariant(program, 1, kOpaqueReflectionDraw, true, metal);
    // Restored before the checks so that later tests in the process format numbers as usual.
    std::locale::global(previous);
    EXPECT_EQ(comma.source, classic.source);
    EXPECT_NE(classic.source.find("vec4(0.880000, 0.220000, "), std::string::npos);
}

// A draw that passes every state check, so the plan depends on the equation and the two colour
// factors alone.
PicaReactiveDrawInfo BlendedDraw(std::uint8_t equation, std::uint8_t source, std::uint8_t destination) {
    PicaReactiveDrawInfo info;
    info.blend.enabled = 1;
    info.blend.color_equation = equation;
    info.blend.source_color_factor = source;
    info.blend.destination_color_factor = destination;
    info.color_target = 1;
    info.depth_test = 1;
    info.color_write_mask = 0x7;
    return info;
}

// The first five draws use the factors 6 and 7, which give SourceAlpha further down, and change
// one state field each. Their result of None thus comes from that field and not from the blending.
TEST(PicaReactiveMask, PlanTable) {
    using Plan = PicaReactiveMaskPlan;
    PicaReactiveDrawInfo opaque = BlendedDraw(0, 6, 7);
    opaque.blend.enabled = 0;
    PicaReactiveDrawInfo shadow = BlendedDraw(0, 6, 7);
    shadow.fragment_operation_mode = 3;
    PicaReactiveDrawInfo untested = BlendedDraw(0, 6, 7);
    untested.depth_test = 0;
    PicaReactiveDrawInfo alpha_only = BlendedDraw(0, 6, 7);
    alpha_only.color_write_mask = 0x8;
    PicaReactiveDrawInfo no_target = BlendedDraw(0, 6, 7);
    no_target.color_target = 0;
    struct Case {
        const char* name;
        PicaReactiveDrawInfo info;
        Plan expected;
    };
    // A draw that overwrites the target, with destination factor zero and a source factor that
    // does not read the destination, needs no mask. When a factor depends on the source's alpha or
    // colour, that value serves as coverage; otherwise the mask is full. The min and max rows show
    // that the equation is tested before the factors: one, zero would give None and 6, 7 would
    // give SourceAlpha.
    const Case cases[] = {
        {"opaque", opaque, Plan::None},
        {"shadow mode", shadow, Plan::None},
        {"not depth tested", untested, Plan::None},
        {"alpha only", alpha_only, Plan::None},
        {"no colour target", no_target, Plan::None},
        {"one, zero", BlendedDraw(0, 1, 0), Plan::None},
        {"source alpha, zero", BlendedDraw(0, 6, 0), Plan::None},
        {"destination colour, zero", BlendedDraw(0, 4, 0), Plan::DestinationDependent},
        {"one minus destination alpha, zero", BlendedDraw(0, 9, 0), Plan::DestinationDependent},
        {"saturate, zero", BlendedDraw(0, 14, 0), Plan::SourceAlpha},
        {"alpha, one minus alpha", BlendedDraw(0, 6, 7), Plan::SourceAlpha},
        {"one, one minus source alpha", BlendedDraw(0, 1, 7), Plan::SourceAlpha},
        {"one, one minus source colour", BlendedDraw(0, 1, 3), Plan::SourceColor},
        {"source colour, one", BlendedDraw(1, 2, 1), Plan::SourceColor},
        {"one, one", BlendedDraw(0, 1, 1), Plan::DestinationDependent},
        {"zero, destination colour", BlendedDraw(0, 0, 4), Plan::DestinationDependent},
        {"min", BlendedDraw(3, 1, 0), Plan::DestinationDependent},
        {"max", BlendedDraw(4, 6, 7), Plan::DestinationDependent},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePicaReactiveMaskPlan(c.info), c.expected) << c.name;
}

TEST(PicaReactiveMask, AssignmentsAndKey) {
    EXPECT_EQ(BuildPicaReactiveMaskAssignment(PicaReactiveMaskPlan::None), "");
    EXPECT_EQ(
        BuildPicaReactiveMaskAssignment(PicaReactiveMaskPlan::SourceAlpha),
        "    pica_material_guide.a = clamp(pica_color.a, 0.0, 1.0); // TAVRO reactive world draw: source alpha\n");
    EXPECT_EQ(BuildPicaReactiveMaskAssignment(PicaReactiveMaskPlan::SourceColor),
              "    pica_material_guide.a = clamp(max(max(abs(pica_color.r), abs(pica_color.g)), abs(pica_color.b)), "
              "0.0, 1.0); // TAVRO reactive world draw: source color\n");
    EXPECT_EQ(BuildPicaReactiveMaskAssignment(PicaReactiveMaskPlan::DestinationDependent),
              "    pica_material_guide.a = 1.0; // TAVRO reactive world draw: destination dependent\n");
    // Salting is an XOR, so applying it twice returns the key. The low 16 bits of the salt are
    // free and the coverage goes there. The middle key equals the salt with coverage 3 and maps to
    // 0 for that coverage. None is salted like the rest, so leaving a key alone is up to the
    // builder.
    for (const auto coverage : {PicaReactiveCoverage::None, PicaReactiveCoverage::SourceAlpha,
                                PicaReactiveCoverage::SourceColor, PicaReactiveCoverage::DestinationDependent}) {
        for (const std::uint64_t key : {0ull, 0x6d6f74696f6e0003ull, 0xffffffffffffffffull}) {
            const std::uint64_t salted = ResolvePicaReactiveFragmentKey(key, coverage);
            EXPECT_EQ(ResolvePicaReactiveFragmentKey(salted, coverage), key);
            EXPECT_EQ(salted ^ key, 0x6d6f74696f6e0000ull | static_cast<std::uint8_t>(coverage));
        }
    }
}

// The assignment reads pica_color, so it has to follow the last write to it. Inserting before the
// last brace does that, where the first one would end up inside the if block. The key's low byte
// is 100 ^ 1 = 101.
TEST(PicaReactiveShaderVariant, InsertsBeforeTheLastBrace) {
    const std::string program =
        "layout(location=2) out vec4 pica_material_guide;\nvoid main() {\n"
        "    if (x) { pica_color = vec4(1.0); }\n}\n";
    const auto alpha = BuildPicaReactiveShaderVariant(program, 100, BlendedDraw(0, 6, 7));
    EXPECT_EQ(alpha.applied, 1u);
    EXPECT_EQ(alpha.key, 100u ^ 1u ^ 0x6d6f74696f6e0000ull);
    EXPECT_EQ(alpha.source,
              "layout(location=2) out vec4 pica_material_guide;\nvoid main() {\n"
              "    if (x) { pica_color = vec4(1.0); }\n" +
                  BuildPicaReactiveMaskAssignment(PicaReactiveMaskPlan::SourceAlpha) + "}\n");

    // Destination-dependent coverage needs no colour output; the others do.
    const std::string guide_only = "vec4 pica_material_guide;\nvoid main() {\n}\n";
    const auto destination = BuildPicaReactiveShaderVariant(guide_only, 100, BlendedDraw(3, 1, 0));
    EXPECT_EQ(destination.applied, 1u);
    EXPECT_EQ(destination.key, 100u ^ 3u ^ 0x6d6f74696f6e0000ull);
    // Three separate reasons to refuse: source alpha without a pica_color to read, a program
    // without the material guide, and a complete program whose blend overwrites the target and so
    // has no plan.
    for (const auto& [source, info] :
         {std::pair{guide_only, BlendedDraw(0, 6, 7)},
          std::pair{std::string("void main() { pica_color = vec4(0.0); }"), BlendedDraw(3, 1, 0)},
          std::pair{program, BlendedDraw(0, 1, 0)}}) {
        const auto refused = BuildPicaReactiveShaderVariant(source, 100, info);
        EXPECT_EQ(refused.applied, 0u);
        EXPECT_TRUE(refused.source.empty());
        EXPECT_EQ(refused.key, 100u);
    }
}

// Mode 1 shows the material's first and third channels as red and green, mode 2 its second as
// grey, mode 3 the reflection colour and mode 4 its alpha as grey. Mode 0 and the out-of-range 5
// are black. Channels are copied and not computed, so exact comparison holds.
TEST(ReflectionDebugColor, ModesOnTheCpu) {
    const std::array<float, 4> material{0.1f, 0.2f, 0.3f, 0.4f};
    const std::array<float, 4> reflection{0.5f, 0.6f, 0.7f, 0.8f};
    using Color = std::array<float, 3>;
    EXPECT_EQ(ResolveReflectionDebugColor(0, material, reflection), (Color{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(ResolveReflectionDebugColor(1, material, reflection), (Color{0.1f, 0.3f, 0.0f}));
    EXPECT_EQ(ResolveReflectionDebugColor(2, material, reflection), (Color{0.2f, 0.2f, 0.2f}));
    EXPECT_EQ(ResolveReflectionDebugColor(3, material, reflection), (Color{0.5f, 0.6f, 0.7f}));
    EXPECT_EQ(ResolveReflectionDebugColor(4, material, reflection), (Color{0.8f, 0.8f, 0.8f}));
    EXPECT_EQ(ResolveReflectionDebugColor(5, material, reflection), (Color{0.0f, 0.0f, 0.0f}));
}

}  // namespace
