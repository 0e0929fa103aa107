/*
 * Checks the byte key that stands for a graphics pipeline: which draw inputs must alter it, how
 * its fields are laid out, and which inputs are refused. Inputs supplies one draw, and the tests
 * alter it or a copy and compare the resulting keys. A second group covers the bridge path, where
 * NriPicaPipelineIdentity works from a pipeline description alone, interns its SPIR-V words under
 * a size limit and yields a key based on their content. The interner keeps state between calls, so
 * the order of calls inside those tests matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_identity.h"
#include "fast/backends/vulkan_pica/pica_pipeline_identity.h"
#include "fast/records/pica_draw_view.h"

namespace Fast::Renderer3ds {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A depth- and stencil-tested draw with a logic operation, two colour targets of which the first blends.
struct Inputs {
    // Each program has two hashes and a source length, here 11, 12 and 100 for the vertex program.
    // Distinct values let the layout test tell the fields apart. The last flag marks the third
    // program as present.
    PicaPipelineProgramIdentity programs{{11, 12, 100}, {21, 22, 200}, {31, 32, 300}, true};
    std::array<PicaVertexBindingView, 1> bindings{{{0, 16, false, {}}}};
    std::array<PicaVertexAttributeView, 2> attributes{{{0, 0, 3, 4, 0}, {1, 0, 1, 4, 12}}};
    std::array<std::uint32_t, 5> spirv{0x07230203u, 1, 2, 3, 4};
    PicaDrawView view;
    NriPicaGraphicsPipelineDesc state;
    bool dynamic_rendering = false;

    Inputs() {
        // The view refers to these arrays and holds no copy: a later edit to bindings[0] has to
        // reach Identity() through it, which the stride and location cases rely on.
        view.vertex_bindings = bindings;
        view.vertex_attributes = attributes;
        state.vertex_spirv = spirv;
        state.fragment_spirv = spirv;
        // Depth, stencil, logic operation and one blending target start enabled because their
        // parameters count only while the stage is on. With them off, the table could not show
        // that a compare function or a factor matters.
        state.depth_test = 1;
        state.depth_write = 1;
        state.depth_compare = VK_COMPARE_OP_LESS;
        state.stencil_test = 1;
        state.stencil_front = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_EQUAL, 0xFF, 0xFF, 1};
        state.stencil_back = state.stencil_front;
        state.logic_op_enable = 1;
        state.logic_op = VK_LOGIC_OP_XOR;
        state.color_count = 2;
        state.color_formats = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT};
        state.blend[0] = {VK_TRUE, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                          VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF};
        // Blending is off here but the write mask is full, which gives the table a target whose
        // factors are ignored while its mask still counts.
        state.blend[1] = {VK_FALSE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                          VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF};
        state.depth_stencil_format = VK_FORMAT_D24_UNORM_S8_UINT;
    }
    // Copies the values, then points the view and both shader members at this object's own arrays.
    // A memberwise copy would still refer to the source, so an edit to the copy's bindings would
    // not show in its Identity(). Both shader members end up on spirv, whatever they referred to
    // in the source.
    Inputs(const Inputs& other) : Inputs() {
        programs = other.programs;
        bindings = other.bindings;
        attributes = other.attributes;
        spirv = other.spirv;
        view = other.view;
        view.vertex_bindings = bindings;
        view.vertex_attributes = attributes;
        state = other.state;
        state.vertex_spirv = spirv;
        state.fragment_spirv = spirv;
        dynamic_rendering = other.dynamic_rendering;
    }

    Bytes Identity() const { return BuildPicaPipelineIdentity(programs, view, state, dynamic_rendering); }
};

// One row compares a draw with an altered copy. setup brings both into the state in which the
// field should count or be ignored, so change stays the sole difference.
struct IdentityCase {
    const char* name;
    std::function<void(Inputs&)> setup;   // applied to both draws
    std::function<void(Inputs&)> change;  // applied to the second only
    // True rows guard against two different pipelines sharing a key, false rows against one
    // pipeline being stored under several.
    bool changes;
};

const auto kNothing = [](Inputs&) {};

// Fields that depend on a switch are tried in both positions. Depth compare LESS against GREATER
// must differ while depth testing is on, and must match once setup has cleared depth_test in both
// draws.
TEST(PicaPipelineIdentity, EachInputChangesTheIdentityExceptWhereItIsLeftOut) {
    const IdentityCase cases[] = {
        {"vertex program", kNothing, [](Inputs& d) { d.programs.vertex_source.hash_b ^= 1; }, true},
        {"fragment program size", kNothing, [](Inputs& d) { d.programs.fragment_source.source_length += 1; }, true},
        {"render-interface form dropped", kNothing, [](Inputs& d) { d.programs.nri_fragment_available = false; }, true},
        {"render-interface program", kNothing, [](Inputs& d) { d.programs.nri_fragment_source.hash_a ^= 1; }, true},
        {"render-interface program, form absent", [](Inputs& d) { d.programs.nri_fragment_available = false; },
         [](Inputs& d) { d.programs.nri_fragment_source.hash_a ^= 1; }, false},
        {"dynamic rendering", kNothing, [](Inputs& d) { d.dynamic_rendering = true; }, true},
        {"binding number", kNothing, [](Inputs& d) { d.bindings[0].binding = 1; }, true},
        {"binding stride", kNothing, [](Inputs& d) { d.bindings[0].stride = 20; }, true},
        {"per-instance binding", kNothing, [](Inputs& d) { d.bindings[0].per_instance = true; }, true},
        {"attribute location", kNothing, [](Inputs& d) { d.attributes[1].location = 2; }, true},
        {"attribute format", kNothing, [](Inputs& d) { d.attributes[1].format = 0; }, true},
        {"attribute components", kNothing, [](Inputs& d) { d.attributes[1].component_count = 3; }, true},
        {"attribute offset", kNothing, [](Inputs& d) { d.attributes[1].byte_offset = 16; }, true},
        {"vertex data and counts", kNothing,
         [](Inputs& d) {
             // These values say what is drawn, not how the pipeline is configured, so draws that
             // differ in them can share one pipeline.
             d.view.vertex_count = 99;
             d.view.base_vertex = 3;
             d.view.submission_id = 7;
         },
         false},
        {"SPIR-V words", kNothing, [](Inputs& d) { d.spirv[4] = 5; }, false},
        {"topology", kNothing, [](Inputs& d) { d.state.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP; }, true},
        {"cull mode", kNothing, [](Inputs& d) { d.state.cull_mode = VK_CULL_MODE_BACK_BIT; }, true},
        {"front face", kNothing, [](Inputs& d) { d.state.front_face = VK_FRONT_FACE_CLOCKWISE; }, true},
        {"samples", kNothing, [](Inputs& d) { d.state.samples = 4; }, true},
        {"alpha to coverage", kNothing, [](Inputs& d) { d.state.alpha_to_coverage = 1; }, true},
        {"depth test", kNothing, [](Inputs& d) { d.state.depth_test = 0; }, true},
        {"depth write", kNothing, [](Inputs& d) { d.state.depth_write = 0; }, true},
        {"depth compare", kNothing, [](Inputs& d) { d.state.depth_compare = VK_COMPARE_OP_GREATER; }, true},
        {"depth compare, depth off", [](Inputs& d) { d.state.depth_test = 0; },
         [](Inputs& d) { d.state.depth_compare = VK_COMPARE_OP_GREATER; }, false},
        {"stencil test", kNothing, [](Inputs& d) { d.state.stencil_test = 0; }, true},
        {"front stencil pass", kNothing, [](Inputs& d) { d.state.stencil_front.passOp = VK_STENCIL_OP_ZERO; }, true},
        {"back stencil write mask", kNothing, [](Inputs& d) { d.state.stencil_back.writeMask = 0x0F; }, true},
        {"stencil reference", kNothing, [](Inputs& d) { d.state.stencil_front.reference = 2; }, true},
        {"stencil states, stencil off", [](Inputs& d) { d.state.stencil_test = 0; },
         [](Inputs& d) {
             // The front state is cleared whole and the back one changes its compare operation, so
             // either face leaking into the key with the test off would show.
             d.state.stencil_front = {};
             d.state.stencil_back.compareOp = VK_COMPARE_OP_NEVER;
         },
         false},
        {"logic operation", kNothing, [](Inputs& d) { d.state.logic_op = VK_LOGIC_OP_AND; }, true},
        {"logic operation, off", [](Inputs& d) { d.state.logic_op_enable = 0; },
         [](Inputs& d) { d.state.logic_op = VK_LOGIC_OP_AND; }, false},
        {"depth-stencil format", kNothing, [](Inputs& d) { d.state.depth_stencil_format = VK_FORMAT_D32_SFLOAT; }, true},
        {"colour count", kNothing, [](Inputs& d) { d.state.color_count = 1; }, true},
        {"colour format", kNothing, [](Inputs& d) { d.state.color_formats[1] = VK_FORMAT_R8G8B8A8_UNORM; }, true},
        {"colour format past the count", kNothing, [](Inputs& d) { d.state.color_formats[2] = VK_FORMAT_R8_UNORM; }, false},
        {"blend enable", kNothing, [](Inputs& d) { d.state.blend[1].blendEnable = VK_TRUE; }, true},
        {"blend factor", kNothing, [](Inputs& d) { d.state.blend[0].dstColorBlendFactor = VK_BLEND_FACTOR_ONE; }, true},
        {"alpha blend operation", kNothing, [](Inputs& d) { d.state.blend[0].alphaBlendOp = VK_BLEND_OP_MAX; }, true},
        {"factors and operations, blending off", kNothing,
         [](Inputs& d) {
             // For a target without blending the key holds its format, a zero and the write mask,
             // so these values have no place in it.
             d.state.blend[1].srcColorBlendFactor = VK_BLEND_FACTOR_DST_COLOR;
             d.state.blend[1].colorBlendOp = VK_BLEND_OP_SUBTRACT;
             d.state.blend[1].dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
         },
         false},
        {"write mask, blending off", kNothing, [](Inputs& d) { d.state.blend[1].colorWriteMask = 0x7; }, true},
        {"attachment past the count", kNothing, [](Inputs& d) { d.state.blend[5].blendEnable = VK_TRUE; }, false},
    };
    for (const IdentityCase& c : cases) {
        Inputs first;
        c.setup(first);
        // Copied after setup, so the second draw carries the prepared state and differs by change
        // alone.
        Inputs second(first);
        c.change(second);
        if (c.changes) {
            EXPECT_NE(first.Identity(), second.Identity()) << c.name;
        } else {
            EXPECT_EQ(first.Identity(), second.Identity()) << c.name;
        }
    }
}

// Assembles four bytes, lowest first, whatever the host's byte order: hexadecimal 10 00 00 00
// reads as 16. at() throws past the end, so a key that is too short fails the test and is not read
// out of bounds.
std::uint32_t U32At(const Bytes& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
    return value;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
// low word of 0 and a high word of 1 give 4294967296.
std::uint64_t U64At(const Bytes& bytes, std::size_t offset) {
    return U32At(bytes, offset) | static_cast<std::uint64_t>(U32At(bytes, offset + 4)) << 32;
}

// Pins the exact layout, so a moved or resized field fails here even if keys still differ from one
// another. A program takes three 64-bit values, 24 bytes: vertex at 0, fragment at 24, then a
// 32-bit flag at 48 and the third program at 52 to 75.
TEST(PicaPipelineIdentity, FieldsAreLittleEndianInTheirOrder) {
    Inputs d;
    const Bytes bytes = d.Identity();
    EXPECT_EQ(U64At(bytes, 0), 11u);
    EXPECT_EQ(U64At(bytes, 8), 12u);
    EXPECT_EQ(U64At(bytes, 16), 100u);
    EXPECT_EQ(U64At(bytes, 24), 21u);
    EXPECT_EQ(U64At(bytes, 40), 200u);
    EXPECT_EQ(U32At(bytes, 48), 1u);  // the render-interface form follows
    EXPECT_EQ(U64At(bytes, 52), 31u);
    EXPECT_EQ(U64At(bytes, 68), 300u);
    // From byte 76 on the key consists of 32-bit words. Lists start with their count, so two
    // attributes of five words take 11. A blending target takes nine words and a non-blending one
    // three, which makes the length depend on the state.
    const std::vector<std::uint32_t> words = {
        0,                                                      // dynamic rendering
        1, 0, 16, 0,                                            // one binding
        2, 0, 0, 3, 4, 0, 1, 0, 1, 4, 12,                       // two attributes
        VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_CULL_MODE_NONE, VK_FRONT_FACE_COUNTER_CLOCKWISE, 1,
        0, 1, 1, VK_COMPARE_OP_LESS,                            // coverage, depth test, write, compare
        1,                                                      // stencil, then front and back
        VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_EQUAL, 0xFF, 0xFF, 1,
        VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_EQUAL, 0xFF, 0xFF, 1,
        1, VK_LOGIC_OP_XOR, VK_FORMAT_D24_UNORM_S8_UINT,
        2,                                                      // colour targets
        VK_FORMAT_R8G8B8A8_UNORM, 1, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
        VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF,
        VK_FORMAT_R16G16B16A16_SFLOAT, 0, 0xF,
    };
    // Stops before the loop if the length is off. The table has 55 words, so 76 + 55 * 4 gives 296
    // bytes, and extra bytes at the end are caught too.
    ASSERT_EQ(bytes.size(), 76 + words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(U32At(bytes, 76 + 4 * i), words[i]) << "word " << i;
}

// An empty list is stored as a zero count and not skipped, which keeps the later fields
// unambiguous. With the third program's 24 bytes gone as well, topology moves from byte 140 in the
// layout test to byte 64.
TEST(PicaPipelineIdentity, ADrawWithoutVertexInputStillWritesBothCounts) {
    Inputs d;
    d.programs.nri_fragment_available = false;
    d.view.vertex_bindings = {};
    d.view.vertex_attributes = {};
    const Bytes bytes = d.Identity();
    EXPECT_EQ(U32At(bytes, 48), 0u);  // no render-interface form: the dynamic-rendering flag follows
    EXPECT_EQ(U32At(bytes, 52), 0u);
    EXPECT_EQ(U32At(bytes, 56), 0u);  // bindings
    EXPECT_EQ(U32At(bytes, 60), 0u);  // attributes
    EXPECT_EQ(U32At(bytes, 64), static_cast<std::uint32_t>(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST));
}

TEST(PicaPipelineIdentity, RefusesInvalidProgramsAndMoreThanEightColourTargets) {
    Inputs d;
    d.state.color_count = 8;
    EXPECT_NO_THROW(d.Identity());
    d.state.color_count = 9;
    try {
        d.Identity();
        // Without this line a call that returned normally would pass the test. The try block is
        // used so that the message can be compared as well as the type.
        ADD_FAILURE() << "nine colour targets accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "PICA pipeline attachment count exceeds its contract");
    }

    const std::function<void(PicaPipelineProgramIdentity&)> invalid[] = {
        [](PicaPipelineProgramIdentity& p) { p.vertex_source.source_length = 0; },
        [](PicaPipelineProgramIdentity& p) { p.fragment_source.source_length = 0; },
        [](PicaPipelineProgramIdentity& p) { p.nri_fragment_source.source_length = 0; },
    };
    // A fresh fixture per row keeps one zero length from causing the next refusal. Valid() and the
    // builder must agree that such an identity is unusable.
    for (const auto& spoil : invalid) {
        Inputs bad;
        spoil(bad.programs);
        EXPECT_FALSE(bad.programs.Valid());
        try {
            bad.Identity();
            ADD_FAILURE() << "invalid program identity accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "PICA pipeline requires effective program identities");
        }
    }
    // A zero-length third program is an error only while its flag is set; with the flag cleared,
    // the empty record is accepted.
    Inputs absentForm;
    absentForm.programs.nri_fragment_available = false;
    absentForm.programs.nri_fragment_source = {};
    EXPECT_NO_THROW(absentForm.Identity());
}

// Build receives no program identities and derives them from the SPIR-V words. The expected key is
// put together here through BuildPicaPipelineIdentity, with content identities, no third program,
// dynamic rendering on and both stencil references zeroed, and must match byte for byte.
TEST(NriPicaPipelineIdentity, TheBridgeFormNamesProgramsBySpirvContentAndDropsTheStencilReference) {
    Inputs d;
    const std::array<VkVertexInputBindingDescription, 1> bindings{{{0, 16, VK_VERTEX_INPUT_RATE_INSTANCE}}};
    const std::array<VkVertexInputAttributeDescription, 1> attributes{{{2, 0, VK_FORMAT_R32G32_SFLOAT, 8}}};
    const std::array<std::uint32_t, 3> fragment{0x07230203u, 9, 9};
    d.state.bindings = bindings;
    d.state.attributes = attributes;
    // These words differ from the vertex words, so interning both leaves two entries; equal words
    // would share one.
    d.state.fragment_spirv = fragment;

    NriPicaPipelineIdentity interner;
    const Bytes built = interner.Build(d.state);
    EXPECT_EQ(interner.programs.size(), 2u);

    NriPicaPipelineIdentity::Layout layout;
    layout.bindings = {{0, 16, 1}};
    // The Vulkan format already implies the component count, so that slot holds 0 and the byte
    // offset 8 comes after it.
    layout.attributes = {{2, 0, VK_FORMAT_R32G32_SFLOAT, 0, 8}};
    PicaPipelineProgramIdentity programs{NriPicaPipelineIdentity::ContentIdentity(d.spirv),
                                         NriPicaPipelineIdentity::ContentIdentity(fragment), {}, false};
    NriPicaGraphicsPipelineDesc unreferenced = d.state;
    unreferenced.stencil_front.reference = 0;
    unreferenced.stencil_back.reference = 0;
    EXPECT_EQ(built, BuildPicaPipelineIdentity(programs, layout, unreferenced, true));

    Inputs other(d);
    other.state.bindings = bindings;
    other.state.attributes = attributes;
    // Copying Inputs pointed both shader members at the copy's own array, so the fragment words
    // must be set again. Otherwise the keys would differ by program, and the stencil reference
    // would go untested.
    other.state.fragment_spirv = fragment;
    other.state.stencil_front.reference = 7;
    other.state.stencil_back.reference = 9;
    EXPECT_EQ(interner.Build(other.state), built);
    EXPECT_NE(other.Identity(), d.Identity());  // the Vulkan path keeps the reference

    const std::array<std::uint32_t, 3> otherFragment{0x07230203u, 9, 8};
    other.state.fragment_spirv = otherFragment;
    // A last word of 8 in place of 9 is enough for another key. The vertex program is found again,
    // so the entries grow from two to three.
    EXPECT_NE(interner.Build(other.state), built);
    EXPECT_EQ(interner.programs.size(), 3u);

    other.state.fragment_spirv = {};
    try {
        interner.Build(other.state);
        ADD_FAILURE() << "empty SPIR-V accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "NRI pipeline requires SPIR-V");
    }
}

// Ids start at 1, and a repeat returns the earlier id even from another vector with equal words. A
// prefix is a sequence of its own, so {1, 2} gets 2 beside {1, 2, 3} with 1.
TEST(NriPicaPipelineIdentity, InternNumbersSequencesInOrderOfFirstAppearance) {
    NriPicaPipelineIdentity interner;
    const std::vector<std::uint32_t> a{1, 2, 3};
    const std::vector<std::uint32_t> prefix{1, 2};
    const std::vector<std::uint32_t> b{0xFFFFFFFFu};
    EXPECT_EQ(interner.Intern(a), 1u);
    EXPECT_EQ(interner.Intern(prefix), 2u);
    EXPECT_EQ(interner.Intern(b), 3u);
    EXPECT_EQ(interner.Intern(std::vector<std::uint32_t>{1, 2, 3}), 1u);
    EXPECT_EQ(interner.Intern(prefix), 2u);
    EXPECT_EQ(interner.programs.size(), 3u);
    EXPECT_THROW(interner.Intern({}), std::invalid_argument);

    // Words are compared from the front and a prefix sorts before its extension. less(a, a) has to
    // be false, or an ordered container could not recognise an equal key.
    const NriPicaPipelineIdentity::Less less;
    EXPECT_TRUE(less(prefix, a));
    EXPECT_FALSE(less(a, prefix));
    EXPECT_TRUE(less(a, b));  // unsigned words
    EXPECT_FALSE(less(a, a));
}

// A hit must refresh an entry's age, and a new id must not be taken from the number of entries,
// since after an eviction that would hand out an id still in use.
TEST(NriPicaPipelineIdentity, AtMostTheLimitStaysTheLeastRecentlyInternedGoesAndIdsAreNeverReused) {
    NriPicaPipelineIdentity interner;
    EXPECT_EQ(interner.program_limit, 4096u);  // the documented default
    interner.program_limit = 3;
    const std::vector<std::uint32_t> a{1}, b{2}, c{3}, d{4};
    struct Step {
        const std::vector<std::uint32_t>* words;
        std::uint64_t id;
        std::uint64_t evictions;  // so far
    };
    // When d arrives, b is the oldest because a was requested again, so b goes. b then returns as
    // 5 and pushes out c, leaving a, d and b, which makes the last two steps hits.
    const Step steps[] = {
        {&a, 1, 0}, {&b, 2, 0}, {&c, 3, 0},
        {&a, 1, 0},  // a is now the most recent
        {&d, 4, 1},  // b, interned least recently, goes
        {&b, 5, 2},  // back under a new id; c goes
        {&a, 1, 2}, {&d, 4, 2},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(interner.Intern(*step.words), step.id) << (*step.words)[0];
        EXPECT_EQ(interner.evictions, step.evictions) << (*step.words)[0];
        EXPECT_LE(interner.programs.size(), 3u);
    }
    // Even so, the program being interned must be kept: the three held entries go, c gets the
    // fresh id 6, and the second call finds it.
    interner.program_limit = 0;  // counts as one
    EXPECT_EQ(interner.Intern(c), 6u);
    EXPECT_EQ(interner.programs.size(), 1u);
    EXPECT_EQ(interner.Intern(c), 6u);
}

TEST(NriPicaPipelineIdentity, ContentNamesAProgramWhereverItsWordsAreStored) {
    // FNV-1a 64 of the bytes 03 02 23 07 01 00 00 00, by hand from its definition.
    std::uint64_t fnv = 0xCBF29CE484222325ull;
    const std::uint8_t bytes[] = {0x03, 0x02, 0x23, 0x07, 0x01, 0x00, 0x00, 0x00};
    // XOR before the multiplication is what sets FNV-1a apart from FNV-1; the product wraps modulo
    // 2^64.
    for (const std::uint8_t byte : bytes) fnv = (fnv ^ byte) * 0x100000001B3ull;
    const std::vector<std::uint32_t> heap{0x07230203u, 1};
    const std::array<std::uint32_t, 2> stack{0x07230203u, 1};
    const Tavro::PicaAotShaderSourceIdentity named = NriPicaPipelineIdentity::ContentIdentity(heap);
    EXPECT_EQ(named.hash_a, fnv);
    EXPECT_EQ(named.source_length, 8u);
    EXPECT_EQ(NriPicaPipelineIdentity::ContentIdentity(stack), named);
    // Swapped words keep the bytes' multiset but not the order; both digests see it.
    const std::array<std::uint32_t, 2> swapped{1, 0x07230203u};
    EXPECT_NE(NriPicaPipelineIdentity::ContentIdentity(swapped).hash_a, named.hash_a);
    EXPECT_NE(NriPicaPipelineIdentity::ContentIdentity(swapped).hash_b, named.hash_b);
    // An appended zero word counts too: 12 bytes of content must not be taken for the program of
    // 8.
    const std::array<std::uint32_t, 3> longer{0x07230203u, 1, 0};
    EXPECT_NE(NriPicaPipelineIdentity::ContentIdentity(longer), named);
}

// The key must not contain the interner's own numbers. A program that was dropped gets a new
// number when it returns, yet its key has to come out the same, so that a pipeline stored under it
// is found again.
TEST(NriPicaPipelineIdentity, AProgramSeenAgainAfterTheInternerDroppedItNamesTheSamePipeline) {
    Inputs d;
    NriPicaPipelineIdentity interner;
    interner.program_limit = 1;
    const Bytes first = interner.Build(d.state);
    const std::array<std::uint32_t, 3> other{0x07230203u, 5, 6};
    NriPicaGraphicsPipelineDesc replaced = d.state;
    // Both stages get the same words, as in the fixture, so either state needs one entry and fits
    // the limit of one.
    replaced.vertex_spirv = other;
    replaced.fragment_spirv = other;
    const Bytes second = interner.Build(replaced);
    EXPECT_NE(second, first);
    EXPECT_GE(interner.evictions, 1u);  // the first program is no longer interned
    EXPECT_EQ(interner.Build(d.state), first);
    EXPECT_EQ(interner.Build(replaced), second);
}

}  // namespace
}  // namespace Fast::Renderer3ds
