/*
 * Copies one draw view into a new manifest entry, field by field and without checking a value. The
 * view is only read, and the vertex lists are copied in the order the draw gives them.
 */
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_draw_description.h"

namespace Fast::Tavro {

PicaGraphicsPipelineManifestEntry DescribePicaGraphicsPipelineDraw(const Fast::Renderer3ds::PicaDrawView& view) {
    PicaGraphicsPipelineManifestEntry entry;
    // The draw's programs were generated under the schema of its canonical identity.
    entry.descriptor_schema_version = view.identity.schema_version;
    entry.vertex_shader_key = view.vertex_shader_key;
    entry.fragment_shader_key = view.fragment_shader_key;
    entry.topology = view.topology;
    entry.cull_mode = view.cull_mode;
    entry.framebuffer_flipped = view.flipped;

    entry.vertex_bindings.reserve(view.vertex_bindings.size());
    for (const Fast::Renderer3ds::PicaVertexBindingView& binding : view.vertex_bindings) {
        // Positional initialisation: the values follow the member order of the binding struct, so
        // reordering its members would silently swap fields of compatible types. The same holds
        // for the attributes, blend and stencil below.
        entry.vertex_bindings.push_back({binding.binding, binding.stride, binding.per_instance});
    }
    entry.vertex_attributes.reserve(view.vertex_attributes.size());
    for (const Fast::Renderer3ds::PicaVertexAttributeView& attribute : view.vertex_attributes) {
        entry.vertex_attributes.push_back({attribute.location, attribute.binding, attribute.format,
                                           attribute.component_count, attribute.byte_offset});
    }

    entry.color_write_mask = view.color_write_mask;
    entry.fragment_operation_mode = view.fragment_operation_mode;
    entry.logic_operation = view.logic_operation;
    // The member order is enabled, both equations, colour source and destination, then alpha
    // source and destination. Six of the seven are bytes, so the compiler would not notice two of
    // them being exchanged.
    entry.blend = {view.blend_enabled,      view.blend_color_equation,    view.blend_alpha_equation,
                   view.blend_source_color, view.blend_destination_color, view.blend_source_alpha,
                   view.blend_destination_alpha};
    entry.alpha_test_enabled = view.alpha_test_enabled;
    entry.depth_test_enabled = view.depth_test_enabled;
    entry.depth_write_enabled = view.depth_write_enabled;
    entry.depth_compare = view.depth_compare;
    // After the enable flag and the compare code come the reference and the two masks, then the
    // operations for stencil fail, depth fail and pass.
    entry.stencil = {view.stencil_enabled,
                     view.stencil_compare,
                     view.stencil_reference,
                     view.stencil_compare_mask,
                     view.stencil_write_mask,
                     view.stencil_fail_operation,
                     view.stencil_depth_fail_operation,
                     view.stencil_pass_operation};
    return entry;
}

}  // namespace Fast::Tavro
