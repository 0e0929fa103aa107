/*
 * Loads texture files through the real resource manager and checks the parsed fields, the
 * ownership of the pixels and the handling of broken files. A Python script writes the files into
 * a directory made for the test; the context then opens that directory and the texture factories
 * are registered, after which Load can be used. Only the last test does without this fixture and
 * builds a texture by hand.
 */
#include "fast/texture/Texture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fast/texture/ResourceFactoryBinaryTexture.h"
#include "vorn/Context.h"
#include "vorn/resource/ResourceInitData.h"
#include "vorn/resource/ResourceLoader.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn_test_support.h"

namespace {

class TextureTest : public vorn_test::AppDirectoryTest {
protected:
    // The order matters: the base class comes first, then the files, then the resource manager
    // that reads them, and the factories last because they register with its loader.
    void SetUp() override {
        AppDirectoryTest::SetUp();
        std::filesystem::create_directories(Dir() / "res");
        int exitCode = -1;
        // Dropping the first argument leaves the script path in sys.argv[0] and the output
        // directory in sys.argv[1], as if the script had been started directly.
        const std::string output = vorn_test::RunPython(
            "import runpy, sys; sys.argv = sys.argv[1:]; runpy.run_path(sys.argv[0], run_name='__main__')",
            {FAST_TEXTURE_FIXTURE_SCRIPT, (Dir() / "res").string()}, &exitCode);
        ASSERT_EQ(exitCode, 0) << output;
        Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Texture Test", "texture_test", "c.json");
        ASSERT_TRUE(context->InitResourceManager({(Dir() / "res").string()}, {}, 1, false));
        // As the launcher does once the resource manager is up.
        ASSERT_TRUE(Fast::RegisterTextureFactories(*Manager()->GetResourceLoader()));
    }

    static std::shared_ptr<Vorn::ResourceManager> Manager() {
        return Vorn::Context::GetRawInstance()->GetResourceManager();
    }
    // Null means either that the load failed or that the resource is not a Fast::Texture.
    static std::shared_ptr<Fast::Texture> Load(const std::string& path) {
        return std::dynamic_pointer_cast<Fast::Texture>(Manager()->LoadResource(path));
    }
};

TEST_F(TextureTest, LauncherRegistrationCoversBothVersions) {
    const auto loader = Manager()->GetResourceLoader();
    EXPECT_EQ(loader->GetResourceType("Texture"), 0x51544558u);
    EXPECT_NE(loader->GetFactory(0, "Texture", 0), nullptr);
    EXPECT_NE(loader->GetFactory(0, "Texture", 1), nullptr);
    // Fetched before the second registration, to show that the refused attempt leaves the existing
    // factory in place. Both versions are refused, hence two log messages.
    const auto first = loader->GetFactory(0, 0x51544558, 1);

    vorn_test::LogCapture log;
    EXPECT_FALSE(Fast::RegisterTextureFactories(*loader));
    EXPECT_EQ(log.Count("already exists"), 2u);
    EXPECT_EQ(loader->GetFactory(0, 0x51544558, 1), first);
}

TEST_F(TextureTest, ReadsTheFieldsOfBothVersions) {
    struct Case {
        const char* path;
        uint32_t type;
        uint16_t width;
        uint16_t height;
        uint32_t flags;
        float hScale;
        float vScale;
        uint32_t size;
        std::size_t offset;
        Vorn::Endianness order;
    };
    using Vorn::Endianness;
    // Version 0 files yield flags 0 and scales of 1. In version 1 the pixels start at 92 instead
    // of 80, and the 12 extra bytes are the size of the 32-bit flags and two floats.
    for (const Case& c : {
             Case{"v0_empty.tex", 3, 4, 4, 0, 1.0f, 1.0f, 0, 80, Endianness::LittleEndian},
             Case{"v0_le.tex", 3, 2, 2, 0, 1.0f, 1.0f, 16, 80, Endianness::LittleEndian},
             // Only the low 16 bits of the sizes are kept.
             Case{"v0_be.tex", 3, 0x2345, 0x0002, 0, 1.0f, 1.0f, 16, 80, Endianness::BigEndian},
             Case{"v1_le.tex", 7, 8, 2, 0x10, 2.0f, 0.5f, 16, 92, Endianness::LittleEndian},
             Case{"v1_be.tex", 7, 8, 2, 0x01020304, 2.0f, 0.5f, 16, 92, Endianness::BigEndian},
         }) {
        SCOPED_TRACE(c.path);
        const auto texture = Load(c.path);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetInitData()->ByteOrder, c.order);
        EXPECT_EQ(texture->Type, c.type);
        EXPECT_EQ(texture->Width, c.width);
        EXPECT_EQ(texture->Height, c.height);
        EXPECT_EQ(texture->Flags, c.flags);
        EXPECT_EQ(texture->HByteScale, c.hScale);
        EXPECT_EQ(texture->VByteScale, c.vScale);
        EXPECT_EQ(texture->GetPointerSize(), c.size);
        ASSERT_NE(texture->Buffer, nullptr);
        // The pixels are the last thing in the file. For v0_empty.tex the buffer ends at byte 80,
        // so GetPointer is one past its end and must not be read; the loop below then runs zero
        // times.
        EXPECT_EQ(texture->Buffer->size(), c.offset + c.size);
        // The pixels are not copied: they sit in the file buffer the texture keeps.
        EXPECT_EQ(texture->GetPointer(), reinterpret_cast<unsigned char*>(texture->Buffer->data()) + c.offset);
        for (uint32_t i = 0; i < c.size; ++i) EXPECT_EQ(texture->GetPointer()[i], i);
    }
}

TEST_F(TextureTest, PixelsOutliveTheCache) {
    auto texture = Load("v0_le.tex");
    ASSERT_NE(texture, nullptr);
    Manager()->UnloadResource(std::string("v0_le.tex"));
    Vorn::Context::DestroyInstance();
    // With the cache entry and the context gone, this is the sole owner, and the pixels must still
    // be readable through the buffer it holds.
    EXPECT_EQ(texture.use_count(), 1);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(texture->GetPointer()[i], i);
}

TEST_F(TextureTest, MalformedTexturesFailToLoad) {
    vorn_test::LogCapture log;
    for (const char* path : {"v1_nan.tex", "v1_short.tex", "v0_overlong.tex", "v0_64.tex"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Load(path), nullptr);
        // A failed load is remembered: the cache holds an error value for the path rather than a
        // resource.
        const auto entry = Manager()->CheckCache(std::string(path));
        ASSERT_TRUE(std::holds_alternative<Vorn::ResourceManager::ResourceLoadError>(entry));
        EXPECT_EQ(std::get<Vorn::ResourceManager::ResourceLoadError>(entry),
                  Vorn::ResourceManager::ResourceLoadError::LoadFailed);
    }
    // Where the text ends after the colon, only the resource name is pinned and the reason is left
    // open. The overlong file claims just one byte more than it has, 17 against 16, which tests
    // the exact limit.
    EXPECT_EQ(log.Count("Failed to read resource v1_nan.tex: BinaryReader::ReadFloat(): Error reading stream"), 1u);
    EXPECT_EQ(log.Count("Failed to read resource v1_short.tex: "), 1u);
    EXPECT_EQ(log.Count("Texture v0_overlong.tex declares 17 bytes of image data but only 16 follow its fields"), 1u);
    EXPECT_EQ(log.Count("Failed to read resource v0_64.tex: "), 1u);
}

// Here the pixels come from ImageData and not from a file buffer. The array is handed over to the
// texture, so the test does not delete it.
TEST(TextureOwnershipTest, OwnsItsDataWithoutABuffer) {
    Fast::Texture texture(nullptr);
    texture.ImageData = new unsigned char[8];
    texture.ImageDataSize = 8;
    EXPECT_EQ(texture.GetRawPointer(), texture.ImageData);
}

}  // namespace
