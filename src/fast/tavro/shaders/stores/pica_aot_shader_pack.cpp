/*
 * Loads a pack of SPIR-V modules from disk and finds them by stage and source identity. Load
 * checks the header, then every table entry and module, and commits to the members only when all
 * pass, so a failed load leaves the pack empty. Modules stay in one word vector, and entries hold
 * word ranges into it. The spans Find returns point into that vector, so they are invalid after
 * the next Load or Clear.
 */
#include "fast/tavro/shaders/stores/pica_aot_shader_pack.h"

#include <cstring>
#include <fstream>

#include "fast/spirv/spirv_words.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack_format.h"

namespace Fast::Tavro {
namespace {

namespace Format = PicaAotShaderPackFormat;

void SetPackError(std::string* error, std::string message) {
    if (error != nullptr) {
        *error = std::move(message);
    }
}

// Little-endian. Testing the offset first keeps the subtraction from wrapping: with 20 bytes,
// offset 12 leaves exactly 8 and is read, while 13 leaves 7 and fails.
bool ReadU64(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t& value) {
    if (offset > bytes.size() || bytes.size() - offset < 8) {
        return false;
    }
    value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[offset + static_cast<std::uint64_t>(i)];
    }
    return true;
}

// Has no bounds check: the caller must know that four bytes exist at the offset. Load ensures it
// through the minimum file size and the limit on the entry count.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace

bool PicaAotShaderPack::Load(const std::filesystem::path& path, std::string* error) {
    // Cleared first, so a failure never leaves the previous pack's modules to be found.
    Clear();
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    if (!stream) {
        SetPackError(error, "could not open PICA AOT shader pack: " + path.string());
        return false;
    }
    // The stream was opened at its end, so this is the file size. A failed tellg gives -1, which
    // the minimum size refuses.
    const std::streamoff end = stream.tellg();
    if (end < static_cast<std::streamoff>(Format::kHeaderBytes) ||
        static_cast<std::uint64_t>(end) > Format::kMaxFileBytes) {
        SetPackError(error, "PICA AOT shader pack size is invalid");
        return false;
    }
    const auto size = static_cast<std::uint64_t>(end);
    // One read straight into the word vector: the host is little-endian, so this is the decode.
    std::vector<std::uint32_t> words((size + 3) / 4, 0);
    // The vector was rounded up to whole words (10 bytes take 3), so the read always fits; an
    // uneven size is refused further down.
    stream.seekg(0);
    if (!stream.read(reinterpret_cast<char*>(words.data()), static_cast<std::streamsize>(size))) {
        SetPackError(error, "could not read PICA AOT shader pack");
        return false;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(words.data()), size);

    if (std::memcmp(bytes.data(), Format::kMagic, sizeof(Format::kMagic)) != 0) {
        SetPackError(error, "PICA AOT shader pack magic is invalid");
        return false;
    }
    const std::uint32_t version = ReadU32(bytes, 8);
    const std::uint32_t schema = ReadU32(bytes, 12);
    const std::uint32_t count = ReadU32(bytes, 16);
    // The division rounds down, so an accepted count means the whole table lies inside the file.
    // Schema 0 is refused because Clear uses it for an empty pack.
    if (version != Format::kVersion || schema == 0 || count == 0 ||
        count > static_cast<std::uint32_t>(size - Format::kHeaderBytes) / Format::kEntryBytes) {
        SetPackError(error, "PICA AOT shader pack header is invalid");
        return false;
    }
    if (size % 4 != 0) {
        SetPackError(error, "PICA AOT shader pack is not word aligned");
        return false;
    }

    // Modules have to start at or after this point, so none can overlap the header or table.
    const std::uint64_t tableEnd = Format::kHeaderBytes + Format::kEntryBytes * count;
    std::map<Key, Range> entries;
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint64_t at = Format::kHeaderBytes + Format::kEntryBytes * index;
        Key key;
        key.stage = ReadU32(bytes, at + Format::kEntryStage);
        const std::uint64_t wordCount = ReadU32(bytes, at + Format::kEntryWordCount);
        std::uint64_t offset = 0;
        std::uint64_t checksum = 0;
        const bool read = ReadU64(bytes, at + Format::kEntryPrimaryHash, key.primaryHash) &&
                          ReadU64(bytes, at + Format::kEntrySecondaryHash, key.secondaryHash) &&
                          ReadU64(bytes, at + Format::kEntrySourceSize, key.sourceSize) &&
                          ReadU64(bytes, at + Format::kEntryModuleOffset, offset) &&
                          ReadU64(bytes, at + Format::kEntryChecksum, checksum);
        // The offset is tested against the size before the subtraction, which therefore cannot
        // wrap. In a file of 1000 bytes, a module at 960 may have 10 words (40 bytes) but not 11.
        // wordCount is 64 bits wide, so multiplying by 4 cannot overflow.
        if (!read || !IsPicaAotShaderStage(key.stage) || key.primaryHash == 0 || key.secondaryHash == 0 ||
            key.sourceSize == 0 || wordCount == 0 || offset > size || offset % 4 != 0 || offset < tableEnd ||
            4 * wordCount > size - offset) {
            SetPackError(error, "PICA AOT shader pack entry is invalid");
            return false;
        }
        const std::span<const std::uint8_t> module = bytes.subspan(offset, 4 * wordCount);
        // The checksum covers the module's bytes alone. Its first word exists because wordCount is
        // not 0, and offset / 4 is exact because the offset is a multiple of 4.
        if (Format::ModuleChecksum(module) != checksum || words[offset / 4] != Fast::Renderer::kSpirvMagic) {
            SetPackError(error, "PICA AOT shader binary checksum is invalid");
            return false;
        }
        // Only a repeated key is refused; two different keys may share one module range.
        if (!entries.emplace(key, Range{offset / 4, wordCount}).second) {
            SetPackError(error, "PICA AOT shader pack has duplicate entries");
            return false;
        }
    }

    path_ = path;
    descriptorSchemaVersion_ = schema;
    // Ranges are word indexes, not pointers, so they stay valid when the vector is moved.
    words_ = std::move(words);
    entries_ = std::move(entries);
    return true;
}

void PicaAotShaderPack::Clear() {
    path_.clear();
    descriptorSchemaVersion_ = 0;
    words_.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back.
    words_.shrink_to_fit();
    entries_.clear();
}

std::span<const std::uint32_t> PicaAotShaderPack::Find(PicaAotShaderStage stage, std::string_view source) const {
    return Find(stage, IdentifyPicaAotShaderSource(source));
}

// An empty span means no such module; it cannot be a stored one, since Load refuses modules of
// zero words. Stage, both hashes and the source length must all match.
std::span<const std::uint32_t> PicaAotShaderPack::Find(PicaAotShaderStage stage,
                                                       const PicaAotShaderSourceIdentity& identity) const {
    const auto found =
        entries_.find(Key{static_cast<std::uint32_t>(stage), identity.hash_a, identity.hash_b, identity.source_length});
    if (found == entries_.end()) {
        return {};
    }
    const Range& range = found->second;
    // Written as a subtraction so that a large firstWord plus wordCount cannot overflow and pass.
    if (range.firstWord > words_.size() || range.wordCount > words_.size() - range.firstWord) {
        return {};
    }
    return std::span(words_).subspan(range.firstWord, range.wordCount);
}

}  // namespace Fast::Tavro
