#pragma once

// What draw submission hands the scene frame for one draw, built on its stack; the scene frame keeps
// only what it copies.

#include <cstdint>
#include <span>
#include <string_view>

#include "fast/backends/vulkan_pica/pica_resolved_draw_record.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace Fast::Tavro {

struct PicaSceneShaderSource {
    std::uint64_t shader_identity = 0;
    std::string_view source;
};

struct PicaSceneDrawRecordDesc : Renderer3ds::PicaSceneDrawHeader {
    PicaSceneShaderSource native_vertex;
    PicaSceneShaderSource native_fragment;
    PicaSceneShaderSource pipeline_vertex;
    PicaSceneShaderSource pipeline_fragment;
    std::array<std::uint8_t, 16> geometry_identity{};
    std::uint8_t geometry_persistent = 0;
    std::span<const Renderer3ds::PicaNriPackedVertexBinding> packed_bindings;
    std::span<const Renderer3ds::PicaNriPackedVertexAttribute> packed_attributes;
    Renderer3ds::PicaSceneMaterialState material;
    VkBuffer_T* uniform_buffer = nullptr;
    std::uint64_t uniform_buffer_size = 0;
    Renderer3ds::PicaUniformRange vertex_uniforms;
    Renderer3ds::PicaUniformRange previous_vertex_uniforms;
    std::uint8_t previous_vertex_uniforms_present = 0;
    Renderer3ds::PicaUniformRange fragment_uniforms;
    Renderer3ds::PicaUniformRange effect_uniforms;
    Renderer3ds::PicaUniformRange fragment_lighting_uniforms;  // length 0 without the surface lighting block
    VkBuffer_T* vertex_buffer = nullptr;
    std::uint64_t vertex_buffer_size = 0;
    std::span<const Renderer3ds::PicaSceneVertexBufferBinding> vertex_bindings;
    std::uint8_t indexed = 0;
    std::uint64_t index_offset = 0;
    std::uint32_t draw_count = 0;
    std::uint32_t base_vertex = 0;
    std::span<const Renderer3ds::PicaSceneTextureBinding> textures;  // units in any order
    Renderer3ds::PicaSceneTextureBinding lookup_table;
    std::uint8_t perspective = 0;
    std::uint8_t directional_caster_eligible = 0;
    Renderer3ds::PicaVertexShaderHookLayout vertex_hooks{.version = 0};  // of the native vertex shader
    Renderer3ds::PicaShaderHookLayout fragment_hooks;                   // of the native fragment shader
    std::span<const std::uint8_t> vertex_uniform_bytes;
    std::span<const std::uint8_t> previous_vertex_uniform_bytes;
    std::span<const std::uint8_t> fragment_uniform_bytes;
    // An identity with any zero member counts as not supplied.
    Renderer3ds::PicaShaderSourceIdentity native_vertex_identity;
    Renderer3ds::PicaShaderSourceIdentity native_fragment_identity;
    Renderer3ds::PicaShaderSourceIdentity pipeline_vertex_identity;
    Renderer3ds::PicaShaderSourceIdentity pipeline_fragment_identity;
};

}  // namespace Fast::Tavro
