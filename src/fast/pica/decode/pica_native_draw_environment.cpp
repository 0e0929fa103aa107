/*
 * Rebuilds a draw's vertex lights, depth mapping, fragment lights and fog from raw uniform bytes.
 * Each section carries its own known or valid flag, so one that cannot be read leaves the others
 * usable. Vertex lights and depth need only the bytes and are decoded first; fragment lights and
 * fog wait until the feature view passes its consistency check. The environment keeps a hash and
 * entry count for the fog table, and the table itself is expanded later from the same fragment
 * bytes and the decoded fog state.
 */
#include "fast/pica/decode/pica_native_draw_environment.h"

#include "tavro_native/texturepack/city_hash.h"

namespace Fast::Tavro {

namespace {

using Renderer3ds::PicaFragmentFeatureView;
using Renderer3ds::PicaNativeDrawEnvironment;
using Renderer3ds::PicaVec3;
using Vec4 = std::array<float, 4>;

// Vertex uniform block: the boolean mask, then float register r at 80 + 16 r.
constexpr std::size_t kFloatRegisters = 80;
constexpr std::uint32_t kVertexLightingBoolean = 9;
constexpr std::array<std::size_t, 3> kVertexLightRegisters{80, 83, 86};
// The last light starts at register 86 and ends with 88, so registers 0 to 88 must be present: 80
// + 16 * 89 = 1504 bytes.
constexpr std::size_t kVertexLightBytes = kFloatRegisters + 16 * 89;  // through register 88

// Fragment uniform block (PicaFragmentUniforms, std140).
constexpr std::size_t kDepthScale = 116;
constexpr std::size_t kDepthOffset = 120;
constexpr std::size_t kWBuffering = 124;
constexpr std::size_t kFogColor = 128;
constexpr std::size_t kFogLut = 144;
constexpr std::size_t kFogLutBytes = 64 * 16;
// The seven arrays end at 1184 + 7 * 128 = 2080, which is where the global ambient starts.
constexpr std::size_t kLightArrays = 1184;  // seven arrays of eight vec4, 128 bytes apart
constexpr std::size_t kGlobalAmbient = 2080;
constexpr std::uint8_t kFogModeFog = 5;

PicaVec3 Xyz(const Vec4& v) { return {v[0], v[1], v[2]}; }

std::size_t VertexRegister(std::size_t r) { return kFloatRegisters + 16 * r; }

void DecodeVertexLights(PicaUniformBytes bytes, Renderer3ds::PicaNativeLightingState& lighting) {
    std::uint32_t mask = 0;
    if (!PicaUniformRead::Scalar(bytes, 0, mask)) return;
    lighting.known = 1;
    lighting.enabled = (mask >> kVertexLightingBoolean) & 1u;
    if (lighting.enabled == 0) return;
    // Checked only once lighting is on, so a short block with the boolean clear still counts as
    // known and unlit.
    if (bytes.size() < kVertexLightBytes) {
        lighting.known = 0;
        return;
    }
    for (const std::size_t base : kVertexLightRegisters) {
        std::array<Vec4, 3> rows;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (!PicaUniformRead::FiniteVec4(bytes, VertexRegister(base + k), rows[k])) {
                // One non-finite register discards the lights already stored and clears known, so
                // callers never see a partial list.
                lighting = {};
                return;
            }
        }
        const float length2 = rows[0][0] * rows[0][0] + rows[0][1] * rows[0][1] + rows[0][2] * rows[0][2];
        // A light with no usable direction is skipped and later ones close the gap, so an index in
        // lights need not match its register group. Finite components can still overflow when
        // squared, hence the test on the sum.
        if (!std::isfinite(length2) || length2 <= 1e-12f) continue;
        // The negative scale normalises and reverses in one step: a stored (0, -2, 0) has length2
        // 4 and scale -0.5, which gives (0, 1, 0).
        const float scale = -1.0f / std::sqrt(length2);
        auto& light = lighting.lights[lighting.count++];
        light.direction = {rows[0][0] * scale, rows[0][1] * scale, rows[0][2] * scale};
        light.diffuse = Xyz(rows[1]);
        light.ambient = Xyz(rows[2]);
        light.present = 1;
    }
}

void DecodeDepth(PicaUniformBytes bytes, PicaNativeDrawEnvironment& environment) {
    PicaUniformRead::Scalar(bytes, kDepthScale, environment.depth_scale);
    PicaUniformRead::Scalar(bytes, kDepthOffset, environment.depth_offset);
    std::int32_t w_buffering = 0;
    // This word lies behind the scale and offset, so reading it proves that the two unchecked
    // reads above succeeded as well.
    if (PicaUniformRead::Scalar(bytes, kWBuffering, w_buffering) && std::isfinite(environment.depth_scale) &&
        std::isfinite(environment.depth_offset)) {
        environment.w_buffer = w_buffering != 0;
        environment.depth_known = 1;
    }
}

// The feature view must describe one consistent lighting and fog state before the fragment bytes
// are trusted.
bool FeaturesConsistent(const PicaFragmentFeatureView& features) {
    const auto& layout = features.fragment_lighting_layout;
    if (features.lighting_layout_kind != 1 && features.lighting_layout_kind != 2) return false;
    if ((features.fog_mode == kFogModeFog) != features.fog) return false;
    // A layout with another schema version can pass here; DecodeFragmentLights then leaves the
    // fragment lights unknown.
    if (layout.schema_version == 1 &&
        (!layout.Valid() || (!features.fragment_lighting && layout.active_light_count != 0))) {
        return false;
    }
    return !(features.lighting_layout_kind == 2 && features.fragment_lighting && !layout.Valid());
}

bool DecodeFragmentLight(PicaUniformBytes bytes, std::size_t index, Renderer3ds::PicaNativeFragmentLight& light) {
    std::array<Vec4, 7> rows;
    for (std::size_t array = 0; array < rows.size(); ++array) {
        // Lights are stored as one array per property. The diffuse row (array 2) of light 3 is at
        // 1184 + 256 + 48 = 1488. All rows are read before any is stored, so a failure leaves the
        // light untouched.
        if (!PicaUniformRead::FiniteVec4(bytes, kLightArrays + 128 * array + 16 * index, rows[array])) return false;
    }
    light.specular0 = Xyz(rows[0]);
    light.specular1 = Xyz(rows[1]);
    light.diffuse = Xyz(rows[2]);
    light.ambient = Xyz(rows[3]);
    light.position = Xyz(rows[4]);
    light.spot_direction = Xyz(rows[5]);
    light.attenuation_bias = rows[6][0];
    light.attenuation_scale = rows[6][1];
    light.present = 1;
    light.finite = 1;
    return true;
}

void DecodeFragmentLights(PicaUniformBytes bytes, const PicaFragmentFeatureView& features,
                          PicaNativeDrawEnvironment& environment) {
    const auto& layout = features.fragment_lighting_layout;
    if (layout.schema_version != 1 || !layout.Valid()) return;
    environment.lighting_layout = layout;
    environment.fragment_lighting = features.fragment_lighting;
    // An unlit draw is a complete answer: known, with no light present.
    if (!features.fragment_lighting) {
        environment.fragment_lights_known = 1;
        return;
    }
    Vec4 global_ambient;
    if (!PicaUniformRead::FiniteVec4(bytes, kGlobalAmbient, global_ambient)) return;
    environment.global_ambient = Xyz(global_ambient);
    for (std::uint8_t slot = 0; slot < layout.active_light_count; ++slot) {
        // Results go to the hardware index, not the slot. If slot 0 maps to light 5, only
        // fragment_lights[5] is filled, so readers must test present instead of assuming a packed
        // array.
        const std::uint8_t index = layout.light_permutation[slot];
        if (!DecodeFragmentLight(bytes, index, environment.fragment_lights[index])) {
            environment.fragment_lights = {};
            environment.global_ambient = {};
            return;
        }
    }
    environment.fragment_lights_known = 1;
}

bool FogTableFinite(PicaUniformBytes bytes) {
    if (bytes.size() < kFogLut + kFogLutBytes) return false;
    Vec4 entry;
    for (std::size_t k = 0; k < 64; ++k) {
        if (!PicaUniformRead::FiniteVec4(bytes, kFogLut + 16 * k, entry)) return false;
    }
    return true;
}

void DecodeFog(PicaUniformBytes bytes, const PicaFragmentFeatureView& features, Renderer3ds::PicaNativeFogState& fog) {
    fog.valid = 1;
    fog.mode = features.fog_mode;
    fog.enabled = features.fog;
    fog.aux = features.fog_z_flip;
    if (!features.fog) return;
    Vec4 color;
    // On failure only valid is cleared; mode, enabled and aux keep what the feature view said.
    if (!PicaUniformRead::FiniteVec4(bytes, kFogColor, color) || !FogTableFinite(bytes)) {
        fog.valid = 0;
        return;
    }
    fog.color = Xyz(color);
    fog.lut_entries = Renderer3ds::kPicaNativeFogLutEntries;
    const std::uint64_t hash = Renderer::ContentHashDetail::CityHash64(bytes.data() + kFogLut, kFogLutBytes);
    // A lut_hash of 0 is left to mean that no table was decoded.
    fog.lut_hash = hash == 0 ? 1 : hash;
}

}  // namespace

PicaNativeDrawEnvironment DecodePicaNativeDrawEnvironment(PicaUniformBytes vertex_uniforms,
                                                          PicaUniformBytes fragment_uniforms,
                                                          const PicaFragmentFeatureView& features) {
    PicaNativeDrawEnvironment environment;
    DecodeVertexLights(vertex_uniforms, environment.lighting);
    DecodeDepth(fragment_uniforms, environment);
    if (!FeaturesConsistent(features)) return environment;
    // Set before the layout is examined, so a draw can request lighting while its fragment lights
    // stay unknown.
    environment.lighting_requested = features.fragment_lighting;
    DecodeFragmentLights(fragment_uniforms, features, environment);
    DecodeFog(fragment_uniforms, features, environment.fog);
    return environment;
}

bool DecodePicaNativeFogLut(PicaUniformBytes fragment_uniforms, const Renderer3ds::PicaNativeFogState& fog,
                            std::span<Renderer3ds::PicaNativeFogLutEntry> out) {
    if (fog.valid == 0 || fog.enabled == 0 || fog.lut_entries != Renderer3ds::kPicaNativeFogLutEntries ||
        out.size() < Renderer3ds::kPicaNativeFogLutEntries || !FogTableFinite(fragment_uniforms)) {
        return false;
    }
    for (std::size_t k = 0; k < 64; ++k) {
        Vec4 pair;
        // The result can be ignored because FogTableFinite has already read these same rows.
        PicaUniformRead::FiniteVec4(fragment_uniforms, kFogLut + 16 * k, pair);
        // Each vec4 packs two entries: row 3 fills out[6] and out[7].
        out[2 * k] = {pair[0], pair[1]};
        out[2 * k + 1] = {pair[2], pair[3]};
    }
    return true;
}

}  // namespace Fast::Tavro
