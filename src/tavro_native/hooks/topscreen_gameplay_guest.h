#pragma once

// Guest access helpers shared by the gameplay extras' feature files (not part of the runtime's interface).

#include <bit>
#include <cstdint>
#include <stdexcept>

#include "tavro_native/guest/a32/cpsr_flags.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame::gameplay_guest {

inline constexpr const char* kCannotRead = "TopScreen gameplay cannot read guest memory";
inline constexpr std::uint32_t kStandardArchiveCount = 0x246;

template <typename T>
T ReadOrThrow(const NativeA32Memory& memory, std::uint32_t address, const char* message) {
    T value{};
    if (!memory.ReadFast(address, &value, nullptr)) throw std::runtime_error(message);
    return value;
}

inline float ReadFloatOrThrow(const NativeA32Memory& memory, std::uint32_t address, const char* message) {
    return std::bit_cast<float>(ReadOrThrow<std::uint32_t>(memory, address, message));
}

// A byte or halfword that cannot be read counts as not matching.
template <typename T>
bool ReadEquals(const NativeA32Memory& memory, std::uint32_t address, T expected) {
    T value{};
    return memory.ReadFast(address, &value, nullptr) && value == expected;
}

// The NZCV an ARM `cmp a, b` leaves, the other CPSR bits kept.
inline std::uint32_t CompareFlags(std::uint32_t cpsr, std::uint32_t a, std::uint32_t b) {
    return tavro::recomp::a32::WithNZCV(cpsr, tavro::recomp::a32::Difference(a, b));
}

inline std::uint32_t FloatBits(float value) { return std::bit_cast<std::uint32_t>(value); }
inline float BitsFloat(std::uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace TavroNativeGame::gameplay_guest
