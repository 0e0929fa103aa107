/*
 * Checks memory fills, target clears and display transfers against render targets made by real
 * draws. A test first draws so that the native state holds a target, then submits a fill, clear or
 * transfer, and reads pixels, depth, stencil or the state's pending fills and displays to see the
 * effect. Fills that match no target wait in the pending list until a later draw creates one. The
 * scanout tests also resize the shared window, because a presenting transfer scales and turns the
 * display image to fit it.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ogl_pica_test_support.h"

namespace {

using Fast::Renderer3ds::PicaDisplayTransferView;
using Fast::Renderer3ds::PicaMemoryFillView;
using ogl_pica_test::Draw;
using ogl_pica_test::FindTarget;
using ogl_pica_test::kColorAddress;
using ogl_pica_test::kDepthAddress;
using ogl_pica_test::Pixel;
using ogl_pica_test::ReadColor;
using ogl_pica_test::State;
using ogl_test::GetInt;
using ogl_test::OglTest;

using Rgba = std::array<std::uint8_t, 4>;

// Gives the tests a drawn target to work on and a short way to submit fills. Targets, pending
// fills and displays build up in the backend's state during a test.
class OglPicaTransfersTest : public OglTest {
protected:
    // Draws the 8 x 8 target in one colour so that fills and clears show.
    const Fast::PicaGlTarget& DrawnTarget(std::uint16_t size = 8, std::uint32_t colorAddress = kColorAddress,
                                          std::uint64_t targetNamespace = 1) {
        // The draw is blue, which none of the fills used on these targets produces, so a buffer
        // that was left alone can be recognised.
        Draw draw(0.0f, size);
        draw.Color(0, 0, 1, 1);
        draw.view.color_physical_address = colorAddress;
        draw.view.target_namespace = targetNamespace;
        std::string message;
        EXPECT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
        for (const auto& [key, target] : State(*api).targets) {
            // Targets that share an address are separate entries if their width or namespace
            // differs, so the address alone would not identify the one just drawn.
            if (key.colorAddress == colorAddress && key.width == size && key.targetNamespace == targetNamespace) {
                // The reference points into the state's own map. Tests that reset the state look
                // their target up again afterwards.
                return target;
            }
        }
        ADD_FAILURE() << "no target";
        // ADD_FAILURE records the failure without leaving the function, and a reference must still
        // be returned.
        return State(*api).targets.begin()->second;
    }
    bool Fill(std::uint32_t start, std::uint32_t end, std::uint32_t value, std::uint16_t control,
              std::uint64_t targetNamespace = 1, std::string* message = nullptr) {
        // The fields go in by position: namespace, start, end, value, control. The end is
        // exclusive, so a buffer of 256 bytes needs start + 256.
        return api->SubmitPicaMemoryFill({targetNamespace, start, end, value, control}, message);
    }
};

TEST(PicaOpenGlFillPattern, RepeatsTheValueBytesByWidth) {
    // Bits 8 and 9 of the control word choose the width: neither gives 16 bits, bit 8 gives 24 and
    // bit 9 gives 32.
    EXPECT_EQ(Fast::PicaFillPatternWord({0, 1, 2, 0x1234, 0x001}), 0x12341234u);
    // The 24-bit pattern drops the top byte 0xAA and repeats 12 34 56 in memory order. The fourth
    // byte is 12 again, which makes the word 0x12563412.
    EXPECT_EQ(Fast::PicaFillPatternWord({0, 1, 2, 0xAA563412u, 0x101}), 0x12563412u);
    EXPECT_EQ(Fast::PicaFillPatternWord({0, 1, 2, 0x78563412u, 0x201}), 0x78563412u);
    EXPECT_EQ(Fast::PicaFillPatternWord({0, 1, 2, 0x78563412u, 0x301}), 0x78563412u);  // 32 bits win
}

TEST_F(OglPicaTransfersTest, ASixteenBitFillClearsColourAndShadowOfTheTargetItCovers) {
    const Fast::PicaGlTarget& target = DrawnTarget();
    ASSERT_TRUE(Fill(kColorAddress, kColorAddress + 8 * 8 * 4, 0x1234, 0x001));
    // A fill that covers a buffer of an existing target is applied at once and is not kept for
    // later.
    EXPECT_TRUE(State(*api).pendingFills.empty());
    const std::vector<std::uint8_t> pixels = ReadColor(target.framebuffer, 8, 8);
    // Red is the highest byte of the pattern word 0x12341234 and alpha the lowest, so the pixel
    // reads 12 34 12 34. The shadow texture takes the raw word.
    EXPECT_EQ(Pixel(pixels, 8, 0, 0), (Rgba{0x12, 0x34, 0x12, 0x34}));
    EXPECT_EQ(Pixel(pixels, 8, 7, 7), (Rgba{0x12, 0x34, 0x12, 0x34}));
    EXPECT_EQ(ogl_pica_test::ReadShadow(target.shadowTexture, 8, 8), std::vector<std::uint32_t>(64, 0x12341234u));
}

TEST_F(OglPicaTransfersTest, ColourFormatsTakeTheirClearColourFromThePattern) {
    struct Case {
        std::uint8_t format;
        std::uint32_t value;
        std::uint16_t control;
        Rgba expected;
    };
    // The clear colour is decoded with the target's own format and widened to 8 bits. In format 3
    // the low six bits are blue and alpha: 0x3F gives full blue with alpha 1, and 0x3E the same
    // blue with alpha 0. Formats 1 and 2 have no alpha and read back as opaque.
    const Case cases[] = {
        {1, 0x00332211u, 0x101, {0x33, 0x22, 0x11, 0xFF}},
        {2, 0xF800u, 0x001, {0xFF, 0, 0, 0xFF}},  // 5 red bits
        {2, 0x07E0u, 0x001, {0, 0xFF, 0, 0xFF}},  // 6 green bits
        {3, 0x003Fu, 0x001, {0, 0, 0xFF, 0xFF}},  // blue and alpha of 5551
        {3, 0x003Eu, 0x001, {0, 0, 0xFF, 0}},
        {4, 0xF00Fu, 0x001, {0xFF, 0, 0, 0xFF}},
    };
    for (const Case& c : cases) {
        // The reset leaves the target of this case as the sole one, so that begin() below finds
        // it.
        ASSERT_TRUE(api->ResetPicaState(nullptr));
        Draw draw;
        draw.view.color_format = c.format;
        std::string message;
        ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
        // The range is sized for four bytes per pixel. Smaller formats need less, and a fill that
        // reaches past the buffer still covers it.
        ASSERT_TRUE(Fill(kColorAddress, kColorAddress + 8 * 8 * 4, c.value, c.control));
        const Fast::PicaGlTarget& target = State(*api).targets.begin()->second;
        // The format is widened to int because a uint8_t would be printed as a character.
        EXPECT_EQ(Pixel(ReadColor(target.framebuffer, 8, 8), 8, 3, 3), c.expected) << int{c.format};
    }
}

TEST_F(OglPicaTransfersTest, ADepthOnlyFillClearsDepthAndStencilAndLeavesColourAndShadow) {
    const Fast::PicaGlTarget& target = DrawnTarget();
    // The top byte 0x11 is the stencil value and the low 24 bits are the depth: 0x800000 /
    // 16777215 is about 0.5.
    ASSERT_TRUE(Fill(kDepthAddress, kDepthAddress + 8 * 8 * 4, 0x11800000u, 0x201));
    EXPECT_TRUE(State(*api).pendingFills.empty());
    EXPECT_EQ(Pixel(ReadColor(target.framebuffer, 8, 8), 8, 4, 4), (Rgba{0, 0, 255, 255}));
    // All ones is what the target's shadow texture held before the fill.
    EXPECT_EQ(ogl_pica_test::ReadShadow(target.shadowTexture, 8, 8), std::vector<std::uint32_t>(64, 0xFFFFFFFFu));
    EXPECT_NEAR(ogl_pica_test::ReadDepth(target.framebuffer, 4, 4), 0x800000 / 16777215.0, 1e-5);
    EXPECT_EQ(ogl_pica_test::ReadStencil(target.framebuffer, 4, 4), 0x11);
}

TEST_F(OglPicaTransfersTest, FillsThatCoverNoWholeBufferStayPendingAndBounded) {
    const Fast::PicaGlTarget& target = DrawnTarget();
    // Each of the three misses for a different reason. A fill is applied only if it is in the
    // target's namespace and spans the buffer from its first byte to its last.
    ASSERT_TRUE(Fill(kColorAddress, kColorAddress + 8 * 8 * 4, 0x1234, 0x001, 2));   // another namespace
    ASSERT_TRUE(Fill(kColorAddress, kColorAddress + 8 * 8 * 4 - 1, 0x1234, 0x001));  // one byte short
    ASSERT_TRUE(Fill(kColorAddress + 4, kColorAddress + 0x1000, 0x1234, 0x001));     // starts inside
    EXPECT_EQ(State(*api).pendingFills.size(), 3u);
    EXPECT_EQ(Pixel(ReadColor(target.framebuffer, 8, 8), 8, 4, 4), (Rgba{0, 0, 255, 255}));

    // The same range again replaces the entry.
    ASSERT_TRUE(Fill(kColorAddress + 4, kColorAddress + 0x1000, 0x5678, 0x201));
    // The replaced entry keeps its place in the list, at index 2, and takes both the new value and
    // the new control word.
    ASSERT_EQ(State(*api).pendingFills.size(), 3u);
    EXPECT_EQ(State(*api).pendingFills[2].value, 0x5678u);
    EXPECT_EQ(State(*api).pendingFills[2].control, 0x201u);

    // At most 256 stay; the oldest go first.
    for (std::uint32_t i = 0; i < 300; ++i) ASSERT_TRUE(Fill(0x1000 + i * 16, 0x1000 + i * 16 + 8, i, 0x001));
    // The 3 earlier entries and 300 new ones make 303, so 47 are dropped: those 3 and the fills 0
    // to 43. That leaves 44 at the front and 299 at the back.
    EXPECT_EQ(State(*api).pendingFills.size(), 256u);
    EXPECT_EQ(State(*api).pendingFills.front().value, 44u);
    EXPECT_EQ(State(*api).pendingFills.back().value, 299u);

    // A pending fill meets a target created later: the draw applies it over the new target's clear.
    ASSERT_TRUE(api->ResetPicaState(nullptr));
    // No target exists at this address yet, so the fill has to wait.
    ASSERT_TRUE(Fill(0x18200000, 0x18200000 + 8 * 8 * 4, 0x7F7F7F7Fu, 0x201));
    EXPECT_EQ(State(*api).pendingFills.size(), 1u);
    Draw scissored;
    // The pixel checked below lies outside what this draw touches, so its colour can come from the
    // pending fill but not from the draw.
    scissored.view.color_physical_address = 0x18200000;
    scissored.view.scissor_mode = 3;  // draws nothing but (0, 0)
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDraw(scissored.View(), &message)) << message;
    EXPECT_TRUE(State(*api).pendingFills.empty());
    EXPECT_EQ(Pixel(ReadColor(FindTarget(*api, 0x18200000)->framebuffer, 8, 8), 8, 5, 5),
              (Rgba{0x7F, 0x7F, 0x7F, 0x7F}));
}

TEST_F(OglPicaTransfersTest, ABufferEndingPastTheAddressSpaceIsNeverCovered) {
    // 8 x 8 RGBA8 at 0xFFFFFF00 ends at 2^32; a 32-bit sum would wrap to 0 and look covered.
    const Fast::PicaGlTarget& target = DrawnTarget(8, 0xFFFFFF00u);
    // The highest end a fill can name is 0xFFFFFFFF, one byte short of the end of this buffer, so
    // the fill stays pending.
    ASSERT_TRUE(Fill(0xFFFFFF00u, 0xFFFFFFFFu, 0x1234, 0x001));
    EXPECT_EQ(State(*api).pendingFills.size(), 1u);
    EXPECT_EQ(Pixel(ReadColor(target.framebuffer, 8, 8), 8, 0, 0), (Rgba{0, 0, 255, 255}));
}

TEST_F(OglPicaTransfersTest, RefusedFillsAndClearsChangeNothing) {
    std::string message;
    // In order: a start of 0, an empty range, a range that ends before it starts, and a control
    // word with bit 0 clear.
    for (const PicaMemoryFillView fill :
         {PicaMemoryFillView{1, 0, 0x100, 0, 1}, PicaMemoryFillView{1, 0x100, 0x100, 0, 1},
          PicaMemoryFillView{1, 0x200, 0x100, 0, 1}, PicaMemoryFillView{1, 0x100, 0x200, 0, 0x200}}) {
        // Cleared each time so that text left by the previous refusal can't satisfy the check.
        message.clear();
        EXPECT_FALSE(api->SubmitPicaMemoryFill(fill, &message));
        EXPECT_EQ(message, "PICA memory fill is incomplete");
    }
    EXPECT_TRUE(State(*api).pendingFills.empty());
    // An address of 0 is refused, while an unknown address counts as success with nothing cleared.
    EXPECT_FALSE(api->ClearPicaRenderTarget(1, 0, &message));
    EXPECT_EQ(message, "PICA render-target clear is incomplete");
    EXPECT_TRUE(api->ClearPicaRenderTarget(1, 0x12345678, &message));  // no target: nothing to do

    // A clear resets colour, depth, stencil and shadow of every target at the address.
    const Fast::PicaGlTarget& target = DrawnTarget();
    // Both fills first move the buffers away from their cleared values; otherwise a clear that
    // skipped one might go unnoticed.
    ASSERT_TRUE(Fill(kColorAddress, kColorAddress + 8 * 8 * 4, 0x1234, 0x001));
    ASSERT_TRUE(Fill(kDepthAddress, kDepthAddress + 8 * 8 * 4, 0x11800000u, 0x201));
    ASSERT_TRUE(api->ClearPicaRenderTarget(1, kColorAddress, &message)) << message;
    // The cleared state is transparent black, depth 1, stencil 0 and a shadow of all ones.
    EXPECT_EQ(Pixel(ReadColor(target.framebuffer, 8, 8), 8, 2, 2), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(ogl_pica_test::ReadShadow(target.shadowTexture, 8, 8), std::vector<std::uint32_t>(64, 0xFFFFFFFFu));
    EXPECT_NEAR(ogl_pica_test::ReadDepth(target.framebuffer, 2, 2), 1.0f, 1e-6f);
    EXPECT_EQ(ogl_pica_test::ReadStencil(target.framebuffer, 2, 2), 0);
}

TEST_F(OglPicaTransfersTest, TransferRefusalsNameTheirFault) {
    // Gives the transfers a valid 8 x 8 source, so that each case is refused for its own change
    // and not for a missing target.
    DrawnTarget();
    struct Case {
        const char* name;
        std::function<void(PicaDisplayTransferView&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"no input address", [](PicaDisplayTransferView& v) { v.input_physical_address = 0; },
         "PICA display transfer is incomplete"},
        {"no output height", [](PicaDisplayTransferView& v) { v.output_height = 0; },
         "PICA display transfer is incomplete"},
        {"flag 3", [](PicaDisplayTransferView& v) { v.flags = 1u << 3; }, "PICA display transfer mode is unsupported"},
        {"flag 16", [](PicaDisplayTransferView& v) { v.flags = 1u << 16; },
         "PICA display transfer mode is unsupported"},
        {"scaling 3", [](PicaDisplayTransferView& v) { v.flags = 3u << 24; },
         "PICA display transfer mode is unsupported"},
        {"no source", [](PicaDisplayTransferView& v) { v.input_physical_address += 4; },
         "PICA display transfer source is missing"},
        {"other namespace", [](PicaDisplayTransferView& v) { v.target_namespace = 2; },
         "PICA display transfer source is missing"},
        {"wider than the source", [](PicaDisplayTransferView& v) { v.input_width = 9; },
         "PICA display transfer exceeds its source"},
        {"halved past the source",
         [](PicaDisplayTransferView& v) {
             // Scaling mode 2 halves both sides, so an 8 x 8 output would have to read 16 x 16
             // texels from an 8 x 8 source.
             v.flags = 2u << 24;
             v.output_height = 8;
         },
         "PICA display transfer samples out of bounds"},
    };
    for (const Case& c : cases) {
        PicaDisplayTransferView view;
        view.target_namespace = 1;
        view.input_physical_address = kColorAddress;
        view.output_physical_address = 0x18300000;
        view.input_width = view.input_height = view.output_width = view.output_height = 8;
        c.change(view);
        std::string message;
        EXPECT_FALSE(api->SubmitPicaDisplayTransfer(view, &message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    // A refused transfer must not leave a display behind, not even one marked invalid.
    EXPECT_TRUE(State(*api).displays.empty());
}

TEST_F(OglPicaTransfersTest, TheSourceIsTheTargetDrawnMostRecentlyAtTheAddress) {
    DrawnTarget(16);  // first in key order (depth address equal, width 16 after 8? no: 8 sorts first)
    // Both targets share the address and namespace. The 8 wide one is drawn last and so becomes
    // the source.
    DrawnTarget(8);
    PicaDisplayTransferView view;
    view.target_namespace = 1;
    view.input_physical_address = kColorAddress;
    view.output_physical_address = 0x18300000;
    view.input_width = view.input_height = view.output_width = view.output_height = 8;
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDisplayTransfer(view, &message)) << message;
    const Fast::PicaGlDisplay& display = State(*api).displays.at({1, 0x18300000});
    EXPECT_EQ(display.width, 8u);
    // Drawing the larger target again makes it the most recent. The transfer still asks for 8 x 8
    // but the source is 16 wide, so the display doubles to 16.
    DrawnTarget(16);
    ASSERT_TRUE(api->SubmitPicaDisplayTransfer(view, &message)) << message;
    EXPECT_EQ(State(*api).displays.at({1, 0x18300000}).width, 16u);  // rebuilt in place at the new size
    EXPECT_TRUE(State(*api).displays.at({1, 0x18300000}).valid);
}

// Resizes the shared test window for one test and restores it.
class ResizedWindow {
public:
    // The window is the one behind the current GL context and is not owned here. The drawable size
    // is read back last, since the system may not grant the size asked for; tests assert it before
    // relying on pixel positions.
    ResizedWindow(int width, int height) : window_(SDL_GL_GetCurrentWindow()) {
        SDL_SetWindowSize(window_, width, height);
        // Mesa's software drawable takes a new size at a buffer swap.
        ogl_test::Window().Swap();
        ogl_test::Window().MakeCurrent();
        SDL_GL_GetDrawableSize(window_, &width_, &height_);
    }
    // Runs even when an ASSERT leaves the test early, so later tests find the shared window at 64
    // x 64 again.
    ~ResizedWindow() {
        SDL_SetWindowSize(window_, 64, 64);
        ogl_test::Window().Swap();
        ogl_test::Window().MakeCurrent();
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    SDL_Window* window_;
    int width_ = 0;
    int height_ = 0;
};

// Adds a screen-sized source and a matching transfer for the tests that look at the window.
class OglPicaScanoutTest : public OglPicaTransfersTest {
protected:
    // A 480 x 800 target in one colour, as a top screen at twice the guest's resolution.
    void DrawScreen(float r, float g, float b, float a) {
        // The constructor's size is overridden below; target and viewport must both be 480 x 800
        // for the draw to cover the whole image.
        Draw draw(0.0f, 8);
        draw.view.width = 480;
        draw.view.height = 800;
        draw.view.viewport_extent = {480, 800, 0, 0};
        draw.Color(r, g, b, a);
        std::string message;
        // In a helper an ASSERT leaves just the helper. The test goes on and fails at its next
        // check of the display.
        ASSERT_TRUE(api->SubmitPicaDraw(draw.View(), &message)) << message;
    }
    static PicaDisplayTransferView Transfer() {
        // The transfer is given in guest pixels, 240 x 400, while the target is 480 x 800. The
        // display keeps the finer resolution: 240 * 480 / 240 = 480 wide.
        PicaDisplayTransferView view;
        view.target_namespace = 1;
        view.input_physical_address = kColorAddress;
        view.output_physical_address = 0x18300000;
        view.input_width = 240;
        view.input_height = 400;
        view.output_width = 240;
        view.output_height = 400;
        view.present = true;
        return view;
    }
    // Looks the display up on each call. at() throws if no transfer to this address has succeeded
    // yet.
    const Fast::PicaGlDisplay& Display() { return State(*api).displays.at({1, 0x18300000}); }
};

TEST_F(OglPicaScanoutTest, APresentFitsThePortraitImageIntoTheWindowInLandscape) {
    ResizedWindow window(1280, 720);
    ASSERT_EQ(window.Width(), 1280);
    ASSERT_EQ(window.Height(), 720);
    DrawScreen(1, 0, 0, 1);
    // Green appears in neither the image nor the default drawing here, so it marks the columns
    // that only the clear has touched.
    api->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDisplayTransfer(Transfer(), &message)) << message;
    EXPECT_EQ(Display().width, 480u);
    EXPECT_EQ(Display().height, 800u);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Turned to landscape the image is 800 x 480. At the full height of 720 it becomes 720 * 800 /
    // 480 = 1200 wide, which leaves (1280 - 1200) / 2 = 40 columns on either side.
    EXPECT_EQ(viewport[0], 40);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 1200);
    EXPECT_EQ(viewport[3], 720);
    // An ordinary present overwrites instead of blending, and leaves the window's framebuffer
    // bound.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    const std::vector<std::uint8_t> pixels = ReadColor(0, 1280, 720);
    // Samples on both sides of each edge catch an offset of a single column, at the bottom, middle
    // and top rows.
    for (const int y : {0, 360, 719}) {
        EXPECT_EQ(Pixel(pixels, 1280, 0, y), (Rgba{0, 255, 0, 255})) << y;
        EXPECT_EQ(Pixel(pixels, 1280, 39, y), (Rgba{0, 255, 0, 255})) << y;
        EXPECT_EQ(Pixel(pixels, 1280, 40, y), (Rgba{255, 0, 0, 255})) << y;
        EXPECT_EQ(Pixel(pixels, 1280, 1239, y), (Rgba{255, 0, 0, 255})) << y;
        EXPECT_EQ(Pixel(pixels, 1280, 1240, y), (Rgba{0, 255, 0, 255})) << y;
    }

    // Halving horizontally: a 240 x 800 image read from 480 x 800 with linear filtering.
    PicaDisplayTransferView halved = Transfer();
    // Scaling mode 1 halves the width alone. An output of 120 guest pixels at twice the resolution
    // is 240 wide, and the height stays 800.
    halved.flags = 1u << 24;
    halved.output_width = 120;
    halved.present = false;
    ASSERT_TRUE(api->SubmitPicaDisplayTransfer(halved, &message)) << message;
    EXPECT_EQ(Display().width, 240u);
    EXPECT_EQ(Display().height, 800u);
}

// The same fit at half the size, then what a quiet transfer and an overlay leave in the window.
TEST_F(OglPicaScanoutTest, TheColumnsBesideTheImageHoldTheClearColourAndAnOverlayBlends) {
    ResizedWindow window(640, 360);
    // The image is 360 * 800 / 480 = 600 wide here, so it spans columns 20 to 619.
    ASSERT_EQ(window.Width(), 640);
    DrawScreen(1, 0, 0, 1);
    api->SetClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    std::string message;
    ASSERT_TRUE(api->SubmitPicaDisplayTransfer(Transfer(), &message)) << message;
    std::vector<std::uint8_t> pixels = ReadColor(0, 640, 360);
    for (const int y : {0, 180, 359}) {
        EXPECT_EQ(Pixel(pixels, 640, 0, y), (Rgba{0, 255, 0, 255})) << y;
        EXPECT_EQ(Pixel(pixels, 640, 19, y), (Rgba{0, 255, 0, 255})) << y;
        EXPECT_EQ(Pixel(pixels, 640, 20, y), (Rgba{255, 0, 0, 255})) << y;
        EXPECT_EQ(Pixel(pixels, 640, 619, y), (Rgba{255, 0, 0, 255})) << y;
        EXPECT_EQ(Pixel(pixels, 640, 620, y), (Rgba{0, 255, 0, 255})) << y;
    }
    // Without a present the window keeps its frame.
    PicaDisplayTransferView quiet = Transfer();
    // The source turns blue but the window must stay red: the display image is updated without
    // being shown.
    quiet.present = false;
    DrawScreen(0, 0, 1, 1);
    ASSERT_TRUE(api->SubmitPicaDisplayTransfer(quiet, &message)) << message;
    EXPECT_EQ(Pixel(ReadColor(0, 640, 360), 640, 320, 180), (Rgba{255, 0, 0, 255}));

    // An overlay blends over what the window shows instead of clearing it first.
    DrawScreen(0, 0, 1, 0.5f);
    // The window still holds the red image with green columns from the first present, since
    // nothing has swapped or cleared it.
    PicaDisplayTransferView overlay = Transfer();
    overlay.presentation_mode = static_cast<Fast::Renderer3ds::PicaPresentationMode>(1);
    ASSERT_TRUE(api->SubmitPicaDisplayTransfer(overlay, &message)) << message;
    pixels = ReadColor(0, 640, 360);
    // The overlay does not reach the side columns, and without a clear they keep their green.
    EXPECT_EQ(Pixel(pixels, 640, 0, 180), (Rgba{0, 255, 0, 255}));
    const Rgba middle = Pixel(pixels, 640, 320, 180);
    // Half-transparent blue over red gives about 255 * 0.5 = 128 of each. The tolerance of 2
    // allows for rounding of the alpha and of the blend.
    EXPECT_NEAR(middle[0], 128, 2);
    EXPECT_NEAR(middle[1], 0, 2);
    EXPECT_NEAR(middle[2], 128, 2);
}

// Guest row 0 is clip y -1, guest column 0 clip x -1. The window shows the image a quarter turn with
// guest column 0 along its bottom edge; guest row 0 is at its left edge when flag bits 0 and 5 are
// equal and at its right edge otherwise. A display image holds guest row 0 in its last row, whatever
// the flags and the scaling.
TEST_F(OglPicaScanoutTest, TheFlagsTurnGuestRowZeroToTheLeftOrTheRightEdge) {
    ResizedWindow window(640, 360);
    ASSERT_EQ(window.Width(), 640);
    ASSERT_EQ(window.Height(), 360);
    const Rgba red{255, 0, 0, 255};
    const Rgba blue{0, 0, 255, 255};
    struct Case {
        std::uint32_t flags;
        std::uint16_t outputWidth;
        std::uint16_t outputHeight;
        bool rowZeroLeft;
    };
    // Bits 0 and 5 cancel each other: 0x01 and 0x20 each move row 0 to the right edge, and 0x21
    // brings it back to the left. The last two cases repeat the rule with both sides halved.
    const Case cases[] = {
        {0x00u, 240, 400, true},         {0x01u, 240, 400, false}, {0x20u, 240, 400, false},
        {0x21u, 240, 400, true},         {0x1000u, 240, 400, true},  // an output format leaves the rule alone
        {2u << 24, 120, 200, true},      {(2u << 24) | 1u, 120, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        // Drops the targets and displays of the previous case, so its image can't pass for the new
        // one.
        ASSERT_TRUE(api->ResetPicaState(nullptr));
        DrawScreen(0, 0, 1, 1);
        // Red over guest rows 0-199 and columns 0-119 of the 240 x 400 guest surface.
        Draw quadrant(0.0f, 8);
        // Two triangles cover clip x and y from -1 to 0, a single quadrant. A wrong turn or
        // mirroring therefore puts red in a corner where blue is expected.
        quadrant.vertices = {-1, -1, 0, 0, -1, 0, 0, 0, 0, -1, -1, 0, 0, 0, 0, -1, 0, 0};
        quadrant.view.width = 480;
        quadrant.view.height = 800;
        quadrant.view.viewport_extent = {480, 800, 0, 0};
        quadrant.Color(1, 0, 0, 1);
        std::string message;
        ASSERT_TRUE(api->SubmitPicaDraw(quadrant.View(), &message)) << message;
        PicaDisplayTransferView view = Transfer();
        view.flags = c.flags;
        view.output_width = c.outputWidth;
        view.output_height = c.outputHeight;
        ASSERT_TRUE(api->SubmitPicaDisplayTransfer(view, &message)) << message;

        const int width = static_cast<int>(Display().width);
        const int height = static_cast<int>(Display().height);
        const std::vector<std::uint8_t> image = ReadColor(Display().framebuffer, width, height);
        // Fractions of the size keep the samples in the same quadrants for the halved image: (120,
        // 700) of 480 x 800 becomes (60, 350) of 240 x 400.
        EXPECT_EQ(Pixel(image, width, width / 4, height * 7 / 8), red);  // rows bottom first
        EXPECT_EQ(Pixel(image, width, width / 4, height / 8), blue);
        EXPECT_EQ(Pixel(image, width, width * 3 / 4, height * 7 / 8), blue);

        // The image fills x 20-619; rows are read bottom first.
        const std::vector<std::uint8_t> shown = ReadColor(0, 640, 360);
        // Columns 100 and 540 lie well inside the left and right halves of the image, and rows 90
        // and 270 inside the lower and upper halves, clear of the edges between colours.
        const int rowZeroX = c.rowZeroLeft ? 100 : 540;
        const int otherX = c.rowZeroLeft ? 540 : 100;
        EXPECT_EQ(Pixel(shown, 640, rowZeroX, 90), red);
        EXPECT_EQ(Pixel(shown, 640, rowZeroX, 270), blue);
        EXPECT_EQ(Pixel(shown, 640, otherX, 90), blue);
        EXPECT_EQ(Pixel(shown, 640, otherX, 270), blue);

        // The screenshot read-back gives the window's top row first: guest column 0 in its lower half.
        std::vector<std::uint16_t> capture(640 * 360, 0);
        // The buffer starts at zero, which matches neither expected colour because both have bit 0
        // set, so pixels that were never written are noticed.
        api->ReadFramebufferToCPU(0, 640, 360, capture.data());
        // The 16-bit pixels hold red in the top five bits, blue in bits 1 to 5 and alpha in bit 0.
        constexpr std::uint16_t kRed = (31 << 11) | 1;
        constexpr std::uint16_t kBlue = (31 << 1) | 1;
        // Subtracting from 359 turns a bottom-first row into a top-first one: row 90 from the
        // bottom is row 269 of the capture.
        EXPECT_EQ(capture[(359 - 90) * 640 + rowZeroX], kRed);
        EXPECT_EQ(capture[(359 - 270) * 640 + rowZeroX], kBlue);
        EXPECT_EQ(capture[(359 - 90) * 640 + otherX], kBlue);
    }
}

}  // namespace
