/*
 * Reads request words and writes reply words in a guest command buffer, four bytes per index,
 * refusing a word that would pass the end of the guest space.
 */
#include "tavro_native/host/kernel/ipc_command_buffer.h"

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

bool ReadCommandWord(const NativeA32Memory& memory, std::uint32_t command_buffer, std::uint64_t index,
                     std::uint32_t* value) {
    // Computed in 64 bits so that the sum does not wrap to low memory: buffer 0xFFFFFFFC with
    // index 1 gives 0x100000000, which the range test refuses.
    const std::uint64_t at = static_cast<std::uint64_t>(command_buffer) + 4ull * index;
    return at + 4 <= NativeA32Memory::kAddressSpaceEnd &&
           memory.ReadFast(static_cast<std::uint32_t>(at), value, nullptr);
}

bool WriteReplyWords(NativeA32Memory& memory, std::uint32_t command_buffer, std::span<const std::uint32_t> words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint64_t at = static_cast<std::uint64_t>(command_buffer) + 4ull * i;
        if (at + 4 > NativeA32Memory::kAddressSpaceEnd || !memory.Write32(static_cast<std::uint32_t>(at), words[i])) {
            // Words before the failing one stay written.
            return false;
        }
    }
    return true;
}

bool WriteReplyWords(NativeA32Memory& memory, std::uint32_t command_buffer, std::initializer_list<std::uint32_t> words) {
    return WriteReplyWords(memory, command_buffer, std::span<const std::uint32_t>(words.begin(), words.size()));
}

}  // namespace TavroNativeGame
