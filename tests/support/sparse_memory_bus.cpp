/*
 * Byte-addressed little-endian guest memory built from pages that are made on first write. The
 * sized bus calls go through Read and Write, which turn down an access touching a refused address,
 * and accepted writes are logged in order. Peek and Poke skip both the refusal check and the log,
 * so memory can be set up or inspected without leaving a trace.
 */
#include "tavro_test/sparse_memory_bus.h"

#include <bit>

namespace tavro_test {

bool SparseMemoryBus::Read32(std::uint32_t address, std::uint32_t* out) {
    std::uint64_t value = 0;
    if (out == nullptr || !Read(address, 4, &value)) return false;
    *out = static_cast<std::uint32_t>(value);
    return true;
}

bool SparseMemoryBus::Read16(std::uint32_t address, std::uint16_t* out) {
    std::uint64_t value = 0;
    if (out == nullptr || !Read(address, 2, &value)) return false;
    *out = static_cast<std::uint16_t>(value);
    return true;
}

bool SparseMemoryBus::Read8(std::uint32_t address, std::uint8_t* out) {
    std::uint64_t value = 0;
    if (out == nullptr || !Read(address, 1, &value)) return false;
    *out = static_cast<std::uint8_t>(value);
    return true;
}

bool SparseMemoryBus::Write32(std::uint32_t address, std::uint32_t value) { return Write(address, 4, value); }

bool SparseMemoryBus::Write16(std::uint32_t address, std::uint16_t value) { return Write(address, 2, value); }

bool SparseMemoryBus::Write8(std::uint32_t address, std::uint8_t value) { return Write(address, 1, value); }

void SparseMemoryBus::Poke(std::uint32_t address, std::uint64_t value, std::uint32_t size) {
    // The lowest byte goes first: 0x11223344 poked at 0x100 puts 0x44 there and 0x11 at 0x103.
    // Size must not exceed 8, the width of value.
    for (std::uint32_t k = 0; k < size; ++k) MutableByteAt(address + k) = static_cast<std::uint8_t>(value >> (8 * k));
}

void SparseMemoryBus::PokeFloat(std::uint32_t address, float value) { Poke32(address, std::bit_cast<std::uint32_t>(value)); }

std::uint64_t SparseMemoryBus::Peek(std::uint32_t address, std::uint32_t size) const {
    std::uint64_t value = 0;
    for (std::uint32_t k = 0; k < size; ++k) value |= std::uint64_t{ByteAt(address + k)} << (8 * k);
    return value;
}

// One listed byte is enough: with 0x102 listed, a 4-byte access at 0x100 is covered, a 2-byte one
// is not.
bool SparseMemoryBus::Covers(const std::set<std::uint32_t>& addresses, std::uint32_t address, std::uint32_t size) {
    for (std::uint32_t k = 0; k < size; ++k) {
        if (addresses.count(address + k) != 0) return true;
    }
    return false;
}

bool SparseMemoryBus::Read(std::uint32_t address, std::uint32_t size, std::uint64_t* out) const {
    if (Covers(refused_reads_, address, size)) return false;
    *out = Peek(address, size);
    return true;
}

bool SparseMemoryBus::Write(std::uint32_t address, std::uint32_t size, std::uint32_t value) {
    // Checked before any byte changes, so a refused write alters neither memory nor the log.
    if (Covers(refused_writes_, address, size)) return false;
    Poke(address, value, size);
    writes_.push_back({address, static_cast<std::uint8_t>(size), value});
    return true;
}

std::uint8_t SparseMemoryBus::ByteAt(std::uint32_t address) const {
    const auto page = pages_.find(address >> kPageBits);
    // A missing page reads as 0 and is not created, which lets reads stay const.
    return page == pages_.end() ? 0 : (*page->second)[address & (kPageSize - 1)];
}

std::uint8_t& SparseMemoryBus::MutableByteAt(std::uint32_t address) {
    std::unique_ptr<Page>& page = pages_[address >> kPageBits];
    if (!page) page = std::make_unique<Page>();
    return (*page)[address & (kPageSize - 1)];
}

}  // namespace tavro_test
