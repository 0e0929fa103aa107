#pragma once

// Little-endian guest values as the services read and write them: the fields of the shared-memory
// blocks the services fill and the buffers the guest hands them. Block fields are written as host
// writes, so a read-only guest mapping of the block is no bar to the service itself.

#include <array>
#include <cstdint>
#include <span>

namespace TavroNativeGame {

class NativeA32Memory;

bool ReadGuestU32(const NativeA32Memory& memory, std::uint64_t address, std::uint32_t* out);
bool ReadGuestU64(const NativeA32Memory& memory, std::uint64_t address, std::uint64_t* out);
bool WriteHostU32(NativeA32Memory& memory, std::uint64_t address, std::uint32_t value);
bool WriteHostU64(NativeA32Memory& memory, std::uint64_t address, std::uint64_t value);
bool WriteHostBytesAt(NativeA32Memory& memory, std::uint64_t address, std::span<const std::uint8_t> bytes);
// A guest write (the region must be writable), for buffers the guest hands to a service.
bool WriteGuestBytesAt(NativeA32Memory& memory, std::uint64_t address, std::span<const std::uint8_t> bytes);

// The 16-byte entry of a button ring (the HID pad ring, the IR ring): state, newly pressed, newly
// released, then an s16 stick x and y.
std::array<std::uint8_t, 16> ButtonRingEntry(std::uint32_t state, std::uint32_t pressed, std::uint32_t released,
                                             std::int16_t x, std::int16_t y);

}  // namespace TavroNativeGame
