/*
 * Builds a shader pack image in memory and publishes it with a single file replacement. The image
 * is a fixed header, a table of fixed-size entries in key order, then the SPIR-V modules in that
 * same order. The table is sized up front, so each pass of the loop appends one module and fills
 * in the entry that points to it. The input checks all end before the disk is touched, so a
 * rejected list creates neither a directory nor a file.
 */
#include "fast/tavro/shaders/stores/pica_aot_shader_pack_writer.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <system_error>
#include <tuple>

#include "fast/spirv/spirv_words.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack_format.h"
#include "platform/durable_replace.h"

namespace Fast::Tavro {
namespace {

namespace Format = PicaAotShaderPackFormat;

void SetWriterError(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
}

// Uses the same field order as PicaAotShaderPack::Key, so the table order agrees with the order of
// the reader's map.
auto SortKey(const PicaAotShaderBinary& binary) {
    return std::make_tuple(static_cast<std::uint32_t>(binary.stage), binary.identity.hash_a, binary.identity.hash_b,
                           binary.identity.source_length);
}

// Shifts put the low byte first on any host: 0x07230203 is stored as 03 02 23 07. The buffer must
// already be large enough, since nothing here grows it.
void PutU32(std::vector<std::uint8_t>& buffer, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        buffer[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void PutU64(std::vector<std::uint8_t>& buffer, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        buffer[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The emptiness test must come before spirv[0] is read, and the word limit keeps the later cast of
// the count to 32 bits lossless.
bool ValidBinary(const PicaAotShaderBinary& binary) {
    return IsPicaAotShaderStage(static_cast<std::uint32_t>(binary.stage)) && binary.identity.hash_a != 0 &&
           binary.identity.hash_b != 0 && binary.identity.source_length != 0 && !binary.spirv.empty() &&
           binary.spirv.size() <= Format::kMaxModuleWords && binary.spirv[0] == Fast::Renderer::kSpirvMagic;
}

}  // namespace

bool WritePicaAotShaderPack(const std::filesystem::path& path, std::uint32_t descriptorSchemaVersion,
                            std::span<const PicaAotShaderBinary> binaries, std::string* error) {
    if (descriptorSchemaVersion == 0 || path.empty() || binaries.empty()) {
        SetWriterError(error, "PICA AOT shader pack input is incomplete");
        return false;
    }
    if (binaries.size() > 0xFFFF'FFFFu) {
        SetWriterError(error, "PICA AOT shader pack has too many entries");
        return false;
    }
    std::vector<const PicaAotShaderBinary*> sorted;
    sorted.reserve(binaries.size());
    for (const PicaAotShaderBinary& binary : binaries) {
        sorted.push_back(&binary);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto* left, const auto* right) { return SortKey(*left) < SortKey(*right); });

    const auto count = static_cast<std::uint32_t>(sorted.size());
    // Zero filling also settles the bytes no field covers, such as 20 to 23 of the header and 4 to
    // 7 of an entry. With two entries the table ends at 24 + 2 * 56 = 136, where the first module
    // starts.
    std::vector<std::uint8_t> buffer(Format::kHeaderBytes + Format::kEntryBytes * count, 0);
    std::memcpy(buffer.data(), Format::kMagic, sizeof(Format::kMagic));
    PutU32(buffer, 8, Format::kVersion);
    PutU32(buffer, 12, descriptorSchemaVersion);
    PutU32(buffer, 16, count);

    for (std::size_t index = 0; index < sorted.size(); ++index) {
        const PicaAotShaderBinary& binary = *sorted[index];
        // Sorting has put equal keys side by side, so comparing with the previous entry finds
        // every duplicate. One bad or repeated entry rejects the whole pack.
        if (!ValidBinary(binary) || (index > 0 && SortKey(*sorted[index - 1]) == SortKey(binary))) {
            SetWriterError(error, "PICA AOT shader pack contains an invalid entry");
            return false;
        }
        const std::uint64_t offset = buffer.size();
        const std::uint64_t moduleBytes = 4 * static_cast<std::uint64_t>(binary.spirv.size());
        // Testing the offset first keeps the unsigned subtraction from wrapping.
        if (offset > Format::kMaxFileBytes || moduleBytes > Format::kMaxFileBytes - offset) {
            SetWriterError(error, "PICA AOT shader pack exceeds its size limit");
            return false;
        }
        buffer.resize(offset + moduleBytes);
        for (std::size_t word = 0; word < binary.spirv.size(); ++word) {
            PutU32(buffer, offset + 4 * word, binary.spirv[word]);
        }
        // Taken after the words are in the buffer, as it covers their little-endian bytes.
        // Positions are kept as offsets because resize may move the storage.
        const std::uint64_t checksum = Format::ModuleChecksum(std::span(buffer).subspan(offset, moduleBytes));
        const std::size_t at = Format::kHeaderBytes + Format::kEntryBytes * index;
        PutU32(buffer, at + Format::kEntryStage, static_cast<std::uint32_t>(binary.stage));
        PutU64(buffer, at + Format::kEntryPrimaryHash, binary.identity.hash_a);
        PutU64(buffer, at + Format::kEntrySecondaryHash, binary.identity.hash_b);
        PutU64(buffer, at + Format::kEntrySourceSize, binary.identity.source_length);
        PutU32(buffer, at + Format::kEntryWordCount, static_cast<std::uint32_t>(binary.spirv.size()));
        PutU64(buffer, at + Format::kEntryModuleOffset, offset);
        PutU64(buffer, at + Format::kEntryChecksum, checksum);
    }

    if (path.has_parent_path()) {
        std::error_code code;
        std::filesystem::create_directories(path.parent_path(), code);
        if (code) {
            SetWriterError(error, "could not create PICA AOT pack directory: " + code.message());
            return false;
        }
    }
    // Replaced, never removed first: a failed publish keeps the old pack.
    tavro_platform::ReplacementFailure failure;
    const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    if (!tavro_platform::ReplaceFileContents(path, {bytes}, &failure)) {
        SetWriterError(error, tavro_platform::DescribeReplacementFailure("PICA AOT shader pack", failure));
        return false;
    }
    return true;
}

}  // namespace Fast::Tavro
