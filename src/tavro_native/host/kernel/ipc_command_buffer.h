#pragma once

// The words of a thread's IPC area as every service reads its request and writes its reply: the
// command buffer at the thread pointer + 0x80 and the first receiving static buffer's two words.

#include <cstdint>
#include <initializer_list>
#include <span>

namespace TavroNativeGame {

class NativeA32Memory;

inline constexpr std::uint32_t kIpcCommandBufferOffset = 0x80;
inline constexpr std::uint64_t kIpcStaticBufferDescriptorOffset = 0x180;
inline constexpr std::uint64_t kIpcStaticBufferAddressOffset = 0x184;

// Word n of a command buffer (or of any guest word array at that base); false when it lies past the
// guest space or cannot be accessed.
bool ReadCommandWord(const NativeA32Memory& memory, std::uint32_t command_buffer, std::uint64_t index,
                     std::uint32_t* value);

// Writes reply words from word 0 of the command buffer; false at the first word that cannot be written.
bool WriteReplyWords(NativeA32Memory& memory, std::uint32_t command_buffer, std::span<const std::uint32_t> words);
bool WriteReplyWords(NativeA32Memory& memory, std::uint32_t command_buffer, std::initializer_list<std::uint32_t> words);

}  // namespace TavroNativeGame
