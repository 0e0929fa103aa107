#pragma once

// Combiner id pairs for the compatibility program tests: a formula per cycle and channel and the
// option flags, packed the way the decoder reads them.

#include <cstdint>

#include "fast/interpreter/cc_features.h"

namespace compat_test {

struct Formula {
    int a = 0, b = 0, c = 0, d = 0;
};

constexpr std::uint64_t Pack(Formula f) {
    return std::uint64_t(f.a & 0xF) | std::uint64_t(f.b & 0xF) << 4 | std::uint64_t(f.c & 0xF) << 8 |
           std::uint64_t(f.d & 0xF) << 12;
}

constexpr std::uint64_t Combiner(Formula colour0, Formula alpha0, Formula colour1 = {}, Formula alpha1 = {}) {
    return Pack(colour0) | Pack(alpha0) << 16 | Pack(colour1) << 32 | Pack(alpha1) << 48;
}

constexpr std::uint64_t Options(std::uint64_t flags, std::int16_t mode) {
    return flags | Fast::CombinerOption::ShaderIdBits(mode);
}

inline CCFeatures Decode(std::uint64_t id0, std::uint64_t id1) {
    CCFeatures features{};
    gfx_cc_get_features(id0, id1, &features);
    return features;
}

// (a - b) * c + d with nothing reducing it: b differs from d, c is not zero, and b or d is not zero.
constexpr Formula General(int a, int b, int c, int d) { return {a, b, c, d}; }
constexpr Formula Single(int d) { return {0, 0, 0, d}; }
constexpr Formula Multiply(int a, int c) { return {a, 0, c, 0}; }
constexpr Formula Mix(int a, int b, int c) { return {a, b, c, b}; }

}  // namespace compat_test
