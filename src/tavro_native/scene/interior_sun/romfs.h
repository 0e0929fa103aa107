#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace TavroNativeGame::InteriorSun {

// The title's room and scene info files ("*_info.yqk" in the top-level "scene" directory), indexed
// from a RomFS image (IVFC-wrapped or a bare Level-3 part) or from a folder the RomFS was extracted to.
// Every defect throws std::runtime_error; file-system errors propagate as they are.
class Romfs {
public:
    struct File {
        std::filesystem::path path;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };

    static constexpr std::size_t kMaxFiles = 4096;
    static constexpr std::uint64_t kMaxMetadataBytes = 0x1000000;
    static constexpr std::uint64_t kMinInfoBytes = 144;
    static constexpr std::uint64_t kMaxInfoBytes = 0x4000000;

    explicit Romfs(const std::filesystem::path& path);

    // The whole file after its size and magic test; empty when the name is not indexed.
    std::vector<std::uint8_t> Read(const std::string& name) const;

    const std::map<std::string, File>& Files() const { return files_; }

private:
    void IndexFolder(const std::filesystem::path& folder);
    void IndexImage(const std::filesystem::path& image);

    std::map<std::string, File> files_;
};

// The image index over bytes already in memory (image mode only); the fuzz target drives this.
std::map<std::string, Romfs::File> IndexRomfsImage(std::span<const std::uint8_t> image,
                                                   const std::filesystem::path& path);

// Little-endian u64 at offset; throws "truncated RomFS/YQK metadata" past the span.
std::uint64_t U64(std::span<const std::uint8_t> bytes, std::uint64_t offset);

// A metadata record's UTF-16LE name: printable ASCII only, no separators, not "." or ".."; any other
// name decodes to empty. Throws "invalid RomFS name extent" for an odd length or a range past the table.
std::string Name(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t length);

}  // namespace TavroNativeGame::InteriorSun
