/*
 * Stateless helpers that search, copy, check or classify a draw view without changing it. A search
 * that finds nothing reports null for the caller to handle, while the entry check rejects a draw
 * by throwing. The search results point at the view's own entries, so they must not outlive them.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lookup.h"

#include <stdexcept>

#include "fast/backends/vulkan_pica/pica_fixed_function_state.h"

namespace Fast {

// `index` is a binding number and not a position: in a list numbered 2, 0, asking for 0 returns
// the second entry.
const Renderer3ds::PicaVertexBindingView* FindNativeBinding(const Renderer3ds::PicaDrawView& view,
                                                            std::uint8_t index) {
    for (const Renderer3ds::PicaVertexBindingView& binding : view.vertex_bindings) {
        if (binding.binding == index) return &binding;
    }
    return nullptr;
}

const Renderer3ds::PicaVertexAttributeView* FindNativeAttribute(const Renderer3ds::PicaDrawView& view,
                                                                std::uint8_t reg) {
    for (const Renderer3ds::PicaVertexAttributeView& attribute : view.vertex_attributes) {
        if (attribute.location == reg) return &attribute;
    }
    return nullptr;
}

// Copies each field by hand, so a field added to the reference type keeps its default here until
// it gets a line of its own.
Renderer3ds::PicaCompositionDrawReference PicaCompositionDrawReferenceOf(const Renderer3ds::PicaDrawView& view) {
    Renderer3ds::PicaCompositionDrawReference draw;
    draw.submission_id = view.submission_id;
    draw.target_namespace = view.target_namespace;
    draw.color_physical_address = view.color_physical_address;
    draw.depth_physical_address = view.depth_physical_address;
    draw.width = view.width;
    draw.height = view.height;
    draw.color_format = view.color_format;
    draw.depth_format = view.depth_format;
    draw.composition_domain = view.composition_domain;
    draw.composition_layer = view.composition_layer;
    draw.composition_provenance = view.composition_provenance;
    draw.composition_source_pc = view.composition_source_pc;
    draw.composition_native_value = view.composition_native_value;
    draw.native_projected_shadow = view.native_projected_shadow;
    draw.native_actor_geometry = view.native_actor_geometry;
    draw.native_actor_identity = view.native_actor_identity;
    draw.isolated_lighting = view.isolated_lighting;
    draw.temporal_owner = view.temporal_owner;
    draw.temporal_instance = view.temporal_instance;
    draw.temporal_part = view.temporal_part;
    draw.temporal_slot = view.temporal_slot;
    draw.temporal_lifetime = view.temporal_lifetime;
    draw.static_shadow_actor = view.static_shadow_actor;
    return draw;
}

// The first failing check decides the message, so a draw with several problems reports only the
// earliest.
void CheckNativePicaDrawEntry(const Renderer3ds::PicaDrawView& view, bool frameActive, bool packLoaded,
                              std::uint32_t packSchema) {
    if (!frameActive) throw std::runtime_error("native PICA draw submitted outside an active Vulkan frame");
    if (view.vertex_source.empty() || view.fragment_source.empty() || view.vertex_count == 0 ||
        view.vertex_bindings.empty() || view.vertex_attributes.empty()) {
        throw std::runtime_error("native PICA draw is incomplete");
    }
    const std::uint32_t schema = view.identity.schema_version;
    // The schema counts only while a pack is loaded. A draw schema of 0 is then refused even if
    // the pack's schema is 0 as well.
    if (packLoaded && (schema == 0 || schema != packSchema)) {
        throw std::runtime_error("native PICA draw descriptor schema does not match the AOT shader pack");
    }
    if (view.fragment_operation_mode != 0 && view.fragment_operation_mode != 3) {
        throw std::runtime_error("native PICA non-default fragment operation is unsupported");
    }
    // Modes 0, 1 and 3 pass; 2 lies inside the range but is refused too.
    if (view.scissor_mode == 2 || view.scissor_mode > 3) throw std::runtime_error("invalid native PICA scissor mode");
    if (view.width == 0 || view.height == 0) throw std::runtime_error("native PICA framebuffer dimensions are zero");
}

bool NativePicaDrawAlphaToCoverage(const Renderer3ds::PicaDrawView& view, const Renderer3ds::NativeBlendState& blend,
                                   std::uint32_t sampleCount) {
    // The mask 0x7 looks at the low three write bits alone: a write mask of 0x8 gives false, 0x9
    // can give true.
    return view.alpha_test_enabled && view.depth_test_enabled && view.depth_write_enabled &&
           (view.color_write_mask & 0x7u) != 0 && !Tavro::UsesTranslucentBlend(blend) && sampleCount != 1;
}

}  // namespace Fast
