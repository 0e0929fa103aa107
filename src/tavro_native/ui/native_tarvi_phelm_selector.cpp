/*
 * Takes a snapshot of the selector from guest memory by following pointers: a fixed address yields
 * the owner, the owner yields a link, and the link yields the value. Each step is range-checked,
 * and the result is gathered in a local copy that reaches the caller only at the end.
 */
#include "tavro_native/ui/native_tarvi_phelm_selector.h"

#include <span>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kSelectorActiveAddress = 0x005043F4;
constexpr std::uint32_t kSelectorOwnerAddress = 0x0050BB50;

// Reads `out` at base + offset; a sum past the 32-bit guest space is unreadable, never wrapped.
bool ReadAt(const NativeA32Memory& memory, std::uint32_t base, std::uint64_t offset, std::span<std::uint8_t> out) {
    const std::uint64_t address = std::uint64_t{base} + offset;
    if (!NativeA32Memory::InAddressSpace(address, out.size())) return false;
    return memory.ReadBytes(static_cast<std::uint32_t>(address), out);
}

// Assembles the word from little-endian bytes, independent of host byte order, and leaves *out
// alone on failure.
bool ReadSelectorWord(const NativeA32Memory& memory, std::uint32_t base, std::uint64_t offset, std::uint32_t* out) {
    std::array<std::uint8_t, 4> bytes{};
    if (!ReadAt(memory, base, offset, bytes)) return false;
    *out = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
    return true;
}

}  // namespace

bool ReadNativeTarviPhelmSelectorState(NativeA32Memory& memory, NativeTarviPhelmSelectorState* out) {
    if (out == nullptr) return false;
    NativeTarviPhelmSelectorState state;
    std::uint32_t active = 0;
    if (!ReadSelectorWord(memory, kSelectorActiveAddress, 0, &active) ||
        !ReadSelectorWord(memory, kSelectorOwnerAddress, 0, &state.owner)) {
        return false;
    }
    state.active = active != 0;
    // Without an owner the read still succeeds, with ownerBytes and value left at zero.
    if (state.owner != 0) {
        for (std::size_t i = 0; i < state.ownerBytes.size(); ++i) {
            if (!ReadAt(memory, state.owner, 4 + i, std::span<std::uint8_t>(&state.ownerBytes[i], 1))) return false;
        }
        std::uint32_t link = 0;
        if (!ReadSelectorWord(memory, state.owner, 0x498, &link)) return false;
        // This last hop is optional, unlike the reads before it: a null link or an unreadable word
        // at link + 0x4C gives value 0.
        if (link != 0 && !ReadSelectorWord(memory, link, 0x4C, &state.value)) state.value = 0;
    }
    *out = state;
    return true;
}

}  // namespace TavroNativeGame
