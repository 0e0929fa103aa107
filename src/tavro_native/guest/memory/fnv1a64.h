#pragma once

// 64-bit FNV-1a, the hash of the write trace and of the memory fingerprints.

#include <cstdint>
#include <span>

namespace TavroNativeGame {

class Fnv1a64 {
public:
    static constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;

    explicit Fnv1a64(std::uint64_t value = kOffsetBasis) : value_(value) {}

    void Add(std::span<const std::uint8_t> bytes) {
        std::uint64_t value = value_;
        for (const std::uint8_t byte : bytes) {
            value = (value ^ byte) * kPrime;
        }
        value_ = value;
    }
    void AddByte(std::uint8_t byte) { value_ = (value_ ^ byte) * kPrime; }
    // Little-endian, low byte first.
    void AddLe(std::uint64_t value, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i) {
            AddByte(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_;
};

}  // namespace TavroNativeGame
