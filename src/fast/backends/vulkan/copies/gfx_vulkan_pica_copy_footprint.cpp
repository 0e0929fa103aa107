/*
 * Tests whether the texture coordinates of a draw stay inside a given rectangle of a texture. It
 * finds the attribute and vertex stream behind the coordinate register, has the Tavro helpers
 * decode the transform from the draw's programs, and applies it to each vertex the draw refers to.
 * The results are merged into one bounding box, which is compared with the rectangle at the end. A
 * lookup, layout or transform that cannot be handled ends the test early with false.
 */
#include "fast/backends/vulkan/copies/gfx_vulkan_pica_copy_footprint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fast/pica/pica_texture_copy_walk.h"
#include "fast/records/pica_draw_view.h"
#include "fast/tavro/grass/pica_grass_texture_coordinates.h"

namespace Fast {
namespace {

// Vertex and index bytes may lie at any alignment, so the value is copied out instead of read
// through a cast pointer. The caller must have checked that sizeof(T) bytes are there.
template <typename T>
T ReadComponent(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

}  // namespace

bool PicaDrawSamplesInsideOwnedRect(const Renderer3ds::PicaDrawView& draw, const PicaCopyOwnedRect& owned) {
    // A maximum of 0 leaves no texel in the half-open rectangle, whatever the minimum is.
    if (owned.max_x == 0 || owned.max_y == 0 || owned.declared_width == 0 || owned.declared_height == 0) {
        return false;
    }
    // The register grass recognition reads texture coordinates from; 0xFF means none.
    const auto location = static_cast<std::uint8_t>(draw.cmb_vertex_semantic_locations >> 8);
    if (location == 0xFF || draw.vertex_count == 0) return false;

    const auto attribute = std::find_if(draw.vertex_attributes.begin(), draw.vertex_attributes.end(),
                                        [location](const auto& a) { return a.location == location; });
    if (attribute == draw.vertex_attributes.end()) return false;
    const auto stream = std::find_if(draw.vertex_bindings.begin(), draw.vertex_bindings.end(),
                                     [&](const auto& b) { return b.binding == attribute->binding; });
    // Besides needing two components, this keeps the format within 0 to 3, the range of the size
    // table below.
    if (stream == draw.vertex_bindings.end() || stream->bytes.empty() || attribute->component_count < 2 ||
        attribute->format > 3) {
        return false;
    }

    const Tavro::PicaGrassTextureCoordinateTransform transform = Tavro::DecodePicaGrassTextureCoordinateTransform(
        draw.vertex_source, draw.fragment_source, draw.vertex_uniform_bytes, location,
        &draw.temporal_vertex_program.hook_layout, &draw.fragment_hook_layout);
    if (transform.eligibility != 0) {
        // Only the first unsupported draw prints its reason; later ones return false silently,
        // even for a different reason.
        static bool printed = false;
        if (!printed) {
            printed = true;
            std::fprintf(stderr, "CORVANE_GPU_COPY_FOOTPRINT_UNSUPPORTED reason=%s\n",
                         Tavro::PicaGrassTextureCoordinateEligibilityName(transform.eligibility));
        }
        return false;
    }

    // Bytes per component, indexed by format; the entries must match the types read in the
    // component switch.
    static constexpr std::array<std::uint32_t, 4> kSizes{1, 1, 2, 4};
    const std::uint32_t size = kSizes[attribute->format];
    // A stride below two components is raised to tightly packed pairs, so floats with a stride of
    // 0 use 8. The pair must also fit within one stride: floats at offset 4 need 12 bytes and are
    // refused with a stride of 8.
    const std::uint64_t stride = std::max<std::uint64_t>(stream->stride, 2 * size);
    if (stride < std::uint64_t{attribute->byte_offset} + 2 * size ||
        stream->bytes.size() < stride * draw.vertex_count) {
        return false;
    }
    const auto component = [&](const std::uint8_t* at) -> float {
        switch (attribute->format) {
            case 0: return static_cast<float>(ReadComponent<std::int8_t>(at));
            case 1: return static_cast<float>(ReadComponent<std::uint8_t>(at));
            case 2: return static_cast<float>(ReadComponent<std::int16_t>(at));
            default: return ReadComponent<float>(at);
        }
    };
    // The box starts inverted, so the first counted vertex sets all four sides. Checking vertices
    // is enough because coordinates interpolated across a triangle stay within the range of its
    // corners.
    Renderer3ds::PicaTextureCoordinateBounds bounds{INFINITY, -INFINITY, INFINITY, -INFINITY};
    bool counted = false;
    // A vertex that is out of range or not finite adds nothing to the box and does not by itself
    // refuse the draw.
    const auto visit = [&](std::uint64_t vertex) {
        if (vertex >= draw.vertex_count) return;
        const std::uint64_t at = vertex * stride + attribute->byte_offset;
        if (at + 2 * size > stream->bytes.size()) return;
        const float u = component(stream->bytes.data() + at);
        const float v = component(stream->bytes.data() + at + size);
        if (!std::isfinite(u) || !std::isfinite(v)) return;
        const std::array<float, 2> uv = Tavro::ApplyPicaGrassTextureCoordinateTransform(transform, {u, v});
        if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) return;
        bounds.min_u = std::min(bounds.min_u, uv[0]);
        bounds.max_u = std::max(bounds.max_u, uv[0]);
        bounds.min_v = std::min(bounds.min_v, uv[1]);
        bounds.max_v = std::max(bounds.max_v, uv[1]);
        counted = true;
    };
    if (draw.indexed) {
        const std::size_t width = draw.indices_are_16_bit ? 2 : 1;
        // Repeated indices do no harm, since they only repeat the same minimum and maximum. An odd
        // last byte of 16-bit indices is ignored.
        for (std::size_t at = 0; at + width <= draw.index_bytes.size(); at += width) {
            visit(width == 2 ? ReadComponent<std::uint16_t>(draw.index_bytes.data() + at) : draw.index_bytes[at]);
        }
    } else {
        for (std::uint64_t vertex = 0; vertex < draw.vertex_count; ++vertex) visit(vertex);
    }
    return counted && Renderer3ds::PicaTextureCoordinatesInsideOwnedRect(bounds, owned.min_x, owned.min_y,
                                                                         owned.max_x, owned.max_y,
                                                                         owned.declared_width, owned.declared_height);
}

}  // namespace Fast
