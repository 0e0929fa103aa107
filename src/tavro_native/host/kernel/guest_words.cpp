/*
 * Moves 32-bit and 64-bit values and byte spans between host and guest memory at 64-bit addresses,
 * and packs button ring entries. The typed functions go through two templates that copy bytes with
 * memcpy, so values keep host byte order and match the little-endian guest on a little-endian
 * host. Writes come in two kinds, host and guest, which differ in the memory call they end in.
 */
#include "tavro_native/host/kernel/guest_words.h"

#include <cstring>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {
namespace {

template <typename T>
bool ReadValue(const NativeA32Memory& memory, std::uint64_t address, T* out) {
    std::uint8_t bytes[sizeof(T)];
    // The range is tested on the 64-bit address before the cast; otherwise 0x100000010 would be
    // cut to 0x10 and read the wrong place. On failure *out is left untouched.
    if (!NativeA32Memory::InAddressSpace(address, sizeof(T)) || !memory.ReadBytes(static_cast<std::uint32_t>(address), bytes)) {
        return false;
    }
    std::memcpy(out, bytes, sizeof(T));
    return true;
}

template <typename T>
bool WriteHostValue(NativeA32Memory& memory, std::uint64_t address, T value) {
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    return WriteHostBytesAt(memory, address, bytes);
}

}  // namespace

bool ReadGuestU32(const NativeA32Memory& memory, std::uint64_t address, std::uint32_t* out) {
    return ReadValue(memory, address, out);
}

bool ReadGuestU64(const NativeA32Memory& memory, std::uint64_t address, std::uint64_t* out) {
    return ReadValue(memory, address, out);
}

bool WriteHostU32(NativeA32Memory& memory, std::uint64_t address, std::uint32_t value) {
    return WriteHostValue(memory, address, value);
}

bool WriteHostU64(NativeA32Memory& memory, std::uint64_t address, std::uint64_t value) {
    return WriteHostValue(memory, address, value);
}

bool WriteHostBytesAt(NativeA32Memory& memory, std::uint64_t address, std::span<const std::uint8_t> bytes) {
    return NativeA32Memory::InAddressSpace(address, bytes.size()) && memory.WriteHostBytes(static_cast<std::uint32_t>(address), bytes);
}

bool WriteGuestBytesAt(NativeA32Memory& memory, std::uint64_t address, std::span<const std::uint8_t> bytes) {
    return NativeA32Memory::InAddressSpace(address, bytes.size()) && memory.WriteBytes(static_cast<std::uint32_t>(address), bytes);
}

std::array<std::uint8_t, 16> ButtonRingEntry(std::uint32_t state, std::uint32_t pressed, std::uint32_t released,
                                             std::int16_t x, std::int16_t y) {
    std::array<std::uint8_t, 16> entry{};
    std::memcpy(entry.data(), &state, 4);
    std::memcpy(entry.data() + 4, &pressed, 4);
    std::memcpy(entry.data() + 8, &released, 4);
    // The stick values keep their two's-complement bytes, so an x of -2 is stored as FE FF.
    std::memcpy(entry.data() + 12, &x, 2);
    std::memcpy(entry.data() + 14, &y, 2);
    return entry;
}

}  // namespace TavroNativeGame
