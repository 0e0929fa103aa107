// Listed declarations leave a function-scope declaration per name and an assignment at their place;
// defects of the fixed texts throw.

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fast/tavro/shaders/variants/pica_glsl_declaration_hoisting.h"

namespace Fast::Renderer3ds {
namespace {

// Names on which the calls here act. Identifiers outside the list, such as local, show which
// declarations stay where they were.
constexpr std::array<std::string_view, 4> kNames{"pbr_direct", "pbr_ambient", "pbr_seam", "pbr_valid"};

// Hoisted lines are indented by four spaces whatever the source used: the case indented by eight
// keeps eight on its assignment and gets four on its declaration.
TEST(HoistPicaGlslDeclarations, RewritesListedDeclarationsAndCopiesTheRest) {
    struct Case {
        std::string_view name;
        std::string_view source;
        std::string_view text;
        std::string_view hoisted;
    };
    const Case cases[] = {
        {"two declarators keep the declaration's indentation",
         "    vec3 pbr_direct = vec3(0.0), pbr_ambient = vec3(0.0);\n",
         "    pbr_direct = vec3(0.0);\n    pbr_ambient = vec3(0.0);\n",
         "    vec3 pbr_direct;\n    vec3 pbr_ambient;\n"},
        {"commas inside parentheses do not split",
         "        float pbr_direct = max(a, b);\n",
         "        pbr_direct = max(a, b);\n",
         "    float pbr_direct;\n"},
        {"a declarator without a value leaves only the hoisted declaration",
         "    bool pbr_valid;\n    x = 1;\n",
         "    x = 1;\n",
         "    bool pbr_valid;\n"},
        {"text after the semicolon goes with its newline",
         "    uint pbr_seam = 3u; // count\nnext;\n",
         "    pbr_seam = 3u;\nnext;\n",
         "    uint pbr_seam;\n"},
        {"a declaration spanning lines",
         "    PbrSeamBlend pbr_seam =\n        pbr_seam_blend(1, v),\n        pbr_ambient = b;\n",
         "    pbr_seam =\n        pbr_seam_blend(1, v);\n    pbr_ambient = b;\n",
         "    PbrSeamBlend pbr_seam;\n    PbrSeamBlend pbr_ambient;\n"},
        {"unlisted names, other types and non-declarations are copied",
         "    vec3 local = vec3(1.0);\n    vec4 pbr_direct = vec4(0.0);\n    pbr_direct = x;\n    vec2 \n    float",
         "    vec3 local = vec3(1.0);\n    vec4 pbr_direct = vec4(0.0);\n    pbr_direct = x;\n    vec2 \n    float",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts non-empty so that the comparison below proves the call appends to the caller's
        // string instead of replacing it.
        std::string hoisted = "    // before\n";
        EXPECT_EQ(HoistPicaGlslDeclarations(c.source, kNames, hoisted), c.text);
        EXPECT_EQ(hoisted, "    // before\n" + std::string(c.hoisted));
    }
}

// In the first text pbr_direct is listed and local is not, so one statement would need both
// treatments. The second has no semicolon at all. The third has one, but inside an unclosed
// parenthesis, where it does not end the declaration.
TEST(HoistPicaGlslDeclarations, DefectsOfTheFixedTextsThrow) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"    vec3 pbr_direct = vec3(0.0), local = vec3(0.0);\n", "PBR declaration mixes hoisted and local names"},
        {"    vec3 pbr_direct = vec3(0.0)\n    x = 1.0\n", "unterminated PBR declaration"},
        {"    float pbr_direct = max(a;\n", "unterminated PBR declaration"},
    };
    for (const auto& [source, message] : cases) {
        SCOPED_TRACE(source);
        std::string hoisted;
        try {
            HoistPicaGlslDeclarations(source, kNames, hoisted);
            // Reached when the call returns normally. ADD_FAILURE records the failure without
            // throwing, so the loop still runs the remaining cases.
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            // Wrapping what() in a string_view compares characters; two C string pointers would be
            // compared by address.
            EXPECT_EQ(std::string_view(error.what()), message);
        }
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds
