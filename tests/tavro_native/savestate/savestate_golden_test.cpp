#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "savestate_test_support.h"
#include "tavro_native/savestate/native_a32_savestate_io.h"
#include "tavro_native/savestate/savestate_container.h"
#include "tavro_native/savestate/savestate_detail.h"
#include "tavro_test/temp_dir.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Zero runs, a repeating table and noisy words, as guest memory holds them.
Bytes GuestLike(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size, 0);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; i += 64) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        for (std::size_t j = i; j < i + 64 && j < size; ++j) {
            if (x % 4 == 1) bytes[j] = static_cast<std::uint8_t>(j & 0x3f);
            if (x % 4 == 2) bytes[j] = static_cast<std::uint8_t>(x >> ((j & 3) * 8));
        }
    }
    return bytes;
}

// Every kind of value the writer meets, two memory regions (the large one past the size where
// compression runs on several workers), and members on both sides of "process".
json GoldenDocument(std::size_t largeBytes) {
    return {{"format", "tavro_native_a32_savestate_v1"},
            {"compatibility", {{"runtime_state_abi", "tavro-native-a32-state-v1"}, {"process_name", "sondrel"}}},
            {"ctr_host", {{"handles", json::array({1, 2, 300, 70000, 5000000000ull})}, {"name", "host"}}},
            {"dsp_hle", {{"phase", -0.5}, {"pipes", json::binary(GuestLike(3000, 3))}}},
            {"process",
             {{"memory",
               {{"format", "tavro_native_a32_memory_state_v1"},
                {"write_generation", 77},
                {"regions", json::array({{{"base_address", 0x100000}, {"bytes", json::binary(GuestLike(65536, 5))},
                                          {"name", "code"}, {"writable", false}},
                                         {{"base_address", 0x20000000}, {"bytes", json::binary(GuestLike(largeBytes, 9))},
                                          {"name", "data"}, {"writable", true}}})}}},
              {"threads", json::array({{{"pc", 0x1000}, {"sp", -16}}})}}},
            {"runtime", {{"frame_count", 600}, {"timing", nullptr}, {"ok", true}}}};
}

struct Golden {
    std::size_t largeBytes;
    std::uint64_t fileBytes;
    std::uint64_t fileHash;
    std::uint64_t documentBytes;
    std::uint64_t fingerprint;
};

constexpr Golden kGoldenCases[] = {
    {1000, 2860, 0x5AC02DA0D51F3A59ull, 69970, 0x97E3EC0623EA2C5Full},
    {12u << 20, 428131, 0x3D9A8FBFFCA2EA74ull, 12651884, 0x768D5824DCA184DDull},
};

void ExpectGoldenFile(const std::filesystem::path& path, const TavroNativeGame::NativeA32SavestateIoResult& io,
                      const Golden& golden) {
    const Bytes file = savestate_test::ReadBytes(path);
    EXPECT_EQ(file.size(), golden.fileBytes) << golden.largeBytes;
    EXPECT_EQ(TavroNativeGame::SavestateDetail::Fnv1a64(file), golden.fileHash) << golden.largeBytes;
    EXPECT_EQ(io.file_bytes, golden.fileBytes) << golden.largeBytes;
    EXPECT_EQ(io.document_bytes, golden.documentBytes) << golden.largeBytes;
    EXPECT_EQ(io.semantic_fingerprint, golden.fingerprint) << golden.largeBytes;
}

// The exact files of today's writer: a change in any byte of the container, the encoding, the
// compression or the fingerprint shows here.
TEST(SavestateGolden, FilesAndFingerprintsStayByteForByte) {
    tavro_test::TempDir dir;
    for (const Golden& golden : kGoldenCases) {
        json document = GoldenDocument(golden.largeBytes);
        const std::filesystem::path path = dir.Path() / "golden.tavrosav";
        TavroNativeGame::NativeA32SavestateIoResult io;
        std::string error;
        ASSERT_TRUE(TavroNativeGame::WriteNativeA32StateDocument(document, path, 0.0, &io, &error)) << error;
        ExpectGoldenFile(path, io, golden);
    }
}

// A save names the guest memory through stand-ins instead of copying it into the document: the file
// is the same whatever the stand-ins' pieces (small ones gathered, large ones read in place, cut
// anywhere), and a one-byte binary that stands for nothing stays itself.
TEST(SavestateGolden, StandInImagesWriteTheFilesOfTheBytesTheyName) {
    // Piece lengths cut from the front of each image in turn; the rest is the last piece.
    const std::vector<std::vector<std::size_t>> cuts = {{}, {1, 0, 70000}, {65535, 65536, 3}, {200000, 17}};
    tavro_test::TempDir dir;
    for (const Golden& golden : kGoldenCases) {
        for (const auto& cut : cuts) {
            json document = GoldenDocument(golden.largeBytes);
            document["runtime"]["marker"] = json::binary({0x5a});
            std::vector<Bytes> kept;
            std::vector<TavroNativeGame::NativeA32StateImage> images;
            for (json& region : document["process"]["memory"]["regions"]) {
                kept.push_back(region["bytes"].get_binary());
                region["bytes"] = json::binary({0});
                std::span<const std::uint8_t> rest(kept.back());
                TavroNativeGame::NativeA32StateImage image{region["bytes"].get_binary().data(), {}};
                for (const std::size_t length : cut) {
                    const std::size_t taken = std::min(length, rest.size());
                    image.pieces.push_back(rest.first(taken));
                    rest = rest.subspan(taken);
                }
                image.pieces.push_back(rest);
                images.push_back(std::move(image));
            }
            json expected = GoldenDocument(golden.largeBytes);
            expected["runtime"]["marker"] = json::binary({0x5a});
            const std::filesystem::path plain = dir.Path() / "plain.tavrosav";
            const std::filesystem::path path = dir.Path() / "images.tavrosav";
            TavroNativeGame::NativeA32SavestateIoResult plainIo;
            TavroNativeGame::NativeA32SavestateIoResult io;
            std::string error;
            ASSERT_TRUE(TavroNativeGame::WriteNativeA32StateDocument(expected, plain, 0.0, &plainIo, &error)) << error;
            ASSERT_TRUE(TavroNativeGame::WriteNativeA32StateDocument(document, path, 0.0, &io, &error, images))
                << error;
            EXPECT_EQ(savestate_test::ReadBytes(path), savestate_test::ReadBytes(plain)) << golden.largeBytes;
            EXPECT_EQ(io.semantic_fingerprint, plainIo.semantic_fingerprint) << golden.largeBytes;
            EXPECT_EQ(io.document_bytes, plainIo.document_bytes) << golden.largeBytes;
        }
    }
}

}  // namespace
