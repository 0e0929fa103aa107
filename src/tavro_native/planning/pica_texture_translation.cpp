/*
 * Re-blends scrolling texture offsets that wrapped between two frames, so that an interpolated
 * frame follows the shorter way round the wrap period. DescribeTavroTextureTranslations inspects
 * one draw's uniforms and texture state and yields entries naming the translated components.
 * InterpolatePicaTextureTranslations takes such descriptions of both frames and corrects an output
 * that already holds the linear blend. Whatever fails a check stays as that blend, so the blend
 * has to be written first. The two halves share no state beyond the entries passed between them.
 */
#include "tavro_native/planning/pica_texture_translation.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>
#include <optional>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"

namespace Fast::Renderer3ds {

namespace {

constexpr std::size_t kUniformRegisters = 96;

// The default entry has uniform 255 and so fails here. The register_count test keeps later
// indexing inside the uniform spans.
bool ValidEntry(const PicaTextureTranslation& entry, std::size_t register_count) {
    return entry.uniform < kUniformRegisters && entry.uniform < register_count && entry.component <= 3 &&
           entry.coordinate_set <= 2 && entry.source <= 15;
}

bool Names(const PicaTextureTranslation& entry, std::size_t register_count, std::uint8_t uniform,
           std::uint8_t component) {
    return ValidEntry(entry, register_count) && entry.uniform == uniform && entry.component == component;
}

// Treats everything but 1 as mirrored, so the value has to be narrowed to 1 or 2 first, as
// AgreedWrap does.
double Period(std::uint8_t wrap) { return wrap == 1 ? 1.0 : 2.0; }

struct WrapShift {
    double d = 0.0;       // change of the offset along the sign
    double period = 0.0;  // the largest period of the taking-part positions
};

// Nothing unless every position naming the component agrees on how it wraps.
std::optional<WrapShift> AgreedWrap(const PicaTextureTranslations& previous, const PicaTextureTranslations& current,
                                    std::size_t register_count, std::uint8_t uniform, std::uint8_t component) {
    std::optional<WrapShift> agreed;
    for (std::size_t position = 0; position < previous.size(); ++position) {
        const PicaTextureTranslation& a = previous[position];
        const PicaTextureTranslation& b = current[position];
        const bool a_names = Names(a, register_count, uniform, component);
        const bool b_names = Names(b, register_count, uniform, component);
        if (!a_names && !b_names) continue;
        // A position that names the component in one frame only means the draw's setup changed, so
        // the two values cannot be compared as one scroll.
        if (!a_names || !b_names) return std::nullopt;
        if (a.coordinate_set != b.coordinate_set || a.source != b.source || a.wrap != b.wrap) return std::nullopt;
        if (b.wrap != 1 && b.wrap != 2) return std::nullopt;
        if (a.sign != b.sign || std::abs(b.sign) != 1.0f) return std::nullopt;
        if (!std::isfinite(a.offset) || !std::isfinite(b.offset)) return std::nullopt;
        // Dividing by the sign turns the change of the offset into the component's own direction.
        // For a t row, offsets 0.75 then 0.5 with sign -1 give d = 0.25.
        const double d = (b.offset - a.offset) / b.sign;
        if (!std::isfinite(d)) return std::nullopt;
        // Several texture units can read the same register, but it can receive only one corrected
        // value, so their shifts must match exactly.
        if (agreed && agreed->d != d) return std::nullopt;
        // Keeps the larger period: a step of 2.0 is a whole number of periods for both wrap kinds,
        // while 1.0 is only half of a mirrored one.
        agreed = WrapShift{d, std::max(agreed ? agreed->period : 0.0, Period(b.wrap))};
    }
    return agreed;
}

}  // namespace

void InterpolatePicaTextureTranslations(std::span<const std::array<float, 4>> previous,
                                        std::span<const std::array<float, 4>> current,
                                        const PicaTextureTranslations& previous_translations,
                                        const PicaTextureTranslations& current_translations, float t,
                                        std::span<std::array<float, 4>> out) {
    // Written as a negated range so that a NaN t is refused too.
    if (!(t > 0.0f && t < 1.0f) || previous.size() != current.size() || out.size() < previous.size()) return;
    const std::size_t count = previous.size();
    std::bitset<kUniformRegisters * 4> handled;
    for (const PicaTextureTranslation& entry : current_translations) {
        if (!ValidEntry(entry, count)) continue;
        const std::size_t flag = entry.uniform * 4u + entry.component;
        // One flag per register component, so one named by two units is worked out once;
        // AgreedWrap already looks at all positions.
        if (handled[flag]) continue;
        handled[flag] = true;

        const std::optional<WrapShift> shift =
            AgreedWrap(previous_translations, current_translations, count, entry.uniform, entry.component);
        if (!shift) continue;
        const double a = previous[entry.uniform][entry.component];
        const double b = current[entry.uniform][entry.component];
        if (!std::isfinite(a) || !std::isfinite(b)) continue;
        // q is the change of component and offset together, because both move the coordinate. With
        // period 1, d = 0, a = 0.9 and b = 0.1, q is -0.8 and r becomes 0.2, so t = 0.5 gives 1.0
        // where the linear blend gives 0.5.
        const double q = shift->d + (b - a);
        if (!std::isfinite(q)) continue;
        const double period = shift->period;
        double r = std::fmod(q, period);
        // The comparisons are strict, so a change of exactly half a period keeps its direction.
        if (r > period / 2.0) r -= period;
        if (r < -period / 2.0) r += period;
        // The linear blend already takes the short way.
        if (r == q) continue;
        // The offset is a separate value that goes on moving by d, so only the remainder r - d is
        // put on the component.
        const double value = a + (r - shift->d) * static_cast<double>(t);
        // Checked in double before narrowing; a value beyond float range leaves the linear blend
        // in place.
        if (std::abs(value) <= std::numeric_limits<float>::max()) {
            out[entry.uniform][entry.component] = static_cast<float>(value);
        }
    }
}

}  // namespace Fast::Renderer3ds

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::PicaTextureTranslation;

// Other modes give 0, which AgreedWrap refuses, so such components keep the linear blend.
std::uint8_t WrapFromMode(std::uint8_t mode) {
    if (mode == 2) return 1;  // repeat
    if (mode == 3) return 2;  // mirrored repeat
    return 0;
}

bool AllFinite(const std::array<float, 4>& reg) {
    return std::all_of(reg.begin(), reg.end(), [](float v) { return std::isfinite(v); });
}

bool IsSelector(float v) { return v == 0.0f || v == 1.0f || v == 2.0f; }

bool BooleanSet(unsigned boolean_uniforms, unsigned index) { return ((boolean_uniforms >> index) & 1u) != 0; }

}  // namespace

Fast::Renderer3ds::PicaTextureTranslations DescribeTavroTextureTranslations(
    const std::array<bool, 3>& coordinate_sets, std::span<const std::array<float, 4>> uniforms,
    unsigned boolean_uniforms, const TavroPicaDecodedDrawState& draw_state, unsigned texture_unit_config) {
    Fast::Renderer3ds::PicaTextureTranslations out{};
    constexpr unsigned kProceduralTexture = 0x400;
    // The size test also covers the fixed register reads below, the highest of which is 95.
    if ((texture_unit_config & kProceduralTexture) != 0 || !BooleanSet(boolean_uniforms, 1) || uniforms.size() < 96 ||
        draw_state.uses_geometry_shader) {
        return out;
    }
    if (uniforms[93] != std::array<float, 4>{0.0f, 1.0f, 2.0f, 3.0f}) return out;
    for (const TavroPicaTextureState& texture : draw_state.textures) {
        // One enabled unit of another type empties the whole description, not just its own
        // entries.
        if (texture.enabled && texture.type != 0) return out;
    }
    const std::array<float, 4>& c89 = uniforms[89];
    if (!IsSelector(c89[3])) return out;

    constexpr std::array<std::uint8_t, 3> kBaseRegister{10, 14, 17};
    for (std::size_t unit = 0; unit < draw_state.textures.size(); ++unit) {
        const TavroPicaTextureState& texture = draw_state.textures[unit];
        if (!texture.enabled) continue;
        // Unit 2 may borrow set 1, in which case units 1 and 2 both name registers 14 and 15.
        const std::size_t set = unit == 2 && draw_state.texture2_uses_texture1_coordinates ? 1 : unit;
        if (!coordinate_sets[set]) continue;
        if (c89[3] != 2.0f) {
            const float route = uniforms[92][set];
            if (uniforms[95][0] != 3.0f || uniforms[95][1] != 4.0f || !std::isfinite(route) || route == 3.0f ||
                route == 4.0f) {
                continue;
            }
        }
        if (!IsSelector(c89[set])) continue;
        const auto selector = static_cast<unsigned>(c89[set]);
        if (!BooleanSet(boolean_uniforms, 6 + selector) || !std::isfinite(uniforms[91][selector])) continue;

        const std::uint8_t base = kBaseRegister[set];
        const auto source = static_cast<std::uint8_t>(selector + 3);
        const auto coordinate_set = static_cast<std::uint8_t>(set);
        if (AllFinite(uniforms[base])) {
            out[2 * unit] = PicaTextureTranslation{base, 3, coordinate_set, source, WrapFromMode(texture.wrap_s), 1.0f,
                                                   uniforms[base][2]};
        }
        if (AllFinite(uniforms[base + 1])) {
            // With sign -1 and offset 1 - x, AgreedWrap's d comes out as the change of x itself,
            // as it does for the s row.
            out[2 * unit + 1] = PicaTextureTranslation{static_cast<std::uint8_t>(base + 1), 3, coordinate_set, source,
                                                       WrapFromMode(texture.wrap_t), -1.0f,
                                                       1.0 - static_cast<double>(uniforms[base + 1][2])};
        }
    }
    return out;
}

}  // namespace TavroNativeGame
