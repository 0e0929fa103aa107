/*
 * Checks the savestate's MessagePack code against nlohmann::json, then the fingerprints and round
 * trips of files written with it. Input bytes are built by hand or by the library, and Outcome
 * runs one parser over them and turns the document or the exception into a string, so equal
 * strings mean equal behaviour. Where a parser leaves a large binary in its own storage,
 * PutImageBack has to restore it before the document is encoded. The later tests search raw bytes
 * for members and write documents to a temporary directory to read them back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/savestate/messagepack_document.h"
#include "tavro_native/savestate/messagepack_member.h"
#include "tavro_native/savestate/savestate_container.h"
#include "tavro_test/temp_dir.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Builds a binary value with a four-byte big-endian length whatever the size: 5000 is 0x1388, so
// the value starts c6 00 00 13 88. The library picks a shorter header for that size, but Outcome
// encodes the parsed document again, so the header's width does not show in a comparison.
Bytes Bin32(std::size_t size, std::uint8_t fill) {
    Bytes out = {0xc6, static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                 static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    out.insert(out.end(), size, fill);
    return out;
}

// Fits texts of up to 31 bytes, since the length shares one byte with the tag 0xa0. The bit for 32
// is already set in the tag, so a text of 32 bytes would get the header of an empty string.
Bytes Str(const std::string& text) {
    Bytes out = {static_cast<std::uint8_t>(0xa0 | text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

enum class Parser { Library, Span, Owned, Image };

// Puts a region image left in its decoded storage back in place of its stand-in; false when no guest
// memory region holds the stand-in.
bool PutImageBack(json& document, TavroNativeGame::RegionImage& image) {
    for (json& region : document["process"]["memory"]["regions"]) {
        if (region["bytes"].get_binary().data() != image.stand_in) continue;
        const auto begin = image.storage.begin() + static_cast<std::ptrdiff_t>(image.offset);
        region["bytes"] = json::binary(Bytes(begin, begin + static_cast<std::ptrdiff_t>(image.size)));
        return true;
    }
    return false;
}

// The outcome of a parse as text: the document's MessagePack or the exception message.
std::string Outcome(Parser parser, const Bytes& bytes, bool* standIn = nullptr) {
    try {
        json document;
        if (parser == Parser::Library) {
            document = json::from_msgpack(bytes, true, true);
        } else if (parser == Parser::Span) {
            TavroNativeGame::ParseSavestateMessagePack(std::span<const std::uint8_t>(bytes), document);
        } else if (parser == Parser::Owned) {
            // A copy for this call alone, so whatever the parser does to its input, the next
            // parser gets the same bytes.
            Bytes owned = bytes;
            TavroNativeGame::ParseSavestateMessagePack(owned, document);
        } else {
            Bytes owned = bytes;
            TavroNativeGame::RegionImage image;
            TavroNativeGame::ParseSavestateMessagePack(owned, document, image);
            const bool used = image.stand_in != nullptr;
            // Reached only when the parse did not throw; after an exception the caller's flag
            // keeps its earlier value.
            if (standIn != nullptr) *standIn = used;
            if (used && !PutImageBack(document, image)) return "stand-in outside guest memory";
        }
        const Bytes encoded = json::to_msgpack(document);
        return "ok:" + std::string(encoded.begin(), encoded.end());
    } catch (const std::exception& exception) {
        return std::string("throw:") + exception.what();
    }
}

TEST(SavestateMessagePack, ParsesAsTheLibraryParserDoes) {
    json nested = {{"format", "x"},
                   {"regions", json::array({{{"bytes", json::binary(Bytes(5000, 3))}},
                                            {{"bytes", json::binary(Bytes(100, 4))}},
                                            {{"bytes", json::binary(Bytes(70000, 5))}}})},
                   {"small", json::binary(Bytes(4096, 6))}};
    const Bytes valid = json::to_msgpack(nested);
    Bytes truncated = valid;
    // The library writes object keys in sorted order, so "small" comes last and the cut falls
    // inside its 4096-byte binary: the header promises ten bytes more than are left.
    truncated.resize(truncated.size() - 10);
    Bytes trailing = valid;
    trailing.push_back(0x00);
    // A repeated key keeps its last value; the dropped binary must not land anywhere.
    const Bytes repeated = Concat({{0x82}, Str("a"), Bin32(6000, 1), Str("a"), Bin32(7000, 2)});
    // An ext value sends the bytes down the library's path, whatever its content.
    const Bytes withExt = Concat({{0x82}, Str("a"), Bin32(6000, 1), Str("e"), {0xd7, 0x5a, 0, 0, 0, 0, 0, 0, 0, 0}});
    const Bytes badKey = Concat({{0x81}, {0xc1}, Bin32(6000, 1)});
    const Bytes binKey = Concat({{0x81}, Bin32(5000, 1), Bin32(6000, 2)});
    // The largest binary first, last, alone, and beside others of about its size.
    const Bytes largestFirst = Concat({{0x92}, Bin32(90000, 1), Bin32(5000, 2)});
    const Bytes largestLast = Concat({{0x93}, Bin32(5000, 1), Str("x"), Bin32(90000, 2)});
    // Equal sizes leave no single largest binary; the fills 1, 2 and 3 would show two of them
    // changing places.
    const Bytes even = Concat({{0x93}, Bin32(30000, 1), Bin32(30000, 2), Bin32(30000, 3)});
    const std::vector<Bytes> cases = {valid,   truncated,    trailing,    repeated, withExt,        badKey,
                                      binKey,  largestFirst, largestLast, even,     Bin32(9000, 7)};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string expected = Outcome(Parser::Library, cases[i]);
        EXPECT_EQ(Outcome(Parser::Span, cases[i]), expected) << "case " << i;
        EXPECT_EQ(Outcome(Parser::Owned, cases[i]), expected) << "case " << i;
        EXPECT_EQ(Outcome(Parser::Image, cases[i]), expected) << "case " << i;
    }
}

// Only a guest memory region's image stays in the decoded storage behind a stand-in; the largest
// binary anywhere else (renderer pixels) is a binary value of the document as before.
TEST(SavestateMessagePack, OnlyAGuestMemoryImageStaysWhereItWasDecoded) {
    const auto state = [](json regions, json runtime) {
        return json{{"format", "tavro_native_a32_savestate_v1"},
                    {"process", {{"memory", {{"regions", std::move(regions)}, {"write_generation", 3}}}}},
                    {"runtime", std::move(runtime)}};
    };
    const json region = {{"base_address", 0x20000000}, {"bytes", json::binary(Bytes(200000, 9))}};
    const json smallRegion = {{"base_address", 0x100000}, {"bytes", json::binary(Bytes(5000, 8))}};
    const json pixels = {{"pixels", json::binary(Bytes(200000, 7))}};
    struct Case {
        const char* name;
        json document;
        bool standIn;
    };
    const Case cases[] = {
        {"one region", state(json::array({region}), json::object()), true},
        {"beside a smaller region", state(json::array({smallRegion, region}), {{"note", "x"}}), true},
        {"pixels the largest", state(json::array({smallRegion}), pixels), false},
        {"regions not an array", state(region, json::object()), false},
    };
    for (const Case& c : cases) {
        const Bytes bytes = json::to_msgpack(c.document);
        bool standIn = false;
        EXPECT_EQ(Outcome(Parser::Image, bytes, &standIn), Outcome(Parser::Library, bytes)) << c.name;
        EXPECT_EQ(standIn, c.standIn) << c.name;
    }
}

TEST(SavestateMessagePack, FindsTheLastMatchingMemberAlongAPath) {
    // The first k holds 1 at offset 3, m holds a nested map, and the second k holds 7 at offset
    // 14. The later value has to win, as it does when the library parses a repeated key.
    const Bytes bytes = Concat({{0x83}, Str("k"), {0x01}, Str("m"), Concat({{0x81}, Str("g"), {0xcd, 0x12, 0x34}}),
                                Str("k"), {0x07}});
    TavroNativeGame::MessagePackSpan found;
    ASSERT_TRUE(TavroNativeGame::FindMessagePackMember(bytes, {"k"}, &found));
    EXPECT_EQ(bytes[found.offset], 0x07);
    ASSERT_TRUE(TavroNativeGame::FindMessagePackMember(bytes, {"m", "g"}, &found));
    std::uint64_t value = 0;
    ASSERT_TRUE(TavroNativeGame::ReadMessagePackUnsigned(std::span(bytes).subspan(found.offset, found.size), &value));
    EXPECT_EQ(value, 0x1234u);
    EXPECT_FALSE(TavroNativeGame::FindMessagePackMember(bytes, {"m", "x"}, &found));
    EXPECT_FALSE(TavroNativeGame::FindMessagePackMember(bytes, {"k", "g"}, &found));
    Bytes cut = bytes;
    // Eight bytes still hold the first k with its value but end inside the map under m. The search
    // has to fail rather than return that early match, since a later k could replace it.
    cut.resize(8);
    EXPECT_FALSE(TavroNativeGame::FindMessagePackMember(cut, {"k"}, &found));
}

TEST(SavestateMessagePack, TheWrittenFingerprintMatchesTheDocumentFingerprintForEveryGenerationWidth) {
    tavro_test::TempDir dir;
    for (const std::uint64_t generation :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{127}, std::uint64_t{128}, std::uint64_t{65536},
          std::uint64_t{1} << 32, std::numeric_limits<std::uint64_t>::max()}) {
        // "zz_after" sorts behind "process" and has a member of the same name, so a search by name
        // alone, without the path, could pick up its 5.
        json document = {{"format", "tavro_native_a32_savestate_v1"},
                         {"process",
                          {{"memory",
                            {{"regions", json::array({{{"bytes", json::binary(Bytes(20000, 9))}}})},
                             {"write_generation", generation}}}}},
                         {"zz_after", {{"write_generation", 5}}}};
        TavroNativeGame::NativeA32SavestateIoResult io;
        std::string error;
        ASSERT_TRUE(TavroNativeGame::WriteNativeA32StateDocument(document, dir.Path() / "f.tavrosav", 0.0, &io, &error))
            << error;
        EXPECT_EQ(document["process"]["memory"]["write_generation"].get<std::uint64_t>(), generation);
        // The fingerprint counts the generation as 1 whatever its value, while the file and the
        // caller's document keep the real one.
        json generationOne = document;
        generationOne["process"]["memory"]["write_generation"] = 1;
        EXPECT_EQ(io.semantic_fingerprint, TavroNativeGame::NativeA32StateSemanticFingerprint(generationOne))
            << generation;
        json back;
        ASSERT_TRUE(TavroNativeGame::ReadNativeA32StateDocument(dir.Path() / "f.tavrosav", back, nullptr, &error))
            << error;
        EXPECT_EQ(back, document);
    }
}

// Large enough for the compression workers: still one frame that records its content size, which
// the reader checks against the header.
TEST(SavestateMessagePack, ALargeDocumentCompressedOnWorkersReadsBack) {
    tavro_test::TempDir dir;
    Bytes memory(12u << 20, 0);
    // Marks the start of each 4096-byte block with its number modulo 256: block 5 gets 5, block
    // 256 gets 0.
    for (std::size_t i = 0; i < memory.size(); i += 4096) memory[i] = static_cast<std::uint8_t>(i >> 12);
    json document = {{"format", "tavro_native_a32_savestate_v1"},
                     {"process", {{"memory", {{"regions", json::array({{{"bytes", json::binary(memory)}}})},
                                              {"write_generation", 3}}}}}};
    TavroNativeGame::NativeA32SavestateIoResult written;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::WriteNativeA32StateDocument(document, dir.Path() / "big.tavrosav", 0.0, &written, &error))
        << error;
    json back;
    TavroNativeGame::NativeA32SavestateIoResult read;
    ASSERT_TRUE(TavroNativeGame::ReadNativeA32StateDocument(dir.Path() / "big.tavrosav", back, &read, &error)) << error;
    EXPECT_EQ(read.document_bytes, written.document_bytes);
    EXPECT_EQ(read.file_bytes, written.file_bytes);
    EXPECT_EQ(back, document);
}

}  // namespace
