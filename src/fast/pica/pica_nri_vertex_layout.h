#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Fast::Renderer3ds {

struct PicaNriSourceVertexBinding {
    std::uint32_t binding = 0;
    std::uint32_t stride = 0;
    bool per_instance = false;
};

struct PicaNriSourceVertexAttribute {
    std::uint32_t location = 0;
    std::uint32_t binding = 0;
    std::uint8_t format = 0;           // 0 signed 8-bit, 1 unsigned 8-bit, 2 signed 16-bit, 3 32-bit float
    std::uint8_t component_count = 0;  // 1 to 4
    std::uint32_t byte_offset = 0;     // within the binding's vertex
};

struct PicaNriSourceVertexStream {
    PicaNriSourceVertexBinding binding;
    std::span<const std::uint8_t> bytes;
};

struct PicaNriPackedVertexBinding {
    std::uint32_t binding = 0;
    std::uint32_t packed_stride = 0;  // 16 per attribute of the binding
    bool per_instance = false;
};

struct PicaNriPackedVertexAttribute {
    std::uint32_t location = 0;
    std::uint32_t binding = 0;
    std::uint32_t packed_offset = 0;  // a multiple of 16
    std::uint8_t format = 0;
    std::uint8_t component_count = 0;
    std::uint32_t source_byte_offset = 0;
};

// Every attribute widened to four floats, the attributes of a binding packed in location order. Both
// vectors are empty when `error` is set.
struct PicaNriVertexInputLayout {
    std::vector<PicaNriPackedVertexBinding> bindings;
    std::vector<PicaNriPackedVertexAttribute> attributes;
    std::string error;
};

struct PicaNriPackedVertexStream {
    std::uint32_t binding = 0;
    std::uint32_t packed_stride = 0;
    std::vector<std::uint8_t> bytes;
};

}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

// Pipelines owned by the render-interface bridge read every attribute as R32G32B32A32_SFLOAT at its packed
// offset; the pipeline and the geometry side both derive the layout here so that they agree.
Renderer3ds::PicaNriVertexInputLayout BuildPicaNriVertexInputLayout(
    std::span<const Renderer3ds::PicaNriSourceVertexBinding> bindings,
    std::span<const Renderer3ds::PicaNriSourceVertexAttribute> attributes);

// Packed vertex v holds, for the k-th attribute, four little-endian floats at v * packedStride + 16 * k: the
// source components converted without normalisation, the missing ones (0, 0, 0, 1). `out` is empty on
// failure; the message goes to `error` when it is not null.
bool RepackPicaNriVertexBinding(const Renderer3ds::PicaNriSourceVertexBinding& source,
                                std::span<const Renderer3ds::PicaNriPackedVertexAttribute> attributes,
                                std::uint32_t packedStride, std::span<const std::uint8_t> bytes,
                                std::vector<std::uint8_t>& out, std::string* error);

// One packed stream per packed binding of the streams' layout, in layout order.
bool BuildPicaNriPackedVertexStreams(std::span<const Renderer3ds::PicaNriSourceVertexStream> streams,
                                     std::span<const Renderer3ds::PicaNriSourceVertexAttribute> attributes,
                                     std::vector<Renderer3ds::PicaNriPackedVertexStream>& out, std::string* error);

}  // namespace Fast::Tavro
