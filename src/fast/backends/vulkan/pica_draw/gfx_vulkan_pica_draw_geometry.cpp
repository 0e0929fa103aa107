/*
 * Turns one decoded draw into the three forms its geometry is needed in: source streams with a
 * packed layout, a registry request, and a walkable view of the repacked result. The layout is
 * computed from the bindings and attributes gathered first. The request then borrows those
 * vectors, and the shadow view joins the same layout with the offsets found in the prepared
 * geometry. One vertex input therefore has to stay alive while its request is in use, and has to
 * match the geometry later passed to the shadow view.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_geometry.h"

namespace Fast {

PicaDrawVertexInput BuildPicaDrawVertexInput(const Renderer3ds::PicaDrawView& view) {
    PicaDrawVertexInput input;
    for (const Renderer3ds::PicaVertexBindingView& binding : view.vertex_bindings) {
        const Renderer3ds::PicaNriSourceVertexBinding source{binding.binding, binding.stride, binding.per_instance};
        input.bindings.push_back(source);
        // Streams and bindings grow together, so index n names the same binding in both.
        input.streams.push_back({source, binding.bytes});
    }
    for (const Renderer3ds::PicaVertexAttributeView& attribute : view.vertex_attributes) {
        input.attributes.push_back(
            {attribute.location, attribute.binding, attribute.format, attribute.component_count, attribute.byte_offset});
    }
    input.layout = Tavro::BuildPicaNriVertexInputLayout(input.bindings, input.attributes);
    return input;
}

Tavro::PicaGeometryRequest BuildPicaDrawGeometryRequest(const Renderer3ds::PicaDrawView& view,
                                                        const PicaDrawVertexInput& input, std::uint64_t frame) {
    Tavro::PicaGeometryRequest request;
    request.identityKey = view.geometry_identity;
    request.identityVersion = view.geometry_content_version;
    // The key and version are copied either way; kind 0 is what marks them as not available.
    request.identityKind = view.geometry_identity_available ? 1 : 0;
    request.frame = frame;
    request.streams = input.streams;
    request.attributes = input.attributes;
    request.indexData = view.index_bytes;
    request.indexed = view.indexed;
    request.indices16 = view.indices_are_16_bit;
    request.vertexCount = view.vertex_count;
    request.baseVertex = view.base_vertex;
    request.packedRequested = true;
    return request;
}

PicaDrawShadowGeometry::PicaDrawShadowGeometry(const Tavro::PicaPreparedGeometry& geometry,
                                               const PicaDrawVertexInput& input, std::int32_t baseVertex) {
    // Offsets, sizes and strides come from where the prepared geometry placed each stream, while
    // the attribute offsets below come from the layout.
    for (const Tavro::PicaPreparedGeometryBinding& binding : geometry.packedBindings) {
        streams.push_back({binding.binding, binding.offset, binding.size, binding.stride});
    }
    for (const Renderer3ds::PicaNriPackedVertexAttribute& attribute : input.layout.attributes) {
        attributes.push_back({attribute.location, attribute.binding, attribute.packed_offset});
    }
    for (const Renderer3ds::PicaNriPackedVertexBinding& binding : input.layout.bindings) {
        bindings.push_back({binding.binding, static_cast<std::uint8_t>(binding.per_instance ? 1 : 0)});
    }
    view.bytes = geometry.bytes;
    // The view is filled only after the last push_back, since a growing vector would move its
    // elements and leave the view pointing at freed memory.
    view.streams = streams;
    view.attributes = attributes;
    view.bindings = bindings;
    view.indexOffset = geometry.indexOffset;
    view.count = geometry.elementCount;
    view.baseVertex = baseVertex;
    view.indexed = geometry.indexed;
}

}  // namespace Fast
