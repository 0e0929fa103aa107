// The blade programs' texts: every variant the grass pass compiles passes the reference compiler and
// the validator, the environment record and the push block have the layout the pass fills, and the
// raster-depth variants leave the depth to the rasteriser.

#include "fast/tavro/grass/grass_blade_shaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "grass_python_reference.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/spirv_in_process.h"

namespace {

using namespace Fast::Tavro;

// One fragment program to compile. The name serves failure messages, and auxiliary is text because
// it is pasted into a define.
struct FragmentVariant {
    const char* name;
    bool rasterDepth;
    const char* auxiliary;
};

// The layout test takes entry 2 by its index, so reordering this table changes which variant it
// reflects.
constexpr FragmentVariant kFragmentVariants[] = {
    {"interactive_grass_canonical.frag", false, "0"},
    {"interactive_grass_canonical_raster_depth.frag", true, "0"},
    {"interactive_grass_instrumented.frag", false, "1"},
    {"interactive_grass_instrumented_raster_depth.frag", true, "1"},
};

// The text with a define after the version line, as the pass compiler adds it.
std::string WithDefine(const std::string& text, const std::string& define) {
    // GLSL wants the version directive before anything else, so the define goes in after the first
    // line break.
    const std::size_t line = text.find('\n') + 1;
    return text.substr(0, line) + define + "\n" + text.substr(line);
}

std::string Fragment(const FragmentVariant& v) {
    // For a raster-depth variant this define lands between the version line and the
    // GRASS_RASTER_DEPTH define that the builder has already written.
    return WithDefine(BuildGrassFragmentShader(v.rasterDepth), std::string("#define GRASS_AUXILIARY_OUTPUTS ") + v.auxiliary);
}

// OpDecorate <id> BuiltIn FragDepth anywhere in the module.
bool WritesFragDepth(const std::vector<std::uint32_t>& words) {
    // A SPIR-V module starts with a five-word header; instructions follow it back to back, so each
    // step has to advance by the current instruction's own length.
    for (std::size_t i = 5; i < words.size();) {
        // The first word of an instruction holds its word count in the high half and its opcode in
        // the low half: 0x00040047 is four words long with opcode 71.
        const std::uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFFu;
        // A zero count would leave i where it is and loop forever, so a malformed module ends the
        // scan.
        if (count == 0) break;
        if (opcode == 71 && count >= 4 && i + 3 < words.size() && words[i + 2] == 11 && words[i + 3] == 22) return true;
        i += count;
    }
    return false;
}

// rfind with position 0 tries just the start of the text, which makes it a prefix test.
TEST(GrassBladeShaders, TextsStartWithTheVersionAndTheRasterDepthDefine) {
    EXPECT_EQ(BuildGrassVertexShader().rfind("#version 450\n", 0), 0u);
    EXPECT_EQ(BuildGrassFragmentShader(false).rfind("#version 450\n", 0), 0u);
    EXPECT_EQ(BuildGrassFragmentShader(true).rfind("#version 450\n#define GRASS_RASTER_DEPTH 1\n", 0), 0u);
    // The value is part of the search, so a conditional that merely names the macro does not count
    // as the define.
    EXPECT_EQ(BuildGrassFragmentShader(false).find("GRASS_RASTER_DEPTH 1"), std::string::npos);
}

TEST(GrassBladeShaders, EveryVariantCompilesAndValidates) {
    const std::string vertex = BuildGrassVertexShader();
    // Compiles the text twice: the external validator gives an exit code and a log, the in-process
    // compiler gives the words. These are validated unless empty and returned, so the caller can
    // inspect the module.
    const auto check = [](const std::string& text, tavro_test::GlslStage stage, const std::string& name) {
        const tavro_test::GlslangValidatorResult result = tavro_test::RunGlslangValidator(text, stage);
        EXPECT_EQ(result.exit_code, 0) << name << ": " << result.output;
        std::string problems;
        const std::vector<std::uint32_t> words = tavro_test::CompileGlslInProcess(text, stage, problems);
        EXPECT_FALSE(words.empty()) << name << ": " << problems;
        if (!words.empty()) {
            EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "") << name;
        }
        return words;
    };
    check(vertex, tavro_test::GlslStage::Vertex, "interactive_grass.vert");
    for (const FragmentVariant& v : kFragmentVariants) {
        const std::vector<std::uint32_t> words = check(Fragment(v), tavro_test::GlslStage::Fragment, v.name);
        // Early depth testing needs the raster-depth variants to leave the depth alone.
        EXPECT_EQ(WritesFragDepth(words), !v.rasterDepth) << v.name;
        const std::map<std::uint32_t, std::uint32_t> outputs = tavro_test::SpirvOutputLocations(words);
        // Auxiliary outputs raise the number of output locations from one to six. The std::string
        // makes this a comparison of characters; comparing the two pointers would say nothing
        // about the text.
        EXPECT_EQ(outputs.size(), std::string(v.auxiliary) == "1" ? 6u : 1u) << v.name;
    }
}

TEST(GrassBladeShaders, EnvironmentRecordAndPushBlockHaveThePassLayout) {
    // The -q option makes glslangValidator print its reflection, which the checks below search as
    // plain text.
    std::string reflection =
        tavro_test::RunGlslangValidator(BuildGrassVertexShader(), tavro_test::GlslStage::Vertex, {"-q"}).output;
    const std::string fragment =
        tavro_test::RunGlslangValidator(Fragment(kFragmentVariants[2]), tavro_test::GlslStage::Fragment, {"-q"}).output;
    // The joined text lets a member be found in either stage's reflection, while the fragment's
    // own text is kept for the check that needs that stage alone.
    reflection += fragment;
    EXPECT_NE(reflection.find("GrassEnvironmentState: offset -1, type ffffffff, size 1680, index 0, binding 0"),
              std::string::npos)
        << reflection;
    // The stride equals the record size, so record i starts at byte 1680 * i with no padding
    // between records.
    EXPECT_NE(reflection.find("topLevelArrayStride 1680"), std::string::npos);

    const std::string layout = grass_test::RunReference(std::string(TAVRO_GRASS_ENVIRONMENT_LAYOUT));
    ASSERT_FALSE(layout.empty());
    std::istringstream lines(layout);
    std::string name;
    long offset = 0;
    int fields = 0;
    // The reference prints pairs of a name and a number. For the name size the number is the whole
    // record's size, not an offset, so that line is checked apart and not counted as a field.
    while (lines >> name >> offset) {
        if (name == "size") {
            EXPECT_EQ(offset, 1680);
            continue;
        }
        ++fields;
        // A structure member is found by its first member.
        const std::string member = name == "toon" ? "toon.control" : name;
        // The trailing comma ends the number: without it, an expected offset of 16 would also
        // match a member at 160.
        const std::string expected = "environments." + member + ": offset " + std::to_string(offset) + ",";
        EXPECT_NE(reflection.find(expected), std::string::npos) << expected;
    }
    // The count catches output that stops early; the loop alone would pass with whatever fields it
    // had read.
    EXPECT_EQ(fields, 26);

    // Both stages see the whole 112-byte push block.
    EXPECT_NE(reflection.find("GrassState: offset -1, type ffffffff, size 112, index 1, binding -1, stages 1,"),
              std::string::npos);
    // Searched in the fragment's text alone, because the vertex stage's line in the joined text
    // would already match.
    EXPECT_NE(fragment.find("GrassState: offset -1, type ffffffff, size 112,"), std::string::npos) << fragment;
    for (const char* member : {"GrassState.position_to_clip: offset 0,", "GrassState.jitter_ndc: offset 64,",
                               "GrassState.depth_state: offset 80,", "GrassState.flags: offset 96,"}) {
        EXPECT_NE(reflection.find(member), std::string::npos) << member;
    }
}

TEST(GrassBladeShaders, VertexStorageBlocksAreReadOnly) {
    const std::string vertex = BuildGrassVertexShader();
    for (const char* block : {"GrassEnvironmentState", "GrassPreparedRoots", "GrassPreparedGroups",
                              "GrassShadowVisibilityGrid", "GrassShadowReferences", "GrassVisibleRoots",
                              "GrassShadowPatches", "GrassPreviousBends"}) {
        // Finds the block by its name and opening brace, then goes back to the preceding line
        // break. The text between has to hold the readonly qualifier, so a block's declaration
        // must stay on one line up to its brace.
        const std::size_t at = vertex.find(std::string(block) + " {");
        // Stops when the block is missing; substr below would otherwise be given a position made
        // from npos.
        ASSERT_NE(at, std::string::npos) << block;
        const std::size_t line = vertex.rfind('\n', at);
        EXPECT_NE(vertex.substr(line, at - line).find("readonly buffer"), std::string::npos) << block;
    }
}

}  // namespace
