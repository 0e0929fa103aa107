#pragma once

#include <cstdint>
#include <span>

namespace Fast::Renderer3ds {

// Names a generated GLSL text or a program-word span without keeping it. Both hashes are never 0.
struct PicaShaderSourceIdentity {
    std::uint64_t hash_a = 0;
    std::uint64_t hash_b = 0;
    std::uint64_t source_length = 0;

    friend bool operator==(const PicaShaderSourceIdentity&, const PicaShaderSourceIdentity&) = default;
};

// The identity of `bytes`: hash A from the PICA content-hash basis, hash B from the byte length
// XOR the prime, each 0 replaced by 1, and the byte length.
PicaShaderSourceIdentity IdentifyPicaShaderSource(std::span<const std::uint8_t> bytes);

}  // namespace Fast::Renderer3ds
