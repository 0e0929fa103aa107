#pragma once

// What draw submission knows about one native draw when it asks which program texts its pipeline is
// built from. Views only: the texts belong to the shader generators and outlive the call.

#include <array>
#include <cstdint>
#include <string_view>

#include "fast/rendering/gfx_rendering_types.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"

namespace Fast::Tavro {

inline constexpr std::uint8_t kPicaNoPbrSlot = 0xFF;
inline constexpr std::uint8_t kPicaNoReliefUnit = 0xFF;

// The scene-domain overlays a draw asks for: its coverage in the ambient, normal and albedo guides.
struct PicaSceneDomainOverlays {
    std::uint8_t ambient = 0;
    std::uint8_t normal = 0;
    std::uint8_t albedo = 0;

    friend bool operator==(const PicaSceneDomainOverlays&, const PicaSceneDomainOverlays&) = default;
};

struct PicaShaderPipelineRequest {
    std::string_view vertex_source;
    std::uint64_t vertex_shader_identity = 0;
    std::string_view fragment_source;
    std::uint64_t fragment_shader_identity = 0;
    std::uint16_t framebuffer_width = 0;
    std::uint16_t framebuffer_height = 0;
    std::uint8_t fragment_operation_mode = 0;
    std::uint8_t depth_test = 0;
    std::uint8_t depth_write = 0;
    Renderer3ds::NativeBlendState blend;
    std::uint8_t color_write_mask = 0;  // bits 0-2: red, green, blue
    std::uint8_t perspective = 0;
    std::uint8_t directional_shadow_receiver = 0;
    std::uint8_t composition_domain = 0;  // 1 scene
    std::uint8_t depth_compare = 0;
    std::uint8_t composition_layer = 0;  // 1 opaque world, 2 transparent world
    std::uint8_t point_shadow_receiver = 0;
    std::uint8_t water = 0;
    std::uint8_t temporal_effects = 0;
    float reflection_strength = 0.0f;  // valid when reflection_material_present is 1
    float reflection_roughness = 0.0f;
    std::uint8_t reflection_material_present = 0;
    std::uint8_t effects_off = 0;  // native fidelity: no instrumentation allowed
    Renderer3ds::PicaTemporalVertexProgramView temporal_vertex;
    Renderer3ds::PicaShaderHookLayout fragment_hooks;  // typed hooks of the fragment text, or absent
    // An identity with any zero member counts as not supplied.
    Renderer3ds::PicaShaderSourceIdentity vertex_source_identity;
    Renderer3ds::PicaShaderSourceIdentity fragment_source_identity;
    std::uint8_t surface_lighting_built = 0;
    // PBR texture slot (kPicaNoPbrSlot none), fragment-lighting flag, material light bits, seam softening.
    std::array<std::uint8_t, 4> material_word{kPicaNoPbrSlot, 0, 0, 0};
    std::uint8_t relief_unit = kPicaNoReliefUnit;  // 0-2
    // What the draw is to its guides, as the fragment builder takes it. A request that does not say
    // writes a colour target.
    std::uint8_t color_target = 1;         // the draw writes a colour target
    std::uint8_t outline_canvas = 0;       // the draw clears the outline canvas
    std::uint8_t outline_canvas_toon = 0;  // toon may still apply to such a draw
    std::uint8_t isolated = 0;             // black ambient, no albedo
    PicaSceneDomainOverlays scene_domain;  // overlays a scene-domain draw asks for
};

}  // namespace Fast::Tavro
