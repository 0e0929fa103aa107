/*
 * Exercises the framebuffer records of the OpenGL backend against real GL objects: colour and
 * depth read-back, copies and resolves, storage changes, and the integer depth-encode pass. Most
 * tests draw known colours or depths with raw GL calls, run one backend operation and read the
 * result back, so an error in the backend's own clears cannot hide itself. GL counts rows from the
 * bottom while the CPU read-back starts at the top, and this difference shapes many of the
 * expected values. GL state persists between calls, so several tests also check that bindings,
 * scissor and masks are put back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "ogl_test_support.h"

namespace {

using ogl_test::GetInt;
using ogl_test::OglTest;

// A depth that the 24-bit buffer holds exactly as 0x123456.
constexpr double kDepth123456 = 0x123456 / 16777215.0;
// The upper 16 of the 24 depth bits: 0x123456 >> 8 is 0x1234.
constexpr std::uint16_t kRead123456 = 0x1234;

// Fills the rectangle of the bound framebuffer, bypassing the backend.
void FillRect(int x, int y, int w, int h, std::array<float, 4> colour, double depth = 1.0) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClearDepth(depth);
    // glClear obeys the depth mask, so with writes off the depth part of the clear would silently
    // do nothing.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(1.0);
}

// The 16-bit layout is five bits each of red, green and blue from the top, then one alpha bit.
// Black and white rows show the row order, magenta shows the channel positions.
TEST_F(OglTest, ReadBackGivesRgba5551TopRowFirst) {
    const int framebuffer = DrawTarget(1, 2);
    FillRect(0, 1, 1, 1, {0, 0, 0, 0});  // top row, black
    FillRect(0, 0, 1, 1, {1, 1, 1, 1});  // bottom row, white
    // Both start with a value that neither expected colour produces, so a read that writes nothing
    // is noticed.
    std::uint16_t pixels[2] = {0x1234, 0x1234};
    api->ReadFramebufferToCPU(framebuffer, 1, 2, pixels);
    // Colour storage keeps alpha, so transparent black reads back as zero.
    EXPECT_EQ(pixels[0], 0x0000);
    // White is stored in GL row 0, the bottom one, and therefore comes second.
    EXPECT_EQ(pixels[1], 0xFFFF);
    FillRect(0, 0, 1, 2, {1, 0, 1, 0});
    api->ReadFramebufferToCPU(framebuffer, 1, 1, pixels);
    // Red and blue full, green and alpha zero: 0xF800 | 0x003E = 0xF83E.
    EXPECT_EQ(pixels[0], (31 << 11) | (31 << 1));  // magenta, transparent
    // An index outside the records writes nothing.
    pixels[0] = 0x1234;
    // One index past the newest record, then a negative one; both have to leave the buffer alone.
    api->ReadFramebufferToCPU(framebuffer + 1, 1, 1, pixels);
    api->ReadFramebufferToCPU(-1, 1, 1, pixels);
    EXPECT_EQ(pixels[0], 0x1234);
}

// Queries points in batches and watches the width of the internal target, which grows to the
// largest batch so far and does not shrink again.
TEST_F(OglTest, PixelDepthReadsTheTopSixteenBitsAndGrowsItsTargetToTheLargestBatch) {
    const int framebuffer = DrawTarget(4, 4);
    FillRect(0, 0, 4, 4, {0, 0, 0, 1}, 1.0);
    FillRect(0, 0, 4, 1, {0, 0, 0, 1}, kDepth123456);  // GL row 0
    Fast::PixelDepthMap one = api->GetPixelDepth(framebuffer, {{1.0f, 2.0f}});
    // The far plane reads as 0xFFFC. This differs from the 0xFFFF returned for points outside the
    // record, so the two cases can be told apart.
    EXPECT_EQ(one.at({1.0f, 2.0f}), 0xFFFC);
    EXPECT_EQ(api->PixelDepthWidthForTesting(), 1u);

    // Fractional coordinates fall into the pixel that contains them: (0.5, 0.5) is pixel (0, 0),
    // inside the filled bottom row, while the other two lie above it.
    const std::set<std::pair<float, float>> three{{0.5f, 0.5f}, {2.0f, 3.0f}, {3.9f, 1.0f}};
    Fast::PixelDepthMap depths = api->GetPixelDepth(framebuffer, three);
    EXPECT_EQ(depths.at({0.5f, 0.5f}), kRead123456);
    EXPECT_EQ(depths.at({2.0f, 3.0f}), 0xFFFC);
    EXPECT_EQ(depths.at({3.9f, 1.0f}), 0xFFFC);
    EXPECT_EQ(api->PixelDepthWidthForTesting(), 3u);
    depths = api->GetPixelDepth(framebuffer, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    // A batch of two fits into the existing three columns.
    EXPECT_EQ(api->PixelDepthWidthForTesting(), 3u);
    EXPECT_EQ(depths.at({0.0f, 0.0f}), kRead123456);

    // Outside the record: the far value without a read (a read there would be undefined).
    depths = api->GetPixelDepth(framebuffer, {{4.0f, 0.0f}, {-1.0f, 1.0f}, {0.0f, 9.0f}});
    for (const auto& [point, depth] : depths) EXPECT_EQ(depth, 0xFFFF) << point.first << "," << point.second;
    // Points without a read still get an entry, so callers can look up each point they asked for.
    EXPECT_EQ(depths.size(), 3u);
    // The binding is the current framebuffer's again.
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), GetInt(GL_READ_FRAMEBUFFER_BINDING));
}

// With four rows, y = 0 maps to GL row 4 - 1 - 0 = 3 and y = 3 to GL row 0, the reverse of a plain
// record.
TEST_F(OglTest, PixelDepthOfAYInvertedRecordCountsRowsFromTheTop) {
    const int framebuffer = DrawTarget(2, 4, 1, true);
    FillRect(0, 0, 2, 4, {0, 0, 0, 1}, 1.0);
    FillRect(0, 3, 2, 1, {0, 0, 0, 1}, kDepth123456);  // GL's top row
    EXPECT_EQ(api->GetPixelDepth(framebuffer, {{0.0f, 0.0f}}).at({0.0f, 0.0f}), kRead123456);
    EXPECT_EQ(api->GetPixelDepth(framebuffer, {{0.0f, 3.0f}}).at({0.0f, 3.0f}), 0xFFFC);
}

// Rows are mirrored when exactly one of the two records is y-inverted; two plain records are
// copied straight.
TEST_F(OglTest, CopyingAYInvertedSourceToAPlainDestinationMirrorsTheRows) {
    struct Case {
        bool sourceInverted;
        bool destinationInverted;
        bool mirrored;
    };
    for (const Case c : {Case{true, false, true}, Case{false, true, true}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.sourceInverted << c.destinationInverted);
        const int source = DrawTarget(1, 2, 1, c.sourceInverted);
        // Bottom row red, top row green, so a swap of the rows is visible.
        FillRect(0, 0, 1, 1, {1, 0, 0, 1});
        FillRect(0, 1, 1, 1, {0, 1, 0, 1});
        const int destination = DrawTarget(1, 2, 1, c.destinationInverted);
        api->CopyFramebuffer(destination, source, 0, 0, 1, 2, 0, 0, 1, 2);
        std::uint16_t from[2] = {};
        std::uint16_t to[2] = {};
        // Both records are read with the same call, so the comparison shows what the copy did to
        // the row order.
        api->ReadFramebufferToCPU(source, 1, 2, from);
        api->ReadFramebufferToCPU(destination, 1, 2, to);
        if (c.mirrored) {
            EXPECT_EQ(to[0], from[1]);
            EXPECT_EQ(to[1], from[0]);
        } else {
            EXPECT_EQ(to[0], from[0]);
            EXPECT_EQ(to[1], from[1]);
        }
        // If both rows had the same colour, the mirrored and the straight expectation would both
        // hold and prove nothing.
        EXPECT_NE(from[0], from[1]);
    }
}

// GL can resolve samples in a blit only between rectangles of the same size, so a scaled copy
// needs a resolve at the original size first.
TEST_F(OglTest, AMultisampledSourceCopiedAtAnotherSizeArrivesResolved) {
    // At most four samples, fewer if the driver allows less. Below two there would be nothing to
    // resolve, hence the assertion.
    const std::uint32_t samples = static_cast<std::uint32_t>(std::min(4, GetInt(GL_MAX_SAMPLES)));
    ASSERT_GE(samples, 2u);
    const int source = DrawTarget(4, 4, samples);
    FillRect(0, 0, 4, 4, {1, 0, 0, 1});
    const int destination = DrawTarget(2, 2);
    // Blue beforehand, so a copy that did nothing would read 0x003F and not the expected red.
    FillRect(0, 0, 2, 2, {0, 0, 1, 1});
    // A multisampled blit at another size is an error GL reports through the debug callback.
    api->CopyFramebuffer(destination, source, 0, 0, 4, 4, 0, 0, 2, 2);
    std::uint16_t pixels[4] = {};
    api->ReadFramebufferToCPU(destination, 2, 2, pixels);
    // Opaque red: (31 << 11) | 1 = 0xF801.
    for (const std::uint16_t pixel : pixels) EXPECT_EQ(pixel, 0xF801);
    // Same size: a plain resolving blit.
    const int same = DrawTarget(4, 4);
    api->CopyFramebuffer(same, source, 0, 0, 4, 4, 0, 0, 4, 4);
    api->ReadFramebufferToCPU(same, 1, 1, pixels);
    EXPECT_EQ(pixels[0], 0xF801);
    // Indices outside the records change nothing.
    api->CopyFramebuffer(destination, 99, 0, 0, 1, 1, 0, 0, 1, 1);
    api->CopyFramebuffer(-1, source, 0, 0, 1, 1, 0, 0, 1, 1);
}

// Asks GL itself for the format of a record's colour texture. The backend passes the texture name
// inside a pointer-sized handle, so it is cast back to an integer and never dereferenced.
GLint ColorInternalFormat(Fast::GfxRenderingAPIOGL& api, int framebuffer) {
    const GLuint texture = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(api.GetFramebufferTextureId(framebuffer)));
    GLint bound = 0;
    // The query needs the texture bound, so the previous binding is saved and restored to keep GL
    // in the state that the backend left.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return format;
}

TEST_F(OglTest, TheIntegerFormatIsRefusedForSamplesRecordZeroOrNonTargetsAndChangesNothing) {
    const int framebuffer = DrawTarget(4, 4);
    using Fast::GfxFramebufferColorFormat;
    // One refused request; each row of the table breaks a single condition of the integer format.
    struct Case {
        int index;
        std::uint32_t samples;
        bool renderTarget;
        GfxFramebufferColorFormat format;
    };
    // In order: more than one sample, record 0, not a render target, and a value outside the named
    // formats.
    for (const Case c : {Case{framebuffer, 2, true, GfxFramebufferColorFormat::R32Uint},
                         Case{0, 1, true, GfxFramebufferColorFormat::R32Uint},
                         Case{framebuffer, 1, false, GfxFramebufferColorFormat::R32Uint},
                         Case{framebuffer, 1, true, static_cast<GfxFramebufferColorFormat>(2)}}) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " samples " << c.samples);
        EXPECT_FALSE(api->UpdateFramebufferParametersWithColorFormat(c.index, 8, 8, c.samples, false, c.renderTarget,
                                                                     true, true, c.format));
        // A refusal must not touch the existing storage. As the record is still RGBA8, it cannot
        // be bound as a shadow texture or take the encode pass either.
        EXPECT_EQ(ColorInternalFormat(*api, framebuffer), GL_RGBA8);
        EXPECT_FALSE(api->BindTavroShadow2dTexture(framebuffer, 6));
        EXPECT_FALSE(api->StartTavroShadow2dDepthEncodePass(framebuffer, 0));
    }
    // The same record accepts the format once the conditions are met, so the refusals above came
    // from the arguments and not from the record.
    ASSERT_TRUE(api->UpdateFramebufferParametersWithColorFormat(framebuffer, 4, 4, 1, false, true, true, true,
                                                                GfxFramebufferColorFormat::R32Uint));
    EXPECT_EQ(ColorInternalFormat(*api, framebuffer), GL_R32UI);
    // Unit 6 is the only unit accepted here, matching the unit that the shader builder gives to
    // uTavroShadow2d.
    EXPECT_FALSE(api->BindTavroShadow2dTexture(framebuffer, 5));
    EXPECT_FALSE(api->BindTavroShadow2dTexture(0, 6));
    ASSERT_TRUE(api->BindTavroShadow2dTexture(framebuffer, 6));
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE6);
}

TEST_F(OglTest, UpdatingStorageClampsSizesAndSamplesAndSwitchesTheColourAttachment) {
    const int framebuffer = api->CreateFramebuffer();
    // GL treats an attachment of zero width or height as incomplete, so the complete status below
    // shows that the size was raised.
    api->UpdateFramebufferParameters(framebuffer, 0, 0, 1, false, true, true, true);
    api->StartDrawToFramebuffer(framebuffer, 0.0f);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    GLint type = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    EXPECT_EQ(type, GL_TEXTURE);
    // 1000 samples are more than drivers offer. The request has to be reduced, and the colour
    // attachment becomes a renderbuffer, as it does for multisampled storage.
    api->UpdateFramebufferParameters(framebuffer, 4, 4, 1000, false, true, true, true);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    EXPECT_EQ(type, GL_RENDERBUFFER);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Back to one sample, where colour has to be a texture again so that it can be sampled.
    api->UpdateFramebufferParameters(framebuffer, 4, 4, 1, false, true, true, true);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    EXPECT_EQ(type, GL_TEXTURE);
    // Record 0 keeps only size and flags; a y-inverted current record shows in the clip parameters.
    api->UpdateFramebufferParameters(0, 64, 64, 1, true, true, true, true);
    api->StartDrawToFramebuffer(0, 0.0f);
    // Record 0 is the window's own framebuffer, whose GL name is 0.
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(api->GetClipParameters(), std::make_pair(false, true));
}

TEST_F(OglTest, TheDepthEncodePassWritesDepthTexelsAndClearsDepthToTheFarPlane) {
    const int framebuffer = api->CreateFramebuffer();
    ASSERT_TRUE(api->UpdateFramebufferParametersWithColorFormat(framebuffer, 4, 4, 1, false, true, true, true,
                                                                Fast::GfxFramebufferColorFormat::R32Uint));
    // What a memory fill might leave behind.
    glClearDepth(0.25);
    // The second argument is the value that untouched texels hold afterwards. The pass has to set
    // its own clear depth: with the 0.25 left above, the triangle at 0.5 would lie behind the
    // cleared depth.
    ASSERT_TRUE(api->StartTavroShadow2dDepthEncodePass(framebuffer, 0xFFFFFFFFu));
    // The lower-left half of the target, at clip depth 0 (window depth 0.5).
    float triangle[12] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1};
    // Vertices are x, y, z, w, so one triangle needs 3 * 4 = 12 floats; a length of 11 is refused.
    EXPECT_FALSE(api->DrawTavroShadow2dDepthEncodedTriangles(triangle, 11, 1));
    ASSERT_TRUE(api->DrawTavroShadow2dDepthEncodedTriangles(triangle, 12, 1));
    api->EndTavroShadow2dDepthEncodePass();
    std::array<GLuint, 16> texels{};
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Integer textures must be read with an integer format such as GL_RED_INTEGER; a plain GL_RED
    // read is a GL error. Rows arrive bottom first, so index 15 is the top-right texel.
    glReadPixels(0, 0, 4, 4, GL_RED_INTEGER, GL_UNSIGNED_INT, texels.data());
    // Window depth 0.5 scaled to 32 bits: 0.5 * 0xFFFFFFFF, with the fraction dropped, is
    // 0x7FFFFFFF.
    EXPECT_EQ(texels[0], 0x7FFFFFFFu);                // (0, 0): inside
    EXPECT_EQ(texels[15], 0xFFFFFFFFu);               // (3, 3): outside
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), GetInt(GL_READ_FRAMEBUFFER_BINDING));
    // Puts back GL's default clear depth, which was changed above.
    glClearDepth(1.0);
    // Only integer targets above record 0 take the pass.
    EXPECT_FALSE(api->StartTavroShadow2dDepthEncodePass(0, 0));
    EXPECT_FALSE(api->StartTavroShadow2dDepthEncodePass(framebuffer + 1, 0));
}

}  // namespace

namespace {

using ogl_test::GetInt;
using ogl_test::OglTest;

TEST_F(OglTest, ClearDepthRegionClearsInsideTheRectangleAndRestoresTheScissor) {
    const int framebuffer = DrawTarget(4, 4);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 4, 4);
    // Starts from the near plane, so pixels cleared to the far plane stand out from untouched
    // ones.
    glClearDepth(0.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glDisable(GL_SCISSOR_TEST);
    // A distinctive box with the scissor test off: the call needs the scissor for its own
    // rectangle and has to restore both the box and the disabled state.
    glScissor(1, 1, 2, 2);
    // Depth writes are switched off on purpose. The region clear has to enable them for a moment,
    // or glClear would leave the depth unchanged.
    api->SetDepthTestAndMask(true, false);
    // Covers columns 0 and 1 over the full height, so of the points read below x = 1 is cleared
    // and x = 3 keeps its 0.
    api->ClearDepthRegion(0, 0, 2, 4);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 1);
    EXPECT_EQ(box[2], 2);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE) << "back to the requested depth write";
    const Fast::PixelDepthMap depths = api->GetPixelDepth(framebuffer, {{1.0f, 1.0f}, {3.0f, 1.0f}});
    EXPECT_EQ(depths.at({1.0f, 1.0f}), 0xFFFC);
    EXPECT_EQ(depths.at({3.0f, 1.0f}), 0x0000);
}

TEST_F(OglTest, ResolveAndFramebufferTexturesReachTheRecordsOwnObjects) {
    const std::uint32_t samples = static_cast<std::uint32_t>(std::min(4, GetInt(GL_MAX_SAMPLES)));
    const int source = DrawTarget(2, 2, samples);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const int target = DrawTarget(2, 2);
    api->ResolveMSAAColorBuffer(target, source);
    EXPECT_EQ(GetInt(GL_DRAW_FRAMEBUFFER_BINDING), GetInt(GL_READ_FRAMEBUFFER_BINDING));
    std::uint16_t pixel = 0;
    api->ReadFramebufferToCPU(target, 1, 1, &pixel);
    // Opaque green: (31 << 6) | 1 = 0x07C1.
    EXPECT_EQ(pixel, (31 << 6) | 1);
    // The resolved colour texture is what SelectTextureFb binds on unit 0.
    glActiveTexture(GL_TEXTURE3);
    // Unit 3 was made active just before, so the switch to unit 0 has to come from this call.
    api->SelectTextureFb(target);
    EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(static_cast<std::uintptr_t>(GetInt(GL_TEXTURE_BINDING_2D)),
              reinterpret_cast<std::uintptr_t>(api->GetFramebufferTextureId(target)));
    // The id is only carried in the pointer's value, so even a number without a texture behind it
    // comes back unchanged.
    EXPECT_EQ(api->GetTextureById(17), reinterpret_cast<void*>(17));
}

}  // namespace
