/*
 * Narrow accesses are worked out from aligned words: the 16-bit calls go through the 8-bit ones,
 * which use the derived bus's Read32 and Write32. Overriding Read8 or Write8 therefore changes the
 * 16-bit calls too. The wider, exclusive and swap defaults touch no memory and only report the
 * address.
 */
#include "tavro_native/guest/memory_bus.h"

namespace tavro::recomp::a32 {

namespace {

bool RefuseAt(std::uint32_t address, std::uint32_t* fault) {
    if (fault != nullptr) {
        *fault = address;
    }
    return false;
}

}  // namespace

MemoryBus::~MemoryBus() = default;

// Bytes are numbered from the low end of the word: address 0x1002 reads the word at 0x1000 and
// shifts it right by 16.
bool MemoryBus::Read8(std::uint32_t address, std::uint8_t* out) {
    if (out == nullptr) {
        return false;
    }
    std::uint32_t word = 0;
    if (!Read32(address & ~3u, &word)) {
        return false;
    }
    *out = static_cast<std::uint8_t>(word >> (8 * (address & 3u)));
    return true;
}

bool MemoryBus::Read16(std::uint32_t address, std::uint16_t* out) {
    if (out == nullptr) {
        return false;
    }
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    // Going byte by byte lets the halfword straddle two words; out is written only when both reads
    // succeed.
    if (!Read8(address, &low) || !Read8(address + 1, &high)) {
        return false;
    }
    *out = static_cast<std::uint16_t>(low | (high << 8));
    return true;
}

bool MemoryBus::Write8(std::uint32_t address, std::uint8_t value) {
    const std::uint32_t aligned = address & ~3u;
    std::uint32_t word = 0;
    if (!Read32(aligned, &word)) {
        return false;
    }
    const unsigned shift = 8 * (address & 3u);
    // Replaces one byte and keeps the others: 0xAA at offset 1 turns 0x11223344 into 0x1122AA44.
    word = (word & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(value) << shift);
    return Write32(aligned, word);
}

bool MemoryBus::Write16(std::uint32_t address, std::uint16_t value) {
    // A refused second byte leaves the first one written, as a byte-wise bus would.
    if (!Write8(address, static_cast<std::uint8_t>(value))) {
        return false;
    }
    return Write8(address + 1, static_cast<std::uint8_t>(value >> 8));
}

bool MemoryBus::Read64(std::uint32_t address, std::uint64_t*, std::uint32_t* fault) {
    return RefuseAt(address, fault);
}

bool MemoryBus::Write64(std::uint32_t address, std::uint64_t, std::uint32_t* fault) {
    return RefuseAt(address, fault);
}

bool MemoryBus::LoadExclusive(std::uint32_t address, std::uint8_t, std::uint64_t*, std::uint64_t*,
                              std::uint32_t* fault) {
    return RefuseAt(address, fault);
}

std::uint8_t MemoryBus::StoreExclusive(std::uint32_t address, std::uint8_t, std::uint64_t, std::uint64_t,
                                       std::uint32_t* fault) {
    RefuseAt(address, fault);
    // RefuseAt's false would convert to 0, which means stored, so the fault code is returned
    // explicitly.
    return kStoreExclusiveFault;
}

bool MemoryBus::AtomicSwap(std::uint32_t address, std::uint8_t, std::uint32_t, std::uint32_t*,
                           std::uint32_t* fault) {
    return RefuseAt(address, fault);
}

}  // namespace tavro::recomp::a32
