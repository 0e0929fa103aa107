/*
 * Compares a draw with its partner of the previous frame on the vertex bytes and fragment values
 * that interpolation would blend. The vertex check has two stages: a pass over the bindings looks
 * for one of the requested rate that may hold different data, and only then are the attributes
 * compared element by element. A difference that lies only in padding or in an excluded attribute
 * passes the first stage but not the second.
 */
#include "tavro_native/planning/tavro_pica_visual_draw_differences.h"

#include <algorithm>
#include <cstddef>

namespace TavroNativeGame {

namespace {

// Null when the plan has no binding of that number; the first one wins if a number repeats.
const TavroPicaVulkanVertexBinding* FirstBinding(const TavroPicaVulkanDrawPlan& plan, std::uint8_t number) {
    for (const TavroPicaVulkanVertexBinding& binding : plan.vertex_bindings) {
        if (binding.binding == number) return &binding;
    }
    return nullptr;
}

bool KnownIdentical(const TavroPicaVulkanVertexBinding& a, const TavroPicaVulkanVertexBinding& b) {
    // The cheapest proof comes first, as shared storage needs no byte read. The null test keeps
    // two bindings without such storage from matching here.
    if (a.shared_bytes && a.shared_bytes == b.shared_bytes) return true;
    // A version counts only together with its source address; equal versions from different
    // addresses fall through to the byte comparison.
    if (a.content_version && b.content_version && *a.content_version == *b.content_version &&
        a.source_physical_address == b.source_physical_address) {
        return true;
    }
    const std::span<const std::uint8_t> x = a.Bytes();
    const std::span<const std::uint8_t> y = b.Bytes();
    // Differing lengths compare as unequal, and two empty bindings as identical.
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// Some binding of this rate may hold different data; without one no attribute needs a look.
bool AnyBindingMayDiffer(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                         std::uint8_t rate) {
    for (const TavroPicaVulkanVertexBinding& binding : current.vertex_bindings) {
        if (binding.input_rate != rate) continue;
        const TavroPicaVulkanVertexBinding* partner = FirstBinding(previous, binding.binding);
        // Pairs with another rate or stride are passed over because AttributeDiffers would not
        // compare them either.
        if (partner && partner->input_rate == rate && partner->stride == binding.stride &&
            !KnownIdentical(*partner, binding)) {
            return true;
        }
    }
    return false;
}

std::size_t ElementSize(std::uint8_t format) {
    switch (format) {
        case 0:
        case 1: return 1;
        case 2: return 2;
        case 3: return 4;
        // Size 0 makes each comparison cover an empty range, so an unknown format never reports a
        // difference.
        default: return 0;
    }
}

bool AttributeDiffers(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                      const TavroPicaVulkanVertexAttribute& attribute, std::uint8_t rate) {
    if (attribute.format == 1 || IsUninterpolatedInput(current, attribute.location)) return false;
    const TavroPicaVulkanVertexBinding* c = FirstBinding(current, attribute.binding);
    const TavroPicaVulkanVertexBinding* p = FirstBinding(previous, attribute.binding);
    if (!c || !p || c->input_rate != rate || p->input_rate != rate) return false;
    const std::span<const std::uint8_t> x = p->Bytes();
    const std::span<const std::uint8_t> y = c->Bytes();
    const std::size_t stride = p->stride;
    // Elements are compared by position, which needs the same stride and length on both sides;
    // anything else reports no difference.
    if (stride == 0 || stride != c->stride || x.size() != y.size()) return false;
    const std::size_t offset = attribute.byte_offset;
    const std::size_t size = ElementSize(attribute.format) * attribute.component_count;
    // Testing the offset first keeps the subtraction from wrapping below zero.
    if (offset > stride || size > stride - offset) return false;
    // An incomplete last element is not read: with stride 16, offset 12, size 4 and 40 bytes, it
    // compares at 12 and 28 and stops at 44.
    for (std::size_t at = offset; at + size <= x.size(); at += stride) {
        if (!std::equal(x.begin() + at, x.begin() + at + size, y.begin() + at)) return true;
    }
    return false;
}

}  // namespace

bool IsUninterpolatedInput(const TavroPicaVulkanDrawPlan& plan, std::uint8_t location) {
    const TavroPicaTemporalVertexProgram* program = plan.vertex_shader.temporal_program.get();
    if (!program) return false;
    const Fast::Renderer3ds::PicaVertexShaderHookLayout& layout = program->hook_layout;
    if (layout.skeleton.Available() && layout.skeleton.bytes[5] == location) return true;
    for (const Fast::Renderer3ds::PicaVertexTextureCoordinateLayout& coordinates : layout.texture_coordinates) {
        if (coordinates.bytes[0] == 0) continue;
        // The cap keeps the route reads at bytes 16, 20 and 24, whatever count byte 28 holds.
        const std::size_t inputs = std::min<std::size_t>(coordinates.bytes[28], 3);
        for (std::size_t route = 0; route < inputs; ++route) {
            if (coordinates.bytes[16 + 4 * route] == location) return true;
        }
    }
    return false;
}

bool InterpolatableVertexValuesDiffer(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                      TavroPicaVertexInputRate rate) {
    const auto rate_value = static_cast<std::uint8_t>(rate);
    if (!AnyBindingMayDiffer(previous, current, rate_value)) return false;
    return std::any_of(current.attributes.begin(), current.attributes.end(),
                       [&](const TavroPicaVulkanVertexAttribute& attribute) {
                           return AttributeDiffers(previous, current, attribute, rate_value);
                       });
}

bool ContinuousFragmentUniformValuesDiffer(const TavroPicaVulkanDrawPlan& previous,
                                           const TavroPicaVulkanDrawPlan& current) {
    // There is no tolerance, so the smallest change counts, though 0.0 and -0.0 compare equal.
    const TavroPicaFragmentUniformState& x = previous.fragment_shader.uniform_state;
    const TavroPicaFragmentUniformState& y = current.fragment_shader.uniform_state;
    // Float equality throughout, so a NaN on either side is a difference.
    return x.tev_constants != y.tev_constants || x.combiner_buffer_color != y.combiner_buffer_color ||
           x.fog_color != y.fog_color || x.fog_table != y.fog_table || x.texture_lod_bias != y.texture_lod_bias ||
           !(x.lighting == y.lighting) || x.shadow_bias_constant != y.shadow_bias_constant ||
           x.shadow_bias_linear != y.shadow_bias_linear;
}

}  // namespace TavroNativeGame
