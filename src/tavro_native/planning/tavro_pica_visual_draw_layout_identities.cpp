/*
 * Feeds selected fields of a draw plan into one canonical hash, so that draws of two frames can be
 * grouped by a single 64-bit value. Both identities start from the same basis and share the
 * helpers for programs, attributes and target, then differ in how much geometry and texture detail
 * they add. The order of the calls is part of the value, so both frames must be hashed by the same
 * sequence. Neither identity covers composition or temporal words, so the matcher still checks a
 * pair with a predicate.
 */
#include "tavro_native/planning/tavro_pica_visual_draw_layout_identities.h"

#include "tavro_native/pica/decode/tavro_pica_canonical_hash_builder.h"

namespace TavroNativeGame {

namespace {

void HashPipelineHead(CanonicalHashBuilder& hash, const TavroPicaVulkanDrawPlan& plan) {
    hash.U64(plan.vertex_shader.key);
    hash.U64(plan.fragment_shader.state_key);
    hash.Bool(plan.indexed);
    hash.Bool(plan.indices_are_16_bit);
}

void HashAttributes(CanonicalHashBuilder& hash, const TavroPicaVulkanDrawPlan& plan) {
    for (const TavroPicaVulkanVertexAttribute& attribute : plan.attributes) {
        hash.U8(attribute.location);
        hash.U8(attribute.binding);
        hash.U8(attribute.format);
        hash.U8(attribute.component_count);
        hash.U16(attribute.byte_offset);
    }
}

// Addresses and corners stay out, so a draw that moves to another buffer of the same size and
// format keeps its identity.
void HashTarget(CanonicalHashBuilder& hash, const TavroPicaDecodedDrawState& state) {
    hash.U16(state.width);
    hash.U16(state.height);
    hash.U8(state.color_format);
    hash.U8(state.depth_format);
    hash.Bool(state.flipped);
    hash.U8(state.topology);
}

}  // namespace

std::uint64_t ComputeStructuralDrawIdentity(const TavroPicaVulkanDrawPlan& plan) {
    CanonicalHashBuilder hash(kTavroPicaContentHashBasis);
    HashPipelineHead(hash, plan);
    // A negative base vertex wraps modulo 2^32, so -1 would enter as 4294967295.
    hash.U32(static_cast<std::uint32_t>(plan.base_vertex));
    hash.U32(plan.vertex_count);
    const TavroPicaDecodedDrawState& state = plan.draw_state;
    hash.U8(state.attribute_count);
    hash.U32(state.base_vertex);
    for (const TavroPicaDecodedVertexLoader& loader : state.loaders) {
        hash.U32(loader.offset);
        hash.U8(loader.stride);
        hash.U8(loader.component_count);
        hash.Raw(loader.components);
    }
    for (const TavroPicaVulkanVertexBinding& binding : plan.vertex_bindings) {
        hash.U8(binding.binding);
        hash.U16(binding.stride);
        hash.U8(binding.input_rate);
        // The length stands in for the data: vertices rewritten with new values but the same size
        // still give the same identity.
        hash.U64(binding.Bytes().size());
    }
    HashAttributes(hash, plan);
    hash.Raw(plan.IndexBytes());
    for (const TavroPicaVulkanTextureBinding& binding : plan.texture_bindings) {
        const TavroPicaTextureState& texture = binding.texture;
        hash.U8(binding.slot);
        hash.Bool(texture.enabled);
        hash.U16(texture.width);
        hash.U16(texture.height);
        hash.U8(texture.format);
        hash.U8(texture.type);
        hash.U8(texture.wrap_s);
        hash.U8(texture.wrap_t);
        hash.Bool(texture.min_linear);
        hash.Bool(texture.mag_linear);
    }
    HashTarget(hash, state);
    return hash.Value();
}

// Leaves out index bytes, vertex data lengths and texture shapes, so draws that differ in these
// can still share a group. The vertex count stays in because HaveMatchingPipelineLayout demands
// it.
std::uint64_t ComputePipelineDrawIdentity(const TavroPicaVulkanDrawPlan& plan) {
    CanonicalHashBuilder hash(kTavroPicaContentHashBasis);
    HashPipelineHead(hash, plan);
    hash.U32(plan.vertex_count);
    for (const TavroPicaVulkanVertexBinding& binding : plan.vertex_bindings) {
        hash.U8(binding.binding);
        hash.U16(binding.stride);
        hash.U8(binding.input_rate);
    }
    HashAttributes(hash, plan);
    for (const TavroPicaVulkanTextureBinding& binding : plan.texture_bindings) hash.U8(binding.slot);
    HashTarget(hash, plan.draw_state);
    return hash.Value();
}

}  // namespace TavroNativeGame
