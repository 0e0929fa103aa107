/*
 * Each helper first tests the 64-bit range with InGuestSpace and only then narrows the address to
 * 32 bits for the NativeA32Memory call. They return false on failure and set no message, so
 * reporting is left to the caller.
 */
#pragma once

// Checked guest reads and writes for the top-screen overlays and actions. Addresses are summed in
// 64 bits: a range that runs past 0xFFFFFFFF is unreadable and unwritable, never wrapped into low
// memory.

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame::topscreen_access {

// Zero length needs its own branch: length - 1 would turn an empty range at 0x100000000 into
// 0xFFFFFFFF and accept it. Four bytes at 0xFFFFFFFC end exactly at 0xFFFFFFFF and pass; at
// 0xFFFFFFFD they fail.
inline bool InGuestSpace(std::uint64_t address, std::uint64_t length) {
    return length == 0 ? address <= 0xFFFFFFFFull : address + length - 1 <= 0xFFFFFFFFull;
}

template <typename T>
    requires std::is_trivially_copyable_v<T>
bool Read(const NativeA32Memory& memory, std::uint64_t address, T* out) {
    if (!InGuestSpace(address, sizeof(T))) return false;
    std::array<std::uint8_t, sizeof(T)> bytes{};
    // The bytes go through a local array, so a failed read leaves *out as the caller set it.
    if (!memory.ReadBytes(static_cast<std::uint32_t>(address), bytes)) return false;
    *out = std::bit_cast<T>(bytes);
    return true;
}

inline bool ReadBytes(const NativeA32Memory& memory, std::uint64_t address, std::span<std::uint8_t> out) {
    return InGuestSpace(address, out.size()) && memory.ReadBytes(static_cast<std::uint32_t>(address), out);
}

template <typename T>
    requires std::is_trivially_copyable_v<T>
bool Write(NativeA32Memory& memory, std::uint64_t address, T value) {
    if (!InGuestSpace(address, sizeof(T))) return false;
    const auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(T)>>(value);
    return memory.WriteBytes(static_cast<std::uint32_t>(address), bytes);
}

inline bool Mapped(const NativeA32Memory& memory, std::uint64_t address, std::uint64_t length) {
    // The range test must come first, because the cast would turn 0x100000010 into 0x10.
    return InGuestSpace(address, length) && memory.IsMapped(static_cast<std::uint32_t>(address), length);
}

inline bool Writable(const NativeA32Memory& memory, std::uint64_t address, std::uint64_t length) {
    return InGuestSpace(address, length) && memory.IsWritable(static_cast<std::uint32_t>(address), length);
}

}  // namespace TavroNativeGame::topscreen_access
