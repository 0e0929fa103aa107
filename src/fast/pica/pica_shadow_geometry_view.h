#pragma once

// One draw's repacked vertex input as the caster and GI captures and the seam cache walk it: every
// attribute element is four 32-bit floats. Owns nothing.

#include <cstdint>
#include <span>

namespace Fast::Renderer3ds {

struct PicaShadowVertexStream {
    std::uint32_t binding = 0;
    std::uint64_t address = 0;
    std::uint64_t size = 0;
    std::uint32_t stride = 0;
};

struct PicaShadowVertexAttribute {
    std::uint32_t input_register = 0;
    std::uint32_t binding = 0;
    std::uint32_t byte_offset = 0;  // within a vertex record
};

struct PicaShadowVertexBinding {
    std::uint32_t binding = 0;
    std::uint8_t rate = 0;  // 0 one record per vertex, else one record shared by every vertex
};

struct PicaShadowGeometryView {
    std::span<const std::uint8_t> bytes;  // the vertex data and the index list
    std::span<const PicaShadowVertexStream> streams;
    std::span<const PicaShadowVertexAttribute> attributes;
    std::span<const PicaShadowVertexBinding> bindings;
    std::uint64_t baseAddress = 0;  // the address byte 0 of `bytes` stands for
    std::uint64_t indexOffset = 0;
    std::uint32_t count = 0;  // corners: indices when indexed, else vertices
    std::int32_t baseVertex = 0;
    bool indexed = false;  // 16-bit little-endian indices at indexOffset
};

}  // namespace Fast::Renderer3ds
