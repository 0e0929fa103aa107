/*
 * Moves the uniform values of a matched draw between its previous and current state, writing into
 * outputs that the caller has filled from the current plan. Vertex uniforms are built in layers: a
 * plain blend of the registers, then the configuration registers put back, then texture
 * translations, then the factored skinned matrices, each written over the one before. Fragment
 * uniforms, viewport and blend constant need just a componentwise blend with t clamped first.
 */
#include "tavro_native/planning/tavro_pica_visual_uniform_interpolation.h"

#include <cstddef>

#include "tavro_native/planning/pica_texture_translation.h"
#include "tavro_native/planning/tavro_pica_visual_blend.h"

namespace TavroNativeGame {

namespace {

using Vec4 = std::array<float, 4>;

// The skinned program's configuration registers: never blended.
bool IsConfigurationRegister(std::size_t r) { return r == 89 || r >= 92; }

// Each component is blended by itself, so matrix rows treated this way need not stay a rigid
// motion; the skinned matrices are redone further down for that reason.
void Blend(const Vec4& a, const Vec4& b, float t, Vec4& out) {
    for (std::size_t i = 0; i < 4; ++i) out[i] = BlendVisualValue(a[i], b[i], t);
}

// Applies the register blend to a whole array. All three arrays share N, so sizes that do not
// agree fail to compile.
template <std::size_t N>
void Blend(const std::array<Vec4, N>& a, const std::array<Vec4, N>& b, float t, std::array<Vec4, N>& out) {
    for (std::size_t i = 0; i < N; ++i) Blend(a[i], b[i], t, out[i]);
}

// Dereferences temporal_program without a test, so the caller must have checked it. The
// description is built from one plan's own uniforms, draw state and fragment control, and is
// needed once for each side of the pair.
Fast::Renderer3ds::PicaTextureTranslations TranslationsOf(const TavroPicaVulkanDrawPlan& plan) {
    const TavroPicaVertexUniformState& uniforms = plan.vertex_shader.uniforms;
    return DescribeTavroTextureTranslations(plan.vertex_shader.temporal_program->standard_texture_coordinates,
                                            uniforms.float_uniforms, uniforms.boolean_mask, plan.draw_state,
                                            plan.fragment_shader.uniform_state.fragment_control[2]);
}

}  // namespace

// False is not a failure: `out` then still holds the blended registers, with whatever texture
// translations were applied.
bool InterpolateVisualVertexUniforms(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                     float t, TavroPicaVertexUniformState& out, const VisualFactoredPalette* palette) {
    t = ClampVisualFraction(t);
    const auto& p = previous.vertex_shader.uniforms.float_uniforms;
    const auto& c = current.vertex_shader.uniforms.float_uniforms;
    auto& o = out.float_uniforms;
    // The two ends are copied, not blended, so they reproduce the source registers exactly.
    if (t == 0.0f) {
        o = p;
    } else if (t == 1.0f) {
        o = c;
    } else {
        for (std::size_t r = 0; r < p.size(); ++r) Blend(p[r], c[r], t, o[r]);
    }
    // Runs for the ends as well: at t = 0 the copy has just brought in the previous frame's c89
    // and c92 upwards, which must be the current ones.
    for (std::size_t r = 0; r < p.size(); ++r) {
        if (IsConfigurationRegister(r)) o[r] = c[r];
    }
    // At either end the copied registers are final. Written as a negation, the test also stops a
    // NaN fraction here.
    if (!(t > 0.0f && t < 1.0f)) return false;
    // Guards the dereference in TranslationsOf and the use of the current program further down.
    if (!previous.vertex_shader.temporal_program || !current.vertex_shader.temporal_program) return false;

    // Has to follow the plain blend, which would otherwise overwrite the translations written
    // here.
    Fast::Renderer3ds::InterpolatePicaTextureTranslations(p, c, TranslationsOf(previous), TranslationsOf(current), t,
                                                          out.float_uniforms);

    if (!IsCmbSkinnedModelDraw(previous) || !IsCmbSkinnedModelDraw(current)) return false;
    std::optional<std::uint32_t> mask;
    const Fast::Renderer3ds::PicaMotionMatrix* reference = nullptr;
    // A valid shared palette already names its slots; without one they are worked out from this
    // pair alone.
    if (palette && palette->valid) {
        mask = palette->slots;
    } else {
        mask = CmbPaletteSlots(previous, current);
    }
    // With no slots to factor, the plain blend of the matrices stands.
    if (!mask || *mask == 0) return false;
    if (palette && palette->reference_motion) reference = &*palette->reference_motion;

    const TavroPicaTemporalVertexProgram& program = *current.vertex_shader.temporal_program;
    // Works on a copy because the palette and the transform must change together. If the palette
    // succeeds and the transform then fails, `out` keeps the plain blend for both and does not mix
    // the two methods.
    auto w = out.float_uniforms;
    if (!Fast::Renderer3ds::InterpolatePicaFactoredUniformGroup(p, c, CmbPaletteGroup(program), *mask, t, w,
                                                                reference) ||
        !Fast::Renderer3ds::InterpolatePicaFactoredUniformGroup(p, c, CmbTransformGroup(program), 1u, t, w, nullptr)) {
        return false;
    }
    out.float_uniforms = w;
    return true;
}

// Writes just the fields named here; whatever else `out` held on entry stays. A new continuous
// field must be added here or it will jump at the frame change.
void InterpolateVisualFragmentUniforms(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                       float t, TavroPicaFragmentUniformState& out) {
    t = ClampVisualFraction(t);
    const TavroPicaFragmentUniformState& p = previous.fragment_shader.uniform_state;
    const TavroPicaFragmentUniformState& c = current.fragment_shader.uniform_state;
    Blend(p.tev_constants, c.tev_constants, t, out.tev_constants);
    Blend(p.combiner_buffer_color, c.combiner_buffer_color, t, out.combiner_buffer_color);
    Blend(p.fog_color, c.fog_color, t, out.fog_color);
    // Value and difference of an entry move by the same t, so an entry never pairs a value from
    // one instant with a difference from another.
    for (std::size_t i = 0; i < p.fog_table.size(); ++i) {
        out.fog_table[i].value = BlendVisualValue(p.fog_table[i].value, c.fog_table[i].value, t);
        out.fog_table[i].difference = BlendVisualValue(p.fog_table[i].difference, c.fog_table[i].difference, t);
    }
    Blend(p.texture_lod_bias, c.texture_lod_bias, t, out.texture_lod_bias);
    const TavroPicaFragmentLightingUniformState& pl = p.lighting;
    const TavroPicaFragmentLightingUniformState& cl = c.lighting;
    // Refers into `out`, so the blends below write straight into the caller's lighting state.
    TavroPicaFragmentLightingUniformState& ol = out.lighting;
    Blend(pl.specular0, cl.specular0, t, ol.specular0);
    Blend(pl.specular1, cl.specular1, t, ol.specular1);
    Blend(pl.diffuse, cl.diffuse, t, ol.diffuse);
    Blend(pl.ambient, cl.ambient, t, ol.ambient);
    Blend(pl.position, cl.position, t, ol.position);
    Blend(pl.spot_direction, cl.spot_direction, t, ol.spot_direction);
    Blend(pl.attenuation, cl.attenuation, t, ol.attenuation);
    Blend(pl.global_ambient, cl.global_ambient, t, ol.global_ambient);
    out.shadow_bias_constant = BlendVisualValue(p.shadow_bias_constant, c.shadow_bias_constant, t);
    out.shadow_bias_linear = BlendVisualValue(p.shadow_bias_linear, c.shadow_bias_linear, t);
}

void InterpolateVisualViewport(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                               float t, TavroPicaViewportState& out) {
    const float m = ClampVisualFraction(t);
    const TavroPicaDecodedDrawState& p = previous.draw_state;
    const TavroPicaDecodedDrawState& c = current.draw_state;
    // Comes first because it replaces the whole struct: corners and depth test then come from the
    // current draw whatever `out` held, and the four blended values below are not overwritten.
    out = TavroPicaViewportOf(c);
    out.half_width = BlendVisualValue(p.half_width, c.half_width, m);
    out.half_height = BlendVisualValue(p.half_height, c.half_height, m);
    out.depth_range = BlendVisualValue(p.depth_range, c.depth_range, m);
    out.near_plane = BlendVisualValue(p.near_plane, c.near_plane, m);
}

// The fraction is clamped here too, so a t outside [0, 1] gives the nearer end and does not
// extrapolate the colour.
void InterpolateVisualBlendConstant(const TavroPicaVulkanDrawPlan& previous, const TavroPicaVulkanDrawPlan& current,
                                    float t, std::array<float, 4>& out) {
    Blend(previous.draw_state.blend_constant, current.draw_state.blend_constant, ClampVisualFraction(t), out);
}

}  // namespace TavroNativeGame
