/*
 * Checks the pipeline cache file format from both sides: files made by a separate Python script
 * must load or be refused, and a stored file must equal the script's own byte for byte. The suite
 * runs the script once into a shared temporary folder and hands it the same identity that the C++
 * calls use, so a mismatch there would make the good files fail too. The other tests need no
 * script: they cover refused store requests, the checksum arithmetic and the header built from
 * Vulkan device properties.
 */
#include "fast/backends/vulkan/shaders/gfx_vulkan_pipeline_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tavro_test/temp_dir.h"

namespace Fast::Renderer3ds {
namespace {

VulkanPipelineCacheHeader TestHeader() {
    VulkanPipelineCacheHeader header;
    header.vendorId = 0x10005;
    header.deviceId = 0x0;
    header.driverVersion = 0x5803004;
    // The bytes count up from 0xA0, so no two positions are equal and a shifted or reordered UUID
    // cannot pass as the right one.
    for (std::uint8_t i = 0; i < header.pipelineCacheUuid.size(); ++i) header.pipelineCacheUuid[i] = 0xA0 + i;
    return header;
}

// Two lowercase digits a byte, high nibble first, so 0xA0 becomes "a0"; the script receives the
// UUID in this form.
std::string UuidHex(const VulkanPipelineCacheHeader& header) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : header.pipelineCacheUuid) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PipelineCacheFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new tavro_test::TempDir();
        const VulkanPipelineCacheHeader header = TestHeader();
        // The arguments are positional: folder, vendor, device, driver version, UUID. The quotes
        // keep spaces in the two paths from splitting an argument in the shell.
        const std::string command = std::string(TAVRO_PYTHON3) + " '" + PIPELINE_CACHE_FIXTURE_SCRIPT + "' '" +
                                    folder_->Path().string() + "' " + std::to_string(header.vendorId) + " " +
                                    std::to_string(header.deviceId) + " " + std::to_string(header.driverVersion) + " " +
                                    UuidHex(header);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::filesystem::path Fixture(const char* name) { return folder_->Path() / name; }

    static inline tavro_test::TempDir* folder_ = nullptr;
};

TEST_F(PipelineCacheFilesTest, FilesOfAnIndependentWriterLoadOrAreRejected) {
    struct Case {
        const char* file;
        bool loads;
        std::size_t payload;
    };
    const Case cases[] = {
        {"one_byte.bin", true, 1},
        {"valid.bin", true, 4096},
        {"header_only.bin", false, 0},         // exactly 56 bytes
        {"exact_limit_header.bin", false, 0},  // a header that states an empty payload
        {"size_mismatch.bin", false, 0},       // stated size is not the file size minus 56
        {"flipped_byte.bin", false, 0},        // checksum
        {"changed_driver.bin", false, 0},      // identity
        {"bad_magic.bin", false, 0},           //
        {"trailing_byte.bin", false, 0},       // stated size one short of the file's
        {"over_limit.bin", false, 0},          // 64 MiB plus one
        {"missing.bin", false, 0},             //
    };
    for (const Case& c : cases) {
        // Starts with three bytes so that both outcomes are visible: a refused load has to empty
        // the vector, and a good one has to replace it, giving size 1 and not 4 for one_byte.bin.
        std::vector<std::uint8_t> payload{1, 2, 3};
        EXPECT_EQ(LoadPipelineCacheData(Fixture(c.file), TestHeader(), payload, kVulkanPipelineCacheLimit), c.loads)
            << c.file;
        EXPECT_EQ(payload.size(), c.payload) << c.file;
    }
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(LoadPipelineCacheData(Fixture("one_byte.bin"), TestHeader(), payload, kVulkanPipelineCacheLimit));
    EXPECT_EQ(payload, std::vector<std::uint8_t>{0x5A});
    // The NRI limit admits what the Vulkan one refuses only by size; this file is not a valid cache.
    EXPECT_FALSE(LoadPipelineCacheData(Fixture("over_limit.bin"), TestHeader(), payload, kNriPipelineCacheLimit));
}

TEST_F(PipelineCacheFilesTest, StoredFilesMatchTheIndependentWriterByteForByte) {
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(LoadPipelineCacheData(Fixture("valid.bin"), TestHeader(), payload, kVulkanPipelineCacheLimit));
    const tavro_test::TempDir out;
    const std::filesystem::path path = out.Path() / "pipeline_cache.bin";
    // A successful store has to clear the text, not just leave it alone.
    std::string error = "stale";
    ASSERT_TRUE(StorePipelineCacheData(path, TestHeader(), payload, &error, kVulkanPipelineCacheLimit)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadFile(path), ReadFile(Fixture("valid.bin")));
}

TEST(PipelineCacheData, StoreRefusesAnEmptyPathOrPayloadAndAnOversizedOne) {
    const tavro_test::TempDir out;
    const std::vector<std::uint8_t> payload(9, 7);
    struct Case {
        std::filesystem::path path;
        std::size_t bytes;
        std::uint64_t limit;
    };
    // Each row breaks one rule only: no path, no bytes, then 9 bytes against a limit of 8.
    const Case cases[] = {{{}, 9, 64}, {out.Path() / "a.bin", 0, 64}, {out.Path() / "b.bin", 9, 8}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(StorePipelineCacheData(c.path, TestHeader(), std::span(payload).first(c.bytes), &error, c.limit));
        EXPECT_EQ(error, "invalid pipeline cache path or size");
    }
    // The refusal comes before any file is created, so not even an empty a.bin or b.bin is left
    // behind.
    EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
}

TEST(PipelineCacheData, ChecksumStartsFromTheFormatsOffsetBasis) {
    EXPECT_EQ(PipelineCacheChecksum({}), 0x14650FB0739D0383ull);
    const std::uint8_t a[] = {'a'};
    // One step is xor first, then multiply modulo 2^64; the other order would give a different
    // value for the same byte.
    EXPECT_EQ(PipelineCacheChecksum(a), (0x14650FB0739D0383ull ^ 'a') * 0x100000001B3ull);
}

TEST(PipelineCacheData, HeaderTakesTheAdaptersIdentity) {
    VkPhysicalDeviceProperties properties{};
    properties.vendorID = 1;
    properties.deviceID = 2;
    properties.driverVersion = 3;
    // Setting the last of the 16 bytes catches a UUID copy that stops early.
    properties.pipelineCacheUUID[15] = 9;
    const VulkanPipelineCacheHeader header = MakePipelineCacheHeader(properties);
    EXPECT_EQ(header.headerVersion, 1u);
    EXPECT_EQ(header.vendorId, 1u);
    EXPECT_EQ(header.deviceId, 2u);
    EXPECT_EQ(header.driverVersion, 3u);
    EXPECT_EQ(header.pipelineCacheUuid[15], 9u);
}

}  // namespace
}  // namespace Fast::Renderer3ds
