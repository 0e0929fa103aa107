#pragma once

// CPSR flag bits and the add-with-carry step behind every flag-setting add and subtract.

#include <cstdint>

namespace tavro::recomp::a32 {

inline constexpr std::uint32_t kCpsrN = 1u << 31;
inline constexpr std::uint32_t kCpsrZ = 1u << 30;
inline constexpr std::uint32_t kCpsrC = 1u << 29;
inline constexpr std::uint32_t kCpsrV = 1u << 28;
inline constexpr std::uint32_t kCpsrQ = 1u << 27;

struct AddResult {
    std::uint32_t value = 0;
    bool carry = false;
    bool overflow = false;
};

// a + b + carryIn; a subtraction a - b is AddWithCarry(a, ~b, 1), whose carry means "no borrow".
inline AddResult AddWithCarry(std::uint32_t a, std::uint32_t b, bool carryIn) {
    const std::uint64_t wide = static_cast<std::uint64_t>(a) + b + (carryIn ? 1u : 0u);
    const auto value = static_cast<std::uint32_t>(wide);
    return {value, (wide >> 32) != 0, (((a ^ value) & (b ^ value)) >> 31) != 0};
}

// a + b and a - b without a carry in, as AddWithCarry gives them: the host's own carry and
// overflow tests, which cost less than the wide sum.
inline AddResult Sum(std::uint32_t a, std::uint32_t b) {
    AddResult sum;
    std::int32_t ignored = 0;
    sum.carry = __builtin_add_overflow(a, b, &sum.value);
    sum.overflow = __builtin_add_overflow(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), &ignored);
    return sum;
}

inline AddResult Difference(std::uint32_t a, std::uint32_t b) {
    std::int32_t difference = 0;
    const bool overflow =
        __builtin_sub_overflow(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), &difference);
    return {static_cast<std::uint32_t>(difference), a >= b, overflow};
}

inline std::uint32_t WithNZ(std::uint32_t cpsr, std::uint32_t result) {
    cpsr &= ~(kCpsrN | kCpsrZ);
    return cpsr | (result & kCpsrN) | (result == 0 ? kCpsrZ : 0u);
}

inline std::uint32_t WithNZCV(std::uint32_t cpsr, const AddResult& sum) {
    return (cpsr & ~(kCpsrN | kCpsrZ | kCpsrC | kCpsrV)) | (sum.value & kCpsrN) | (sum.value == 0 ? kCpsrZ : 0u) |
           (sum.carry ? kCpsrC : 0u) | (sum.overflow ? kCpsrV : 0u);
}

}  // namespace tavro::recomp::a32
