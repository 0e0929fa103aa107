/*
 * Feeds small hand-written fragment programs to the variant builder and compares the whole
 * returned text, so a stray edit anywhere shows up. DeclaringProgram assembles the input from
 * sampler declarations and a fixed body, and Separate spells out the three lines expected in place
 * of each declaration. The cases cover full rewriting, the unsigned form of texture 0, failures,
 * and optional entries that are left alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fast/tavro/shaders/variants/pica_nri_fragment_shader_variant.h"

namespace Fast::Renderer3ds {
namespace {

// The exact spelling matters: the failure cases show that the same declaration with spaces around
// the equals signs counts as missing.
constexpr std::string_view kTexture0 = "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n";
// Same name and binding as the form above with an unsigned sampler type. A program must declare
// exactly one of the two.
constexpr std::string_view kTexture0Unsigned = "layout(set=0,binding=1) uniform usampler2D pica_texture0;\n";
constexpr std::string_view kTexture1 = "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n";
constexpr std::string_view kTexture2 = "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n";
// Samples pica_texture0 by name and appears unchanged in the expected outputs, because the define
// emitted for that name keeps the call working.
constexpr std::string_view kBody = "layout(location=0) out vec4 pica_color;\nvoid main() {\n"
                                   "    pica_color = texture(pica_texture0, vec2(0.5));\n}\n";

// Position matters: the names stand for the slots whose bindings change from 10 to 10 and 11, from
// 27 to 27 and 28, and from 29 to 29 and 30.
constexpr PicaNriFragmentShaderExtensions kShadowExtensions{"pica_vsm_atlas", "pica_point_shadow_atlas",
                                                            "pica_contact_shadow"};

// Keeps the declarations in the given order, which the expected texts rely on. Each one has to
// bring its own newline, since nothing is added between them. The text is copied into the result,
// so views of temporary strings are fine as arguments.
std::string DeclaringProgram(std::initializer_list<std::string_view> declarations) {
    std::string text = "#version 450\n";
    for (const std::string_view declaration : declarations) text += declaration;
    return text + std::string(kBody);
}

// Expected replacement for one declaration: an image, a sampler, and a define that joins them
// under the old name. With ("pica_texture0", 1, 7) the image gets binding 1, the sampler binding
// 7, and texture(pica_texture0, uv) expands to
// texture(sampler2D(pica_texture0_image,pica_texture0_sampler), uv). The define must stay on one
// line and match the builder's spacing, as the comparison is exact.
std::string Separate(std::string_view name, int image, int sampler, bool unsignedForm = false) {
    const std::string n(name);
    return "layout(set=0,binding=" + std::to_string(image) + ") uniform " + (unsignedForm ? "utexture2D " : "texture2D ") +
           n + "_image;\nlayout(set=0,binding=" + std::to_string(sampler) + ") uniform sampler " + n + "_sampler;\n#define " +
           n + " " + (unsignedForm ? "usampler2D(" : "sampler2D(") + n + "_image," + n + "_sampler)\n";
}

// Declares all eleven samplers that the builder is shown to handle here. The output keeps their
// order, with each declaration replaced where it stood.
TEST(PicaNriFragmentShaderVariant, EveryCombinedDeclarationBecomesSeparateDescriptorsInPlace) {
    const std::string source = DeclaringProgram(
        {kTexture0, kTexture1, kTexture2, "layout(set=0,binding=13) uniform usampler2D pica_lighting_lut;\n",
         "layout(set=0,binding=18) uniform sampler2D pbr_normal_map;\n",
         "layout(set=0,binding=19) uniform sampler2D pbr_orm_map;\n",
         "layout(set=0,binding=20) uniform sampler2D pbr_emissive_map;\n",
         "layout(set=0,binding=21) uniform sampler2D pbr_height_map;\n",
         "layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;\n",
         "layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;\n",
         "layout(set=0,binding=29) uniform sampler2D pica_contact_shadow;\n"});
    const PicaNriFragmentShaderVariant variant = BuildPicaNriFragmentShaderVariant(source, kShadowExtensions);
    ASSERT_TRUE(variant.valid) << variant.error;
    EXPECT_TRUE(variant.error.empty());
    const std::string expected =
        "#version 450\n" + Separate("pica_texture0", 1, 7) + Separate("pica_texture1", 2, 8) +
        Separate("pica_texture2", 3, 9) + Separate("pica_lighting_lut", 13, 14, true) +
        Separate("pbr_normal_map", 18, 21) + Separate("pbr_orm_map", 19, 22) + Separate("pbr_emissive_map", 20, 23) +
        Separate("pbr_height_map", 24, 25) + Separate("pica_vsm_atlas", 10, 11) +
        Separate("pica_point_shadow_atlas", 27, 28) + Separate("pica_contact_shadow", 29, 30) + std::string(kBody);
    EXPECT_EQ(variant.source, expected);
    // The search includes "uniform " because each define legitimately contains "sampler2D(" on its
    // own.
    EXPECT_EQ(variant.source.find("uniform sampler2D"), std::string::npos);
    EXPECT_EQ(variant.source.find("uniform usampler2D"), std::string::npos);
}

// Only texture 0 changes form; textures 1 and 2 keep the float image and define, and the bindings
// stay at 1 and 7.
TEST(PicaNriFragmentShaderVariant, AnUnsignedTexture0GetsAnUnsignedImageAndDefine) {
    const PicaNriFragmentShaderVariant variant = BuildPicaNriFragmentShaderVariant(
        DeclaringProgram({kTexture0Unsigned, kTexture1, kTexture2}), kShadowExtensions);
    ASSERT_TRUE(variant.valid) << variant.error;
    EXPECT_EQ(variant.source, "#version 450\n" + Separate("pica_texture0", 1, 7, true) + Separate("pica_texture1", 2, 8) +
                                  Separate("pica_texture2", 3, 9) + std::string(kBody));
}

struct FailureCase {
    const char* name;
    std::string source;
    PicaNriFragmentShaderExtensions extensions;
    std::string error;
};

// Two kinds of message are told apart. Texture 0 has two accepted forms, so finding both or
// neither is "missing or ambiguous", as is the absence of a required texture. The same declaration
// found twice is "not unique", with a separate wording for extensions.
TEST(PicaNriFragmentShaderVariant, FailuresReturnTheMessageAndTheCallersTextUnchanged) {
    const std::string lut = "layout(set=0,binding=13) uniform usampler2D pica_lighting_lut;\n";
    const std::string vsm = "layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;\n";
    const FailureCase cases[] = {
        {"both forms of texture 0", DeclaringProgram({kTexture0, kTexture0Unsigned, kTexture1, kTexture2}),
         kShadowExtensions, "missing or ambiguous combined sampler declaration: pica_texture0"},
        {"no texture 2", DeclaringProgram({kTexture0, kTexture1}), kShadowExtensions,
         "missing or ambiguous combined sampler declaration: pica_texture2"},
        {"texture 0 written with spaces",
         DeclaringProgram({"layout(set = 0, binding = 1) uniform sampler2D pica_texture0;\n", kTexture1, kTexture2}),
         kShadowExtensions, "missing or ambiguous combined sampler declaration: pica_texture0"},
        {"texture 1 twice", DeclaringProgram({kTexture0, kTexture1, kTexture2, kTexture1}), kShadowExtensions,
         "combined sampler declaration is not unique: pica_texture1"},
        {"lookup table twice", DeclaringProgram({kTexture0, kTexture1, kTexture2, lut, lut}), kShadowExtensions,
         "combined sampler declaration is not unique: pica_lighting_lut"},
        {"extension twice", DeclaringProgram({kTexture0, kTexture1, kTexture2, vsm, vsm}), kShadowExtensions,
         "combined extension sampler declaration is not unique: pica_vsm_atlas"},
    };
    for (const FailureCase& c : cases) {
        const PicaNriFragmentShaderVariant variant = BuildPicaNriFragmentShaderVariant(c.source, c.extensions);
        EXPECT_FALSE(variant.valid) << c.name;
        EXPECT_EQ(variant.error, c.error) << c.name;
        // No partial rewrite may leak out: in the last case the three textures are well formed and
        // only the repeated extension fails, yet the source comes back whole.
        EXPECT_EQ(variant.source, c.source) << c.name;
    }
}

TEST(PicaNriFragmentShaderVariant, OptionalEntriesAndExtensionsAreTouchedOnlyWhenNamedAndDeclared) {
    const std::string extensionDeclarations = "layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;\n"
                                              "layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;\n"
                                              "layout(set=0,binding=29) uniform sampler2D pica_contact_shadow;\n";
    // The three extension declarations travel as one string, so the expected texts below can place
    // them after the separated textures as a block.
    const std::string source = DeclaringProgram({kTexture0, kTexture1, kTexture2, extensionDeclarations});
    const std::string separatedTextures =
        "#version 450\n" + Separate("pica_texture0", 1, 7) + Separate("pica_texture1", 2, 8) + Separate("pica_texture2", 3, 9);

    // No names: the extension declarations stay combined; no lookup table or material map is fine.
    const PicaNriFragmentShaderVariant unnamed = BuildPicaNriFragmentShaderVariant(source, {});
    ASSERT_TRUE(unnamed.valid) << unnamed.error;
    EXPECT_EQ(unnamed.source, separatedTextures + extensionDeclarations + std::string(kBody));

    // A name whose declaration is absent is skipped; the others are rewritten.
    const PicaNriFragmentShaderVariant partly =
        BuildPicaNriFragmentShaderVariant(source, {"pica_other_atlas", "pica_point_shadow_atlas", ""});
    ASSERT_TRUE(partly.valid) << partly.error;
    EXPECT_EQ(partly.source, separatedTextures + "layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;\n" +
                                 Separate("pica_point_shadow_atlas", 27, 28) +
                                 "layout(set=0,binding=29) uniform sampler2D pica_contact_shadow;\n" + std::string(kBody));

    // An extension declared at another slot's binding is not that slot's.
    const PicaNriFragmentShaderVariant misplaced =
        BuildPicaNriFragmentShaderVariant(source, {"pica_point_shadow_atlas", "", ""});
    // The name sits in the first slot, which goes with binding 10, while the program declares it
    // at 27. Nothing matches, which is no error, and the result equals the one without names.
    ASSERT_TRUE(misplaced.valid) << misplaced.error;
    EXPECT_EQ(misplaced.source, unnamed.source);
}

// The height map is the one sampler here whose image binding changes. It is declared at 21, a
// number that the separated normal map uses for its sampler (18 and 21), so keeping it would make
// the two collide in a program that declares both.
TEST(PicaNriFragmentShaderVariant, TheHeightMapMovesTo24And25) {
    const PicaNriFragmentShaderVariant variant = BuildPicaNriFragmentShaderVariant(
        DeclaringProgram(
            {kTexture0, kTexture1, kTexture2, "layout(set=0,binding=21) uniform sampler2D pbr_height_map;\n"}),
        {});
    ASSERT_TRUE(variant.valid) << variant.error;
    EXPECT_NE(variant.source.find(Separate("pbr_height_map", 24, 25)), std::string::npos);
    // No normal map is declared in this program, so binding 21 must be gone from the text
    // altogether.
    EXPECT_EQ(variant.source.find("binding=21"), std::string::npos);
}

}  // namespace
}  // namespace Fast::Renderer3ds
