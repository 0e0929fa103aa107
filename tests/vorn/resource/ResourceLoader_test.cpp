/*
 * Tests how a file becomes a resource: the loader reads a description (type, format, version, byte
 * order, id) from a binary header, an XML root or a companion file, then picks the factory
 * registered for that format, type and version to decode the body. The plain tests use a loader of
 * their own, while the ResourceTest ones mount the test archive and go through the manager.
 * Failures are expected to return null and log an error, and the log texts are matched, so
 * rewording a message breaks these tests.
 */
#include "vorn/resource/ResourceLoader.h"

#include <gtest/gtest.h>

#include "resource_test_support.h"
#include "vorn/resource/File.h"
#include "vorn/resource/Resource.h"
#include "vorn/resource/ResourceInitData.h"
#include "vorn/resource/factory/ResourceFactoryBinaryJsonV0.h"
#include "vorn/resource/type/Json.h"

namespace {

using vorn_resource_test::JsonText;
using vorn_resource_test::ResourceTest;

// Builds a file in memory as if an archive had delivered it. Reader stays null and ReaderOffset
// stays 0, so the body starts at the first byte, with no header before it.
std::shared_ptr<Vorn::File> FileOf(const std::string& bytes) {
    auto file = std::make_shared<Vorn::File>();
    file->Buffer = std::make_shared<std::vector<char>>(bytes.begin(), bytes.end());
    file->IsLoaded = true;
    return file;
}

// Each byte is one ASCII character: 0x51 'Q', 0x54 'T', 0x45 'E', 0x58 'X'.
TEST(ResourceLoaderTest, DecodesTypeCodesMostSignificantByteFirst) {
    EXPECT_EQ(Vorn::ResourceLoader::DecodeASCII(0x51544558), "QTEX");
    EXPECT_EQ(Vorn::ResourceLoader::DecodeASCII(0x4A534F4E), "JSON");
}

TEST(ResourceLoaderTest, RegistersTheBuiltInFactories) {
    Vorn::ResourceLoader loader;
    EXPECT_EQ(loader.GetResourceType("Json"), 0x4A534F4Eu);
    EXPECT_EQ(loader.GetResourceType("Shader"), 0x53484144u);
    // An unregistered name gives type 0, which leaves "Texture" free for the next test to
    // register.
    EXPECT_EQ(loader.GetResourceType("Texture"), 0u);
    EXPECT_NE(loader.GetFactory(0, "Json", 0), nullptr);
    EXPECT_NE(loader.GetFactory(0, 0x53484144, 0), nullptr);
}

TEST(ResourceLoaderTest, RegistrationConflictsKeepTheFirstEntry) {
    vorn_test::LogCapture log;
    Vorn::ResourceLoader loader;
    const auto first = std::make_shared<Vorn::ResourceFactoryBinaryJsonV0>();
    const auto second = std::make_shared<Vorn::ResourceFactoryBinaryJsonV0>();
    ASSERT_TRUE(loader.RegisterResourceFactory(first, 0, "Texture", 0x51544558, 0));

    EXPECT_FALSE(loader.RegisterResourceFactory(second, 0, "Texture", 0x51544558, 0));
    // The key is format, decimal type and version run together: "0", "1364477272" (0x51544558) and
    // "0".
    EXPECT_EQ(log.Count("error Failed to register resource factory: factory with key 013644772720 already exists"),
              1u);
    // Version 1 makes the key new, so only the name can conflict: "Texture" already stands for
    // 0x51544558.
    EXPECT_FALSE(loader.RegisterResourceFactory(second, 0, "Texture", 0x12345678, 1));
    EXPECT_EQ(log.Count("error Failed to register resource factory: conflicting types for name Texture"), 1u);

    EXPECT_EQ(loader.GetResourceType("Texture"), 0x51544558u);
    EXPECT_EQ(loader.GetFactory(0, "Texture", 0), first);
    // A duplicate key still enters a new type name.
    EXPECT_FALSE(loader.RegisterResourceFactory(second, 0, "Alias", 0x51544558, 0));
    // A false return therefore does not mean that nothing changed: the factory is refused but the
    // name is kept.
    EXPECT_EQ(loader.GetResourceType("Alias"), 0x51544558u);
}

TEST(ResourceLoaderTest, MissingFactoriesAndNamesAreLogged) {
    vorn_test::LogCapture log;
    Vorn::ResourceLoader loader;
    // The lookup is by format, type and version together, and the message shows the type both as
    // text and as hex.
    EXPECT_EQ(loader.GetFactory(0, 0x51544558, 1), nullptr);
    EXPECT_EQ(log.Count("error GetFactory failed to find an import factory for resource of type QTEX as hex: "
                        "0x51544558. Format: 0, Version: 1"),
              1u);
    // A name is turned into a type first, so an unknown one fails with its own message.
    EXPECT_EQ(loader.GetFactory(0, "Nope", 0), nullptr);
    EXPECT_EQ(log.Count("error Could not find resource type for name Nope"), 1u);
}

TEST(ResourceLoaderTest, LoadWithoutFileFails) {
    vorn_test::LogCapture log;
    Vorn::ResourceLoader loader;
    // A null file is a normal failure, logged once, and must not be dereferenced.
    EXPECT_EQ(loader.LoadResource("x", nullptr), nullptr);
    EXPECT_EQ(log.Count("error Failed to load resource: File not loaded"), 1u);
}

TEST_F(ResourceTest, BinaryHeadersGiveTheirRecord) {
    ASSERT_TRUE(Mount({Res().string()}));
    const auto loader = Manager()->GetResourceLoader();
    struct Case {
        const char* path;
        Vorn::Endianness order;
        bool custom;
        uint64_t id;
        const char* body;
    };
    // The first two files yield the same id from opposite byte orders, which shows that the
    // header's numbers are read in the order the header declares.
    for (const Case& c : {Case{"le.json", Vorn::Endianness::LittleEndian, true, 0x1122334455667788, R"({"order":"little"})"},
                          Case{"be.json", Vorn::Endianness::BigEndian, false, 0x1122334455667788, R"({"order":"big"})"},
                          Case{"order7.json", Vorn::Endianness::BigEndian, false, 0x0102030405060708, R"({"order":7})"}}) {
        SCOPED_TRACE(c.path);
        // Fetches the raw file only; the header is parsed by the separate call below, so its
        // fields can be checked before the full load at the end of the loop.
        const auto file = Manager()->LoadFileProcess(std::string(c.path));
        ASSERT_NE(file, nullptr);
        const auto initData = loader->ReadResourceInitDataLegacy(c.path, file);
        ASSERT_NE(initData, nullptr);
        // Parsing moves the offset past the 64-byte header, to where the body begins.
        EXPECT_EQ(file->ReaderOffset, 64u);
        EXPECT_EQ(initData->Path, c.path);
        EXPECT_EQ(initData->Format, 0u);
        EXPECT_EQ(initData->ByteOrder, c.order);
        EXPECT_EQ(initData->IsCustom, c.custom);
        EXPECT_EQ(initData->Type, 0x4A534F4Eu);
        EXPECT_EQ(initData->ResourceVersion, 0);
        EXPECT_EQ(initData->Id, c.id);
        EXPECT_EQ(JsonText(Manager()->LoadResource(std::string(c.path))), c.body);
    }
}

// The limit is exact: 63 bytes are refused, while 64 bytes are a complete header with an empty
// body.
TEST_F(ResourceTest, HeaderSizeCheckAt63And64Bytes) {
    ASSERT_TRUE(Mount({Res().string()}));
    vorn_test::LogCapture log;
    const auto loader = Manager()->GetResourceLoader();
    EXPECT_EQ(loader->ReadResourceInitDataLegacy("short63.bin", Manager()->LoadFileProcess(std::string("short63.bin"))),
              nullptr);
    EXPECT_EQ(log.Count("error Failed to parse ResourceInitData, buffer size too small. File: short63.bin. Got 63 "
                        "bytes and needed 64 bytes."),
              1u);
    EXPECT_NE(loader->ReadResourceInitDataLegacy("exact64.json", Manager()->LoadFileProcess(std::string("exact64.json"))),
              nullptr);
    // The empty body does not parse as JSON: the load fails without raising.
    EXPECT_EQ(Manager()->LoadResource(std::string("exact64.json")), nullptr);
    // The failure itself is kept in the cache, as an entry distinct from a loaded resource.
    EXPECT_TRUE(vorn_resource_test::IsLoadFailed(Manager()->CheckCache(std::string("exact64.json"))));
}

TEST_F(ResourceTest, XmlRootDescribesTheFile) {
    ASSERT_TRUE(Mount({Res().string()}));
    vorn_test::LogCapture log;
    const auto loader = Manager()->GetResourceLoader();
    const auto initData = loader->ReadResourceInitDataLegacy("root.xml", Manager()->LoadFileProcess(std::string("root.xml")));
    ASSERT_NE(initData, nullptr);
    // Format 1 marks XML where the binary headers give 0, and it is part of the factory lookup.
    // That is why this JSON type finds no factory below.
    EXPECT_EQ(initData->Format, 1u);
    EXPECT_TRUE(initData->IsCustom);
    EXPECT_EQ(initData->Type, 0x4A534F4Eu);
    EXPECT_EQ(initData->ResourceVersion, 3);
    EXPECT_EQ(initData->Id, 0xDEADBEEFDEADBEEFu);

    // No factory of this system reads XML.
    EXPECT_EQ(Manager()->LoadResource(std::string("root.xml")), nullptr);
    EXPECT_EQ(log.Count("error GetFactory failed to find an import factory for resource of type JSON as hex: "
                        "0x4A534F4E. Format: 1, Version: 3"),
              1u);
    EXPECT_EQ(log.Count("error LoadResource failed to find factory for the resource at path: root.xml"), 1u);

    // An unrecognised root still yields a description, with type 0 and version 0, so the load
    // fails at the factory lookup and not at parsing.
    EXPECT_EQ(Manager()->LoadResource(std::string("unknown_root.xml")), nullptr);
    EXPECT_EQ(log.Count("as hex: 0x0. Format: 1, Version: 0"), 1u);

    EXPECT_EQ(Manager()->LoadResource(std::string("broken.xml")), nullptr);
    // The expected text stops before the parser's own wording, which is left unchecked.
    EXPECT_EQ(log.Count("error Failed to parse XML file broken.xml. Error: "), 1u);
}

TEST_F(ResourceTest, CompanionFilesDescribeAndRedirect) {
    ASSERT_TRUE(Mount({Res().string()}));
    vorn_test::LogCapture log;
    EXPECT_EQ(JsonText(Manager()->LoadResource(std::string("comments.json"))), R"({"a":1,"b":2})");
    EXPECT_EQ(JsonText(Manager()->LoadResource(std::string("moved.json"))), R"({"moved":true})");

    EXPECT_EQ(Manager()->LoadResource(std::string("redirect.bin")), nullptr);
    // The error names the path that was asked for.
    EXPECT_EQ(log.Count("error Failed to load file at path redirect.bin."), 1u);
}

TEST_F(ResourceTest, CallersInitDataIsUsedUnchanged) {
    ASSERT_TRUE(Mount({Res().string()}));
    auto initData = Vorn::ResourceLoader::CreateDefaultResourceInitData();
    initData->Path = "target/real.json";
    // The type must be set by hand, because with init data supplied nothing is read from the file
    // to find it; the factory is chosen from this record.
    initData->Type = 0x4A534F4E;
    const auto resource = Manager()->GetResourceLoader()->LoadResource(
        "target/real.json", FileOf(R"({"given": 1})"), initData);
    EXPECT_EQ(JsonText(resource), R"({"given":1})");
    // The resource keeps the very object passed in, so the caller and the resource share it.
    EXPECT_EQ(resource->GetInitData(), initData);
}

}  // namespace
