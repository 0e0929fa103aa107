/*
 * Turns a run of bytes into one 64-bit value, with a separate routine for each length band: up to
 * 16, 32 and 64 bytes, then a chunk loop. The short routines read words from the front and the
 * back of the input and let them overlap, so no tail loop is needed. HashLen16 folds the words
 * into the result. No state is kept between calls, and a changed constant, rotation or order of
 * steps changes the results.
 */
#include "tavro_native/texturepack/city_hash.h"

#include <bit>
#include <cstring>
#include <utility>

namespace Fast::Renderer::ContentHashDetail {

namespace {

using U64 = std::uint64_t;
using Pair = std::pair<U64, U64>;

constexpr U64 kK0 = 0xc3a5c85c97cb3127ull;
constexpr U64 kK1 = 0xb492b66fbe98f273ull;
constexpr U64 kK2 = 0x9ae16a3b2f90404full;
constexpr U64 kMul = 0x9ddfea08eb382d69ull;

static_assert(std::endian::native == std::endian::little, "the hash reads words little-endian");

// Copied with memcpy because callers pass addresses at any byte offset, where a direct 64-bit load
// may not be allowed.
U64 Fetch64(const std::uint8_t* p) {
    U64 value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

// Widened to 64 bits on return, so the shift by 3 in HashLen0to16 keeps the top bits.
U64 Fetch32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

U64 Rotate(U64 value, int shift) { return shift == 0 ? value : std::rotr(value, shift); }

U64 ShiftMix(U64 value) { return value ^ (value >> 47); }

U64 HashLen16(U64 u, U64 v, U64 mul) {
    U64 a = (u ^ v) * mul;
    a ^= a >> 47;
    U64 b = (v ^ a) * mul;
    b ^= b >> 47;
    return b * mul;
}

U64 HashLen16(U64 u, U64 v) { return HashLen16(u, v, kMul); }

U64 HashLen0to16(const std::uint8_t* s, std::size_t len) {
    // For 8 to 16 bytes the two reads overlap or meet: at length 8 both return the same word, at
    // 16 they are neighbours.
    if (len >= 8) {
        const U64 mul = kK2 + len * 2;
        const U64 a = Fetch64(s) + kK2;
        const U64 b = Fetch64(s + len - 8);
        const U64 c = Rotate(b, 37) * mul + a;
        const U64 d = (Rotate(a, 25) + b) * mul;
        return HashLen16(c, d, mul);
    }
    if (len >= 4) {
        const U64 mul = kK2 + len * 2;
        const U64 a = Fetch32(s);
        return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
    }
    // The first, middle and last byte are read, and at length 1 they are the same one. For "abc"
    // they are 97, 98 and 99, so y is 97 + 98 * 256 = 25185 and z is 3 + 99 * 4 = 399.
    if (len > 0) {
        const std::uint32_t a = s[0];
        const std::uint32_t b = s[len >> 1];
        const std::uint32_t c = s[len - 1];
        const std::uint32_t y = a + (b << 8);
        const std::uint32_t z = static_cast<std::uint32_t>(len) + (c << 2);
        return ShiftMix(y * kK2 ^ z * kK0) * kK2;
    }
    // Empty input gives this constant without reading the pointer, so an empty span may carry a
    // null one.
    return kK2;
}

U64 HashLen17to32(const std::uint8_t* s, std::size_t len) {
    const U64 mul = kK2 + len * 2;
    const U64 a = Fetch64(s) * kK1;
    const U64 b = Fetch64(s + 8);
    const U64 c = Fetch64(s + len - 8) * mul;
    const U64 d = Fetch64(s + len - 16) * kK2;
    return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + kK2, 18) + c, mul);
}

U64 HashLen33to64(const std::uint8_t* s, std::size_t len) {
    const U64 mul = kK2 + len * 2;
    U64 a = Fetch64(s) * kK2;
    U64 b = Fetch64(s + 8);
    const U64 c = Fetch64(s + len - 24);
    const U64 d = Fetch64(s + len - 32);
    const U64 e = Fetch64(s + 16) * kK2;
    const U64 f = Fetch64(s + 24) * 9;
    const U64 g = Fetch64(s + len - 8);
    const U64 h = Fetch64(s + len - 16) * mul;
    const U64 u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
    const U64 v = ((a + g) ^ d) + f + 1;
    // Carries in a product only move upward, so its high bits are the best mixed; the byte swap
    // brings them down for the next step.
    const U64 w = __builtin_bswap64((u + v) * mul) + h;
    const U64 x = Rotate(e + f, 42) + c;
    const U64 y = (__builtin_bswap64((v + w) * mul) + g) * mul;
    const U64 z = e + f + c;
    a = __builtin_bswap64((x + z) * mul + y) + b;
    b = ShiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

Pair WeakHashLen32WithSeeds(U64 w, U64 x, U64 y, U64 z, U64 a, U64 b) {
    a += w;
    b = Rotate(b + a + z, 21);
    const U64 c = a;
    a += x;
    a += y;
    b += Rotate(a, 44);
    return {a + z, b + c};
}

Pair WeakHashLen32WithSeeds(const std::uint8_t* s, U64 a, U64 b) {
    return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
}

}  // namespace

std::uint64_t CityHash64(const void* bytes, std::size_t length) {
    const auto* s = static_cast<const std::uint8_t*>(bytes);
    std::size_t len = length;
    if (len <= 16) return HashLen0to16(s, len);
    if (len <= 32) return HashLen17to32(s, len);
    if (len <= 64) return HashLen33to64(s, len);

    // Longer inputs: 56 bytes of state, seeded from the last 64 bytes, then 64-byte chunks.
    U64 x = Fetch64(s + len - 40);
    U64 y = Fetch64(s + len - 16) + Fetch64(s + len - 56);
    U64 z = HashLen16(Fetch64(s + len - 48) + len, Fetch64(s + len - 24));
    Pair v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    Pair w = WeakHashLen32WithSeeds(s + len - 32, y + kK1, x);
    x = x * kK1 + Fetch64(s);

    // The last 64 bytes are already in the seed, so lengths 65 to 128 run one chunk and 129 runs
    // two. The length is above 64 here, so the count starts at 64 or more and reaches exactly
    // zero.
    len = (len - 1) & ~static_cast<std::size_t>(63);
    do {
        x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * kK1;
        y = Rotate(y + v.second + Fetch64(s + 48), 42) * kK1;
        x ^= w.second;
        y += v.first + Fetch64(s + 40);
        z = Rotate(z + w.first, 33) * kK1;
        v = WeakHashLen32WithSeeds(s, v.second * kK1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + w.second, Fetch64(s + 16) + y);
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * kK1 + z, HashLen16(v.second, w.second) + x);
}

}  // namespace Fast::Renderer::ContentHashDetail
