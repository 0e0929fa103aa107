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

// The flags of a - b as ArithmeticFlags<true> gives them, and whether A32 condition Cond (0-13) holds
// for them: every A32 condition after a subtraction is one of the host's own conditions of the same
// subtraction, read at once rather than tested on the flags once packed.
template <unsigned Cond>
[[gnu::always_inline]] inline std::uint32_t CompareFlags(std::uint32_t a, std::uint32_t b, bool* holds) {
    static_assert(Cond < 14);
#if defined(__x86_64__) && defined(__GNUC__)
    std::uint32_t host = 0;
    bool taken = false;
#define TAVRO_COMPARE(cc) \
    asm("cmpl %[b], %[a]\n\tlahf\n\tseto %%al" : "=a"(host), "=@cc" cc(taken) : [a] "r"(a), [b] "r"(b))
    if constexpr (Cond == 0) TAVRO_COMPARE("e");
    else if constexpr (Cond == 1) TAVRO_COMPARE("ne");
    else if constexpr (Cond == 2) TAVRO_COMPARE("ae");
    else if constexpr (Cond == 3) TAVRO_COMPARE("b");
    else if constexpr (Cond == 4) TAVRO_COMPARE("s");
    else if constexpr (Cond == 5) TAVRO_COMPARE("ns");
    else if constexpr (Cond == 6) TAVRO_COMPARE("o");
    else if constexpr (Cond == 7) TAVRO_COMPARE("no");
    else if constexpr (Cond == 8) TAVRO_COMPARE("a");
    else if constexpr (Cond == 9) TAVRO_COMPARE("be");
    else if constexpr (Cond == 10) TAVRO_COMPARE("ge");
    else if constexpr (Cond == 11) TAVRO_COMPARE("l");
    else if constexpr (Cond == 12) TAVRO_COMPARE("g");
    else TAVRO_COMPARE("le");
#undef TAVRO_COMPARE
    *holds = taken;
    host = (host & 0xC101u) ^ 0x0100u;
    return (host * ((1u << 16) | (1u << 21) | (1u << 28))) & kCpsrNZCV;
#else
    std::uint32_t value = 0;
    const std::uint32_t flags = ArithmeticFlags<true>(a, b, &value);
    const bool n = (flags & kCpsrN) != 0;
    const bool z = (flags & kCpsrZ) != 0;
    const bool c = (flags & kCpsrC) != 0;
    const bool v = (flags & kCpsrV) != 0;
    if constexpr (Cond == 0) *holds = z;
    else if constexpr (Cond == 1) *holds = !z;
    else if constexpr (Cond == 2) *holds = c;
    else if constexpr (Cond == 3) *holds = !c;
    else if constexpr (Cond == 4) *holds = n;
    else if constexpr (Cond == 5) *holds = !n;
    else if constexpr (Cond == 6) *holds = v;
    else if constexpr (Cond == 7) *holds = !v;
    else if constexpr (Cond == 8) *holds = c && !z;
    else if constexpr (Cond == 9) *holds = !c || z;
    else if constexpr (Cond == 10) *holds = n == v;
    else if constexpr (Cond == 11) *holds = n != v;
    else if constexpr (Cond == 12) *holds = !z && n == v;
    else *holds = z || n != v;
    return flags;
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
