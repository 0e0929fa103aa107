/*
 * Reads single guest words and writes runs of them, refusing addresses past the end of the address
 * space.
 */
#include "tavro_native/host/gsp_service_guest_words.h"

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

bool ReadGspWord(const NativeA32Memory& memory, std::uint32_t base, std::uint64_t index, std::uint32_t* out) {
    // The 64-bit sum cannot wrap here: base 0xFFFFFFFC with index 1 gives 0x100000000, not 0.
    const std::uint64_t address = static_cast<std::uint64_t>(base) + 4 * index;
    return address + 4 <= NativeA32Memory::kAddressSpaceEnd &&
           memory.ReadFast(static_cast<std::uint32_t>(address), out, nullptr);
}

// Words written before a failing one stay in memory.
bool WriteGspWords(NativeA32Memory& memory, std::uint32_t base, std::initializer_list<std::uint32_t> words) {
    std::uint64_t address = base;
    for (const std::uint32_t word : words) {
        if (address + 4 > NativeA32Memory::kAddressSpaceEnd ||
            !memory.WriteFast(static_cast<std::uint32_t>(address), word, nullptr)) {
            return false;
        }
        address += 4;
    }
    return true;
}

}  // namespace TavroNativeGame
