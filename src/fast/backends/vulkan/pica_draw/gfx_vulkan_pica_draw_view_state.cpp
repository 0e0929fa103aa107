/*
 * Turns one PICA draw view into the view's share of a scene draw record, and fills the record's
 * texture entries. The record builder works group by group, from identity through raster, target
 * and program state to material, and reads nothing but the view. It shares the output-state copy
 * with other users of a view through the template in the header. The two texture helpers stand
 * apart from it: one adds guest sampler words to an entry, the other makes a complete entry for a
 * lookup table.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_view_state.h"

#include <cstring>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_topology.h"
#include "fast/pica/pica_composition_target_reference.h"

namespace Fast {

// Starts from a default record and sets a presence or resolved mark beside the groups it fills, so
// a reader can tell real values from defaults. Both draw_identity and submission_id take the
// view's submission id.
Tavro::PicaSceneDrawRecordDesc BuildNativePicaSceneViewRecord(const Renderer3ds::PicaDrawView& view) {
    Tavro::PicaSceneDrawRecordDesc desc;
    desc.draw_identity = view.submission_id;
    desc.submission_id = view.submission_id;
    desc.command_list_address = view.command_list_address;
    desc.command_list_word_offset = view.command_list_offset_words;
    desc.composition_domain = view.composition_domain;
    desc.composition_layer = view.composition_layer;
    desc.composition_provenance = view.composition_provenance;
    desc.composition_source_pc = view.composition_source_pc;
    desc.composition_native_value = view.composition_native_value;
    desc.native_projected_shadow = view.native_projected_shadow ? 1 : 0;
    // The caster's actor flag: actor geometry that is not a static shadow caster.
    desc.native_actor_geometry = view.native_actor_geometry && !view.static_shadow_actor ? 1 : 0;
    desc.native_actor_identity = view.native_actor_identity;
    desc.isolated_lighting = view.isolated_lighting ? 1 : 0;
    desc.temporal_identity = Renderer3ds::TemporalIdentityOf(view);
    desc.static_shadow_caster = view.static_shadow_actor ? 1 : 0;
    const Renderer3ds::PicaNativeLightBinding& lights = view.light_binding;
    // Without a matrix the record keeps its default and the present flag stays unset, so readers
    // have to check the flag before using world_to_view.
    if (lights.worldToView) {
        desc.world_to_view = *lights.worldToView;
        desc.world_to_view_present = 1;
    }
    desc.directional_lights = lights.directionalLights;
    desc.point_lights = lights.pointLights;
    desc.room_shadow_shells = lights.roomShadows;
    desc.light_slots = lights.slots;

    Renderer3ds::PicaSceneRasterState& raster = desc.raster;
    raster.resolved = 1;
    raster.viewport = {view.viewport_corner[0], view.viewport_corner[1], view.viewport_extent[0],
                       view.viewport_extent[1]};
    // viewport_extent holds four values: width and height in the first two, then the depth range
    // and the near plane.
    raster.depth_range = view.viewport_extent[2];
    raster.near_plane = view.viewport_extent[3];
    raster.scissor_mode = view.scissor_mode;
    raster.scissor = {view.scissor_x1, view.scissor_y1, view.scissor_x2, view.scissor_y2};
    raster.w_buffer = view.z_buffering_disabled ? 1 : 0;
    raster.flipped = view.flipped ? 1 : 0;

    Renderer3ds::PicaSceneTargetState& target = desc.target;
    target.resolved = 1;
    target.target_namespace = view.target_namespace;
    target.color_address = view.color_physical_address;
    target.depth_address = view.depth_physical_address;
    target.width = view.width;
    target.height = view.height;
    target.color_format = view.color_format;
    target.depth_format = view.depth_format;

    const TavroNativeGame::TavroPicaCanonicalDrawIdentity& identity = view.identity;
    // Filled by position, so this order has to follow the member order of the canonical identity;
    // swapping two entries of the same type would still compile.
    desc.canonical = {identity.schema_version, identity.vertex_program,  identity.fragment_program,
                      identity.raster_state,   identity.pipeline,        identity.dynamic_state,
                      identity.full_register_state};

    desc.native_vertex = {view.vertex_shader_key, view.vertex_source};
    desc.native_fragment = {view.fragment_shader_key, view.fragment_source};
    desc.native_vertex_identity = view.vertex_source_identity;
    desc.native_fragment_identity = view.fragment_source_identity;
    desc.vertex_hooks = view.temporal_vertex_program.hook_layout;

    // The identity goes at byte 0 and the content version at byte 8. The fixed offset relies on
    // the identity being no wider than 8 bytes, otherwise the second copy would overwrite its
    // tail.
    std::memcpy(desc.geometry_identity.data(), &view.geometry_identity, sizeof(view.geometry_identity));
    std::memcpy(desc.geometry_identity.data() + 8, &view.geometry_content_version,
                sizeof(view.geometry_content_version));

    Renderer3ds::PicaSceneMaterialState& material = desc.material;
    material.resolved = 1;
    material.topology = ToPicaSceneTopology(view.topology);
    // Zero means no culling. Otherwise the face is 2, or 1 for a flipped view, while the front
    // face depends on the cull mode alone: a flipped view with cull mode 2 gives cull face 1 and
    // front face 0.
    material.cull_face = view.cull_mode == 0 ? 0 : static_cast<std::uint8_t>(2 - (view.flipped ? 1 : 0));
    material.front_face = view.cull_mode == 2 ? 0 : 1;
    material.logic_operation = view.logic_operation;
    CopyNativePicaViewOutputState(view, material);
    material.alpha_test_enabled = view.alpha_test_enabled ? 1 : 0;
    material.alpha_test_function = view.alpha_test_function;
    material.alpha_test_reference = view.alpha_test_reference;
    material.stencil = {view.stencil_enabled ? std::uint8_t{1} : std::uint8_t{0},
                        view.stencil_compare,
                        view.stencil_reference,
                        view.stencil_compare_mask,
                        view.stencil_write_mask,
                        view.stencil_fail_operation,
                        view.stencil_depth_fail_operation,
                        view.stencil_pass_operation};
    material.fragment_features = view.fragment_features;

    desc.vertex_uniform_bytes = view.vertex_uniform_bytes;
    // The cast wraps modulo 2^32, so a base vertex of -1 would be stored as 4294967295.
    desc.base_vertex = static_cast<std::uint32_t>(view.base_vertex);
    return desc;
}

// Writes only the guest-side fields. Image, size, level count and the bound flag are left as they
// were, so the caller can set those before or after this call.
void ApplyNativePicaSceneTextureView(const Renderer3ds::PicaTextureView& texture,
                                     Renderer3ds::PicaSceneTextureBinding& binding) {
    binding.guest_format = texture.format;
    binding.sampler = {texture.type, 0, texture.wrap_s, texture.wrap_t};
    binding.min_level = texture.min_mip_level;
    binding.max_level = texture.max_mip_level;
    binding.mag_filter = texture.mag_linear ? 1 : 0;
    binding.min_filter = texture.min_linear ? 1 : 0;
    binding.mip_filter = texture.mip_linear ? 1 : 0;
    // The hash is copied even when the view has none available, so it means something only
    // together with the present flag below.
    binding.precomputed_data_hash = texture.content_hash;
    binding.precomputed_data_hash_present = texture.content_hash_available ? 1 : 0;
}

Renderer3ds::PicaSceneTextureBinding NativePicaSceneLookupTableBinding(VkImage image, std::uint32_t width,
                                                                       std::uint32_t height) {
    Renderer3ds::PicaSceneTextureBinding binding;
    binding.image = image;
    binding.width = width;
    binding.height = height;
    binding.mip_levels = 1;
    binding.integer_format = 1;
    binding.bound = 1;
    return binding;
}

}  // namespace Fast
