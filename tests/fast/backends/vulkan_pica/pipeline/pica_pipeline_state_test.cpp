/*
 * Checks how BuildPicaNriPipelineState turns a guest draw, an output layout and a few mode
 * switches into fixed-function Vulkan state. Tests start from BlendedDraw, change the fields in
 * question, call Build, which fills in defaults, and inspect the returned description. The
 * attachment tests compare flattened blend states with rows made by small helpers, while later
 * tests look at culling, coverage, depth, stencil and logic state. Bad guest codes go through
 * Throws, which turns the exception into its message so that the order of the checks can be
 * tested.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "fast/backends/vulkan_pica/pica_fixed_function_state.h"
#include "fast/records/pica_draw_view.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::NriPicaGraphicsPipelineDesc;
using Renderer3ds::PicaDrawView;
using Layout = PicaFragmentInstrumentationOutputLayout;

constexpr std::uint32_t R = VK_COLOR_COMPONENT_R_BIT;
constexpr std::uint32_t G = VK_COLOR_COMPONENT_G_BIT;
constexpr std::uint32_t B = VK_COLOR_COMPONENT_B_BIT;
constexpr std::uint32_t A = VK_COLOR_COMPONENT_A_BIT;
constexpr std::uint32_t RGBA = R | G | B | A;

// An opaque-world draw that tests and writes depth and blends by source alpha.
PicaDrawView BlendedDraw() {
    PicaDrawView view;
    view.color_write_mask = 0xF;
    view.blend_enabled = true;
    // Blend codes are given as Vulkan constants and must come out unchanged. depth_compare is
    // different: guest code 5 has to become VK_COMPARE_OP_LESS_OR_EQUAL, whose own number is 3.
    view.blend_color_equation = VK_BLEND_OP_ADD;
    view.blend_alpha_equation = VK_BLEND_OP_ADD;
    view.blend_source_color = VK_BLEND_FACTOR_SRC_ALPHA;
    view.blend_destination_color = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    view.blend_source_alpha = VK_BLEND_FACTOR_ONE;
    view.blend_destination_alpha = VK_BLEND_FACTOR_ZERO;
    view.depth_test_enabled = true;
    view.depth_write_enabled = true;
    view.depth_compare = 5;  // less or equal
    return view;
}

// The defaults stand for a four-sample draw with an empty layout, both mode switches off and
// requirement bits 0x3F, which give seven attachments.
NriPicaGraphicsPipelineDesc Build(const PicaDrawView& view, const Layout& layout = {},
                                  Renderer3ds::PicaAttachmentRequirements requirements = 0x3F,
                                  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_4_BIT, bool reactive = false,
                                  bool outlineOnly = false) {
    return BuildPicaNriPipelineState(view, layout, requirements, samples, VK_FORMAT_D32_SFLOAT, reactive, outlineOnly);
}

// Returns the refusal's message, or "accepted" if the draw builds, so one string comparison covers
// both outcomes. Exceptions not derived from std::runtime_error, such as std::invalid_argument,
// pass through and gtest reports them as failures.
std::string Throws(const PicaDrawView& view) {
    try {
        Build(view);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "accepted";
}

// enable, source colour, destination colour, colour op, source alpha, destination alpha, alpha op, write mask
using Attachment = std::array<std::uint32_t, 8>;

// Vulkan's struct has no equality operator, so its members become an array that gtest can compare
// and print. Their order must match the rows built below.
Attachment Flatten(const VkPipelineColorBlendAttachmentState& s) {
    return {s.blendEnable,         s.srcColorBlendFactor, s.dstColorBlendFactor, s.colorBlendOp,
            s.srcAlphaBlendFactor, s.dstAlphaBlendFactor, s.alphaBlendOp,        s.colorWriteMask};
}

constexpr std::uint32_t ZERO = VK_BLEND_FACTOR_ZERO;
constexpr std::uint32_t ONE = VK_BLEND_FACTOR_ONE;
constexpr std::uint32_t SA = VK_BLEND_FACTOR_SRC_ALPHA;
constexpr std::uint32_t F = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;  // the guest's destination colour factor
constexpr std::uint32_t ADD = VK_BLEND_OP_ADD;
constexpr std::uint32_t MAX = VK_BLEND_OP_MAX;

// Without blending the source is written as it is through the mask, and the unused factors are
// expected to be zero.
constexpr Attachment Off(std::uint32_t mask) { return {0, ZERO, ZERO, ADD, ZERO, ZERO, ADD, mask}; }
// Takes nothing from the source and scales the stored alpha by the given factor. With F, a source
// alpha of 0.25 over a stored 0.8 leaves 0.8 * 0.75 = 0.6. Colour would turn to zero, so the mask
// has to leave it out.
constexpr Attachment Overlay(std::uint32_t destinationAlpha, std::uint32_t mask) {
    return {1, ZERO, ZERO, ADD, ZERO, destinationAlpha, ADD, mask};
}
// Keeps the larger alpha: 0.3 over a stored 0.7 leaves 0.7. VK_BLEND_OP_MAX ignores the factors,
// so the two ONE values do not affect the result but are still compared.
constexpr Attachment MaxAlpha(std::uint32_t sourceColor, std::uint32_t mask) {
    return {1, sourceColor, ZERO, ADD, ONE, ONE, MAX, mask};
}
constexpr Attachment kGuest{1, SA, F, ADD, ONE, ZERO, ADD, RGBA};

// Attachments 1, 4 and 7 scale their stored alpha by one minus source alpha when blended is 1 and
// overwrite it when it is 0. Attachment 3 keeps the larger alpha either way.
Layout Overlays(std::uint8_t blended) {
    Layout layout;
    layout.scene_domain_blended_overlay = blended;
    layout.scene_domain_normal_overlay = 1;
    layout.scene_domain_ambient_overlay = 1;
    layout.scene_domain_transparent_depth_overlay = 1;
    layout.scene_domain_albedo_overlay = 1;
    return layout;
}

// Opens attachments 4 to 7 in full unless the outline-only mode is on. The outline flag by itself
// opens just red and alpha of attachment 6, so the full mask there needs another of these flags.
Layout WritesEveryGuide() {
    Layout layout;
    layout.writes_ambient_guide = 1;
    layout.writes_fog_guide = 1;
    layout.writes_outline_geometry_guide = 1;
    layout.writes_face_normal_guide = 1;
    layout.writes_diffuse_albedo_guide = 1;
    return layout;
}

// Shows which setting wins when several apply. Shadow mode stops colour writes to attachments 0 to
// 3 but leaves overlay alpha and attachments 4 to 7 alone. Outline-only mode closes everything
// except the alpha of attachment 3, even when the layout writes every guide.
TEST(BuildPicaNriPipelineState, AttachmentsFollowTheLayoutTheModesAndTheGuideMask) {
    Layout outlineGeometry;
    outlineGeometry.writes_outline_geometry_guide = 1;
    const struct {
        const char* name;
        Layout layout;
        bool reactive;
        // Bit n asks for attachment n + 1, and the count reaches up to the highest one: 0x3F gives
        // 7, and 0x40 gives 8 although the lower bits are clear. Zero leaves attachment 0, a count
        // of 1.
        Renderer3ds::PicaAttachmentRequirements requirements;
        bool shadow;
        bool outlineOnly;
        std::uint32_t colorCount;
        // Holds eight entries even where colorCount is lower, because blend state is expected past
        // the count as well.
        Attachment expected[8];
    } kCases[] = {
        {"plain guides",
         {},
         false,
         0x3F,
         false,
         false,
         7,
         {kGuest, Off(RGBA), Off(RGBA), Off(RGBA), Off(0), Off(0), Off(0), Off(0)}},
        {"no requirements",
         {},
         false,
         0,
         false,
         false,
         1,
         {kGuest, Off(RGBA), Off(RGBA), Off(RGBA), Off(0), Off(0), Off(0), Off(0)}},
        {"every guide written",
         WritesEveryGuide(),
         false,
         0x40,
         false,
         false,
         8,
         {kGuest, Off(RGBA), Off(RGBA), Off(RGBA), Off(RGBA), Off(RGBA), Off(RGBA), Off(RGBA)}},
        {"outline geometry only",
         outlineGeometry,
         false,
         0x41,
         false,
         false,
         8,
         {kGuest, Off(RGBA), Off(RGBA), Off(RGBA), Off(0), Off(0), Off(R | A), Off(0)}},
        {"blended overlays and reactive",
         Overlays(1),
         true,
         0x40,
         false,
         false,
         8,
         {kGuest, Overlay(F, A), MaxAlpha(ONE, RGBA), MaxAlpha(ZERO, A), Overlay(F, A), Off(0), Off(0), Overlay(F, A)}},
        {"opaque overlays",
         Overlays(0),
         false,
         0x3F,
         false,
         false,
         7,
         {kGuest, Off(A), Off(RGBA), MaxAlpha(ZERO, A), Off(A), Off(0), Off(0), Off(A)}},
        {"shadow mode",
         WritesEveryGuide(),
         false,
         0x3F,
         true,
         false,
         7,
         {{0, SA, F, ADD, ONE, ZERO, ADD, 0}, Off(0), Off(0), Off(0), Off(RGBA), Off(RGBA), Off(RGBA), Off(RGBA)}},
        {"shadow mode with overlays and reactive",
         Overlays(1),
         true,
         0x3F,
         true,
         false,
         7,
         {{0, SA, F, ADD, ONE, ZERO, ADD, 0},
          Overlay(F, A),
          MaxAlpha(ONE, A),
          MaxAlpha(ZERO, A),
          Overlay(F, A),
          Off(0),
          Off(0),
          Overlay(F, A)}},
        {"outline occlusion only",
         WritesEveryGuide(),
         true,
         0x40,
         false,
         true,
         8,
         {{1, SA, F, ADD, ONE, ZERO, ADD, 0},
          Off(0),
          {1, ONE, ZERO, ADD, ONE, ONE, MAX, 0},
          MaxAlpha(ONE, A),
          Off(0),
          Off(0),
          Off(0),
          Off(0)}},
    };
    for (const auto& c : kCases) {
        PicaDrawView view = BlendedDraw();
        // Mode 3 turns blending off and clears the mask of attachment 0 but keeps the guest's
        // factors, which is why those rows do not use Off(0) there.
        if (c.shadow) view.fragment_operation_mode = 3;
        const NriPicaGraphicsPipelineDesc desc =
            Build(view, c.layout, c.requirements, VK_SAMPLE_COUNT_4_BIT, c.reactive, c.outlineOnly);
        EXPECT_EQ(desc.color_count, c.colorCount) << c.name;
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(Flatten(desc.blend[i]), c.expected[i]) << c.name << ", attachment " << i;
            EXPECT_EQ(desc.color_formats[i], Renderer3ds::kPicaColorAttachments[i].format);
        }
    }
}

// Attachments 1 to 3 are written in full or not at all. Red alone (0x1) opens them, alpha alone
// (0x8) does not, and a draw lacking either depth flag closes them.
TEST(BuildPicaNriPipelineState, TheGuideMaskNeedsDepthTestDepthWriteAndAColourChannel) {
    const struct {
        bool test, write;
        std::uint8_t colorMask;
        std::uint32_t guides;
    } kCases[] = {{true, true, 0x1, RGBA}, {true, true, 0x8, 0}, {false, true, 0xF, 0}, {true, false, 0xF, 0}};
    for (const auto& c : kCases) {
        PicaDrawView view = BlendedDraw();
        // With the test off and the write on, the built state does get a depth test, but the
        // guides still close: the draw's own flag decides.
        view.depth_test_enabled = c.test;
        view.depth_write_enabled = c.write;
        view.color_write_mask = c.colorMask;
        const NriPicaGraphicsPipelineDesc desc = Build(view);
        EXPECT_EQ(desc.blend[0].colorWriteMask, c.colorMask);
        for (const std::size_t guide : {1, 2, 3}) EXPECT_EQ(desc.blend[guide].colorWriteMask, c.guides) << guide;
    }
}

// The cull code selects the winding and the flip selects the culled side, so code 2 with a flip
// gives clockwise front faces and front culling. Reversing the winding as well would cancel the
// flip. With code 0 the flip changes nothing.
TEST(BuildPicaNriPipelineState, CullAndFrontFaceFollowTheCullModeAndTheFlip) {
    const struct {
        std::uint8_t cull;
        bool flipped;
        std::uint32_t cullMode, frontFace;
    } kCases[] = {
        {0, false, VK_CULL_MODE_NONE, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {0, true, VK_CULL_MODE_NONE, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {1, false, VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {1, true, VK_CULL_MODE_FRONT_BIT, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {2, false, VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_CLOCKWISE},
        {2, true, VK_CULL_MODE_FRONT_BIT, VK_FRONT_FACE_CLOCKWISE},
    };
    for (const auto& c : kCases) {
        PicaDrawView view = BlendedDraw();
        view.cull_mode = c.cull;
        view.flipped = c.flipped;
        const NriPicaGraphicsPipelineDesc desc = Build(view);
        // The cast prints the code as a number; an 8-bit value would be streamed as a character.
        EXPECT_EQ(desc.cull_mode, c.cullMode) << int(c.cull) << " " << c.flipped;
        EXPECT_EQ(desc.front_face, c.frontFace) << int(c.cull) << " " << c.flipped;
    }
}

// Starts from a draw that qualifies and breaks one condition per variant, so a failing row points
// at the condition concerned.
TEST(BuildPicaNriPipelineState, AlphaToCoverageOnlyForMultisampledOpaqueAlphaTestedDepthWriters) {
    PicaDrawView opaque = BlendedDraw();
    opaque.alpha_test_enabled = true;
    opaque.blend_enabled = false;
    PicaDrawView replace = opaque;
    // ONE and ZERO copy the source, source * 1 + destination * 0, so this draw counts as opaque
    // although blending is enabled.
    replace.blend_enabled = true;
    replace.blend_source_color = VK_BLEND_FACTOR_ONE;
    replace.blend_destination_color = VK_BLEND_FACTOR_ZERO;
    PicaDrawView translucent = opaque;
    // Brings back BlendedDraw's source-alpha factors, which let the destination show through.
    translucent.blend_enabled = true;
    PicaDrawView noTest = opaque;
    noTest.depth_test_enabled = false;
    PicaDrawView noWrite = opaque;
    noWrite.depth_write_enabled = false;
    PicaDrawView alphaOnly = opaque;
    alphaOnly.color_write_mask = 0x8;
    PicaDrawView noAlphaTest = opaque;
    noAlphaTest.alpha_test_enabled = false;
    const struct {
        const char* name;
        const PicaDrawView& view;
        VkSampleCountFlagBits samples;
        bool coverage;
    } kCases[] = {
        {"opaque", opaque, VK_SAMPLE_COUNT_4_BIT, true},
        {"replace blend", replace, VK_SAMPLE_COUNT_4_BIT, true},
        {"single-sampled", opaque, VK_SAMPLE_COUNT_1_BIT, false},
        {"translucent", translucent, VK_SAMPLE_COUNT_4_BIT, false},
        {"no depth test", noTest, VK_SAMPLE_COUNT_4_BIT, false},
        {"no depth write", noWrite, VK_SAMPLE_COUNT_4_BIT, false},
        {"alpha channel only", alphaOnly, VK_SAMPLE_COUNT_4_BIT, false},
        {"no alpha test", noAlphaTest, VK_SAMPLE_COUNT_4_BIT, false},
    };
    for (const auto& c : kCases) {
        const NriPicaGraphicsPipelineDesc desc = Build(c.view, {}, 0x3F, c.samples);
        EXPECT_EQ(desc.alpha_to_coverage, c.coverage ? 1 : 0) << c.name;
        EXPECT_EQ(desc.samples, std::uint32_t(c.samples)) << c.name;
    }
}

TEST(BuildPicaNriPipelineState, DepthStencilAndLogicStateComeFromTheDraw) {
    PicaDrawView view = BlendedDraw();
    view.stencil_enabled = true;
    // Comparison codes are not Vulkan's numbers: 3 passed on unchanged would mean less or equal.
    // Logic code 11 needs translating too, since VK_LOGIC_OP_XOR is 6.
    view.stencil_compare = 3;  // not equal
    view.stencil_reference = 0x12;
    view.stencil_compare_mask = 0x34;
    view.stencil_write_mask = 0x56;
    view.stencil_fail_operation = 1;
    view.stencil_depth_fail_operation = 6;
    view.stencil_pass_operation = 2;
    view.logic_operation = 11;  // xor
    NriPicaGraphicsPipelineDesc desc = Build(view);
    EXPECT_EQ(desc.topology, std::uint32_t(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST));
    EXPECT_EQ(desc.depth_test, 1);
    EXPECT_EQ(desc.depth_write, 1);
    EXPECT_EQ(desc.depth_compare, std::uint32_t(VK_COMPARE_OP_LESS_OR_EQUAL));
    EXPECT_EQ(desc.stencil_test, 1);
    // The draw has a single stencil state, which must reach both faces.
    for (const VkStencilOpState& s : {desc.stencil_front, desc.stencil_back}) {
        EXPECT_EQ(s.failOp, VK_STENCIL_OP_ZERO);
        EXPECT_EQ(s.passOp, VK_STENCIL_OP_REPLACE);
        EXPECT_EQ(s.depthFailOp, VK_STENCIL_OP_INCREMENT_AND_WRAP);
        EXPECT_EQ(s.compareOp, VK_COMPARE_OP_NOT_EQUAL);
        EXPECT_EQ(s.compareMask, 0x34u);
        EXPECT_EQ(s.writeMask, 0x56u);
        EXPECT_EQ(s.reference, 0x12u);
    }
    // The operation is translated even while it is disabled. Blending takes precedence over it,
    // and turning blending off below enables it.
    EXPECT_EQ(desc.logic_op, std::uint32_t(VK_LOGIC_OP_XOR));
    EXPECT_EQ(desc.logic_op_enable, 0) << "blending is on";
    EXPECT_EQ(desc.depth_stencil_format, std::uint32_t(VK_FORMAT_D32_SFLOAT));

    view.blend_enabled = false;
    EXPECT_EQ(Build(view).logic_op_enable, 1);
    view.fragment_operation_mode = 3;
    EXPECT_EQ(Build(view).logic_op_enable, 0) << "shadow mode";

    // Outline occlusion keeps the stencil comparison but writes nothing.
    desc = Build(view, {}, 0x3F, VK_SAMPLE_COUNT_4_BIT, false, true);
    // The view still asks for depth test and write, so both zeros come from the outline-only
    // switch.
    EXPECT_EQ(desc.depth_test, 0);
    EXPECT_EQ(desc.depth_write, 0);
    for (const VkStencilOpState& s : {desc.stencil_front, desc.stencil_back}) {
        // Keep operations and a zero write mask leave the stencil buffer as it is, while the
        // comparison can still reject fragments.
        EXPECT_EQ(s.failOp, VK_STENCIL_OP_KEEP);
        EXPECT_EQ(s.passOp, VK_STENCIL_OP_KEEP);
        EXPECT_EQ(s.depthFailOp, VK_STENCIL_OP_KEEP);
        EXPECT_EQ(s.compareOp, VK_COMPARE_OP_NOT_EQUAL);
        EXPECT_EQ(s.writeMask, 0u);
    }
}

// Vulkan writes no depth while the depth test is disabled, so a draw that writes without testing
// needs the test enabled with a comparison that passes everything.
TEST(BuildPicaNriPipelineState, ADepthWriteWithoutTestTestsWithAlways) {
    PicaDrawView view = BlendedDraw();
    view.depth_test_enabled = false;
    // A code of 200 would be refused if it were looked up. Stencil and blend codes differ here:
    // they are checked even when their stage is off.
    view.depth_compare = 200;  // not read without the test
    const NriPicaGraphicsPipelineDesc desc = Build(view);
    EXPECT_EQ(desc.depth_test, 1);
    EXPECT_EQ(desc.depth_write, 1);
    EXPECT_EQ(desc.depth_compare, std::uint32_t(VK_COMPARE_OP_ALWAYS));

    view.depth_write_enabled = false;
    EXPECT_EQ(Build(view).depth_test, 0);
}

// Rows with two bad values expect the message of the one checked first. Together they fix the
// order: depth compare, stencil actions, stencil compare, blend equations, blend factors,
// topology, logic operation.
TEST(BuildPicaNriPipelineState, ValidatesEveryValueInOrderEvenWhereItsStageIsOff) {
    // Applies the change to a fresh draw and returns it by value, so rows cannot affect each
    // other.
    const auto with = [](auto change) {
        PicaDrawView view = BlendedDraw();
        change(view);
        return view;
    };
    const struct {
        const char* name;
        PicaDrawView view;
        const char* message;
    } kCases[] = {
        {"depth compare", with([](PicaDrawView& v) {
             v.depth_compare = 8;
             v.stencil_fail_operation = 8;
         }),
         "invalid native PICA compare function"},
        {"stencil fail, stencil off", with([](PicaDrawView& v) {
             v.stencil_fail_operation = 8;
             v.stencil_compare = 8;
         }),
         "invalid native PICA stencil action"},
        {"stencil pass", with([](PicaDrawView& v) { v.stencil_pass_operation = 8; }),
         "invalid native PICA stencil action"},
        {"stencil depth fail", with([](PicaDrawView& v) { v.stencil_depth_fail_operation = 8; }),
         "invalid native PICA stencil action"},
        {"stencil compare, stencil off", with([](PicaDrawView& v) {
             v.stencil_compare = 8;
             v.blend_color_equation = 5;
         }),
         "invalid native PICA compare function"},
        {"colour equation", with([](PicaDrawView& v) {
             v.blend_color_equation = 5;
             v.blend_source_color = 15;
         }),
         "invalid native PICA blend equation"},
        {"alpha equation", with([](PicaDrawView& v) { v.blend_alpha_equation = 5; }),
         "invalid native PICA blend equation"},
        {"blend factor in shadow mode", with([](PicaDrawView& v) {
             // Neither shadow mode nor disabled blending excuses a bad factor. Topology 2 is
             // refused as well, but later.
             v.fragment_operation_mode = 3;
             v.blend_enabled = false;
             v.blend_destination_alpha = 15;
             v.topology = 2;
         }),
         "invalid native PICA blend factor"},
        {"fan before logic", with([](PicaDrawView& v) {
             // Code 2 has a message of its own, unlike 4, which is reported as an invalid
             // topology.
             v.topology = 2;
             v.logic_operation = 16;
         }),
         "native PICA triangle fan requires index expansion"},
        {"topology 4", with([](PicaDrawView& v) { v.topology = 4; }), "invalid native PICA topology"},
        {"logic operation", with([](PicaDrawView& v) { v.logic_operation = 16; }),
         "invalid native PICA logic operation"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Throws(c.view), c.message) << c.name;
}

}  // namespace
}  // namespace Fast::Tavro
