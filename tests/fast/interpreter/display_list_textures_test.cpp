/*
 * Runs small display lists through texture loading, palettes, the texture cache, fills,
 * framebuffer copies and shader selection, and compares the recorded uploads and calls with
 * expected values. Most lists start with the fixture's prologue, then load an image through tile 7
 * and draw it through tile 0, since a texture is decoded and uploaded only when a triangle needs
 * it. The cache lives in the interpreter and outlasts a run, so tests that reuse an address flush
 * it with opcode 0x34. Segment 2 usually holds the image and segment 3 the palette.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display_list_support.h"
#include "fast/interpreter/cc_features.h"
#include "vorn_test_support.h"

namespace {

using namespace dl_test;
using Fast::F3DGfx;

class DisplayListTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        matrices_ = {Identity(), Identity()};
        x_.Segment(1, matrices_);
        vertices_ = {Vertex(0, 0, 0), Vertex(1, 0, 0), Vertex(0, 1, 0)};
        // Vertices go into segment 4 because the tests bind segments 2 and 3 to images and
        // palettes.
        x_.Segment(4, vertices_);
    }
    // Adds the vertices and a TEXEL0 combine mode to the matrices, so that a following Tri1 has to
    // sample tile 0.
    std::vector<F3DGfx> Prologue() {
        return {Mtx(kProjectionLoad, Seg(1, 0)), Mtx(kModelviewLoad, Seg(1, sizeof(Fast::MtxS))),
                Vtx(3, 0, Seg(4, 0)), CombineTexel0()};
    }
    // Loads `texels` texels of the image at `address` into tile 0 and draws with them.
    static void LoadAndDraw(std::vector<F3DGfx>& list, std::uint8_t fmt, std::uint8_t siz, std::uint32_t texels,
                            std::uint64_t address, std::uint8_t palette = 0) {
        list.push_back(SetTimg(fmt, siz, texels, address));
        list.push_back(SetTile(fmt, siz, 0, 0, 7));
        list.push_back(LoadBlock(7, texels - 1));
        list.push_back(SetTile(fmt, siz, 0, 0, 0, palette));
        list.push_back(SetTileSize(0, texels, 1));
        list.push_back(Tri1(0, 1, 2));
    }
    // A palette of `entries` 5551 colours in segment 3, loaded at TMEM 256.
    static void LoadPalette(std::vector<F3DGfx>& list, std::uint32_t entries) {
        list.push_back(SetTimg(0, 2, 1, Seg(3, 0)));
        list.push_back(SetTile(0, 2, 0, 256, 7));
        list.push_back({Op(0xF0), (std::uint64_t{7} << 24) | (std::uint64_t{entries - 1} << 14)});
    }

    Executor x_;
    std::vector<Fast::MtxS> matrices_;
    std::vector<Fast::F3DVtx> vertices_;
};

TEST_F(DisplayListTextureTest, EveryFormatDecodesToTheExpectedPixels) {
    struct Case {
        const char* name;
        std::uint8_t fmt;
        std::uint8_t siz;
        std::vector<std::uint8_t> texels;
        std::vector<std::uint8_t> rgba;  // four texels; empty when nothing may upload
        const char* error;
    };
    const std::vector<Case> cases = {
        {"RGBA16", 0, 2, {0xF8, 0x01, 0x07, 0xC1, 0x00, 0x3F, 0x00, 0x00},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0}, nullptr},
        {"RGBA32", 0, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, nullptr},
        {"IA4", 3, 0, {0xF1, 0x0E}, {252, 252, 252, 255, 0, 0, 0, 255, 0, 0, 0, 0, 252, 252, 252, 0}, nullptr},
        {"IA8", 3, 1, {0xF0, 0x0F, 0x8C, 0x33}, {255, 255, 255, 0, 0, 0, 0, 255, 136, 136, 136, 204, 51, 51, 51, 51}, nullptr},
        {"IA16", 3, 2, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80},
         {0x10, 0x10, 0x10, 0x20, 0x30, 0x30, 0x30, 0x40, 0x50, 0x50, 0x50, 0x60, 0x70, 0x70, 0x70, 0x80}, nullptr},
        {"I4", 4, 0, {0xF0, 0x18}, {255, 255, 255, 255, 0, 0, 0, 0, 17, 17, 17, 17, 136, 136, 136, 136}, nullptr},
        {"I8", 4, 1, {0, 0x7F, 0x80, 0xFF}, {0, 0, 0, 0, 127, 127, 127, 127, 128, 128, 128, 128, 255, 255, 255, 255}, nullptr},
        {"CI16 as RGBA", 2, 2, {0xF8, 0x01, 0x07, 0xC1, 0x00, 0x3F, 0x00, 0x00},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0}, nullptr},
        {"RGBA8", 0, 1, {1, 2, 3, 4}, {}, "RGBA Texture that isn't 16 or 32 bit. Size = 1"},
        {"IA32", 3, 3, std::vector<std::uint8_t>(16), {}, "IA Texture that isn't 4, 8, or 16 bit. Size = 3"},
        {"I16", 4, 2, std::vector<std::uint8_t>(8), {}, "I Texture that isn't 4 or 8 bit. Size = 2"},
        {"YUV", 1, 2, std::vector<std::uint8_t>(8), {}, "YUV Textures not supported"},
        {"format 6", 6, 2, std::vector<std::uint8_t>(8), {}, "Invalid texture format. Fmt = 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vorn_test::LogCapture log;
        x_.api_.uploads.clear();
        // A copy that can be changed, because Segment does not take a const vector.
        std::vector<std::uint8_t> image = c.texels;
        x_.Segment(2, image);
        std::vector<F3DGfx> list = Prologue();
        // A later case's image may be allocated at the address of an earlier one, and a cached
        // texture would then hide the new decoding.
        list.push_back({Op(0x34), 0});  // a fresh cache for every case
        LoadAndDraw(list, c.fmt, c.siz, 4, Seg(2, 0));
        list.push_back(EndDl());
        x_.Run(list);
        if (c.error != nullptr) {
            EXPECT_TRUE(x_.api_.uploads.empty());
            EXPECT_EQ(log.Count(c.error), 1u) << log.Text();
            continue;
        }
        // Stops here on a mismatch, since the checks below index the first upload.
        ASSERT_EQ(x_.api_.uploads.size(), 1u) << log.Text();
        EXPECT_EQ(x_.api_.uploads[0].width, 4u);
        EXPECT_EQ(x_.api_.uploads[0].height, 1u);
        EXPECT_EQ(x_.api_.uploads[0].rgba, c.rgba);
    }
}

TEST_F(DisplayListTextureTest, ATileWiderThanItsLoadedBytesNamesItsDecoderAndUploadsNothing) {
    // One byte loaded as two 4-bit texels, drawn through tiles whose texels are wider than that byte.
    struct Case {
        std::uint8_t fmt;
        std::uint8_t siz;
        const char* message;
    };
    const Case cases[] = {{0, 3, "ImportTextureRgba32: null texture address for tile 0"},
                          {0, 2, "ImportTextureRgba16: null texture address for tile 0"},
                          {3, 2, "ImportTextureIA16: null texture address for tile 0"}};
    // The image has two bytes but only one is loaded. A 16-bit texel would fit in the image, so
    // what counts is the number of bytes loaded, not the size of the buffer.
    std::vector<std::uint8_t> image = {0xFF, 0xFF};
    x_.Segment(2, image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        vorn_test::LogCapture log;
        x_.api_.uploads.clear();
        std::vector<F3DGfx> list = Prologue();
        list.push_back({Op(0x34), 0});
        list.push_back(SetTimg(0, 0, 2, Seg(2, 0)));
        list.push_back(SetTile(0, 0, 0, 0, 7));
        // Two texels of 4 bits, which is a single byte.
        list.push_back(LoadBlock(7, 1));
        // Describes the same TMEM start with a wider texel than was loaded. Even one 16-bit or
        // 32-bit texel needs more than that byte.
        list.push_back(SetTile(c.fmt, c.siz, 0, 0, 0));
        list.push_back(SetTileSize(0, 1, 1));
        list.push_back(Tri1(0, 1, 2));
        list.push_back(EndDl());
        x_.Run(list);
        EXPECT_TRUE(x_.api_.uploads.empty());
        EXPECT_EQ(log.Count(c.message), 1u) << log.Text();
    }
}

TEST_F(DisplayListTextureTest, PalettedTexelsReadTheLoadedPalette) {
    // 256 entries: entry i is 5551 with red i % 32 and the alpha bit set.
    std::vector<std::uint8_t> palette(512);
    for (int i = 0; i < 256; ++i) {
        // Stored with the high byte first: entry 1 is 0x0801, the bytes 0x08 and 0x01.
        const std::uint16_t value = static_cast<std::uint16_t>(((i % 32) << 11) | 1);
        palette[2 * i] = static_cast<std::uint8_t>(value >> 8);
        palette[2 * i + 1] = static_cast<std::uint8_t>(value);
    }
    x_.Segment(3, palette);
    std::vector<std::uint8_t> ci8 = {0, 1, 31, 255};
    std::vector<std::uint8_t> ci4 = {0x01, 0xF2};
    x_.Segment(2, ci8);
    // The 4-bit image has its own segment because both images are drawn in one run, and binding
    // segment 2 again would replace the first before the list is walked.
    x_.Segment(5, ci4);
    std::vector<F3DGfx> list = Prologue();
    LoadPalette(list, 256);
    LoadAndDraw(list, 2, 1, 4, Seg(2, 0));
    // CI4 with palette number 1: entries 16 to 31.
    LoadAndDraw(list, 2, 0, 4, Seg(5, 0), 1);
    list.push_back(EndDl());
    x_.Run(list);
    ASSERT_EQ(x_.api_.uploads.size(), 2u);
    // Widens 5 bits to 8 by scaling and dropping the remainder: entry 1 gives 255 / 31 = 8, entry
    // 16 gives 131 and entry 31 gives 255.
    const auto red = [](int entry) { return static_cast<std::uint8_t>((entry % 32) * 255 / 31); };
    EXPECT_EQ(x_.api_.uploads[0].rgba, (std::vector<std::uint8_t>{red(0), 0, 0, 255, red(1), 0, 0, 255, red(31), 0, 0,
                                                                  255, red(255), 0, 0, 255}));
    // The bytes 0x01 and 0xF2 hold the texels 0, 1, 15 and 2. Palette number 1 adds 16, which
    // selects entries 16, 17, 31 and 18.
    EXPECT_EQ(x_.api_.uploads[1].rgba, (std::vector<std::uint8_t>{red(16), 0, 0, 255, red(17), 0, 0, 255, red(31), 0,
                                                                  0, 255, red(18), 0, 0, 255}));
}

// The texels sit at one address throughout, so a cache that looked at the address alone would show
// the red texture under the green palette.
TEST_F(DisplayListTextureTest, OneImageUnderAnotherPaletteDecodesAgain) {
    // Two 256-entry palettes: all red, then all green, both with the alpha bit.
    std::vector<std::uint8_t> red(512), green(512);
    for (int i = 0; i < 256; ++i) {
        red[2 * i] = 0xF8;
        red[2 * i + 1] = 0x01;
        green[2 * i] = 0x07;
        green[2 * i + 1] = 0xC1;
    }
    x_.Segment(3, red);
    x_.Segment(6, green);
    std::vector<std::uint8_t> ci8 = {0, 1, 2, 3};
    x_.Segment(2, ci8);
    std::vector<F3DGfx> list = Prologue();
    LoadPalette(list, 256);
    LoadAndDraw(list, 2, 1, 4, Seg(2, 0));
    // The steps of LoadPalette written out, because that helper reads from segment 3 only and the
    // green palette is in segment 6.
    list.push_back(SetTimg(0, 2, 1, Seg(6, 0)));
    list.push_back(SetTile(0, 2, 0, 256, 7));
    list.push_back({Op(0xF0), (std::uint64_t{7} << 24) | (std::uint64_t{255} << 14)});
    LoadAndDraw(list, 2, 1, 4, Seg(2, 0));
    // The first palette again: its texture is still cached.
    LoadPalette(list, 256);
    LoadAndDraw(list, 2, 1, 4, Seg(2, 0));
    list.push_back(EndDl());
    x_.Run(list);
    // Three draws but two uploads: red, green, and then red again from the cache.
    ASSERT_EQ(x_.api_.uploads.size(), 2u);
    EXPECT_EQ(x_.api_.uploads[0].rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,
                                                                  255, 0, 0, 255}));
    EXPECT_EQ(x_.api_.uploads[1].rgba, (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255,
                                                                  0, 255, 0, 255}));
    EXPECT_EQ(x_.api_.Count("NewTexture"), 2u);
}

// The cache holds 1,024 textures. Image 1,025 therefore pushes out the first, and drawing the
// first again pushes out the second, which by then is the oldest.
TEST_F(DisplayListTextureTest, TheTexture1025EvictsTheLeastRecentlyUsedAndReusesItsId) {
    constexpr std::uint32_t kTextures = 1025;
    // All the images have the same bytes and differ only in address, so the uploads below also
    // show that equal content is not merged.
    std::vector<std::uint8_t> images(kTextures * 8, 0x11);
    x_.Segment(2, images);
    std::vector<F3DGfx> list = Prologue();
    for (std::uint32_t i = 0; i < kTextures; ++i) LoadAndDraw(list, 0, 2, 4, Seg(2, i * 8));
    // The first image again: it was evicted, so it decodes again, evicting the second.
    LoadAndDraw(list, 0, 2, 4, Seg(2, 0));
    list.push_back(EndDl());
    x_.Run(list);
    // Ids are created only until the cache is full; the last two textures take over ids 1 and 2
    // from those they evict.
    EXPECT_EQ(x_.api_.Count("NewTexture"), 1024u);
    // One upload for each image and one more for the first image, decoded a second time.
    EXPECT_EQ(x_.api_.uploads.size(), kTextures + 1);
    std::vector<std::string> selects;
    for (const auto& call : x_.api_.CallTexts()) {
        if (call.starts_with("SelectTexture(")) selects.push_back(call);
    }
    ASSERT_GE(selects.size(), 2u);
    EXPECT_EQ(selects[selects.size() - 2], "SelectTexture(0, 1)");  // the 1,025th took the first one's id
    EXPECT_EQ(selects.back(), "SelectTexture(0, 2)");
}

// The four draws give upload, hit, upload, upload. Opcode 0x34 with an address drops the textures
// of that image, and with operand 0 it drops them all.
TEST_F(DisplayListTextureTest, ASecondLoadHitsAndInvalidatingTheAddressDecodesAgain) {
    std::vector<std::uint8_t> image(8, 0x22);
    x_.Segment(2, image);
    std::vector<F3DGfx> list = Prologue();
    LoadAndDraw(list, 0, 2, 4, Seg(2, 0));
    LoadAndDraw(list, 0, 2, 4, Seg(2, 0));
    list.push_back({Op(0x34), Seg(2, 0)});
    LoadAndDraw(list, 0, 2, 4, Seg(2, 0));
    list.push_back({Op(0x34), 0});
    LoadAndDraw(list, 0, 2, 4, Seg(2, 0));
    list.push_back(EndDl());
    x_.Run(list);
    EXPECT_EQ(x_.api_.uploads.size(), 3u);
    EXPECT_EQ(x_.api_.Count("NewTexture"), 1u);  // freed ids are reused
}

TEST_F(DisplayListTextureTest, AFullScreenFillIsWidenedAndAFullDepthFillIsIgnored) {
    // The lower right corner is inclusive and in quarter pixels, so a 320 x 240 screen ends at 319
    // * 4 and 239 * 4.
    const std::uint64_t fullLower = (std::uint64_t{319 * 4} << 12) | (239 * 4);
    std::vector<std::uint8_t> image(16);
    x_.Segment(2, image);
    // 3 << 20 selects the fill cycle, and 0xF801 is opaque red in 5551.
    std::vector<F3DGfx> list = {OtherMode(3u << 20, 0), {Op(0xF7), 0xF801}, {Op(0xF6, fullLower), 0}, EndDl()};
    x_.Run(list);
    ASSERT_EQ(x_.api_.draws.size(), 1u);
    const std::vector<float>& floats = x_.api_.draws[0].floats;
    // Position 4 and the shade input 3 per vertex; upper left, lower left, upper right.
    ASSERT_EQ(floats.size(), 2u * 3u * 7u);
    // The left edge moves to -1024 quarter pixels, which is pixel -256, or -256 / 320 * 2 - 1 =
    // -2.6 in clip space. The fill thus also covers what lies beside a 4:3 picture in a wider
    // window.
    EXPECT_NEAR(floats[0], -1024.0f / 4 / 320 * 2 - 1, 1e-5);
    // With 7 floats to a vertex, index 14 is the x of the third vertex, on the right: 512 / 320 *
    // 2 - 1 = 2.2.
    EXPECT_NEAR(floats[14], 2048.0f / 4 / 320 * 2 - 1, 1e-5);
    EXPECT_FLOAT_EQ(floats[4], 1.0f);  // the fill colour's red
    EXPECT_FLOAT_EQ(floats[5], 0.0f);

    struct Case {
        std::uint64_t upperLeft;
        std::uint64_t lowerRight;
        std::size_t clears;
    };
    // The second rectangle runs from pixel 10 to pixel 20 on both axes and is cleared as a region.
    // The one covering the whole screen makes no clear call.
    for (const Case& c : {Case{0, fullLower, 0}, Case{(40u << 12) | 40u, (80u << 12) | 80u, 1}}) {
        x_.api_.ClearCalls();
        x_.api_.draws.clear();
        // The depth image and the colour image have the same address, and this is how the
        // interpreter tells a fill of the depth buffer from one of the picture.
        std::vector<F3DGfx> depth = {{Op(0xFE), Seg(2, 0)}, {Op(0xFF), Seg(2, 0)}, {Op(0xF6, c.lowerRight), c.upperLeft}, EndDl()};
        x_.Run(depth);
        EXPECT_EQ(x_.api_.Count("ClearDepthRegion"), c.clears);
        EXPECT_TRUE(x_.api_.draws.empty());
    }
}

// The same list runs twice as two frames, so the flag has to be remembered from one run to the
// next. Without it, both runs copy.
TEST_F(DisplayListTextureTest, CopyFbWithTheOnceFlagCopiesOnlyTheFirstTime) {
    for (const auto& [once, copies] : {std::pair{true, 1u}, std::pair{false, 2u}}) {
        x_.api_.ClearCalls();
        std::vector<F3DGfx> list = {{Op(0x3B, (once ? 1u << 22 : 0) | (3u << 11) | 2u), 0}, EndDl()};
        x_.Run(list);
        x_.Run(list);
        EXPECT_EQ(x_.api_.Count("CopyFramebuffer"), copies);
    }
}

// The first two triangles share a batch. The shade combiner is new, so they are drawn before its
// shader is looked up. Going back to mode 0 finds the first combiner again, which costs a draw but
// no third lookup, and the last draw comes at the end of the frame.
TEST_F(DisplayListTextureTest, CombinersComeFromTheLastUsedEntryAndANewOneFlushesFirst) {
    std::vector<F3DGfx> list = {Mtx(kProjectionLoad, Seg(1, 0)), Mtx(kModelviewLoad, Seg(1, sizeof(Fast::MtxS))),
                                Vtx(3, 0, Seg(4, 0)), Tri1(0, 1, 2), Tri1(0, 1, 2),
                                {Op(0xFC), 4u << 15},  // colour d = shade
                                Tri1(0, 1, 2), {Op(0xFC), 0}, Tri1(0, 1, 2), EndDl()};
    x_.Run(list);
    const std::vector<std::string> calls = x_.api_.CallNames();
    EXPECT_EQ(x_.api_.Count("LookupShader"), 2u);  // two keys, each generated once
    std::vector<std::string> order;
    for (const std::string& call : calls) {
        if (call == "LookupShader" || call == "DrawTriangles") order.push_back(call);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"LookupShader", "DrawTriangles", "LookupShader", "DrawTriangles",
                                               "DrawTriangles"}));
}

}  // namespace

namespace {

TEST_F(DisplayListTextureTest, PushedShadersNameTheirIdInTheOptionWord) {
    // The zeros are appended as characters because a literal would be cut at the first one. The
    // first name takes 19 bytes and its zero, so the second starts at offset 20.
    std::string names = std::string("__VKA__shaders/glow") + '\0' + "shaders/plain" + '\0';
    std::vector<char> text(names.begin(), names.end());
    x_.Segment(5, text);
    vorn_test::LogCapture log;
    // The refused push must leave the stack as it was. Otherwise the single pop would not empty
    // it, and the second triangle would still carry a shader id.
    std::vector<F3DGfx> list = {Mtx(kProjectionLoad, Seg(1, 0)), Mtx(kModelviewLoad, Seg(1, sizeof(Fast::MtxS))),
                                Vtx(3, 0, Seg(4, 0)),
                                {Op(0x43), Seg(5, 20)},  // no archive prefix: refused
                                {Op(0x43), Seg(5, 0)}, Tri1(0, 1, 2), {Op(0x44), 0}, Tri1(0, 1, 2), EndDl()};
    x_.Run(list);
    EXPECT_EQ(log.Count("G_PUSH_SHADER: Shader is not a valid VKA resource name, unable to register push shader"), 1u);
    std::vector<std::uint64_t> shaderIds;
    for (const auto& call : x_.api_.Calls()) {
        if (call.name != "LookupShader") continue;
        // Takes the second argument of the call, the option word in hexadecimal, and shifts it
        // down to leave only the shader id.
        const std::uint64_t options = std::stoull(call.arguments.substr(call.arguments.find(", ") + 2), nullptr, 16);
        shaderIds.push_back(options >> Fast::CombinerOption::kShaderIdShift);
    }
    // The first registered path has id 0; with the stack empty every bit from 17 up is set.
    EXPECT_EQ(shaderIds, (std::vector<std::uint64_t>{0, ~std::uint64_t{0} >> Fast::CombinerOption::kShaderIdShift}));
    EXPECT_STREQ(Fast::gfx_get_shader(0), nullptr);  // no interpreter registered as the instance
    // The free function finds its interpreter through the global instance, which Executor's
    // destructor clears again. The path comes back without its archive prefix.
    Fast::GfxSetInstance(x_.interpreter_);
    EXPECT_STREQ(Fast::gfx_get_shader(0), "shaders/glow");
}

}  // namespace
