/*
 * Copies guest bytes into a host buffer, refusing bad arguments before the guest memory is asked.
 */
#include "tavro_native/ui/native_a32_ui_memory_reader.h"

#include <span>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

bool NativeA32UiMemoryReader::Read(std::uint32_t guestAddress, void* destination, std::uint64_t size) const {
    if (size == 0) return true;
    if (destination == nullptr) return false;
    // The range is checked before the 64-bit size is narrowed to size_t for the span.
    if (!NativeA32Memory::InAddressSpace(guestAddress, size)) return false;
    return memory_->ReadBytes(guestAddress,
                              std::span<std::uint8_t>(static_cast<std::uint8_t*>(destination), static_cast<std::size_t>(size)));
}

}  // namespace TavroNativeGame
