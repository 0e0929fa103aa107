/*
 * Decides whether two draw plans may be paired and measures how far their vertex uniforms lie
 * apart. The checks build on each other: the pipeline layout includes the temporal instance and
 * the target, and the structural layout adds index bytes, data lengths, texture shapes and
 * loaders. The matcher uses them to confirm pairs that a hash or key has proposed, and uses the
 * uniform distance as part of its alignment cost. Nothing here keeps state or changes a plan.
 */
#include "tavro_native/planning/tavro_pica_visual_draw_predicates.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace TavroNativeGame {

namespace {

// Buffer addresses and corners are not compared, so a draw into another buffer of the same shape
// still agrees.
bool SameTarget(const TavroPicaDecodedDrawState& a, const TavroPicaDecodedDrawState& b) {
    return a.width == b.width && a.height == b.height && a.color_format == b.color_format &&
           a.depth_format == b.depth_format && a.flipped == b.flipped && a.topology == b.topology;
}

bool SameTextureShape(const TavroPicaTextureState& a, const TavroPicaTextureState& b) {
    return a.enabled == b.enabled && a.width == b.width && a.height == b.height && a.format == b.format &&
           a.type == b.type && a.wrap_s == b.wrap_s && a.wrap_t == b.wrap_t && a.min_linear == b.min_linear &&
           a.mag_linear == b.mag_linear;
}

bool SameLoaderShape(const TavroPicaDecodedVertexLoader& a, const TavroPicaDecodedVertexLoader& b) {
    return a.offset == b.offset && a.stride == b.stride && a.component_count == b.component_count &&
           a.components == b.components;
}

}  // namespace

// Two draws without an instance agree too, as long as their words are equal, for instance all 0. A
// draw with an instance never agrees with one that has none.
bool SameTavroPicaTemporalInstance(const TavroPicaVulkanDrawPlan& a, const TavroPicaVulkanDrawPlan& b) {
    return a.temporal_owner == b.temporal_owner && a.temporal_instance == b.temporal_instance &&
           a.temporal_part == b.temporal_part && a.temporal_slot == b.temporal_slot &&
           a.temporal_lifetime == b.temporal_lifetime;
}

bool HaveMatchingPipelineLayout(const TavroPicaVulkanDrawPlan& a, const TavroPicaVulkanDrawPlan& b) {
    if (a.composition_domain != b.composition_domain || a.composition_layer != b.composition_layer ||
        a.composition_provenance != b.composition_provenance || a.composition_source_pc != b.composition_source_pc ||
        a.composition_native_value != b.composition_native_value ||
        a.native_projected_shadow != b.native_projected_shadow || a.native_actor_geometry != b.native_actor_geometry ||
        a.native_actor_identity != b.native_actor_identity || a.isolated_lighting != b.isolated_lighting) {
        return false;
    }
    if (!SameTavroPicaTemporalInstance(a, b) || a.temporal_slot_base_address != b.temporal_slot_base_address) {
        return false;
    }
    if (a.vertex_shader.key != b.vertex_shader.key || a.fragment_shader.state_key != b.fragment_shader.state_key ||
        a.indexed != b.indexed || a.indices_are_16_bit != b.indices_are_16_bit || a.vertex_count != b.vertex_count) {
        return false;
    }
    // The counts must be compared before the loops below, which index both plans with the size of
    // the first.
    if (a.vertex_bindings.size() != b.vertex_bindings.size() || a.attributes.size() != b.attributes.size() ||
        a.texture_bindings.size() != b.texture_bindings.size() || !SameTarget(a.draw_state, b.draw_state)) {
        return false;
    }
    for (std::size_t i = 0; i < a.vertex_bindings.size(); ++i) {
        const TavroPicaVulkanVertexBinding& x = a.vertex_bindings[i];
        const TavroPicaVulkanVertexBinding& y = b.vertex_bindings[i];
        if (x.binding != y.binding || x.stride != y.stride || x.input_rate != y.input_rate) return false;
    }
    if (a.attributes != b.attributes) return false;
    for (std::size_t i = 0; i < a.texture_bindings.size(); ++i) {
        if (a.texture_bindings[i].slot != b.texture_bindings[i].slot) return false;
    }
    return true;
}

bool HaveMatchingStructuralLayout(const TavroPicaVulkanDrawPlan& a, const TavroPicaVulkanDrawPlan& b) {
    // The pipeline check runs first because it also proves that both plans have equally many
    // vertex and texture bindings, which the loops below rely on.
    if (!HaveMatchingPipelineLayout(a, b) || a.base_vertex != b.base_vertex || !EqualIndexBytes(a, b)) return false;
    for (std::size_t i = 0; i < a.vertex_bindings.size(); ++i) {
        if (a.vertex_bindings[i].Bytes().size() != b.vertex_bindings[i].Bytes().size()) return false;
    }
    for (std::size_t i = 0; i < a.texture_bindings.size(); ++i) {
        if (!SameTextureShape(a.texture_bindings[i].texture, b.texture_bindings[i].texture)) return false;
    }
    // This form of std::equal takes its length from the first plan, so the second must hold at
    // least as many loaders.
    return std::equal(a.draw_state.loaders.begin(), a.draw_state.loaders.end(), b.draw_state.loaders.begin(),
                      SameLoaderShape);
}

// Tries two cheap proofs of equality before comparing bytes. A failed proof does not mean a
// difference; it just leads to the next test.
bool EqualIndexBytes(const TavroPicaVulkanDrawPlan& a, const TavroPicaVulkanDrawPlan& b) {
    // Two null pointers compare equal but prove nothing about the bytes, hence the test for a
    // non-null pointer.
    if (a.shared_index_bytes && a.shared_index_bytes == b.shared_index_bytes) return true;
    if (a.index_content_version && b.index_content_version && *a.index_content_version == *b.index_content_version &&
        a.index_physical_address == b.index_physical_address) {
        return true;
    }
    const std::span<const std::uint8_t> x = a.IndexBytes();
    const std::span<const std::uint8_t> y = b.IndexBytes();
    // With both ends given, different lengths count as unequal, and two empty index lists count as
    // equal.
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

bool AreTavroPicaVisualDrawsCompatible(const TavroPicaVulkanDrawPlan& a, const TavroPicaVulkanDrawPlan& b) {
    return HaveMatchingPipelineLayout(a, b);
}

// Returns the largest change of a single component, not a sum or an average, so one strongly
// moving value sets the result.
double NormalizedVertexUniformDelta(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current) {
    const auto& x_registers = previous.vertex_shader.uniforms.float_uniforms;
    const auto& y_registers = current.vertex_shader.uniforms.float_uniforms;
    double largest = 0.0;
    // Registers 89 and 92 to 95 take no part in any change measure.
    for (std::size_t r = 0; r < 92; ++r) {
        if (r == 89) continue;
        for (std::size_t k = 0; k < 4; ++k) {
            const double x = x_registers[r][k];
            const double y = y_registers[r][k];
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            // The change is divided by the larger magnitude, but by no less than 1: 2 to 3 gives
            // 1/3, and 0 to 0.5 gives 0.5. The floor avoids division by zero and keeps noise near
            // zero small. A flip from -4 to 4 gives 2, the upper limit.
            largest = std::max(largest, std::abs(y - x) / std::max(std::abs(y), std::max(std::abs(x), 1.0)));
        }
    }
    return largest;
}

}  // namespace TavroNativeGame
