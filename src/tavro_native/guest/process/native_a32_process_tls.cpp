/*
 * Finds room for one zeroed guest TLS slot in a contiguous area and maps one more page behind the
 * area when the remainder is too small. The checks run in order: remaining room, growth, then
 * zeroing, and a failure in growth or zeroing gives an empty result plus an optional message.
 * next_tls_offset_ is read but not advanced here, so the returned address stays the next slot
 * until that offset moves.
 */
#include "tavro_native/guest/process/native_a32_process.h"

namespace TavroNativeGame {

std::optional<std::uint32_t> NativeA32Process::AllocateTlsSlot(std::string* error) {
    if (tls_size_ < next_tls_offset_ || tls_size_ - next_tls_offset_ < kTlsSlotSize) {
        // The area grows only by whole pages directly behind it.
        const std::uint64_t page_base = static_cast<std::uint64_t>(tls_base_address_) + tls_size_;
        // Growth needs an exactly full area that ends on a page boundary. The 64-bit page_base
        // keeps the end test from wrapping near the top of the address space.
        bool grown = next_tls_offset_ == tls_size_ && tls_size_ % kTlsPageSize == 0 &&
                     page_base + kTlsPageSize <= NativeA32Memory::kAddressSpaceEnd;
        if (grown) {
            const NativeA32MemoryRegionConfig page{
                "thread_tls", static_cast<std::uint32_t>(page_base), kTlsPageSize, true, false, {}};
            grown = memory_.MapRegion(page, nullptr);
        }
        if (!grown) {
            if (error != nullptr) {
                *error = "native A32 process cannot allocate another TLS page";
            }
            return std::nullopt;
        }
        // Raised after the mapping succeeded, so tls_size_ does not cover unmapped memory.
        tls_size_ += kTlsPageSize;
    }
    const auto slot = static_cast<std::uint32_t>(tls_base_address_ + next_tls_offset_);
    if (!memory_.Fill(slot, kTlsSlotSize, 0)) {
        if (error != nullptr) {
            *error = "native A32 TLS entry is not writable";
        }
        return std::nullopt;
    }
    return slot;
}

}  // namespace TavroNativeGame
