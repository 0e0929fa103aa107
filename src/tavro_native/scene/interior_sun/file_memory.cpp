/*
 * Serves bounds-checked reads from a byte vector and refuses writes; a failed read returns false
 * and leaves the output untouched.
 */
#include "tavro_native/scene/interior_sun/file_memory.h"

namespace TavroNativeGame::InteriorSun {

FileMemory::~FileMemory() = default;

bool FileMemory::Read32(std::uint32_t address, std::uint32_t* out) {
    // The size test comes first because size() - 4 would wrap for shorter files; with 10 bytes,
    // address 6 is the last accepted.
    if (bytes_.size() < 4 || address > bytes_.size() - 4) return false;
    const std::uint8_t* p = bytes_.data() + address;
    *out = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    return true;
}

bool FileMemory::Write32(std::uint32_t, std::uint32_t) { return false; }

bool FileMemory::Read8(std::uint32_t address, std::uint8_t* out) {
    if (address >= bytes_.size()) return false;
    *out = bytes_[address];
    return true;
}

}  // namespace TavroNativeGame::InteriorSun
