/*
 * Checks how the textures and lighting table of a PICA draw end up as OpenGL objects on fixed
 * texture units. The table test calls plain functions, while the fixture tests fill in a Draw,
 * pass it to BindPicaGlTextures with the backend's native state and a frame number, and then read
 * bindings, parameters and texels back from the context. Slot 0 is expected on unit 1, slot 1 on
 * unit 2 and the lighting table on unit 13. The caches live in the native state and later binds
 * build on earlier ones, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ogl_pica_test_support.h"

namespace {

using Fast::PicaEncodedMipSize;
using Fast::ToPicaGlWrap;
using Fast::Renderer3ds::PicaTextureView;
using ogl_pica_test::Draw;
using ogl_pica_test::State;
using ogl_test::GetInt;
using ogl_test::OglTest;

using OglPicaTexturesTest = OglTest;

// Turns a refusal into its text so that it can be compared with EXPECT_EQ. An exception that does
// not derive from std::runtime_error passes through and fails the test.
std::string Thrown(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "";
}

// Fills in a view that binds without error if the bytes suffice: wrap mode 2 is repeat, and the
// mip limit of 7 is above what the small test sizes reach, so the size decides the level count.
// The view holds a span, so the vector behind it must outlive each bind.
PicaTextureView View(std::span<const std::uint8_t> bytes, std::uint16_t width, std::uint16_t height,
                     std::uint8_t format = 0) {
    PicaTextureView view;
    view.width = width;
    view.height = height;
    view.format = format;
    view.wrap_s = 2;
    view.wrap_t = 2;
    view.max_mip_level = 7;
    // The address is the same for each view, so images of equal size are told apart in the cache
    // by their content.
    view.physical_address = 0x18400000;
    view.bytes = bytes;
    return view;
}

// Binds on the active unit. BoundOnUnit leaves unit 0 active, so calling this after it does not
// disturb the units under test.
GLint LevelWidth(GLuint texture, GLint level) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    return width;
}

GLint Parameter(GLuint texture, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// The binding query answers for the active unit, so the unit is selected first and unit 0 is
// restored afterwards for the helpers that bind.
GLuint BoundOnUnit(int unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    const GLuint texture = static_cast<GLuint>(GetInt(GL_TEXTURE_BINDING_2D));
    glActiveTexture(GL_TEXTURE0);
    return texture;
}

// Modes 6 and 7 fold into repeat, while 1, 4 and 5 are known but refused with a reason of their
// own. From 8 up the mode is invalid.
TEST(PicaOpenGlTextureTables, WrapModesAndEncodedLevelSizes) {
    EXPECT_EQ(ToPicaGlWrap(0), static_cast<std::uint32_t>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(ToPicaGlWrap(2), static_cast<std::uint32_t>(GL_REPEAT));
    EXPECT_EQ(ToPicaGlWrap(3), static_cast<std::uint32_t>(GL_MIRRORED_REPEAT));
    EXPECT_EQ(ToPicaGlWrap(6), static_cast<std::uint32_t>(GL_REPEAT));
    EXPECT_EQ(ToPicaGlWrap(7), static_cast<std::uint32_t>(GL_REPEAT));
    EXPECT_EQ(Thrown([] { ToPicaGlWrap(1); }), "PICA clamp-to-border requires border color state");
    EXPECT_EQ(Thrown([] { ToPicaGlWrap(4); }), "PICA asymmetric wrap is unsupported");
    EXPECT_EQ(Thrown([] { ToPicaGlWrap(5); }), "PICA asymmetric wrap is unsupported");
    EXPECT_EQ(Thrown([] { ToPicaGlWrap(8); }), "invalid PICA texture wrap mode");
    EXPECT_EQ(Thrown([] { ToPicaGlWrap(255); }), "invalid PICA texture wrap mode");

    // Format 12 takes half a byte per texel: 64 * 64 / 2 = 2048. Format 0 takes four bytes, which
    // gives 16384.
    EXPECT_EQ(PicaEncodedMipSize(12, 64, 64), 2048u);
    EXPECT_EQ(PicaEncodedMipSize(0, 64, 64), 16384u);
    EXPECT_EQ(PicaEncodedMipSize(1, 1, 1), 192u);  // raised to one 8 x 8 tile
    EXPECT_EQ(PicaEncodedMipSize(3, 9, 8), 256u);  // 16 x 8 at two bytes
    EXPECT_EQ(PicaEncodedMipSize(13, 8, 8), 64u);
    // An unknown format has size 0 instead of throwing; the bind test below sees it refused as a
    // truncated chain.
    EXPECT_EQ(PicaEncodedMipSize(14, 8, 8), 0u);
    // Both sides round up to 65536, so the result is 2^34 and needs 64-bit arithmetic; in 32 bits
    // it would wrap to 0.
    EXPECT_EQ(PicaEncodedMipSize(0, 65535, 65535), std::uint64_t{65536} * 65536 * 4);
}

TEST_F(OglPicaTexturesTest, MipChainsUploadTheLevelsTheSizeAllowsAndAShortSpanLeavesNoEntry) {
    // Four levels at four bytes per texel, with sides 64, 32, 16 and 8, for 21760 bytes in total.
    // The next level would be smaller than one 8 x 8 tile, so the chain ends there.
    const std::vector<std::uint8_t> chain(16384 + 4096 + 1024 + 256, 0x80);
    Draw draw;
    draw.textures = {View(chain, 64, 64)};
    Fast::GfxRenderingAPIOGL::NativePicaState& state = State(*api);
    Fast::BindPicaGlTextures(state, draw.View(), 0);
    ASSERT_EQ(state.textures.size(), 1u);
    const GLuint texture = state.textures.begin()->second.texture;
    EXPECT_EQ(BoundOnUnit(1), texture);
    // Units without a texture in the draw get a white placeholder, and unit 13 gets an empty
    // table, so no binding of an earlier draw is left there.
    EXPECT_EQ(BoundOnUnit(2), state.whiteTexture);
    EXPECT_EQ(BoundOnUnit(3), state.whiteTexture);
    EXPECT_EQ(BoundOnUnit(13), state.emptyShadowTexture);
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_MAX_LEVEL), 3);
    EXPECT_EQ(LevelWidth(texture, 3), 8);
    // With neither linear flag set, a texture of several levels still needs a mipmap filter, or
    // the smaller levels would not be sampled.
    EXPECT_EQ(Parameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_NEAREST);
    // The entry's byte count covers the whole chain, not just level 0, because the cache bound is
    // measured against it.
    EXPECT_EQ(state.textures.begin()->second.bytes, (64u * 64 + 32 * 32 + 16 * 16 + 8 * 8) * 4);

    // The same key is found again without a second upload.
    Fast::BindPicaGlTextures(state, draw.View(), 1);
    EXPECT_EQ(state.textures.size(), 1u);

    // 16 x 8 has one level; linear filters without mips.
    const std::vector<std::uint8_t> small(16 * 8 * 4, 1);
    draw.textures = {View(small, 16, 8)};
    // A single level takes the filter without a mipmap part, so the linear flag gives plain
    // GL_LINEAR.
    draw.textures[0].min_linear = true;
    draw.textures[0].wrap_s = 6;
    Fast::BindPicaGlTextures(state, draw.View(), 1);
    const GLuint one = BoundOnUnit(1);
    EXPECT_EQ(Parameter(one, GL_TEXTURE_MAX_LEVEL), 0);
    EXPECT_EQ(Parameter(one, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(Parameter(one, GL_TEXTURE_WRAP_S), GL_REPEAT);

    // Taken after the good binds, so that each refusal below can be shown to add no entry.
    const std::size_t before = state.textures.size();
    struct Case {
        const char* name;
        std::function<void(PicaTextureView&)> change;
        const char* message;
    };
    // Each case spoils one property of a valid 64 x 64 view. The first leaves 21759 of the 21760
    // bytes, so just the last level is incomplete.
    const Case cases[] = {
        {"one byte short", [&](PicaTextureView& v) { v.bytes = std::span(chain).first(chain.size() - 1); },
         "PICA texture mip chain is truncated"},
        {"format 14", [](PicaTextureView& v) { v.format = 14; }, "PICA texture mip chain is truncated"},
        {"no width", [](PicaTextureView& v) { v.width = 0; }, "PICA texture has no mip levels"},
        {"border", [](PicaTextureView& v) { v.wrap_t = 1; }, "PICA clamp-to-border requires border color state"},
        {"asymmetric", [](PicaTextureView& v) { v.wrap_s = 4; }, "PICA asymmetric wrap is unsupported"},
        {"short shadow",
         [](PicaTextureView& v) {
             // Type 2 takes the shadow path, which has its own decoder and message. An 8 x 8
             // shadow image needs 256 bytes, one more than it gets here.
             v.type = 2;
             v.bytes = v.bytes.first(255);
             v.width = v.height = 8;
         },
         "PICA Shadow2D decode failed: PICA Shadow2D tiled buffer is truncated"},
    };
    for (const Case& c : cases) {
        // The view is rebuilt for each case, so a change never carries over to the next.
        draw.textures = {View(chain, 64, 64)};
        draw.textures[0].content_hash_available = true;
        draw.textures[0].content_hash = 77;  // a key of its own, not the cached chain's
        c.change(draw.textures[0]);
        EXPECT_EQ(Thrown([&] { Fast::BindPicaGlTextures(state, draw.View(), 1); }), c.message) << c.name;
        EXPECT_EQ(state.textures.size(), before) << c.name;
    }
}

TEST_F(OglPicaTexturesTest, ShadowTexturesSampleAMatchingTargetOrAreDetiled) {
    Draw target;
    std::string message;
    // The submitted draw creates the render target, and with it the shadow texture that the first
    // bind below is expected to find.
    ASSERT_TRUE(api->SubmitPicaDraw(target.View(), &message)) << message;
    Fast::GfxRenderingAPIOGL::NativePicaState& state = State(*api);
    const Fast::PicaGlTarget* drawn = ogl_pica_test::FindTarget(*api, ogl_pica_test::kColorAddress);
    ASSERT_NE(drawn, nullptr);

    std::vector<std::uint8_t> tiled(8 * 8 * 4, 0);
    // Each texel is four bytes with the lowest first, so bytes 4 to 7 hold 44 00 00 11 and read
    // back as 0x11000044.
    tiled[4] = 0x44;  // texel (1, 0): tile position 1
    tiled[7] = 0x11;
    Draw draw;
    draw.textures = {View(tiled, 8, 8)};
    draw.textures[0].type = 2;
    draw.textures[0].wrap_s = draw.textures[0].wrap_t = 0;
    draw.textures[0].physical_address = ogl_pica_test::kColorAddress;
    Fast::BindPicaGlTextures(state, draw.View(), 0);
    EXPECT_EQ(BoundOnUnit(1), drawn->shadowTexture);
    // Sampling a target borrows its shadow texture, so nothing is decoded and the texture cache
    // stays empty.
    EXPECT_TRUE(state.textures.empty());

    // Elsewhere in memory the bytes are detiled into a texture of its own.
    draw.textures[0].physical_address = 0x18500000;
    Fast::BindPicaGlTextures(state, draw.View(), 0);
    ASSERT_EQ(state.textures.size(), 1u);
    const Fast::PicaGlTexture& detiled = state.textures.begin()->second;
    EXPECT_EQ(detiled.internalFormat, static_cast<std::uint32_t>(GL_R32UI));
    EXPECT_EQ(BoundOnUnit(1), detiled.texture);
    const std::vector<std::uint32_t> texels = ogl_pica_test::ReadShadow(detiled.texture, 8, 8);
    EXPECT_EQ(texels[1], 0x11000044u);
    EXPECT_EQ(texels[0], 0u);
    // Integer textures can't be filtered linearly in OpenGL; with another filter the texture would
    // be incomplete.
    EXPECT_EQ(Parameter(detiled.texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(Parameter(detiled.texture, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

    // A target of another namespace is taken only when the draw's own namespace has none.
    Draw other;
    other.view.target_namespace = 2;
    ASSERT_TRUE(api->SubmitPicaDraw(other.View(), &message)) << message;
    GLuint otherShadow = 0;
    for (const auto& [key, t] : state.targets) {
        if (key.targetNamespace == 2) otherShadow = t.shadowTexture;
    }
    draw.textures[0].physical_address = ogl_pica_test::kColorAddress;
    draw.view.target_namespace = 2;
    Fast::BindPicaGlTextures(state, draw.View(), 0);
    EXPECT_EQ(BoundOnUnit(1), otherShadow);
    // No draw was made in namespace 3, so the lookup falls back to a target of another namespace
    // at the same address.
    draw.view.target_namespace = 3;
    Fast::BindPicaGlTextures(state, draw.View(), 0);
    EXPECT_EQ(BoundOnUnit(1), drawn->shadowTexture);  // first in key order
}

TEST_F(OglPicaTexturesTest, LightingTablesAreValidatedCachedByHashAndBounded) {
    Fast::GfxRenderingAPIOGL::NativePicaState& state = State(*api);
    // The table must have exactly 24 * 256 = 6144 words.
    std::vector<std::uint32_t> words(6144);
    // Different values in each word make a swapped row or column show in the comparison.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint32_t>(i * 3);
    Draw draw;
    // Three refusals in turn: one word short, a hash of 0, and a hash flagged as not available.
    // None may leave a cache entry.
    draw.view.lighting_luts = {std::span(words).first(6143), 5, true};
    EXPECT_EQ(Thrown([&] { Fast::BindPicaGlTextures(state, draw.view, 0); }), "PICA lighting LUT is invalid");
    draw.view.lighting_luts = {words, 0, true};
    EXPECT_EQ(Thrown([&] { Fast::BindPicaGlTextures(state, draw.view, 0); }), "PICA lighting LUT is invalid");
    draw.view.lighting_luts = {words, 5, false};
    EXPECT_EQ(Thrown([&] { Fast::BindPicaGlTextures(state, draw.view, 0); }), "PICA lighting LUT is invalid");
    EXPECT_TRUE(state.lightingLuts.empty());

    draw.view.lighting_luts = {words, 5, true};
    Fast::BindPicaGlTextures(state, draw.view, 0);
    ASSERT_EQ(state.lightingLuts.size(), 1u);
    const GLuint lut = state.lightingLuts.at(5).texture;
    EXPECT_EQ(BoundOnUnit(13), lut);
    const std::vector<std::uint32_t> texels = ogl_pica_test::ReadShadow(lut, 256, 24);
    EXPECT_EQ(texels, words);  // entry along x, table along y
    // Cached by hash: other words under the same hash are not uploaded.
    std::vector<std::uint32_t> other(6144, 9);
    // The hash alone identifies a table, so a caller that changes the words must change the hash
    // too.
    draw.view.lighting_luts = {other, 5, true};
    Fast::BindPicaGlTextures(state, draw.view, 0);
    EXPECT_EQ(BoundOnUnit(13), lut);
    EXPECT_EQ(ogl_pica_test::ReadShadow(lut, 256, 24), words);

    // Beyond 256 tables the least recently used goes.
    for (std::uint64_t hash = 100; hash < 100 + 256; ++hash) {
        // The loop adds 256 hashes to the one already cached, 257 in total, so one must go. Using
        // 5 again halfway makes 100 the oldest. The frame number is 0 throughout and can't tell
        // them apart; the order of use has to.
        if (hash == 150) {
            draw.view.lighting_luts = {words, 5, true};  // keeps 5 recent
            Fast::BindPicaGlTextures(state, draw.view, 0);
        }
        draw.view.lighting_luts = {other, hash, true};
        Fast::BindPicaGlTextures(state, draw.view, 0);
    }
    EXPECT_EQ(state.lightingLuts.size(), 256u);
    EXPECT_EQ(state.lightingLuts.count(5), 1u);
    EXPECT_EQ(state.lightingLuts.count(100), 0u);
    EXPECT_EQ(state.lightingLuts.count(101), 1u);

    draw.view.lighting_luts = {};
    Fast::BindPicaGlTextures(state, draw.view, 0);
    EXPECT_EQ(BoundOnUnit(13), state.emptyShadowTexture);
}

TEST_F(OglPicaTexturesTest, TheCacheDropsTheLeastRecentlySampledTexturesBeyondItsBound) {
    Fast::GfxRenderingAPIOGL::NativePicaState& state = State(*api);
    // Each texture takes 8 * 8 * 4 = 256 bytes, so the bound is 768 and the fourth upload exceeds
    // it.
    state.maxTextureBytes = 3 * 8 * 8 * 4;  // three 8 x 8 textures
    std::vector<std::vector<std::uint8_t>> images;
    // Image i is filled with the byte i, which gives each one different content and so an entry of
    // its own.
    for (int i = 0; i < 5; ++i) images.emplace_back(8 * 8 * 4, static_cast<std::uint8_t>(i));
    Draw draw;
    std::vector<GLuint> names;
    for (int i = 0; i < 4; ++i) {
        draw.textures = {View(images[i], 8, 8)};
        Fast::BindPicaGlTextures(state, draw.View(), static_cast<std::uint64_t>(i));
        names.push_back(BoundOnUnit(1));
        // Image 0 is used again before the fourth upload. The last uses are then frame 2 for
        // images 0 and 2 and frame 1 for image 1, which makes 1 the one to drop.
        if (i == 2) {
            draw.textures = {View(images[0], 8, 8)};  // texture 0 sampled again in frame 2
            Fast::BindPicaGlTextures(state, draw.View(), 2);
        }
    }
    EXPECT_EQ(state.textures.size(), 3u);
    EXPECT_EQ(state.textureBytes, 3u * 8 * 8 * 4);
    // Dropping an entry must also delete the GL texture, not just forget it.
    EXPECT_FALSE(glIsTexture(names[1]));  // sampled last in frame 1
    EXPECT_TRUE(glIsTexture(names[0]));
    EXPECT_TRUE(glIsTexture(names[3]));

    // Textures bound by the draw itself stay even when all are new.
    state.maxTextureBytes = 1;
    // A bound of one byte is below the size of a single texture, so whatever this draw does not
    // bind is dropped: images 0 and 2 go, and 3 and 4 remain.
    draw.textures = {View(images[4], 8, 8)};
    draw.textures.push_back(View(images[3], 8, 8));
    draw.textures[1].slot = 1;
    Fast::BindPicaGlTextures(state, draw.View(), 9);
    EXPECT_EQ(state.textures.size(), 2u);
    EXPECT_TRUE(glIsTexture(BoundOnUnit(1)));
    EXPECT_TRUE(glIsTexture(BoundOnUnit(2)));
}

}  // namespace
