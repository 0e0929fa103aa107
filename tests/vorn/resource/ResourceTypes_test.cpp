/*
 * Checks what each resource type holds after a load: parsed JSON, shader text, decoded texture
 * pixels and font bytes, with the size and pointer it reports. Most cases mount the fixture
 * folder, load through the manager and cast to the concrete type. Failed loads are followed
 * through the null result, the log and the cached failure. Two cases build a texture and a font
 * directly to pin the state before anything is loaded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "resource_test_support.h"
#include "vorn/resource/ResourceInitData.h"
#include "vorn/resource/type/Font.h"
#include "vorn/resource/type/GuiTexture.h"
#include "vorn/resource/type/Json.h"
#include "vorn/resource/type/Shader.h"

namespace {

using vorn_resource_test::IsLoadFailed;
using vorn_resource_test::ResourceTest;

TEST_F(ResourceTest, JsonResourceAllowsComments) {
    ASSERT_TRUE(Mount({Res().string()}));
    // The cast gives null both for a failed load and for a resource of another type, so the next
    // assertion covers both.
    const auto json = std::dynamic_pointer_cast<Vorn::Json>(Manager()->LoadResource(std::string("comments.json")));
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(json->Data["b"], 2);
    // The size of the whole file, text after the zero byte included.
    EXPECT_EQ(json->GetPointerSize(), 46u);
    EXPECT_EQ(json->GetRawPointer(), &json->Data);
}

TEST_F(ResourceTest, ShaderKeepsItsZeroByte) {
    ASSERT_TRUE(Mount({Res().string()}));
    const auto shader = std::dynamic_pointer_cast<Vorn::Shader>(Manager()->LoadResource(std::string("sh.glsl")));
    ASSERT_NE(shader, nullptr);
    // The length 4 is needed: built from the literal alone, the expected string would stop at the
    // zero byte and hold three characters.
    EXPECT_EQ(shader->Text, std::string("abc\0", 4));
    EXPECT_EQ(shader->GetPointerSize(), 4u);
}

TEST_F(ResourceTest, GuiTexturePixelsMatchTheEncoder) {
    ASSERT_TRUE(Mount({Res().string()}));
    const auto texture = std::dynamic_pointer_cast<Vorn::GuiTexture>(Manager()->LoadResource(std::string("a.png")));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Width, 3);
    EXPECT_EQ(texture->Height, 2);
    // The reported size is that of the encoded PNG file, not of the pixels. Using it to bound a
    // read of GetPointer() would be wrong; the pixel buffer is Width * Height * 4 bytes.
    EXPECT_EQ(texture->GetPointerSize(), std::filesystem::file_size(Res() / "a.png"));
    const std::string expected = vorn_test::ReadFile(Res() / "a.rgba");
    // 3 x 2 pixels at four bytes each make 24 bytes; a reference file of another size would make
    // the comparison below meaningless.
    ASSERT_EQ(expected.size(), 3u * 2u * 4u);
    EXPECT_EQ(std::memcmp(texture->GetPointer(), expected.data(), expected.size()), 0);
}

TEST_F(ResourceTest, GuiTextureBehindAHeaderDoesNotDecode) {
    ASSERT_TRUE(Mount({Res().string()}));
    vorn_test::LogCapture log;
    EXPECT_EQ(Manager()->LoadResource(std::string("headed.png")), nullptr);
    EXPECT_EQ(log.Count("error Error loading imgui texture "), 1u);
    // The failure is remembered in the cache, not just returned as null.
    EXPECT_TRUE(IsLoadFailed(Manager()->CheckCache(std::string("headed.png"))));
}

TEST(GuiTextureTest, MadeWithoutInitData) {
    Vorn::GuiTexture texture;
    EXPECT_EQ(texture.GetInitData(), nullptr);
    EXPECT_EQ(texture.GetPointer(), nullptr);
    EXPECT_FALSE(texture.IsDirty());
    // Marking works on an object that was never in the cache and needs no init data.
    texture.Dirty();
    EXPECT_TRUE(texture.IsDirty());
}

TEST(FontTest, AnUnfilledFontHoldsNothingAndFreesNothing) {
    // A destructor freeing an unset pointer would show under the address sanitizer.
    auto font = std::make_unique<Vorn::Font>();
    EXPECT_EQ(font->GetInitData(), nullptr);
    EXPECT_EQ(font->GetPointer(), nullptr);
    EXPECT_EQ(font->GetRawPointer(), nullptr);
    EXPECT_EQ(font->GetPointerSize(), 0u);
    font.reset();
}

TEST_F(ResourceTest, FontBehindAHeaderKeepsTheBodyOnly) {
    ASSERT_TRUE(Mount({Res().string()}));
    const auto font = std::dynamic_pointer_cast<Vorn::Font>(Manager()->LoadResource(std::string("font.ttf")));
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->GetPointerSize(), 10u);
    // The body holds the bytes 0 to 9, each equal to its index, so any header byte left in front
    // would shift them and fail at once.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<char*>(font->GetPointer())[i], i);
}

TEST_F(ResourceTest, MalformedFilesEndAsFailedLoads) {
    ASSERT_TRUE(Mount({Res().string()}));
    vorn_test::LogCapture log;
    for (const char* path : {"syntax.json", "typed.json", "untyped.json", "meta_syntax.json", "exact64.json"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Manager()->LoadResource(std::string(path)), nullptr);
        EXPECT_EQ(Manager()->LoadResourceAsync(std::string(path)).get(), nullptr);
        EXPECT_TRUE(IsLoadFailed(Manager()->CheckCache(std::string(path))));
        // Two messages per path: the synchronous and the asynchronous load each read the file, so
        // a remembered failure does not stop a new attempt. CheckCache adds none. The path and
        // colon in the text keep the counts of different files apart.
        EXPECT_EQ(log.Count(std::string("error Failed to read resource ") + path + ": "), 2u);
    }
}

}  // namespace
