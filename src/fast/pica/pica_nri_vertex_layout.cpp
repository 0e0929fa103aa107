/*
 * Converts guest vertex data whose attributes come in four component formats into packed vertices
 * where each attribute is four floats. BuildPicaNriPackedVertexStreams drives the whole path: it
 * collects the bindings of its streams, lets BuildPicaNriVertexInputLayout check and arrange them,
 * then hands each packed binding's run of attributes and its raw bytes to
 * RepackPicaNriVertexBinding. The layout can also be built alone, without any vertex bytes. No
 * state is kept between calls, and a failure leaves the output empty beside its message.
 */
#include "fast/pica/pica_nri_vertex_layout.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

#include "fast/pica/pica_fail.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaNriPackedVertexAttribute;
using Renderer3ds::PicaNriPackedVertexBinding;
using Renderer3ds::PicaNriPackedVertexStream;
using Renderer3ds::PicaNriSourceVertexAttribute;
using Renderer3ds::PicaNriSourceVertexBinding;
using Renderer3ds::PicaNriSourceVertexStream;
using Renderer3ds::PicaNriVertexInputLayout;

// The packed stream is little-endian; components are copied in host order.
static_assert(std::endian::native == std::endian::little);

// Four 32-bit floats. PackAttribute copies a whole float[4], so this value and that array must
// stay the same size.
constexpr std::uint32_t kPackedAttributeBytes = 16;
// One guest byte per vertex can become 16 attributes of 16 bytes each; larger results are refused.
constexpr std::uint64_t kMaxPackedBytes = 256ull * 1024 * 1024;

// Indexes the table without a check, so the format must already be known to be 0 to 3.
constexpr std::uint32_t ComponentSize(std::uint8_t format) {
    constexpr std::uint32_t kSizes[] = {1, 1, 2, 4};
    return kSizes[format];
}

// Whether format, component count and offset fit a vertex of `stride` bytes.
bool FitsSourceVertex(std::uint8_t format, std::uint8_t components, std::uint32_t offset, std::uint32_t stride) {
    // The format test has to come first, because ComponentSize would otherwise read past its
    // table. The sum is 64-bit so that an offset near the 32-bit limit cannot wrap to a small
    // number. Three signed 16-bit components at offset 4 end at 4 + 2 * 3 = 10, which fits a
    // stride of 10 but not of 9.
    return format <= 3 && std::uint64_t{offset} + std::uint64_t{ComponentSize(format)} * components <= stride;
}

template <typename T>
void ReadComponents(const std::uint8_t* at, std::uint8_t count, float* values) {
    // The destination holds four floats, so count may not exceed 4; the repacking checks that
    // before the first vertex.
    for (std::uint8_t c = 0; c < count; ++c, at += sizeof(T)) {
        T value;
        // Copied through memcpy because a guest offset need not be aligned for T.
        std::memcpy(&value, at, sizeof value);
        values[c] = static_cast<float>(value);
    }
}

// Writes one packed attribute: the source components, then (0, 0, 0, 1) for the missing ones.
void PackAttribute(const std::uint8_t* source, std::uint8_t format, std::uint8_t count, std::uint8_t* packed) {
    // Components that are not read keep these defaults, so a two-component source (5, 7) is packed
    // as (5, 7, 0, 1).
    float values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    switch (format) {
        case 0:
            ReadComponents<std::int8_t>(source, count, values);
            break;
        case 1:
            ReadComponents<std::uint8_t>(source, count, values);
            break;
        case 2:
            ReadComponents<std::int16_t>(source, count, values);
            break;
        // This is format 3, since higher formats are refused before any vertex is packed.
        default:
            ReadComponents<float>(source, count, values);
            break;
    }
    std::memcpy(packed, values, sizeof values);
}

}  // namespace

PicaNriVertexInputLayout BuildPicaNriVertexInputLayout(std::span<const PicaNriSourceVertexBinding> bindings,
                                                       std::span<const PicaNriSourceVertexAttribute> attributes) {
    PicaNriVertexInputLayout layout;
    // Both vectors are emptied before the error is returned, so a half-built layout never leaves
    // with a message set.
    const auto fail = [&layout](const char* message) {
        layout.bindings.clear();
        layout.attributes.clear();
        layout.error = message;
        return layout;
    };
    // Looks at the first `end` bindings and yields the position `end` when none of them has the
    // number. The two loops below use it for duplicates and for lookups.
    const auto findBinding = [&bindings](std::uint32_t number, std::size_t end) {
        return std::find_if(bindings.begin(), bindings.begin() + static_cast<std::ptrdiff_t>(end),
                            [number](const PicaNriSourceVertexBinding& b) { return b.binding == number; });
    };

    for (std::size_t i = 0; i < bindings.size(); ++i) {
        // Among the first i bindings the search stops at position i exactly when no earlier one
        // has this number. A zero stride is refused here because repacking divides by it.
        if (bindings[i].stride == 0 || findBinding(bindings[i].binding, i) != bindings.begin() + i) {
            return fail("invalid or duplicate PICA vertex binding");
        }
    }
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const PicaNriSourceVertexAttribute& attribute = attributes[i];
        const auto binding = findBinding(attribute.binding, bindings.size());
        // A location must be unique across all bindings, not just within its own. This also leaves
        // no ties for the sort by location below.
        const bool repeatedLocation = std::any_of(
            attributes.begin(), attributes.begin() + static_cast<std::ptrdiff_t>(i),
            [&attribute](const PicaNriSourceVertexAttribute& a) { return a.location == attribute.location; });
        // The test for a missing binding must stay first, as the stride is read through the
        // iterator later in the same condition.
        if (binding == bindings.end() || attribute.component_count < 1 || attribute.component_count > 4 ||
            !FitsSourceVertex(attribute.format, attribute.component_count, attribute.byte_offset, binding->stride) ||
            repeatedLocation) {
            return fail("invalid PICA vertex attribute");
        }
    }

    std::vector<PicaNriSourceVertexAttribute> ofBinding;
    for (const PicaNriSourceVertexBinding& binding : bindings) {
        ofBinding.clear();
        std::copy_if(attributes.begin(), attributes.end(), std::back_inserter(ofBinding),
                     [&binding](const PicaNriSourceVertexAttribute& a) { return a.binding == binding.binding; });
        // A binding without attributes gets no packed binding, so the layout can hold fewer
        // bindings than it was given.
        if (ofBinding.empty()) continue;
        std::sort(ofBinding.begin(), ofBinding.end(),
                  [](const PicaNriSourceVertexAttribute& a, const PicaNriSourceVertexAttribute& b) {
                      return a.location < b.location;
                  });
        const auto count = static_cast<std::uint32_t>(ofBinding.size());
        // The packed stride depends on the number of attributes alone: three of them give a stride
        // of 48 with offsets 0, 16 and 32, whatever their source formats.
        layout.bindings.push_back({binding.binding, kPackedAttributeBytes * count, binding.per_instance});
        for (std::uint32_t k = 0; k < count; ++k) {
            const PicaNriSourceVertexAttribute& a = ofBinding[k];
            layout.attributes.push_back(
                {a.location, a.binding, kPackedAttributeBytes * k, a.format, a.component_count, a.byte_offset});
        }
    }
    // Cannot happen while every attribute names an existing binding; kept as the layout's own invariant.
    if (layout.attributes.size() != attributes.size()) return fail("PICA vertex layout lost an attribute");
    return layout;
}

bool RepackPicaNriVertexBinding(const PicaNriSourceVertexBinding& source,
                                std::span<const PicaNriPackedVertexAttribute> attributes, std::uint32_t packedStride,
                                std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out,
                                std::string* error) {
    out.clear();
    // The zero strides are tested before the modulo that would divide by them. A partial last
    // vertex is refused: with a stride of 12, 36 bytes are three vertices and 40 bytes are an
    // error.
    if (packedStride == 0 || source.stride == 0 || bytes.empty() || bytes.size() % source.stride != 0) {
        return PicaFail(error, "invalid PICA vertex binding byte range");
    }
    const std::uint64_t vertices = bytes.size() / source.stride;
    for (const PicaNriPackedVertexAttribute& attribute : attributes) {
        // The attributes and the packed stride are the caller's, so they are checked again here
        // instead of relying on the layout builder.
        if (attribute.binding != source.binding ||
            std::uint64_t{attribute.packed_offset} + kPackedAttributeBytes > packedStride) {
            return PicaFail(error, "packed PICA vertex attribute is out of bounds");
        }
    }
    const std::uint64_t packedBytes = vertices * packedStride;
    // Checked before the allocation. 1 MiB of one-byte vertices with a packed stride of 256 gives
    // exactly 256 MiB and still passes.
    if (packedBytes > kMaxPackedBytes) return PicaFail(error, "invalid PICA vertex binding byte range");
    // The same for every vertex, so checked once before any byte is written. More than four components
    // would not fit the packed attribute.
    for (const PicaNriPackedVertexAttribute& attribute : attributes) {
        if (attribute.component_count > 4 || !FitsSourceVertex(attribute.format, attribute.component_count,
                                                               attribute.source_byte_offset, source.stride)) {
            return PicaFail(error, "source PICA vertex attribute is out of bounds");
        }
    }

    // The vector was cleared above, so this zeroes every byte, and gaps that no attribute covers
    // stay zero.
    out.resize(static_cast<std::size_t>(packedBytes));
    const std::uint8_t* vertex = bytes.data();
    std::uint8_t* packed = out.data();
    // Source and packed pointers advance by their own strides; the checks above cover every access
    // in this loop.
    for (std::uint64_t v = 0; v < vertices; ++v, vertex += source.stride, packed += packedStride) {
        for (const PicaNriPackedVertexAttribute& attribute : attributes) {
            PackAttribute(vertex + attribute.source_byte_offset, attribute.format, attribute.component_count,
                          packed + attribute.packed_offset);
        }
    }
    return true;
}

bool BuildPicaNriPackedVertexStreams(std::span<const PicaNriSourceVertexStream> streams,
                                     std::span<const PicaNriSourceVertexAttribute> attributes,
                                     std::vector<PicaNriPackedVertexStream>& out, std::string* error) {
    out.clear();
    if (streams.empty() || attributes.empty())
        return PicaFail(error, "PICA vertex streams and attributes are required");

    std::vector<PicaNriSourceVertexBinding> bindings;
    bindings.reserve(streams.size());
    for (const PicaNriSourceVertexStream& stream : streams) bindings.push_back(stream.binding);
    PicaNriVertexInputLayout layout = BuildPicaNriVertexInputLayout(bindings, attributes);
    if (!layout.error.empty()) return PicaFail(error, layout.error.c_str());

    // The layout keeps each binding's attributes together, in the order of its bindings.
    auto firstAttribute = layout.attributes.cbegin();
    for (const PicaNriPackedVertexBinding& binding : layout.bindings) {
        const auto lastAttribute =
            std::find_if(firstAttribute, layout.attributes.cend(),
                         [&binding](const PicaNriPackedVertexAttribute& a) { return a.binding != binding.binding; });
        // A view into layout.attributes, so the layout must stay alive and unchanged during the
        // loop.
        const std::span<const PicaNriPackedVertexAttribute> ofBinding(firstAttribute, lastAttribute);
        firstAttribute = lastAttribute;

        // Matched by binding number, not by position, because the layout leaves out bindings
        // without attributes.
        const auto stream = std::find_if(
            streams.begin(), streams.end(),
            [&binding](const PicaNriSourceVertexStream& s) { return s.binding.binding == binding.binding; });
        if (stream == streams.end()) {
            out.clear();
            return PicaFail(error, "PICA vertex stream is missing");
        }
        PicaNriPackedVertexStream packed{binding.binding, binding.packed_stride, {}};
        // One bad stream discards those already packed, so the caller gets all of them or none.
        if (!RepackPicaNriVertexBinding(stream->binding, ofBinding, binding.packed_stride, stream->bytes, packed.bytes,
                                        error)) {
            out.clear();
            return false;
        }
        out.push_back(std::move(packed));
    }
    return true;
}

}  // namespace Fast::Tavro
