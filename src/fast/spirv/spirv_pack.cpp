/*
 * Decodes a packed table of shader entries into views over the caller's bytes, in one pass from
 * header to table to defines. The header is checked first because the entry count sizes the result
 * and bounds the table walk. Each record's offsets are then range-checked before a view is built
 * from them, and offsets count from the start of the pack. The first failure discards the entries
 * already decoded, so a caller gets the whole table or nothing.
 */
#include "fast/spirv/spirv_pack.h"

#include <bit>
#include <cstring>

namespace Fast::Renderer {
namespace {

// Words are handed out in place, so the pack's byte order must be the host's.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint32_t kPackMagic = 0x4B565053;  // "SPVK"
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kHeaderBytes = 16;
constexpr std::uint64_t kEntryBytes = 64;
constexpr std::uint64_t kDefineBytes = 16;
constexpr std::uint32_t kHighestKind = 3;

// Fields are read with memcpy: a 64-bit field of an entry is only 4-byte aligned, and a define table
// may start anywhere.
template <typename T>
T Field(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// Whether [offset, offset + length) lies in a pack of `size` bytes; the subtraction form cannot overflow.
bool InPack(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // With size 100, offset 96 and length 8 fail because only 4 bytes remain, while offset 100
    // with length 0 passes.
    return offset <= size && length <= size - offset;
}

std::vector<SpirvPackEntry> Fail(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return {};
}

}  // namespace

std::vector<SpirvPackEntry> ReadSpirvPack(std::span<const std::uint8_t> pack, std::string* error) {
    const std::uint64_t size = pack.size();
    const std::uint8_t* bytes = pack.data();
    // The base must be 4-byte aligned because payload offsets are checked only relative to it, and
    // the words are later viewed in place as 32-bit values.
    if (size < kHeaderBytes || reinterpret_cast<std::uintptr_t>(bytes) % 4 != 0) {
        return Fail(error, "SPIR-V pack is truncated or unaligned");
    }
    if (Field<std::uint32_t>(bytes) != kPackMagic || Field<std::uint32_t>(bytes + 4) != kVersion) {
        return Fail(error, "not a SPIR-V pack of this version");
    }
    const std::uint64_t count = Field<std::uint32_t>(bytes + 8);
    // The stored size must match exactly, so trailing bytes are refused too. Dividing gives the
    // whole records that fit: 100 bytes hold (100 - 16) / 64 = 1, so a count of 2 fails before it
    // can size the vector.
    if (Field<std::uint32_t>(bytes + 12) != size || (size - kHeaderBytes) / kEntryBytes < count) {
        return Fail(error, "SPIR-V pack size does not match its header");
    }

    std::vector<SpirvPackEntry> entries(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* record = bytes + kHeaderBytes + kEntryBytes * i;
        SpirvPackEntry& entry = entries[i];
        entry.kind = Field<std::uint32_t>(record);
        if (entry.kind == 0 || entry.kind > kHighestKind) return Fail(error, "unknown SPIR-V pack entry kind");
        entry.stage = Field<std::uint32_t>(record + 4);
        entry.variant = Field<std::uint32_t>(record + 8);
        entry.flags = Field<std::uint32_t>(record + 12);
        entry.hashA = Field<std::uint64_t>(record + 16);
        entry.hashB = Field<std::uint64_t>(record + 24);
        entry.sourceLength = Field<std::uint64_t>(record + 32);

        // The 32-bit fields are widened to 64 bits so that the products below, such as defineCount
        // * 16, cannot wrap and slip past the range check.
        const std::uint64_t textOffset = Field<std::uint32_t>(record + 40);
        const std::uint64_t textLength = Field<std::uint32_t>(record + 44);
        const std::uint64_t definesOffset = Field<std::uint32_t>(record + 48);
        const std::uint64_t defineCount = Field<std::uint32_t>(record + 52);
        const std::uint64_t payloadOffset = Field<std::uint32_t>(record + 56);
        const std::uint64_t wordCount = Field<std::uint32_t>(record + 60);
        if (!InPack(textOffset, textLength, size) || payloadOffset % 4 != 0 ||
            !InPack(definesOffset, defineCount * kDefineBytes, size) || !InPack(payloadOffset, wordCount * 4, size)) {
            return Fail(error, "SPIR-V pack entry exceeds the pack");
        }
        entry.source = {reinterpret_cast<const char*>(bytes + textOffset), textLength};

        // The range check above caps defineCount at size / 16, so a damaged count cannot trigger a
        // huge reservation.
        entry.defines.reserve(defineCount);
        for (std::uint64_t j = 0; j < defineCount; ++j) {
            const std::uint8_t* define = bytes + definesOffset + kDefineBytes * j;
            const std::uint64_t nameOffset = Field<std::uint32_t>(define);
            const std::uint64_t nameLength = Field<std::uint32_t>(define + 4);
            const std::uint64_t valueOffset = Field<std::uint32_t>(define + 8);
            const std::uint64_t valueLength = Field<std::uint32_t>(define + 12);
            if (!InPack(nameOffset, nameLength, size) || !InPack(valueOffset, valueLength, size)) {
                return Fail(error, "SPIR-V pack define exceeds the pack");
            }
            entry.defines.emplace_back(
                std::string_view(reinterpret_cast<const char*>(bytes + nameOffset), nameLength),
                std::string_view(reinterpret_cast<const char*>(bytes + valueOffset), valueLength));
        }

        // The words are not checked as SPIR-V here, and an entry may have none.
        entry.words = {reinterpret_cast<const std::uint32_t*>(bytes + payloadOffset), wordCount};
    }
    return entries;
}

}  // namespace Fast::Renderer
