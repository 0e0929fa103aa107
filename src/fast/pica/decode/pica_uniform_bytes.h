#pragma once

// Reading and hashing the std140 images of a draw's uniform blocks. Every read is checked against the
// span it comes from.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

namespace Fast::Tavro {

using PicaUniformBytes = std::span<const std::uint8_t>;

// CityHash64 of the bytes with 0 replaced by 1, so that only an empty span hashes to 0.
std::uint64_t HashPicaUniformBytes(PicaUniformBytes bytes);

namespace PicaUniformRead {

// The 32-bit word at `offset`; false when it is not inside the bytes.
template <typename T>
bool Scalar(PicaUniformBytes bytes, std::size_t offset, T& out) {
    static_assert(sizeof(T) == 4);
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, bytes.data() + offset, sizeof(T));
    return true;
}

// The vec4 at `offset`, inside the bytes and with four finite components.
inline bool FiniteVec4(PicaUniformBytes bytes, std::size_t offset, std::array<float, 4>& out) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof(out)) return false;
    std::memcpy(out.data(), bytes.data() + offset, sizeof(out));
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]) && std::isfinite(out[3]);
}

}  // namespace PicaUniformRead

}  // namespace Fast::Tavro
