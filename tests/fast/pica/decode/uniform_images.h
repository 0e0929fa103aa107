#pragma once

// Byte images of the vertex and fragment uniform blocks for the decoder tests.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pica_decode_test {

inline constexpr std::size_t kVertexBlockBytes = 1616;
inline constexpr std::size_t kFragmentBlockBytes = 2112;

struct UniformImage {
    std::vector<std::uint8_t> bytes;

    explicit UniformImage(std::size_t size) : bytes(size, 0) {}

    void PutFloat(std::size_t offset, float value) { std::memcpy(bytes.data() + offset, &value, 4); }
    void PutWord(std::size_t offset, std::uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }
    void PutVec4(std::size_t offset, std::array<float, 4> v) { std::memcpy(bytes.data() + offset, v.data(), 16); }
    // Vertex block: float register r.
    void PutRegister(std::size_t r, std::array<float, 4> v) { PutVec4(80 + 16 * r, v); }
    void SetBoolean(std::uint32_t index) {
        std::uint32_t mask;
        std::memcpy(&mask, bytes.data(), 4);
        PutWord(0, mask | (1u << index));
    }
};

}  // namespace pica_decode_test
