/*
 * The constants mix absolute guest addresses with offsets, which are added to a pointer first read
 * from guest memory. ReadAt and ReadFloatAt do that addition through GuestOffset and report
 * failure by returning false; Fail lets a caller attach a message in the same return statement.
 */
#pragma once

// Guest addresses the top-screen HUD readers share, and a small checked reader over guest memory.

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame::topscreen_hud {

// Holds a pointer, not the context itself: read this word, reject 0, then apply the scene and
// player offsets to the result.
inline constexpr std::uint32_t kPlayStateContext = 0x5043E0;
inline constexpr std::uint32_t kSceneModeOffset = 0x100;
inline constexpr std::uint32_t kSceneVariantOffset = 0x101;
// The word at this offset is the player's guest address and may be 0.
inline constexpr std::uint32_t kPlayerOffset = 0x20AC;
inline constexpr std::uint32_t kPauseTabWords[4] = {0x504484, 0x50672C, 0x506CE8, 0x50A530};
inline constexpr std::uint32_t kTouchQuadRenderer = 0x50AF38;
inline constexpr std::uint32_t kTouchButtonState = 0x50AF68;
inline constexpr std::uint32_t kTouchClusterOwner = 0x5C9940;
inline constexpr std::uint32_t kQuestModelOwner = 0x4FC688;
// Same address as kQuestModelOwner, so both names read one word.
inline constexpr std::uint32_t kCopiesEnabled = 0x4FC688;

// Adds a guest offset in 64 bits; false when the sum leaves the 32-bit address space.
inline bool GuestOffset(std::uint32_t base, std::uint64_t offset, std::uint32_t* out) {
    const std::uint64_t sum = static_cast<std::uint64_t>(base) + offset;
    // For example 0xFFFFFFF0 + 0x10 gives 0x100000000 and is rejected, with *out left untouched.
    if (sum > 0xFFFFFFFFull) return false;
    *out = static_cast<std::uint32_t>(sum);
    return true;
}

template <typename T>
    requires std::is_integral_v<T>
bool ReadAt(NativeA32Memory& memory, std::uint32_t base, std::uint64_t offset, T* out) {
    std::uint32_t address = 0;
    if (!GuestOffset(base, offset, &address)) return false;
    // The width of T picks the guest read, and the casts let signed types share it. An 8-byte type
    // stops at the static_assert.
    if constexpr (sizeof(T) == 1) {
        return memory.Read8(address, reinterpret_cast<std::uint8_t*>(out));
    } else if constexpr (sizeof(T) == 2) {
        return memory.Read16(address, reinterpret_cast<std::uint16_t*>(out));
    } else {
        static_assert(sizeof(T) == 4);
        return memory.Read32(address, reinterpret_cast<std::uint32_t*>(out));
    }
}

inline bool ReadFloatAt(NativeA32Memory& memory, std::uint32_t base, std::uint64_t offset, float* out) {
    std::uint32_t bits = 0;
    // The word's bits are kept as they are, not converted: 0x3F800000 becomes 1.0f.
    if (!ReadAt(memory, base, offset, &bits)) return false;
    *out = std::bit_cast<float>(bits);
    return true;
}

inline bool Fail(std::string* message, const char* text) {
    if (message != nullptr) *message = text;
    return false;
}

}  // namespace TavroNativeGame::topscreen_hud
