/*
 * Describes the lighting behind one traced draw as JSON: the lights in the binding's slots, the
 * scene's point and directional light snapshots, and the fragment features with their lighting
 * layout. The public functions do not call each other; they read what they are given, change
 * nothing and keep no state. Light positions, colours and directions share one helper, so they
 * take the same three-number form in each section. Counts taken from the data are cut to the size
 * of the array they index. An absent snapshot becomes an empty array, while a layout whose schema
 * version is not 1 becomes null.
 */
#include "tavro_native/trace/tavro_pica_trace_lighting_json.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "tavro_native/pica/decode/tavro_pica_fragment_features.h"
#include "tavro_native/pica/pica_native_light_binding.h"

namespace TavroNativeGame {

namespace {

// nlohmann writes a NaN or infinity as null.
nlohmann::json LightingFloat(float value) {
    // Widening to double is exact, so the text shows the float's real value: 0.1f comes out as
    // about 0.10000000149, not 0.1.
    return static_cast<double>(value);
}

nlohmann::json Vector3(const std::array<float, 3>& v) {
    return nlohmann::json::array({LightingFloat(v[0]), LightingFloat(v[1]), LightingFloat(v[2])});
}

nlohmann::json LightingLayoutJson(const Fast::Renderer3ds::PicaFragmentLightingLayout& layout) {
    nlohmann::json permutation = nlohmann::json::array();
    // The count comes from the layout and is not trusted as an index bound; a count above the
    // permutation's size writes the whole permutation and stops there.
    const std::size_t active = std::min<std::size_t>(layout.active_light_count, layout.light_permutation.size());
    for (std::size_t i = 0; i < active; ++i) permutation.push_back(layout.light_permutation[i]);
    nlohmann::json lights = nlohmann::json::array();
    // Every light record is written, active or not, so the array has a fixed length and
    // native_index equals the position in it.
    for (std::size_t i = 0; i < layout.lights.size(); ++i) {
        const auto& light = layout.lights[i];
        lights.push_back({
            {"native_index", i},
            {"directional", light.directional},
            {"two_sided_diffuse", light.two_sided_diffuse},
            {"geometric_factor_0", light.geometric_factor_0},
            {"geometric_factor_1", light.geometric_factor_1},
            {"shadow", light.shadow},
            {"spot_attenuation", light.spot_attenuation},
            {"distance_attenuation", light.distance_attenuation},
        });
    }
    nlohmann::json samplers = nlohmann::json::array();
    for (const auto& sampler : layout.lut_samplers) {
        samplers.push_back({{"input", sampler.input},
                            {"scale", LightingFloat(sampler.scale)},
                            {"absolute_input", sampler.absolute_input}});
    }
    return {
        {"schema_version", layout.schema_version},
        {"valid", layout.Valid()},
        {"active_light_count", layout.active_light_count},
        {"light_permutation", std::move(permutation)},
        {"lights", std::move(lights)},
        {"lut_samplers", std::move(samplers)},
        {"environment_configuration", layout.environment_configuration},
        {"fresnel_selector", layout.fresnel_selector},
        {"bump_texture_unit", layout.bump_texture_unit},
        {"shadow_texture_unit", layout.shadow_texture_unit},
        {"bump_mode", layout.bump_mode},
        {"clamp_highlights", layout.clamp_highlights},
        {"recalculate_bump_vectors", layout.recalculate_bump_vectors},
        {"shadow_factor", layout.shadow_factor},
        {"shadow_primary", layout.shadow_primary},
        {"shadow_secondary", layout.shadow_secondary},
        {"shadow_alpha", layout.shadow_alpha},
        {"invert_shadow", layout.invert_shadow},
    };
}

}  // namespace

nlohmann::json TavroPicaTraceSelectedNativeLightsJson(const Fast::Renderer3ds::PicaNativeLightBinding& binding) {
    nlohmann::json lights = nlohmann::json::array();
    // Slots are not filtered: an unused one still gets its record, which keeps the array position
    // equal to the slot index.
    for (const auto& source : binding.slots) {
        lights.push_back({
            {"kind", source.kind},
            {"source_identity", source.address},
            {"position_world", Vector3(source.position)},
            {"radius", LightingFloat(source.radius)},
        });
    }
    return lights;
}

nlohmann::json TavroPicaTraceScenePointLightsJson(const Fast::Renderer3ds::PicaNativeLightBinding& binding) {
    nlohmann::json lights = nlohmann::json::array();
    // A binding without a snapshot gives the same empty array as a snapshot with count 0, so the
    // output does not tell the two apart.
    if (!binding.pointLights) return lights;
    const auto& snapshot = *binding.pointLights;
    const std::size_t count = std::min<std::size_t>(snapshot.count, snapshot.lights.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& light = snapshot.lights[i];
        lights.push_back({
            {"source_identity", light.id},
            {"group", light.group},
            {"position_world", Vector3(light.position)},
            {"color", Vector3(light.colour)},
            {"radius", LightingFloat(light.radius)},
        });
    }
    return lights;
}

nlohmann::json TavroPicaTraceSceneDirectionalLightsJson(const Fast::Renderer3ds::PicaNativeLightBinding& binding) {
    nlohmann::json lights = nlohmann::json::array();
    if (!binding.directionalLights) return lights;
    const auto& snapshot = *binding.directionalLights;
    const std::size_t count = std::min<std::size_t>(snapshot.count, snapshot.lights.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& light = snapshot.lights[i];
        // The caster is found by comparing identities, not positions. The snapshot holds one
        // strength, which belongs to the caster, so the other lights write 0.0. The epoch also
        // belongs to the snapshot and is repeated on each light.
        const bool caster = light.source == snapshot.caster;
        lights.push_back({
            {"source_identity", light.source},
            {"direction_toward_source", Vector3(light.direction)},
            {"color", Vector3(light.colour)},
            {"sky_light", light.sky},
            {"shadow_caster", caster},
            {"shadow_strength", caster ? LightingFloat(snapshot.strength) : nlohmann::json(0.0)},
            {"continuity_epoch", snapshot.epoch},
        });
    }
    return lights;
}

// Derives several booleans next to the raw codes they come from, so both can be compared in a
// trace. Bit 3 of the referenced mask stands for the procedural texture: mask 0x9 gives true, 0x7
// gives false. Fog mode 5 sets fog, 7 sets gas, and other modes set neither. A version 1 layout is
// written even when its own Valid() is false; the "valid" member then says so.
nlohmann::json FragmentFeaturesJson(const TavroPicaFragmentFeatureSet& features) {
    const auto& layout = features.fragment_lighting_layout;
    return {
        {"fragment_lighting", features.fragment_lighting},
        {"procedural_texture_enabled", features.procedural_texture_enabled},
        {"procedural_texture_referenced", (features.referenced_texture_mask & 0x8u) != 0},
        {"fog", features.fog_mode == 5},
        {"gas", features.fog_mode == 7},
        {"fog_mode", features.fog_mode},
        {"texture0_type", features.texture0_type},
        {"enabled_texture_mask", features.enabled_texture_mask},
        {"referenced_texture_mask", features.referenced_texture_mask},
        {"unsupported_feature_mask", features.unsupported_feature_mask},
        {"fully_supported", features.unsupported_feature_mask == 0},
        {"fragment_lighting_layout", layout.schema_version == 1 ? LightingLayoutJson(layout) : nlohmann::json(nullptr)},
    };
}

}  // namespace TavroNativeGame
