/*
 * Checks the arithmetic that places emulated draws on a native Vulkan target, with hand-computed
 * numbers and no Vulkan device. A draw is first classified from its view, its textures and a
 * coverage callback. The class then picks the scale and offset, and from that placement come the
 * picture area, the bars around it, the viewport and the scissor rectangles. The last test covers
 * separate state: the generation numbers by which a render target tells whether earlier results
 * still match its content. Apart from the spy's static variables the tests share no mutable state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_viewport.h"

namespace Fast {
namespace {

using Renderer3ds::PicaCanvasRect;
using Renderer3ds::PicaDrawView;
using Renderer3ds::PicaTextureView;
using Kind = NativePicaPictureKind;

bool CoversAlways(const PicaDrawView&, std::uint32_t, std::span<const std::uint8_t>, std::uint32_t) { return true; }
bool CoversNever(const PicaDrawView&, std::uint32_t, std::span<const std::uint8_t>, std::uint32_t) { return false; }

// A full-screen user-interface draw of a 400x240 framebuffer.
struct PictureDraw {
    // The defaults pass every check of the classifier, so a test changes one field to see one
    // rule. The view refers to the byte storage of this object instead of owning it: later writes
    // to uniforms show through the view, and a copied PictureDraw would still point into its
    // source.
    PictureDraw() {
        view.composition_domain = 2;
        view.width = 400;
        view.height = 240;
        view.color_physical_address = 0x18000000;
        view.viewport_extent = {400.0f, 240.0f, 1.0f, 0.0f};
        view.vertex_uniform_bytes = uniforms;
    }
    // The units are kept in a member first, so that what the view is given outlives the caller's
    // temporary list.
    void Textures(std::vector<PicaTextureView> units) {
        textures = std::move(units);
        view.textures = textures;
    }

    // 1616 bytes are an 80-byte header followed by 1536 bytes of registers, the split that the
    // coverage callback test below relies on.
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(1616, 0);
    std::vector<PicaTextureView> textures;
    PicaDrawView view;
};

PicaTextureView FormatUnit(std::uint8_t format, bool copied = false) {
    // Static because the returned unit goes on referring to this array after the function ends.
    // Its one element is default-made: the tests need only a list that is not empty to mark a unit
    // as a copy.
    static const std::array<Renderer3ds::PicaTextureCopyReference, 1> kReference{};
    PicaTextureView unit;
    unit.format = format;
    if (copied) unit.copy_references = kReference;
    return unit;
}

TEST(NativePicaPictureFormats, OnlyTheFormatsWithoutAlphaMakeOwnPictures) {
    // Runs past the last listed format, 12, so that 13 to 15 are checked to count as not opaque.
    for (std::uint8_t format = 0; format < 16; ++format) {
        const bool opaque = format == 1 || format == 3 || format == 6 || format == 7 || format == 10 || format == 12;
        EXPECT_EQ(IsNativePicaOwnPictureFormat(format), opaque) << int{format};
    }
}

TEST(NativePicaPictureClassification, KindsOfAWholeTargetPictureOverAScene) {
    struct Case {
        const char* name;
        std::vector<PicaTextureView> units;
        Kind kind;
    };
    // The rules show in the order they win. If all units are copies the draw is a copy picture,
    // even with format 0, which would otherwise make it an overlay. A draw without units meets
    // that condition trivially. If one unit is not a copy, the formats decide: a single one
    // outside the opaque set, or beyond the table, turns an own picture into an overlay.
    const std::vector<Case> cases = {
        {"opaque", {FormatUnit(1), FormatUnit(12)}, Kind::OwnPicture},
        {"alpha", {FormatUnit(1), FormatUnit(0)}, Kind::Overlay},
        {"beyond the table", {FormatUnit(13)}, Kind::Overlay},
        {"copies", {FormatUnit(0, true), FormatUnit(1, true)}, Kind::CopyPicture},
        {"one unit not a copy", {FormatUnit(1, true), FormatUnit(1)}, Kind::OwnPicture},
        {"no texture", {}, Kind::CopyPicture},
    };
    for (const Case& c : cases) {
        PictureDraw draw;
        draw.Textures(c.units);
        const NativePicaPictureClass picture = ClassifyNativePicaPicture(draw.view, true, &CoversAlways);
        EXPECT_TRUE(picture.candidate) << c.name;
        EXPECT_EQ(picture.effective_domain, kNativePicaWholeTargetDomain) << c.name;
        EXPECT_EQ(picture.kind, c.kind) << c.name;
    }
}

TEST(NativePicaPictureClassification, DrawsThatAreNeverReclassified) {
    struct Case {
        const char* name;
        void (*change)(PictureDraw&);
        bool sceneOnTarget;
        bool candidate;
    };
    // The first five cases fail before the draw becomes a candidate; the viewport check has no
    // tolerance, as 399.5 of 400 is already too narrow. The last one is a candidate, but 79 bytes
    // are one short of the 80-byte header, so it keeps its domain and gets no kind.
    const std::vector<Case> cases = {
        {"no scene draw on the colour address", [](PictureDraw&) {}, false, false},
        {"scene domain", [](PictureDraw& d) { d.view.composition_domain = 1; }, true, false},
        {"viewport starts inside", [](PictureDraw& d) { d.view.viewport_corner = {1.0f, 0.0f}; }, true, false},
        {"viewport too narrow", [](PictureDraw& d) { d.view.viewport_extent[0] = 399.5f; }, true, false},
        {"viewport too short", [](PictureDraw& d) { d.view.viewport_extent[1] = 239.0f; }, true, false},
        {"uniforms without their header", [](PictureDraw& d) { d.view.vertex_uniform_bytes = {d.uniforms.data(), 79}; },
         true, true},
    };
    for (const Case& c : cases) {
        PictureDraw draw;
        draw.Textures({FormatUnit(1)});
        c.change(draw);
        const NativePicaPictureClass picture = ClassifyNativePicaPicture(draw.view, c.sceneOnTarget, &CoversAlways);
        EXPECT_EQ(picture.candidate, c.candidate) << c.name;
        EXPECT_EQ(picture.effective_domain, draw.view.composition_domain) << c.name;
        EXPECT_EQ(picture.kind, Kind::None) << c.name;
    }

    // A refusal by the coverage callback comes after the candidate decision: the flag stays set
    // while domain and kind are left alone.
    PictureDraw uncovered;
    uncovered.Textures({FormatUnit(1)});
    const NativePicaPictureClass picture = ClassifyNativePicaPicture(uncovered.view, true, &CoversNever);
    EXPECT_TRUE(picture.candidate);
    EXPECT_EQ(picture.effective_domain, 2);
    EXPECT_EQ(picture.kind, Kind::None);
}

TEST(NativePicaPictureClassification, TheCoverageTestSeesTheBooleansAndTheRegistersAfterTheHeader) {
    PictureDraw draw;
    draw.uniforms[0] = 0x34;
    draw.uniforms[3] = 0x12;
    // Static variables can be written by a lambda without captures, which is what converts to a
    // plain function pointer. They start at zero and all expected values are nonzero, so the test
    // also fails if the callback is not called.
    static std::uint32_t seenBooleans;
    static std::size_t seenRegisterBytes;
    static std::uint32_t seenLimit;
    const NativePicaViewportCoverage spy = [](const PicaDrawView&, std::uint32_t booleans,
                                              std::span<const std::uint8_t> registers, std::uint32_t limit) {
        seenBooleans = booleans;
        seenRegisterBytes = registers.size();
        seenLimit = limit;
        return true;
    };
    ClassifyNativePicaPicture(draw.view, true, spy);
    // The booleans are the first four bytes read in little-endian order: byte 0 is 0x34 and byte 3
    // is 0x12, giving 0x12000034.
    EXPECT_EQ(seenBooleans, 0x12000034u);
    EXPECT_EQ(seenRegisterBytes, 1616u - 80u);
    EXPECT_EQ(seenLimit, 16u);
}

struct FitCase {
    const char* name;
    // Guest size, target size and swapchain height, in the argument order of FitNativePicaPicture.
    // A zero in the guest or target size must give scale 1 and offset 0 instead of a division by
    // zero.
    std::uint32_t w, h, tw, th, swapchainHeight;
    NativePicaPictureClass picture;
    std::array<float, 2> scale;
    std::array<float, 2> offset;
};

// Empty on purpose: TEST_P needs a class of its own to attach the parameter type and the suite
// name to.
class NativePicaPictureFit : public testing::TestWithParam<FitCase> {};

TEST_P(NativePicaPictureFit, ScaleAndOffset) {
    const FitCase& c = GetParam();
    const NativePicaPicturePlacement placement = FitNativePicaPicture(c.w, c.h, c.tw, c.th, c.swapchainHeight, c.picture);
    EXPECT_FLOAT_EQ(placement.scale[0], c.scale[0]);
    EXPECT_FLOAT_EQ(placement.scale[1], c.scale[1]);
    EXPECT_FLOAT_EQ(placement.offset[0], c.offset[0]);
    EXPECT_FLOAT_EQ(placement.offset[1], c.offset[1]);
}

// Scene and user interface share Kind::None, so for them the domain alone decides the fit: 1
// stretches each axis by itself, 2 keeps the proportions. For the other three the domain is the
// same and the kind decides.
constexpr NativePicaPictureClass kScene{1, Kind::None, false};
constexpr NativePicaPictureClass kUi{2, Kind::None, false};
constexpr NativePicaPictureClass kOwn{3, Kind::OwnPicture, true};
constexpr NativePicaPictureClass kOverlay{3, Kind::Overlay, true};
constexpr NativePicaPictureClass kCopy{3, Kind::CopyPicture, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, NativePicaPictureFit,
    testing::Values(FitCase{"own picture letterboxed", 400, 240, 1920, 1080, 1080, kOwn, {4.5f, 4.5f}, {60.0f, 0.0f}},
                    FitCase{"overlay covers", 400, 240, 1920, 1080, 1080, kOverlay, {4.8f, 4.8f}, {0.0f, -36.0f}},
                    FitCase{"copy picture stretched", 400, 240, 1920, 1080, 1080, kCopy, {4.8f, 4.5f}, {0.0f, 0.0f}},
                    FitCase{"scene stretched", 400, 240, 1920, 1080, 1080, kScene, {4.8f, 4.5f}, {0.0f, 0.0f}},
                    FitCase{"user interface contained", 400, 240, 1920, 1080, 1080, kUi, {4.5f, 4.5f}, {60.0f, 0.0f}},
                    FitCase{"tall target contains by width", 400, 240, 800, 1000, 1000, kOwn, {2.0f, 2.0f},
                            {0.0f, 260.0f}},
                    FitCase{"tall target covers by height", 400, 240, 800, 1000, 1000, kOverlay,
                            {1000.0f * 400.0f / 240.0f / 400.0f, 1000.0f / 240.0f},
                            {(800.0f - 1000.0f * 400.0f / 240.0f) * 0.5f, 0.0f}},
                    // The main screen in a tall window: fitted as 240 wide, divided by 480.
                    FitCase{"main screen, tall window", 480, 400, 1280, 720, 720, kUi, {0.9f, 1.8f}, {424.0f, 0.0f}},
                    FitCase{"main screen, short window", 480, 400, 1280, 720, 479, kUi, {1.8f, 1.8f}, {208.0f, 0.0f}},
                    FitCase{"zero guest width", 0, 240, 1920, 1080, 1080, kOwn, {1.0f, 1.0f}, {0.0f, 0.0f}},
                    FitCase{"zero target height", 400, 240, 1920, 0, 1080, kScene, {1.0f, 1.0f}, {0.0f, 0.0f}}),
    [](const testing::TestParamInfo<FitCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            // GoogleTest accepts only letters, digits and underscores in parameterized test names,
            // and they must be unique within the suite, so two cases may not differ in punctuation
            // alone. The cast matters because isalnum is undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(NativePicaPictureBars, AnOwnPictureOnAWideTargetGetsTwoSixtyPixelBars) {
    const NativePicaPicturePlacement placement = FitNativePicaPicture(400, 240, 1920, 1080, 1080, kOwn);
    // Takes the guest size, not the target size: the right edge is 60 + 400 * 4.5 = 1860.
    const NativePicaPictureArea area = NativePicaPictureRect(placement, 400, 240);
    EXPECT_EQ(area.left, 60);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 1860);
    EXPECT_EQ(area.bottom, 1080);

    const Renderer3ds::PicaCanvasSurround bars = BuildNativePicaPictureBars(area, 1920, 1080);
    // ASSERT rather than EXPECT, because the entries read below mean something only if both bars
    // exist.
    ASSERT_EQ(bars.count, 2u);
    EXPECT_EQ(bars.rects[0].x, 0);
    EXPECT_EQ(bars.rects[0].y, 0);
    EXPECT_EQ(bars.rects[0].width, 60u);
    EXPECT_EQ(bars.rects[0].height, 1080u);
    EXPECT_EQ(bars.rects[1].x, 1860);
    EXPECT_EQ(bars.rects[1].y, 0);
    EXPECT_EQ(bars.rects[1].width, 60u);
    EXPECT_EQ(bars.rects[1].height, 1080u);

    // The full-target scissor is cut to the picture.
    const VkRect2D clipped = ClipNativePicaScissorToPicture(VkRect2D{{0, 0}, {1920, 1080}}, area);
    EXPECT_EQ(clipped.offset.x, 60);
    EXPECT_EQ(clipped.offset.y, 0);
    EXPECT_EQ(clipped.extent.width, 1800u);
    EXPECT_EQ(clipped.extent.height, 1080u);
}

TEST(NativePicaPictureBars, OrderClampingAndDegeneratePictures) {
    // Top and bottom bars span the full target width, while left and right ones span only the
    // picture's height, so no pixel lies in two bars. With a picture from (10, 20) to (90, 70) the
    // side bars start at y 20 and are 70 - 20 = 50 high. Bars of zero size are left out of the
    // count.
    const auto expect = [](const Renderer3ds::PicaCanvasSurround& bars, std::vector<PicaCanvasRect> rects) {
        // A failed ASSERT leaves only this lambda, so the later calls still run.
        ASSERT_EQ(bars.count, rects.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(bars.rects[i].x, rects[i].x) << i;
            EXPECT_EQ(bars.rects[i].y, rects[i].y) << i;
            EXPECT_EQ(bars.rects[i].width, rects[i].width) << i;
            EXPECT_EQ(bars.rects[i].height, rects[i].height) << i;
        }
    };
    // Top, bottom, left, right.
    expect(BuildNativePicaPictureBars({10, 20, 90, 70}, 100, 100),
           {{0, 0, 100, 20}, {0, 70, 100, 30}, {0, 20, 10, 50}, {90, 20, 10, 50}});
    // A picture reaching past the target is clamped to it: only the bottom bar stays.
    expect(BuildNativePicaPictureBars({-5, -5, 120, 60}, 100, 100), {{0, 60, 100, 40}});
    // An empty picture is one bar over everything; an empty target has none.
    expect(BuildNativePicaPictureBars({50, 0, 50, 100}, 100, 100), {{0, 0, 100, 100}});
    // Without the rule for empty pictures, a picture of zero height at y 40 would give two bars,
    // 40 and 60 high, instead of one.
    expect(BuildNativePicaPictureBars({0, 40, 100, 40}, 100, 100), {{0, 0, 100, 100}});
    expect(BuildNativePicaPictureBars({0, 0, 0, 0}, 0, 100), {});
    // A picture that covers the target has no bars.
    expect(BuildNativePicaPictureBars({0, 0, 100, 100}, 100, 100), {});
}

TEST(NativePicaPictureArea, FractionalEdgesRoundInward) {
    NativePicaPicturePlacement placement;
    placement.scale = {1.5f, 2.25f};
    placement.offset = {10.25f, -3.5f};
    const NativePicaPictureArea area = NativePicaPictureRect(placement, 101, 33);
    // Left and top round up, right and bottom round down: 10.25 becomes 11 and -3.5 becomes -3. A
    // target pixel that the picture covers only in part therefore lies outside the area.
    EXPECT_EQ(area.left, 11);
    EXPECT_EQ(area.top, -3);
    EXPECT_EQ(area.right, 161);   // floor(10.25 + 151.5)
    EXPECT_EQ(area.bottom, 70);   // floor(-3.5 + 74.25)
}

TEST(NativePicaViewportMapping, ViewportAndScissorsFollowThePlacement) {
    PicaDrawView view;
    view.viewport_corner = {10.0f, 20.0f};
    view.viewport_extent = {100.0f, 50.0f, 1.0f, 0.0f};
    NativePicaPicturePlacement placement;
    placement.scale = {2.5f, 3.0f};
    placement.offset = {7.0f, -1.5f};
    const VkViewport viewport = MapNativePicaViewport(view, placement);
    // The corner takes scale and offset, 10 * 2.5 + 7 = 32 and 20 * 3 - 1.5 = 58.5, while the size
    // takes the scale only.
    EXPECT_FLOAT_EQ(viewport.x, 32.0f);
    EXPECT_FLOAT_EQ(viewport.y, 58.5f);
    EXPECT_FLOAT_EQ(viewport.width, 250.0f);
    EXPECT_FLOAT_EQ(viewport.height, 150.0f);
    EXPECT_EQ(viewport.minDepth, 0.0f);
    EXPECT_EQ(viewport.maxDepth, 1.0f);

    view.scissor_x1 = 3;
    view.scissor_y1 = 4;
    view.scissor_x2 = 12;  // inclusive: 10 pixels
    view.scissor_y2 = 5;   // 2 pixels
    // Mode 1 excludes a rectangle, which a single scissor cannot express. The mapping returns the
    // whole target for it, as for mode 0, and SplitNativePicaScissor cuts the hole out afterwards.
    for (const std::uint8_t mode : {0, 1}) {
        view.scissor_mode = mode;
        const VkRect2D whole = MapNativePicaScissor(view, placement, 640, 480);
        EXPECT_EQ(whole.offset.x, 0) << int{mode};
        EXPECT_EQ(whole.offset.y, 0) << int{mode};
        EXPECT_EQ(whole.extent.width, 640u) << int{mode};
        EXPECT_EQ(whole.extent.height, 480u) << int{mode};
    }
    view.scissor_mode = 3;
    VkRect2D include = MapNativePicaScissor(view, placement, 640, 480);
    EXPECT_EQ(include.offset.x, 14);  // truncate(3 * 2.5 + 7)
    EXPECT_EQ(include.offset.y, 10);  // truncate(4 * 3 - 1.5)
    // The size counts the inclusive end: (12 - 3 + 1) * 2.5 = 25 and (5 - 4 + 1) * 3 = 6.
    EXPECT_EQ(include.extent.width, 25u);
    EXPECT_EQ(include.extent.height, 6u);

    // An inverted include rectangle gives an empty scissor, so the draw records nothing.
    view.scissor_x2 = 2;
    include = MapNativePicaScissor(view, placement, 640, 480);
    // With x from 3 to an inclusive 2 the width is 2 - 3 + 1 = 0. The height stays 6, so a test
    // for emptiness has to look at both axes.
    EXPECT_EQ(include.extent.width, 0u);
    EXPECT_EQ(include.extent.height, 6u);
    EXPECT_EQ(SplitNativePicaScissor(view, placement, include).count, 0u);
}

TEST(NativePicaViewportMapping, WholeTargetCoverage) {
    const VkRect2D whole{{0, 0}, {640, 480}};
    // Viewport and scissor must each reach all four target edges; going past them is allowed. In
    // the second check the viewport ends at -36 + 700 = 664 and -36 + 560 = 524. The refusals miss
    // by as little as half a row in the viewport or one column in the scissor.
    EXPECT_TRUE(NativePicaViewportCoversTarget({0, 0, 640, 480, 0, 1}, whole, 640, 480));
    EXPECT_TRUE(NativePicaViewportCoversTarget({-36, -36, 700, 560, 0, 1}, {{-1, -1}, {700, 500}}, 640, 480));
    EXPECT_FALSE(NativePicaViewportCoversTarget({1, 0, 640, 480, 0, 1}, whole, 640, 480));
    EXPECT_FALSE(NativePicaViewportCoversTarget({0, 0, 640, 479.5f, 0, 1}, whole, 640, 480));
    EXPECT_FALSE(NativePicaViewportCoversTarget({0, 0, 640, 480, 0, 1}, {{0, 0}, {639, 480}}, 640, 480));
    EXPECT_FALSE(NativePicaViewportCoversTarget({0, 0, 640, 480, 0, 1}, {{1, 0}, {640, 480}}, 640, 480));
}

struct SplitCase {
    const char* name;
    std::uint8_t mode;
    std::array<std::uint16_t, 4> exclusion;  // left, top, right, bottom (inclusive, guest pixels)
    VkRect2D current;
    // Expected in output order: above, below, left of and right of the hole. The comparison goes
    // index by index, so a changed order fails.
    std::vector<VkRect2D> rects;
};

class NativePicaScissorSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(NativePicaScissorSplit, Rectangles) {
    const SplitCase& c = GetParam();
    PicaDrawView view;
    view.scissor_mode = c.mode;
    view.scissor_x1 = c.exclusion[0];
    view.scissor_y1 = c.exclusion[1];
    view.scissor_x2 = c.exclusion[2];
    view.scissor_y2 = c.exclusion[3];
    NativePicaPicturePlacement placement;
    placement.scale = {2.0f, 2.0f};
    // The hole is scaled and then cut to the current scissor. For the hole reaching past the
    // scissor, x runs from 20 to 402 and y from 40 to 80, against a scissor of 10 to 60 and 10 to
    // 110. That leaves 30 rows above, 30 below and 10 columns on the left; the right part is empty
    // and is dropped. An inverted hole removes nothing, and modes 0 and 3 pass a scissor that is
    // not empty through once.
    const NativePicaScissorRects out = SplitNativePicaScissor(view, placement, c.current);
    ASSERT_EQ(out.count, c.rects.size());
    for (std::size_t i = 0; i < c.rects.size(); ++i) {
        EXPECT_EQ(out.rects[i].offset.x, c.rects[i].offset.x) << i;
        EXPECT_EQ(out.rects[i].offset.y, c.rects[i].offset.y) << i;
        EXPECT_EQ(out.rects[i].extent.width, c.rects[i].extent.width) << i;
        EXPECT_EQ(out.rects[i].extent.height, c.rects[i].extent.height) << i;
    }
}

// Exclusion rectangles at scale 2: guest (10, 20)-(29, 39) is native (20, 40) 40 x 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativePicaScissorSplit,
    testing::Values(
        SplitCase{"hole in the middle", 1, {10, 20, 29, 39}, {{0, 0}, {100, 120}},
                  {{{0, 0}, {100, 40}}, {{0, 80}, {100, 40}}, {{0, 40}, {20, 40}}, {{60, 40}, {40, 40}}}},
        SplitCase{"hole at the top left corner", 1, {0, 0, 9, 9}, {{0, 0}, {100, 120}},
                  {{{0, 20}, {100, 100}}, {{20, 0}, {80, 20}}}},
        SplitCase{"hole reaching past the scissor", 1, {10, 20, 200, 39}, {{10, 10}, {50, 100}},
                  {{{10, 10}, {50, 30}}, {{10, 80}, {50, 30}}, {{10, 40}, {10, 40}}}},
        SplitCase{"hole covers the scissor", 1, {0, 0, 99, 99}, {{10, 10}, {50, 50}}, {}},
        SplitCase{"hole outside the scissor", 1, {60, 60, 70, 70}, {{0, 0}, {50, 50}}, {{{0, 0}, {50, 50}}}},
        SplitCase{"inverted hole", 1, {30, 20, 10, 39}, {{0, 0}, {50, 50}}, {{{0, 0}, {50, 50}}}},
        SplitCase{"empty scissor", 1, {60, 60, 70, 70}, {{0, 0}, {0, 50}}, {}},
        SplitCase{"include uses the scissor once", 3, {10, 20, 29, 39}, {{20, 40}, {40, 40}}, {{{20, 40}, {40, 40}}}},
        SplitCase{"off uses the scissor once", 0, {10, 20, 29, 39}, {{0, 0}, {64, 32}}, {{{0, 0}, {64, 32}}}},
        SplitCase{"off with an empty scissor", 0, {0, 0, 0, 0}, {{0, 0}, {64, 0}}, {}}),
    [](const testing::TestParamInfo<SplitCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

TEST(NativePicaContentGenerations, UserInterfaceDrawsCarryResolvedGenerationsAlongAndSceneDrawsDoNot) {
    // Both marks equal the content generation, which means that they are up to date with the
    // target's content.
    Renderer3ds::NativePicaRenderTarget target;
    std::uint64_t counter = 40;
    target.content_generation = 7;
    target.scene_effects_resolved_generation = 7;
    target.scene_before_ui_generation = 7;

    // The new content generation comes from the counter, 40 + 1, not from the target's own 7.
    // Marks that matched the old content move along with a draw of domain 2.
    AdvanceNativePicaContentGenerations(target, counter, 2);
    EXPECT_EQ(counter, 41u);
    EXPECT_EQ(target.content_generation, 41u);
    EXPECT_EQ(target.scene_effects_resolved_generation, 41u);
    EXPECT_EQ(target.scene_before_ui_generation, 41u);

    // A scene draw changes what the marks were made from, so they stay at 41 and no longer match
    // the content at 42.
    AdvanceNativePicaContentGenerations(target, counter, 1);
    EXPECT_EQ(target.content_generation, 42u);
    EXPECT_EQ(target.scene_effects_resolved_generation, 41u);
    EXPECT_EQ(target.scene_before_ui_generation, 41u);

    // Once behind, a user-interface draw does not catch them up.
    AdvanceNativePicaContentGenerations(target, counter, 2);
    EXPECT_EQ(target.content_generation, 43u);
    EXPECT_EQ(target.scene_effects_resolved_generation, 41u);

    // Zero means never resolved and stays so.
    Renderer3ds::NativePicaRenderTarget fresh;
    // The counter is shared by both targets, so this draw takes 44 and the next one on the first
    // target gets 45. Generation numbers therefore do not repeat between targets.
    AdvanceNativePicaContentGenerations(fresh, counter, 2);
    EXPECT_EQ(fresh.content_generation, 44u);
    EXPECT_EQ(fresh.scene_effects_resolved_generation, 0u);
    EXPECT_EQ(fresh.scene_before_ui_generation, 0u);

    // The two generations move independently.
    target.scene_effects_resolved_generation = target.content_generation;
    AdvanceNativePicaContentGenerations(target, counter, 2);
    // This mark was set to the content generation, 43, before the draw and so follows to 45, while
    // the other stays behind at 41.
    EXPECT_EQ(target.scene_effects_resolved_generation, 45u);
    EXPECT_EQ(target.scene_before_ui_generation, 41u);
}

}  // namespace
}  // namespace Fast
