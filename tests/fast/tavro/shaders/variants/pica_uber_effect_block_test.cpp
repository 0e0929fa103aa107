/*
 * Checks on the CPU that effect decisions are packed into the uniform block at fixed byte offsets,
 * and that PicaUberEffectSupports gives the expected answer for a decision set and a program. The
 * packing tests read the block back as raw bytes, so they pin its layout instead of its member
 * names. The support tests build a small shader text, derive a matching hook layout and compare
 * the answer with a table. The text must be final before the layout is derived, because the layout
 * records its length and offsets. The last test damages one layout value at a time.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_uber_effect_block.h"

namespace Fast::Tavro {
namespace {

using Decisions = PicaEffectDecisions;

// Most of these values have no exact binary form, so a conversion or rounding on the way into the
// block would change their bits. Element 7 is -0.0f, which compares equal to +0.0f and is told
// apart only by a bitwise comparison.
std::array<float, 32> ToonFloats() {
    std::array<float, 32> toon{};
    for (std::size_t i = 0; i < toon.size(); ++i) toon[i] = 0.1f * static_cast<float>(i) - 1.0f / 3.0f;
    toon[7] = -0.0f;
    return toon;
}

// Copies four bytes from a byte offset, which avoids aliasing the block through a different type.
// The offset is not checked: offset + 4 must stay within the block. The highest offset used here
// is 156, so the block has to hold at least 160 bytes.
std::uint32_t WordAt(const PicaUberEffectBlock& block, std::size_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof(word));
    return word;
}

float FloatAt(const PicaUberEffectBlock& block, std::size_t offset) {
    float value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof(value));
    return value;
}

// Neighbouring fields get different values where possible, so swapped or shifted fields show up.
// The expected numbers are the contract for whatever reads the block: changing a shift in the
// packer means changing them here too.
TEST(PackPicaUberEffectBlock, PlacesEveryFieldAtItsShiftAndCopiesTheToonFloats) {
    Decisions d;
    // The top bit is set to show that the flags survive as a full unsigned 32-bit word.
    d.interface_flags = 0x80000000u | 0x1020u;
    d.normal_source = 4;
    d.normal_writer = Decisions::NormalWriter::NormalGuide;
    d.material_source = Decisions::MaterialWriter::Baseline;
    d.albedo_coverage = 2;
    d.albedo_source = 0;
    d.ambient_source = 2;
    d.reactive_plan = 1;
    d.relief_texture = 2;
    d.relief_coordinate = 1;
    d.pbr_texture_coordinate = 2;
    d.pbr_texture_projective = 1;
    d.pbr_selectors = {1, 0, 1};
    d.relief_strength = 0.75f;
    d.material_reflectivity = 0.125f;
    d.material_roughness = 0.5f;
    const std::array<float, 32> toon = ToonFloats();

    const PicaUberEffectBlock block = PackPicaUberEffectBlock(d, toon);

    // 128 bytes are the 32 floats. A float comparison would let -0.0f turn into +0.0f unnoticed.
    EXPECT_EQ(std::memcmp(&block, toon.data(), 128), 0) << "toon floats are copied bit for bit";
    EXPECT_EQ(WordAt(block, 128), 0x80001020u);
    const std::uint32_t y = WordAt(block, 132);
    // From the lowest nibble up: normal source, normal writer, material source, albedo coverage,
    // albedo source, ambient source. With the reactive plan from bit 24 the whole word is
    // 0x01202314.
    const std::array<std::uint32_t, 6> nibbles = {4, 1, 3, 2, 0, 2};
    for (std::size_t i = 0; i < nibbles.size(); ++i) EXPECT_EQ((y >> (4 * i)) & 15u, nibbles[i]) << "nibble " << i;
    EXPECT_EQ(y >> 24, 1u);
    // Relief texture 2 fills bits 0 and 1, relief coordinate 1 starts at bit 2 and gives 4, and
    // the three selectors take bits 3, 4 and 5. Selectors {1, 0, 1} therefore add 8 and 32, for a
    // total of 46.
    EXPECT_EQ(WordAt(block, 136), 2u | 4u | 8u | 32u);
    // Texture coordinate 2 sits in the low two bits and the projective flag at bit 2: 2 + 4 = 6.
    EXPECT_EQ(WordAt(block, 140), 6u);
    EXPECT_EQ(FloatAt(block, 144), 0.75f);
    EXPECT_EQ(FloatAt(block, 148), 0.125f);
    EXPECT_EQ(FloatAt(block, 152), 0.5f);
    // Read as a word, because -0.0f would be 0x80000000 here yet pass a float comparison with
    // zero.
    EXPECT_EQ(WordAt(block, 156), 0u) << "values.w is +0.0";
}

// Nonzero toon floats and nonzero strengths surround the last word, so a value that spilled into
// it from a neighbour would be seen.
TEST(PackPicaUberEffectBlock, ValuesWIsZeroWhateverTheDecisions) {
    Decisions d;
    d.relief_strength = -1.0f;
    d.material_reflectivity = 1.0f;
    d.material_roughness = 1.0f;
    d.pbr_selectors = {0, 1, 0};
    std::array<float, 32> toon{};
    toon.fill(7.0f);
    const PicaUberEffectBlock block = PackPicaUberEffectBlock(d, toon);
    EXPECT_EQ(WordAt(block, 156), 0u);
    // Only the middle selector is set, which isolates bit 4. The relief fields keep their defaults
    // and add nothing.
    EXPECT_EQ(WordAt(block, 136), 16u);
    EXPECT_EQ(WordAt(block, 132), 5u | (2u << 20)) << "the default decisions: quaternion normal, white ambient";
}

// A source with one colour output; each fact of the program is switched on by the text it searches.
struct BlockProgram {
    std::string text = "#version 450\nlayout(location=0) out vec4 pica_color;\nvoid main() {\n}\n";
    std::uint32_t flags = 0;

    // Pieces go in front so that the text still ends in the closing brace and a newline, which
    // UsableLayout counts on. Returning the object lets calls be chained.
    BlockProgram& With(const std::string& piece) {
        text.insert(0, piece + "\n");
        return *this;
    }
};

// Builds the layout that the support check accepts for this exact text. Call it after the last
// With, since a later insertion would make the size and both offsets stale. For the plain text of
// 69 bytes, main starts at 53 and its closing brace is at 67.
Renderer3ds::PicaShaderHookLayout UsableLayout(const std::string& text, std::uint32_t flags) {
    Renderer3ds::PicaShaderHookLayout hooks;
    hooks.version = Renderer3ds::kPicaShaderHookLayoutVersion;
    hooks.source_size = text.size();
    hooks.main_offset = text.find("void main()");
    // Steps back over the final newline to the closing brace, so the text must end in exactly
    // these two characters.
    hooks.main_end_offset = text.size() - 2;
    hooks.flags = flags;
    hooks.output_contract.status = 1;
    // A bit mask: bit 0 stands for location 0 and has to agree with color_location below.
    hooks.output_contract.output_locations = 1;
    hooks.output_contract.color_location = 0;
    hooks.output_contract.depth_output = 1;
    return hooks;
}

// One row of the support table. The plain function pointers accept lambdas without captures;
// decide edits the decisions after the flags are set, and program edits the text and hook flags
// before the layout is made.
struct SupportCase {
    const char* name;
    std::uint32_t interface_flags;
    void (*decide)(Decisions&);
    void (*program)(BlockProgram&);
    bool surface;
    bool seams;
    bool expected;
};

void NoChange(Decisions&) {}
void PlainProgram(BlockProgram&) {}
// Both names are needed for a lit program; the table has rows with just one of them, and those are
// refused. The names are found by text search, so a GLSL comment is enough.
void UberLit(BlockProgram& p) { p.With("// pica_lighting_lut_unsigned pica_shadow_factor"); }

// Many rows come in pairs that differ in one input, so a wrong answer points at one requirement:
// flags 0x18 are refused without kFogFactor and accepted with it, while 0x8 alone needs no fog
// factor. A source value is judged only when its flag is set, so normal source 0 passes with flags
// 0. Field widths are different: the last rows exceed them by value, such as 4 in two bits or 17
// in a nibble, and are refused even where the flags are 0.
const SupportCase kSupportCases[] = {
    {"no flags", 0, NoChange, PlainProgram, false, false, true},
    {"no flags with surface", 0, NoChange, PlainProgram, true, false, true},
    {"surface lighting without surface", 0x1, NoChange, PlainProgram, false, false, false},
    {"pbr without surface", 0x2, NoChange, PlainProgram, false, false, false},
    {"albedo capture without surface", 0x4, NoChange, PlainProgram, false, false, false},
    {"albedo capture with surface", 0x4, NoChange, PlainProgram, true, false, true},
    {"directional shadow without surface", 0x400, NoChange, PlainProgram, false, false, false},
    {"directional shadow with surface", 0x400, NoChange, PlainProgram, true, false, true},
    {"point shadow without surface", 0x800, NoChange, PlainProgram, false, false, false},
    {"point shadow with surface", 0x800, NoChange, PlainProgram, true, false, true},
    {"pbr material without surface", 0x5000000, NoChange, PlainProgram, false, false, false},
    {"pbr material with surface", 0x5000000, NoChange, PlainProgram, true, false, true},
    {"explicit material without surface", 0x3000000, NoChange, PlainProgram, false, false, true},
    {"native water fog without surface", 0x20000000, NoChange, PlainProgram, false, false, false},
    {"native water fog with surface", 0x20000000, NoChange, PlainProgram, true, false, true},
    {"fog colour without the fog factor", 0x18, NoChange, PlainProgram, true, false, false},
    {"fog colour with the fog factor", 0x18, NoChange,
     [](BlockProgram& p) { p.flags |= PicaShaderHookFlag::kFogFactor; }, false, false, true},
    {"fog guide alone without the fog factor", 0x8, NoChange, PlainProgram, false, false, true},
    {"depth write without gl_FragDepth", 0x40000000, NoChange, PlainProgram, true, false, false},
    {"depth write with gl_FragDepth", 0x40000000, NoChange,
     [](BlockProgram& p) { p.With("// gl_FragDepth = pica_depth;"); }, false, false, true},
    {"normal source 0 without surface", 0x20, [](Decisions& d) { d.normal_source = 0; }, PlainProgram, false, false,
     false},
    {"normal source 0 with surface", 0x20, [](Decisions& d) { d.normal_source = 0; }, PlainProgram, true, false, true},
    {"normal source 1 without surface", 0x20, [](Decisions& d) { d.normal_source = 1; }, PlainProgram, false, false,
     false},
    {"normal source 2 without normal value", 0x20, [](Decisions& d) { d.normal_source = 2; }, PlainProgram, true,
     false, false},
    {"normal source 2 with normal value", 0x20, [](Decisions& d) { d.normal_source = 2; },
     [](BlockProgram& p) { p.flags |= PicaShaderHookFlag::kNormalValue; }, false, false, true},
    {"normal source 3 without surface", 0x20, [](Decisions& d) { d.normal_source = 3; }, PlainProgram, false, false,
     false},
    {"normal source 3 with surface", 0x20, [](Decisions& d) { d.normal_source = 3; }, PlainProgram, true, false, true},
    {"normal source 4 without surface", 0x20, [](Decisions& d) { d.normal_source = 4; }, PlainProgram, false, false,
     true},
    {"normal source 5 without surface", 0x20, [](Decisions& d) { d.normal_source = 5; }, PlainProgram, false, false,
     true},
    {"normal source ignored without the guide", 0, [](Decisions& d) { d.normal_source = 0; }, PlainProgram, false,
     false, true},
    {"material bands without normal value", 0x3000, NoChange, PlainProgram, true, false, false},
    {"material bands with normal value", 0x3000, NoChange,
     [](BlockProgram& p) { p.flags |= PicaShaderHookFlag::kNormalValue; }, false, false, true},
    {"albedo zero without surface", 0x200, [](Decisions& d) { d.albedo_source = 0; }, PlainProgram, false, false,
     true},
    {"albedo pbr without surface", 0x200, [](Decisions& d) { d.albedo_source = 1; }, PlainProgram, false, false,
     false},
    {"albedo surface with surface", 0x200, [](Decisions& d) { d.albedo_source = 2; }, PlainProgram, true, false,
     true},
    {"ambient pbr without surface", 0x8000, [](Decisions& d) { d.ambient_source = 0; }, PlainProgram, false, false,
     false},
    {"ambient response without ready layout", 0x8000, [](Decisions& d) { d.ambient_source = 1; }, PlainProgram, true,
     false, false},
    {"ambient response with ready layout", 0x8000, [](Decisions& d) { d.ambient_source = 1; },
     [](BlockProgram& p) { p.flags |= PicaShaderHookFlag::kAmbientOcclusionReady; }, false, false, true},
    {"ambient white", 0x8000, [](Decisions& d) { d.ambient_source = 2; }, PlainProgram, false, false, true},
    {"ambient black", 0x8000, [](Decisions& d) { d.ambient_source = 3; }, PlainProgram, false, false, true},
    {"pbr lighting selector, lut without shadow factor", 0x2, [](Decisions& d) { d.pbr_selectors[0] = 1; },
     [](BlockProgram& p) { p.With("// pica_lighting_lut_unsigned"); }, true, true, false},
    {"pbr lighting selector, shadow factor without lut", 0x2, [](Decisions& d) { d.pbr_selectors[0] = 1; },
     [](BlockProgram& p) { p.With("// pica_shadow_factor"); }, true, true, false},
    {"pbr lighting selector on a lit program", 0x2, [](Decisions& d) { d.pbr_selectors[0] = 1; }, UberLit, true, false,
     true},
    {"pbr seams without the seam feature", 0x2, [](Decisions& d) { d.pbr_selectors[2] = 1; }, PlainProgram, true,
     false, false},
    {"pbr seams with the seam feature", 0x2, [](Decisions& d) { d.pbr_selectors[2] = 1; }, PlainProgram, true, true,
     true},
    {"relief unit 0 on an unsigned texture 0", 0x40, [](Decisions& d) { d.relief_texture = 0; },
     [](BlockProgram& p) { p.With("layout(set=0,binding=1) uniform usampler2D pica_texture0;"); }, false, false, false},
    {"relief unit 1 on an unsigned texture 0", 0x40, [](Decisions& d) { d.relief_texture = 1; },
     [](BlockProgram& p) { p.With("layout(set=0,binding=1) uniform usampler2D pica_texture0;"); }, false, false, true},
    {"relief unit 2 on an unsigned texture 0", 0x40, [](Decisions& d) { d.relief_texture = 2; },
     [](BlockProgram& p) { p.With("layout(set=0,binding=1) uniform usampler2D pica_texture0;"); }, false, false, true},
    {"relief unit 0 on a float texture 0", 0x40, [](Decisions& d) { d.relief_texture = 0; },
     [](BlockProgram& p) { p.With("layout(set=0,binding=1) uniform sampler2D pica_texture0;"); }, false, false, true},
    {"reactive plan above its nibble", 0x8000000, [](Decisions& d) { d.reactive_plan = 16; }, PlainProgram, false,
     false, false},
    {"albedo coverage above its nibble", 0, [](Decisions& d) { d.albedo_coverage = 17; }, PlainProgram, false, false,
     false},
    {"relief coordinate above its two bits", 0, [](Decisions& d) { d.relief_coordinate = 4; }, PlainProgram, false,
     false, false},
    {"pbr selector above its bit", 0, [](Decisions& d) { d.pbr_selectors[1] = 2; }, PlainProgram, true, true, false},
};

class PicaUberEffectSupportsTest : public ::testing::TestWithParam<SupportCase> {};

// The program is completed first, then the layout is derived from it. program is declared before
// request and so outlives it, however request.source holds the text.
TEST_P(PicaUberEffectSupportsTest, AcceptsExactlyWhatTheUberProgramReproduces) {
    const SupportCase& c = GetParam();
    BlockProgram program;
    c.program(program);
    Decisions d;
    d.interface_flags = c.interface_flags;
    // Runs after the flags are stored, on top of the default decisions, so a row names only what
    // it changes.
    c.decide(d);
    PicaUberEffectProgramRequest request;
    request.source = program.text;
    request.hooks = UsableLayout(program.text, program.flags);
    request.surface_normal_input = c.surface;
    request.seams_available = c.seams;
    EXPECT_EQ(PicaUberEffectSupports(d, request), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PicaUberEffectSupportsTest, ::testing::ValuesIn(kSupportCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest takes only letters, digits and underscores in parameter
                             // names, and they must be unique. Two row names that differ only in
                             // punctuation would collide after this replacement. The cast is
                             // needed because std::isalnum is undefined for negative char values.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// A layout that is not usable for the source refuses even decisions without flags.
TEST(PicaUberEffectSupports, RefusesLayoutsThatDoNotDescribeTheSource) {
    const std::string text = BlockProgram{}.text;
    using Hooks = Renderer3ds::PicaShaderHookLayout;
    // Each entry breaks one property. The size entries claim 70 and 68 bytes for a text of 69, and
    // the last one puts the end of main at 52, just before its start at 53.
    const std::pair<const char*, void (*)(Hooks&)> kBroken[] = {
        {"one byte longer", [](Hooks& h) { h.source_size += 1; }},
        {"one byte shorter", [](Hooks& h) { h.source_size -= 1; }},
        {"old version", [](Hooks& h) { h.version = 9; }},
        {"not analysed", [](Hooks& h) { h.output_contract.status = 0; }},
        {"no colour output bit", [](Hooks& h) { h.output_contract.output_locations = 2; }},
        {"colour location out of range", [](Hooks& h) { h.output_contract.color_location = 32; }},
        {"unknown depth", [](Hooks& h) { h.output_contract.depth_output = 0; }},
        {"overflowing location", [](Hooks& h) { h.output_contract.location_overflow = 1; }},
        {"conflicting outputs", [](Hooks& h) { h.output_contract.conflicting_outputs = 1; }},
        {"no main", [](Hooks& h) { h.main_offset = Renderer3ds::kPicaShaderOffsetNone; }},
        {"no main end", [](Hooks& h) { h.main_end_offset = Renderer3ds::kPicaShaderOffsetNone; }},
        {"main end before main", [](Hooks& h) { h.main_end_offset = h.main_offset - 1; }},
    };
    for (const auto& [name, breakIt] : kBroken) {
        // A fresh request per entry keeps the damage of one entry from reaching the next.
        PicaUberEffectProgramRequest request;
        request.source = text;
        request.hooks = UsableLayout(text, 0);
        // Proves that the request is accepted before the change, so the refusal below can only
        // come from the broken value.
        ASSERT_TRUE(PicaUberEffectSupports(Decisions{}, request)) << name;
        breakIt(request.hooks);
        EXPECT_FALSE(PicaUberEffectSupports(Decisions{}, request)) << name;
    }
}

}  // namespace
}  // namespace Fast::Tavro
