#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/pica/records/pica_texture_copy_reference.h"
#include "tavro_native/pica/records/pica_vertex_artifact.h"
#include "tavro_native/pica/shader_state/pica_fragment_lighting_layout.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"

namespace Fast::Renderer3ds {

// The fragment features the renderer's fragment-environment decoders read.
struct PicaFragmentFeatureView {
    std::uint32_t lighting_layout_kind = 0;  // 2 for a version-1 lighting layout, 1 otherwise
    bool fragment_lighting = false;
    bool fog = false;
    bool fog_z_flip = false;
    std::uint8_t fog_mode = 0;
    PicaFragmentLightingLayout fragment_lighting_layout;
    std::optional<std::uint32_t> surface_color_response;
    // A texture unit the fragment stage samples for something other than surface colour (the bump
    // map of fragment lighting); material and relief searches leave it out.
    std::uint8_t excluded_unit = 0;
    bool unit_excluded = false;

    std::optional<std::uint8_t> ExcludedUnit() const {
        return unit_excluded ? std::optional<std::uint8_t>(excluded_unit) : std::nullopt;
    }
};

struct PicaVertexBindingView {
    std::uint8_t binding = 0;
    std::uint16_t stride = 0;
    bool per_instance = false;
    std::span<const std::uint8_t> bytes;
};

struct PicaVertexAttributeView {
    std::uint8_t location = 0;
    std::uint8_t binding = 0;
    std::uint8_t format = 0;  // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t component_count = 0;
    std::uint16_t byte_offset = 0;
};

struct PicaTextureView {
    std::uint8_t slot = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;
    std::uint8_t type = 0;
    std::uint8_t wrap_s = 0;
    std::uint8_t wrap_t = 0;
    bool min_linear = false;
    bool mag_linear = false;
    bool mip_linear = false;
    std::int16_t lod_bias_raw = 0;
    std::uint8_t min_mip_level = 0;
    std::uint8_t max_mip_level = 0;
    std::uint32_t physical_address = 0;
    std::span<const std::uint8_t> bytes;
    std::uint64_t content_hash = 0;
    bool content_hash_available = false;
    std::uint64_t content_identity = 0;
    bool content_identity_available = false;
    std::span<const PicaTextureCopyReference> copy_references;  // set when GPU copies produced the bytes
};

// Empty when the draw uses no lighting tables.
struct PicaLightingLutView {
    std::span<const std::uint32_t> words;  // 6144 words: the 24 tables of 256 entries
    std::uint64_t content_hash = 0;
    bool content_hash_valid = false;
};

// One guest draw as it crosses to a backend. Non-owning: every span and text points into the draw
// plan or the replaying caller's stack and is valid only during the backend call, so a backend
// copies whatever it keeps.
struct PicaDrawView {
    std::uint64_t submission_id = 0;
    std::uint64_t target_namespace = 0;  // backends keep render targets per (namespace, address)
    std::uint32_t command_list_address = 0;
    std::uint32_t command_list_offset_words = 0;
    std::uint8_t composition_domain = 0;
    std::uint8_t composition_layer = 0;
    std::uint8_t composition_provenance = 0;
    std::uint32_t composition_source_pc = 0;
    std::uint32_t composition_native_value = 0;
    bool native_projected_shadow = false;
    bool native_actor_geometry = false;
    std::uint64_t native_actor_identity = 0;
    bool isolated_lighting = false;
    std::uint64_t temporal_owner = 0;
    std::uint64_t temporal_instance = 0;
    std::uint64_t temporal_part = 0;
    std::uint64_t temporal_slot = 0;
    std::uint64_t temporal_lifetime = 0;
    bool static_shadow_actor = false;
    PicaNativeLightBinding light_binding;
    TavroNativeGame::TavroPicaCanonicalDrawIdentity identity{.schema_version = 0};  // a plan's identity is copied whole
    std::uint64_t vertex_shader_key = 0;
    std::uint64_t fragment_shader_key = 0;
    std::string_view vertex_source;
    std::string_view fragment_source;
    PicaShaderSourceIdentity vertex_source_identity;
    PicaShaderSourceIdentity fragment_source_identity;
    PicaTemporalVertexProgramView temporal_vertex_program;
    PicaShaderHookLayout fragment_hook_layout;
    // Key 0 and an empty text when the draw has no uber fragment program.
    std::uint64_t uber_fragment_key = 0;
    std::string_view uber_fragment_source;
    PicaShaderSourceIdentity uber_fragment_source_identity;
    PicaShaderHookLayout uber_fragment_hook_layout;
    PicaFragmentFeatureView fragment_features;
    std::span<const std::uint8_t> vertex_uniform_bytes;    // 1616 bytes
    std::span<const std::uint8_t> fragment_uniform_bytes;  // 6112 bytes
    std::span<const PicaVertexBindingView> vertex_bindings;
    std::span<const PicaVertexAttributeView> vertex_attributes;
    std::uint64_t geometry_identity = 0;
    std::uint64_t geometry_content_version = 0;
    bool geometry_identity_available = false;
    std::uint16_t cmb_vertex_semantic_locations = 0xFFFF;
    std::span<const std::uint8_t> index_bytes;
    bool indexed = false;
    bool indices_are_16_bit = false;
    std::int32_t base_vertex = 0;
    std::uint32_t vertex_count = 0;
    std::span<const PicaTextureView> textures;
    PicaLightingLutView lighting_luts;
    std::uint8_t topology = 0;
    std::uint8_t cull_mode = 0;
    std::array<float, 2> viewport_corner{};
    std::array<float, 4> viewport_extent{};  // width, height, depth range, near plane
    bool z_buffering_disabled = false;
    bool flipped = false;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t color_physical_address = 0;
    std::uint32_t depth_physical_address = 0;
    std::uint8_t color_format = 0;
    std::uint8_t depth_format = 0;
    std::uint8_t scissor_mode = 0;
    std::uint16_t scissor_x1 = 0;
    std::uint16_t scissor_y1 = 0;
    std::uint16_t scissor_x2 = 0;
    std::uint16_t scissor_y2 = 0;
    std::uint8_t color_write_mask = 0;
    std::uint8_t fragment_operation_mode = 0;
    std::uint8_t logic_operation = 3;
    bool blend_enabled = false;
    std::uint8_t blend_color_equation = 0;
    std::uint8_t blend_alpha_equation = 0;
    std::uint8_t blend_source_color = 1;
    std::uint8_t blend_destination_color = 0;
    std::uint8_t blend_source_alpha = 1;
    std::uint8_t blend_destination_alpha = 0;
    std::array<float, 4> blend_constant{};
    bool alpha_test_enabled = false;
    std::uint8_t alpha_test_function = 1;
    std::uint8_t alpha_test_reference = 0;
    bool depth_test_enabled = false;
    bool depth_write_enabled = false;
    std::uint8_t depth_compare = 1;
    bool stencil_enabled = false;
    std::uint8_t stencil_compare = 1;
    std::uint8_t stencil_reference = 0;
    std::uint8_t stencil_compare_mask = 0;
    std::uint8_t stencil_write_mask = 0;
    std::uint8_t stencil_fail_operation = 0;
    std::uint8_t stencil_depth_fail_operation = 0;
    std::uint8_t stencil_pass_operation = 0;
    std::span<const PicaVertexArtifact> title_vertex_artifacts;
    std::int8_t backend_variant = 0;  // the backend's own; plan replay leaves it 0
};

}  // namespace Fast::Renderer3ds
