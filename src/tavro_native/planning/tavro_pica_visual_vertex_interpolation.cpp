/*
 * Blends the vertex bytes of two matched draws, attribute by attribute, into a third set of
 * bindings and tells whether any component differed. The current plan's attributes drive the walk;
 * each one's binding number is looked up in the previous, current and output lists. An attribute
 * is touched only when the three bindings agree in rate, stride and byte size, so that a single
 * offset is valid in all of them. The comparison still runs when the fraction forbids writing.
 */
#include "tavro_native/planning/tavro_pica_visual_vertex_interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "tavro_native/planning/tavro_pica_visual_blend.h"
#include "tavro_native/planning/tavro_pica_visual_draw_differences.h"

namespace TavroNativeGame {

namespace {

// Returns a pointer into the vector, valid until the vector is resized, or null. With duplicate
// numbers the first binding wins.
TavroPicaVulkanVertexBinding* FindBinding(std::vector<TavroPicaVulkanVertexBinding>& bindings, std::uint8_t number) {
    for (TavroPicaVulkanVertexBinding& binding : bindings) {
        if (binding.binding == number) return &binding;
    }
    return nullptr;
}

// The const twin, chosen for the two source plans, which must not be changed.
const TavroPicaVulkanVertexBinding* FindBinding(const std::vector<TavroPicaVulkanVertexBinding>& bindings,
                                                std::uint8_t number) {
    for (const TavroPicaVulkanVertexBinding& binding : bindings) {
        if (binding.binding == number) return &binding;
    }
    return nullptr;
}

// Copies bytes because a component may lie at an address not aligned for T.
template <typename T>
T Load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void Store(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// Rounded to nearest, halves away from zero, and held inside the type's range.
template <typename T>
T BlendInteger(T a, T b, float t) {
    // The arithmetic is done in float, so b - a cannot overflow the integer type. From 10 to 20 at
    // 0.25 gives 12.5, stored as 13; for a signed byte, 100 to 120 at 2.0 gives 140, held at 127.
    const float value = std::round(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t);
    constexpr float low = static_cast<float>(std::numeric_limits<T>::min());
    constexpr float high = static_cast<float>(std::numeric_limits<T>::max());
    // Converting a NaN to an integer is undefined, so the current value is kept.
    if (std::isnan(value)) return b;
    return static_cast<T>(std::clamp(value, low, high));
}

// Blends one component; true when the two frames' values differ (a NaN differs).
bool BlendComponent(std::uint8_t format, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, float t,
                    bool write) {
    // Both values are loaded before anything is stored, so the result is right even if `out` and
    // `b` are the same bytes. The caller lets through formats 0, 2 and 3, which leaves the default
    // case to floats.
    switch (format) {
        case 0: {
            const auto x = Load<std::int8_t>(a);
            const auto y = Load<std::int8_t>(b);
            if (write) Store(out, BlendInteger(x, y, t));
            return x != y;
        }
        case 2: {
            const auto x = Load<std::int16_t>(a);
            const auto y = Load<std::int16_t>(b);
            if (write) Store(out, BlendInteger(x, y, t));
            return x != y;
        }
        default: {
            const auto x = Load<float>(a);
            const auto y = Load<float>(b);
            if (write) Store(out, BlendVisualValue(x, y, t));
            return !(x == y);
        }
    }
}

}  // namespace

bool InterpolateVertexValues(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current, float t,
                             TavroPicaVertexInputRate rate, std::vector<TavroPicaVulkanVertexBinding>& out) {
    // Bytes per component, indexed by attribute format.
    static constexpr std::size_t kComponentSizes[] = {1, 1, 2, 4};
    const auto rate_value = static_cast<std::uint8_t>(rate);
    // Past the ends the fraction extrapolates; one that is not finite has no meaning and keeps the
    // current values.
    const bool write = std::isfinite(t);
    bool differed = false;
    for (const TavroPicaVulkanVertexAttribute& attribute : current.attributes) {
        // Rejecting formats above 3 also keeps the lookup in kComponentSizes inside the table.
        if (attribute.format == 1 || attribute.format > 3 || IsUninterpolatedInput(current, attribute.location)) {
            continue;
        }
        const TavroPicaVulkanVertexBinding* p = FindBinding(previous.vertex_bindings, attribute.binding);
        const TavroPicaVulkanVertexBinding* c = FindBinding(current.vertex_bindings, attribute.binding);
        TavroPicaVulkanVertexBinding* o = FindBinding(out, attribute.binding);
        // Handling one rate per call lets a caller learn about per-instance and per-vertex changes
        // separately.
        if (!p || !c || !o || p->input_rate != rate_value || c->input_rate != rate_value ||
            o->input_rate != rate_value) {
            continue;
        }
        const std::size_t stride = p->stride;
        // A stride of zero would keep the loop below from advancing.
        if (stride == 0 || c->stride != stride || o->stride != stride) continue;
        const std::span<const std::uint8_t> x = p->Bytes();
        const std::span<const std::uint8_t> y = c->Bytes();
        if (x.size() != y.size() || o->Bytes().size() != y.size()) continue;
        const std::size_t component = kComponentSizes[attribute.format];
        const std::size_t size = component * attribute.component_count;
        const std::size_t offset = attribute.byte_offset;
        // The attribute must fit inside one stride: two floats at offset 8 of a 12-byte stride
        // need 8 bytes but have 4, and are skipped. Testing offset > stride first keeps the
        // subtraction from wrapping.
        if (offset > stride || stride - offset < size) continue;

        std::vector<std::uint8_t>& bytes = o->MutableBytes();
        // The bound is on the attribute, not the whole stride. With offset 4, size 4, stride 16
        // and 40 bytes it visits 4, 20 and 36, so a shortened last vertex is still blended where
        // the attribute fits.
        for (std::size_t at = offset; at + size <= y.size(); at += stride) {
            for (std::size_t j = 0; j < attribute.component_count; ++j) {
                const std::size_t where = at + j * component;
                // The compound assignment does not short-circuit, so components are still blended
                // after the first difference is found.
                differed |= BlendComponent(attribute.format, x.data() + where, y.data() + where, bytes.data() + where,
                                           t, write);
            }
        }
    }
    return differed;
}

}  // namespace TavroNativeGame
