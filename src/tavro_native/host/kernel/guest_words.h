#pragma once

// Little-endian guest values as the services read and write them: reply words of the IPC command
// buffer, and the fields of the shared-memory blocks the services fill. Block fields are written as host
// writes, so a read-only guest mapping of the block is no bar to the service itself.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace TavroNativeGame {

class NativeA32Memory;

// Writes reply words from word 0 of the command buffer (ReadCommandWord and the span form are in
// fs_error_reply.h); false at the first word that cannot be written.
bool WriteReplyWords(NativeA32Memory& memory, std::uint32_t command_buffer, std::initializer_list<std::uint32_t> words);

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
