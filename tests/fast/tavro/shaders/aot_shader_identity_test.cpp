/*
 * Checks the values by which stored shaders are told apart: the identity computed from a source
 * text, its hexadecimal form, and the stage names. Identities are compared with the output of a
 * reference program run on the same bytes, so a change to the hash shows up even when the code
 * agrees with itself. The stage tests go both ways, from value to name and back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_stage.h"
#include "stores_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;

TEST(PicaAotShaderSourceIdentity, MatchesTheReferenceOverEmptyShortAndLongTexts) {
    std::string long_text;
    for (int line = 0; long_text.size() < 40 * 1024; ++line) {
        long_text += "    vec4 tmp" + std::to_string(line) + " = texture(tex0, uv) * " + std::to_string(line) + ".5;\n";
    }
    long_text.push_back('\xe9');  // bytes above 0x7f hash as unsigned values
    tavro_test::TempDir dir;
    // The three texts cover no input, a single byte, and more than 40 KiB ending in a high byte.
    for (const std::string& text : {std::string(), std::string("a"), long_text}) {
        SCOPED_TRACE(text.size());
        stores_test::WriteFile(dir.Path() / "text", text);
        ASSERT_EQ(stores_test::Reference("identity " + stores_test::Quote(dir.Path() / "text") + " > " +
                                         stores_test::Quote(dir.Path() / "out")),
                  0);
        const PicaAotShaderSourceIdentity identity = IdentifyPicaAotShaderSource(text);
        // The reference prints bare digits, so the leading 0x is cut from each formatted hash
        // before comparing.
        EXPECT_EQ(stores_test::ReadFile(dir.Path() / "out"), FormatPicaAotShaderId(identity.hash_a).substr(2) + " " +
                                                                 FormatPicaAotShaderId(identity.hash_b).substr(2) +
                                                                 " " + std::to_string(text.size()) + "\n");
    }
    const PicaAotShaderSourceIdentity empty = IdentifyPicaAotShaderSource("");
    // An empty text still has two non-zero hashes; only its length is 0.
    EXPECT_EQ(empty, (PicaAotShaderSourceIdentity{0x14650fb0739d0383ull, 0x100000001b3ull, 0}));
}

TEST(FormatPicaAotShaderId, PadsToSixteenLowerCaseDigits) {
    EXPECT_EQ(FormatPicaAotShaderId(0), "0x0000000000000000");
    EXPECT_EQ(FormatPicaAotShaderId(UINT64_MAX), "0xffffffffffffffff");
    EXPECT_EQ(FormatPicaAotShaderId(0xABCull), "0x0000000000000abc");
}

TEST(PicaAotShaderStage, NamesAndParsesExactlyTheThreeStages) {
    struct Case {
        std::uint32_t value;
        const char* name;
    };
    for (const Case& c :
         {Case{0, "unknown"}, Case{1, "vertex"}, Case{2, "fragment"}, Case{3, "nri_fragment"}, Case{4, "unknown"}}) {
        EXPECT_EQ(PicaAotShaderStageName(static_cast<PicaAotShaderStage>(c.value)), c.name);
        PicaAotShaderStage parsed = PicaAotShaderStage::Vertex;
        if (c.value >= 1 && c.value <= 3) {
            // Starts from a stage other than the expected one, 2 for value 1 and 1 otherwise, so a
            // parse that returned true without writing would be caught.
            parsed = static_cast<PicaAotShaderStage>(c.value == 1 ? 2 : 1);
            EXPECT_TRUE(ParsePicaAotShaderStage(c.name, parsed));
            EXPECT_EQ(static_cast<std::uint32_t>(parsed), c.value);
        }
    }
    // Matching is exact: a capital, a trailing space or a hyphen for the underscore is enough to
    // fail.
    for (const char* text : {"Vertex", "unknown", "", "fragment ", "nri-fragment"}) {
        PicaAotShaderStage parsed = PicaAotShaderStage::NriFragment;
        EXPECT_FALSE(ParsePicaAotShaderStage(text, parsed)) << text;
        // A failed parse leaves the caller's value alone.
        EXPECT_EQ(parsed, PicaAotShaderStage::NriFragment) << text;
    }
}

}  // namespace
