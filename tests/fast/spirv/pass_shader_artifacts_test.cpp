/*
 * Looks up precompiled words in a small table and checks which entry, if any, is returned. An
 * entry matches when variant, stage, full source text and ordered define list all agree, and its
 * words must also look like a module. Unusable entries are passed over and the search goes on, so
 * the order of the table decides between duplicates. The last test covers the built-in pack, which
 * has no entries here.
 */
#include "fast/spirv/pass_shader_artifacts.h"

#include <gtest/gtest.h>

namespace {

using namespace Fast::Renderer;

using Define = std::pair<std::string_view, std::string_view>;

constexpr std::uint32_t kArtifactWords[] = {0x07230203, 0x00010500, 0, 8, 0, (2u << 16) | 17, 1};
// Id bound 9 instead of 8, though tests tell the arrays apart by address.
constexpr std::uint32_t kOtherWords[] = {0x07230203, 0x00010500, 0, 9, 0, (2u << 16) | 17, 1};
// One word short of the five-word SPIR-V header.
constexpr std::uint32_t kHeaderOnly[] = {0x07230203, 0x00010500, 0, 8};
// The SPIR-V magic number with its bytes reversed; the rest is well formed, so the first word
// alone causes the rejection.
constexpr std::uint32_t kWrongMagic[] = {0x03022307, 0x00010500, 0, 8, 0, (2u << 16) | 17, 1};
constexpr Define kAuxiliaryOn[] = {{"GRASS_AUXILIARY_OUTPUTS", "1"}};
constexpr Define kTwoDefines[] = {{"A", "1"}, {"B", "2"}};

// The table stores stages as plain numbers, and these must equal the SpirvStage values used in the
// cases.
constexpr std::uint32_t kVertex = 1;
constexpr std::uint32_t kFragment = 2;
constexpr std::uint32_t kCompute = 3;

// Order matters for the repeated names. "twice" has two usable entries and the first wins;
// "shadowed" and "mislabelled" start with an unusable one that must not hide the next; "both"
// differs only in variant.
const PassShaderArtifact kTable[] = {
    {kFragment, "grass", kAuxiliaryOn, kArtifactWords, kRenderPassShaderVariant},
    {kFragment, "grass", {}, kOtherWords, kRenderPassShaderVariant},
    {kCompute, "select", kTwoDefines, kArtifactWords, kRenderPassShaderVariant},
    {kFragment, "overlay", {}, kArtifactWords, kCompatibilityShaderVariant},
    {kFragment, "short", {}, kHeaderOnly, kRenderPassShaderVariant},
    {kFragment, "magic", {}, kWrongMagic, kRenderPassShaderVariant},
    {kFragment, "twice", {}, kArtifactWords, kRenderPassShaderVariant},
    {kFragment, "twice", {}, kOtherWords, kRenderPassShaderVariant},
    {kFragment, "shadowed", {}, kHeaderOnly, kRenderPassShaderVariant},
    {kFragment, "shadowed", {}, kOtherWords, kRenderPassShaderVariant},
    {kFragment, "mislabelled", {}, kWrongMagic, kRenderPassShaderVariant},
    {kFragment, "mislabelled", {}, kOtherWords, kRenderPassShaderVariant},
    {kVertex, "both", {}, kOtherWords, kRenderPassShaderVariant},
    {kVertex, "both", {}, kArtifactWords, kCompatibilityShaderVariant},
};

TEST(FindPassShaderArtifact, MatchesVariantStageExactTextAndDefinesInOrder) {
    struct Case {
        const char* what;
        std::string_view source;
        SpirvStage stage;
        ShaderDefines defines;
        std::uint32_t variant;
        // Compared by address, so it must point at the array the table entry itself uses.
        const std::uint32_t* expected;  // null: no match
    };
    // The variant column holds 2 for render passes and 1 for compatibility. Near misses change one
    // thing at a time: one define value, the stage, a trailing space, the define order or a
    // dropped define.
    const Case cases[] = {
        {"with define", "grass", SpirvStage::Fragment, {{"GRASS_AUXILIARY_OUTPUTS", "1"}}, 2, kArtifactWords},
        {"without define", "grass", SpirvStage::Fragment, {}, 2, kOtherWords},
        {"other define value", "grass", SpirvStage::Fragment, {{"GRASS_AUXILIARY_OUTPUTS", "0"}}, 2, nullptr},
        {"other stage", "grass", SpirvStage::Vertex, {}, 2, nullptr},
        {"text with a trailing byte", "grass ", SpirvStage::Fragment, {}, 2, nullptr},
        {"defines in order", "select", SpirvStage::Compute, {{"A", "1"}, {"B", "2"}}, 2, kArtifactWords},
        {"defines reordered", "select", SpirvStage::Compute, {{"B", "2"}, {"A", "1"}}, 2, nullptr},
        {"one define of two", "select", SpirvStage::Compute, {{"A", "1"}}, 2, nullptr},
        {"compatibility variant", "overlay", SpirvStage::Fragment, {}, 1, kArtifactWords},
        {"variant 2 of a variant-1 entry", "overlay", SpirvStage::Fragment, {}, 2, nullptr},
        {"four words", "short", SpirvStage::Fragment, {}, 2, nullptr},
        {"wrong magic", "magic", SpirvStage::Fragment, {}, 2, nullptr},
        {"first of two", "twice", SpirvStage::Fragment, {}, 2, kArtifactWords},
        {"four words, then a module", "shadowed", SpirvStage::Fragment, {}, 2, kOtherWords},
        {"wrong magic, then a module", "mislabelled", SpirvStage::Fragment, {}, 2, kOtherWords},
        {"variant 1 behind variant 2", "both", SpirvStage::Vertex, {}, 1, kArtifactWords},
        {"variant 2 before variant 1", "both", SpirvStage::Vertex, {}, 2, kOtherWords},
    };
    for (const Case& c : cases) {
        const std::span<const std::uint32_t> found =
            FindPassShaderArtifact(kTable, c.source, c.stage, c.defines, c.variant);
        if (c.expected == nullptr) {
            EXPECT_TRUE(found.empty()) << c.what;
        } else {
            // Equal addresses show that the span views the table's own words instead of a copy, so
            // it stays valid as long as those arrays do.
            EXPECT_EQ(found.data(), c.expected) << c.what;
            // The whole array comes back: five header words and one two-word instruction.
            EXPECT_EQ(found.size(), 7u) << c.what;
        }
    }
}

TEST(FindPassShaderArtifact, TheBuiltInPassPackIsEmptyInThisBuild) {
    EXPECT_TRUE(BuiltinPassArtifacts().empty());
    // With no entries the lookup gives an empty span, which callers read as no match.
    EXPECT_TRUE(FindBuiltinPassShaderSpirv("grass", SpirvStage::Fragment, {}, kRenderPassShaderVariant).empty());
}

}  // namespace
