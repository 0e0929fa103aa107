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

inline constexpr std::uint32_t kCpsrNZCV = kCpsrN | kCpsrZ | kCpsrC | kCpsrV;

// The value of a - b (Subtract) or a + b and its flags N Z C V where the CPSR holds them, as
// WithNZCV of Difference or Sum gives them. On x86-64 the host's own flags are read after the host
// operation and moved into place by one multiplication (sign, zero, carry and overflow land apart,
// without carries between them): a third of the instructions of testing each flag, on the hottest
// path of compiled loops.
template <bool Subtract>
[[gnu::always_inline]] inline std::uint32_t ArithmeticFlags(std::uint32_t a, std::uint32_t b, std::uint32_t* value) {
#if defined(__x86_64__) && defined(__GNUC__)
    std::uint32_t host = 0;  // AH: SF ZF - AF - PF - CF, AL: OF
    if constexpr (Subtract) {
        asm("subl %[b], %[a]\n\tlahf\n\tseto %%al" : [a] "+r"(a), "=a"(host) : [b] "r"(b) : "cc");
        host = (host & 0xC101u) ^ 0x0100u;  // the ARM carry of a subtraction is "no borrow"
    } else {
        asm("addl %[b], %[a]\n\tlahf\n\tseto %%al" : [a] "+r"(a), "=a"(host) : [b] "r"(b) : "cc");
        host &= 0xC101u;
    }
    *value = a;
    // SF (bit 15) and ZF (14) by 16 to N and Z, CF (8) by 21 to C, OF (0) by 28 to V
    return (host * ((1u << 16) | (1u << 21) | (1u << 28))) & kCpsrNZCV;
#else
    const AddResult sum = Subtract ? Difference(a, b) : Sum(a, b);
    *value = sum.value;
    return (sum.value & kCpsrN) | (sum.value == 0 ? kCpsrZ : 0u) | (sum.carry ? kCpsrC : 0u) |
           (sum.overflow ? kCpsrV : 0u);
#endif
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
