#pragma once

#include <bit>
#include <cstdint>

namespace Fast::Renderer::DiffuseGi {

// 64-bit FNV-1a; words are fed as their eight little-endian bytes, doubles as their bit pattern.
class Fnv1a64 {
public:
    void AddByte(std::uint8_t byte) {
        hash_ ^= byte;
        hash_ *= 0x100000001b3ull;
    }
    void Add(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) AddByte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void Add(double value) { Add(std::bit_cast<std::uint64_t>(value)); }
    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace Fast::Renderer::DiffuseGi
