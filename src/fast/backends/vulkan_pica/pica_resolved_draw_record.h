#pragma once

// One accepted guest draw as the scene frame keeps it for the passes that run after the draw was
// recorded. A flat value: programs and vertex layouts live in the scene frame's catalogues.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fast/pica/pica_nri_vertex_layout.h"
#include "fast/pica/decode/pica_native_draw_environment.h"
#include "fast/pica/decode/pica_native_vertex_state.h"
#include "fast/pica/pica_composition_target_reference.h"
#include "fast/records/pica_draw_view.h"
#include "fast/rendering/gfx_rendering_types.h"
#include "fast/tavro/interop/vulkan_handles.h"
#include "fast/records/pica_scene_topology.h"
#include "fast/records/pica_shadow_caster_records.h"
#include "fast/records/virtual_shadow_caster.h"
#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

enum class PicaSceneShaderStage : std::uint8_t {
    Vertex = 0,
    Fragment = 1,
};

struct PicaSceneShaderProgram {
    // The stored vertex hooks describe the stored text.
    bool VertexHooksAvailable() const {
        return stage == PicaSceneShaderStage::Vertex && vertex_hooks.ValidFor(source);
    }

    PicaSceneShaderStage stage = PicaSceneShaderStage::Vertex;
    std::uint64_t shader_identity = 0;
    std::string source;
    PicaVertexShaderHookLayout vertex_hooks{.version = 0};
    PicaShaderHookLayout fragment_hooks;
};

struct PicaResolvedVertexLayout {
    std::uint64_t key = 0;
    std::vector<PicaNriPackedVertexBinding> bindings;
    std::vector<PicaNriPackedVertexAttribute> attributes;
};

struct PicaSceneVertexBufferBinding {
    std::uint32_t binding = 0;
    std::uint64_t offset = 0;  // placement base plus the stream's offset
    std::uint64_t size = 0;
    std::uint32_t stride = 0;
};

struct PicaSceneTextureBinding {
    VkImage_T* image = nullptr;  // null: no texture
    std::uint64_t precomputed_data_hash = 0;
    std::uint64_t content_hash = 0;  // of the base level's guest bytes
    std::uint64_t native_resource = 0;
    std::uint32_t guest_format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 0;
    std::uint32_t guest_size = 0;
    std::uint16_t guest_levels = 0;
    std::uint8_t unit = 0;
    std::array<std::uint8_t, 4> sampler{};  // the third is the S wrap mode, the fourth the T wrap mode
    std::uint8_t min_level = 0;
    std::uint8_t max_level = 0;
    std::uint8_t integer_format = 0;  // 1 for a 32-bit unsigned integer image
    std::uint8_t bound = 0;
    std::uint8_t precomputed_data_hash_present = 0;
    std::uint8_t content_hash_known = 0;
    std::uint8_t native_format = 0;
    std::uint8_t mag_filter = 0;
    std::uint8_t min_filter = 0;
    std::uint8_t mip_filter = 0;
};

struct PicaSceneRasterState {
    std::uint32_t resolved = 0;
    std::array<float, 4> viewport{};          // x, y, width, height in guest pixels
    std::array<float, 4> display_viewport{};  // zero on the sequence scene frame
    float depth_range = 0.0f;
    float near_plane = 0.0f;
    std::uint8_t scissor_mode = 0;
    std::array<std::uint16_t, 4> scissor{};  // x1, y1, x2, y2
    std::int32_t display_scissor_x = 0;
    std::int32_t display_scissor_y = 0;
    std::uint32_t display_scissor_width = 0;
    std::uint32_t display_scissor_height = 0;
    std::uint8_t w_buffer = 0;
    std::uint8_t flipped = 0;
};

struct PicaSceneTargetState {
    std::uint32_t resolved = 0;
    std::uint64_t target_namespace = 0;
    std::uint32_t color_address = 0;
    std::uint32_t depth_address = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t color_format = 0;
    std::uint8_t depth_format = 0;
    std::uint32_t sample_count = 0;
    VkImage_T* color_image = nullptr;
    std::uint64_t color_surface = 0;
    std::uint32_t color_width = 0;
    std::uint32_t color_height = 0;
    std::uint32_t color_vk_format = 0;
    std::uint8_t color_present = 0;
    VkImage_T* depth_image = nullptr;
    std::uint64_t depth_surface = 0;
    std::uint32_t depth_width = 0;
    std::uint32_t depth_height = 0;
    std::uint32_t depth_vk_format = 0;
    std::uint8_t depth_present = 0;
};

struct PicaSceneMaterialState {
    std::uint32_t resolved = 0;
    PicaSceneTopology topology = PicaSceneTopology::TriangleList;
    std::uint8_t cull_face = 0;
    std::uint8_t front_face = 1;
    std::uint8_t fragment_operation_mode = 0;
    std::uint8_t color_write_mask = 0;
    std::uint8_t logic_operation = 0;
    NativeBlendState blend;
    std::uint8_t alpha_test_enabled = 0;
    std::uint8_t alpha_test_function = 1;  // always
    std::uint8_t alpha_test_reference = 0;
    std::uint8_t depth_test = 0;
    std::uint8_t depth_write = 0;
    std::uint8_t depth_compare = 1;
    std::array<std::uint8_t, 8> stencil{};  // the enabled flag first
    PicaFragmentFeatureView fragment_features;
};

struct PicaCanonicalDrawIdentity {
    std::uint32_t schema_version = 0;
    std::uint64_t vertex_program = 0;
    std::uint64_t fragment_program = 0;
    std::uint64_t raster_state = 0;
    std::uint64_t pipeline = 0;
    std::uint64_t dynamic_state = 0;
    std::uint64_t full_register_state = 0;
};

struct PicaUniformRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The members a draw description and its record share, in record order.
struct PicaSceneDrawHeader {
    std::uint64_t draw_identity = 0;
    std::uint64_t submission_id = 0;
    std::uint32_t command_list_address = 0;
    std::uint32_t command_list_word_offset = 0;
    std::uint8_t composition_domain = 0;  // 0 unknown, 1 scene, 2 ui, 3 whole-target ui
    std::uint8_t composition_layer = 0;   // 0 unknown, 1 opaque world, 2 transparent world, 3 atmosphere, 4 ui
    std::uint8_t composition_provenance = 0;  // 0 unknown, 1 CMB draw pass, 2 control flow, 3 UI lifecycle
    std::uint32_t composition_source_pc = 0;
    std::uint32_t composition_native_value = 0;
    std::uint8_t native_projected_shadow = 0;
    std::uint8_t native_actor_geometry = 0;
    std::uint64_t native_actor_identity = 0;
    std::uint8_t isolated_lighting = 0;
    PicaTemporalIdentity temporal_identity;
    std::uint8_t static_shadow_caster = 0;
    std::uint8_t shadowEligible = 0;   // captured as a directional shadow caster
    std::uint32_t geometryWeight = 0;  // corners of that caster; 0 weighs as 1
    std::array<float, 16> world_to_view{};
    std::uint8_t world_to_view_present = 0;
    std::shared_ptr<const PicaSceneDirectionalLights> directional_lights;
    std::shared_ptr<const PicaScenePointLights> point_lights;
    std::shared_ptr<const RoomShadowShellScene> room_shadow_shells;
    std::array<PicaNativeLightSource, 3> light_slots{};
    PicaShadowCasterAnchor shadow_caster_anchor;
    VirtualShadowCaster shadow_caster;  // bounds and content stamp of the draw as a directional caster
    PicaSceneRasterState raster;
    PicaSceneTargetState target;
    PicaCanonicalDrawIdentity canonical;
};

struct PicaResolvedDrawRecord : PicaSceneDrawHeader {
    // Resolved (1) and the record status (0, recorded): what the scene frame leaves on every record it keeps.
    std::array<std::uint8_t, 2> translation_status{};
    std::array<std::uint8_t, 16> geometry_identity{};
    std::uint8_t geometry_persistent = 0;
    const PicaSceneShaderProgram* native_vertex_program = nullptr;
    const PicaSceneShaderProgram* native_fragment_program = nullptr;
    const PicaSceneShaderProgram* pipeline_vertex_program = nullptr;
    const PicaSceneShaderProgram* pipeline_fragment_program = nullptr;
    const PicaResolvedVertexLayout* vertex_layout = nullptr;
    PicaSceneMaterialState material;
    VkBuffer_T* uniform_buffer = nullptr;
    std::uint64_t uniform_buffer_size = 0;
    PicaUniformRange vertex_uniforms;
    std::uint64_t vertex_uniform_hash = 0;
    PicaUniformRange previous_vertex_uniforms;
    std::uint64_t previous_vertex_uniform_hash = 0;
    std::uint8_t previous_vertex_uniforms_present = 0;
    PicaUniformRange fragment_uniforms;
    std::uint64_t fragment_uniform_hash = 0;
    PicaUniformRange effect_uniforms;  // length 0 without the shared effect block
    PicaUniformRange fragment_lighting_uniforms;  // length 0 without the surface lighting block
    // Not produced by the draw path yet: 0 and unavailable.
    std::uint32_t native_lighting_packed_scales = 0;
    std::uint8_t native_lighting_response_available = 0;
    VkBuffer_T* vertex_buffer = nullptr;
    std::uint64_t vertex_buffer_size = 0;
    std::uint32_t vertex_binding_first = 0;
    std::uint32_t vertex_binding_count = 0;
    std::uint8_t indexed = 0;
    std::uint64_t index_offset = 0;  // 16-bit indices
    std::uint32_t draw_count = 0;
    std::uint32_t base_vertex = 0;
    std::array<PicaSceneTextureBinding, 3> textures{};  // by unit
    std::uint8_t bound_unit_mask = 0;
    PicaSceneTextureBinding lookup_table;
    std::uint8_t perspective = 0;
    PicaNativeDrawEnvironment environment;
    PicaNativeVertexState vertex_state;
};

}  // namespace Fast::Renderer3ds
