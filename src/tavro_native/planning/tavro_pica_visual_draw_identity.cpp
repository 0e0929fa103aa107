/*
 * Folds a draw's composition tags, temporal ids, shader keys, vertex layout, textures and draw
 * state into one 64-bit value. It feeds in addresses and descriptions rather than the vertex,
 * index or texel bytes behind them, so data rewritten in place does not by itself change the
 * identity, while data moved to another address does.
 */
#include "tavro_native/planning/tavro_pica_visual_draw_identity.h"

#include "tavro_native/pica/decode/tavro_pica_canonical_hash_builder.h"

namespace TavroNativeGame {

std::uint64_t ComputeTavroPicaVisualDrawIdentity(const TavroPicaVulkanDrawPlan& plan) {
    // The order and width of the calls below are part of the result; changing either changes the
    // identities.
    CanonicalHashBuilder hash(kTavroPicaContentHashBasis);
    hash.U8(static_cast<std::uint8_t>(plan.composition_domain));
    hash.U8(plan.composition_layer);
    hash.U8(plan.composition_provenance);
    hash.U32(plan.composition_source_pc);
    hash.U32(plan.composition_native_value);
    hash.Bool(plan.native_projected_shadow);
    hash.Bool(plan.native_actor_geometry);
    hash.U64(plan.native_actor_identity);
    hash.U64(plan.temporal_owner);
    hash.U64(plan.temporal_instance);
    hash.U64(plan.temporal_part);
    hash.U64(plan.temporal_slot);
    hash.U64(plan.temporal_lifetime);
    // After the temporal instance, although the plan holds it before.
    hash.Bool(plan.isolated_lighting);
    hash.U64(plan.vertex_shader.key);
    hash.U64(plan.fragment_shader.state_key);
    hash.Bool(plan.indexed);
    hash.Bool(plan.indices_are_16_bit);
    // A draw whose vertex count changes between frames gets a different identity.
    hash.U32(plan.vertex_count);
    const TavroPicaDecodedDrawState& state = plan.draw_state;
    // The draw state's own index address and base vertex, not the plan's.
    hash.U32(state.attribute_base_address);
    hash.U32(state.index_physical_address);
    hash.U32(state.base_vertex);
    for (const TavroPicaDecodedVertexLoader& loader : state.loaders) {
        hash.U32(loader.physical_address);
        hash.U32(loader.offset);
        hash.U8(loader.stride);
        hash.U8(loader.component_count);
        hash.Raw(loader.components);
    }
    for (const TavroPicaVulkanTextureBinding& binding : plan.texture_bindings) {
        // The slot is included so that one texture bound to slot 0 or to slot 1 gives different
        // input.
        hash.U8(binding.slot);
        hash.U32(binding.texture.physical_address);
        hash.U16(binding.texture.width);
        hash.U16(binding.texture.height);
        hash.U8(binding.texture.format);
        hash.U8(binding.texture.type);
    }
    hash.U16(state.width);
    hash.U16(state.height);
    hash.U8(state.color_format);
    hash.U8(state.depth_format);
    hash.U8(state.topology);
    return hash.Value();
}

}  // namespace TavroNativeGame
