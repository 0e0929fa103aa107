/*
 * Fills the uniform block for surface lighting from a draw's own registers, the captured scene
 * lights and the environment settings. The native values are read first, then the world-to-view
 * rows are settled, and the later steps use those rows to move positions and directions into view
 * space and multiply most light colours by one material colour. Native slots that a scene list
 * already covers are cleared so that a light is not added twice. The ambient sum comes last
 * because it needs the environment values, and inputs that cannot be used return an empty optional
 * instead of a partly filled block.
 */
#include "fast/tavro/shaders/variants/pica_surface_lighting_builder.h"

#include <algorithm>
#include <cmath>

#include "fast/pica_environment_key_direction.h"
#include "fast/tavro/shaders/variants/pica_native_surface_lighting.h"
#include "tavro_native/scene/pica_scene_main_directional.h"

namespace Fast::Renderer3ds {

namespace {

using Vec3 = std::array<float, 3>;
using Vec4 = PicaSurfaceLightingUniforms::Vec4;

float Dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 Xyz(const std::array<float, 4>& v) { return {v[0], v[1], v[2]}; }

Vec3 Mul(const Vec3& a, const Vec3& b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2]}; }

Vec3 Scale(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

Vec4 WithW(const Vec3& v, float w) { return {v[0], v[1], v[2], w}; }

// Rows applied to a point (with translation) or a direction (without).
Vec3 TransformPoint(const PicaSurfaceLightingRows& rows, const Vec3& p) {
    // Row (0, 0, 1, -5) applied to the point (1, 2, 3) gives 3 - 5 = -2.
    Vec3 out{};
    for (int r = 0; r < 3; ++r) out[r] = Dot3(Xyz(rows[r]), p) + rows[r][3];
    return out;
}

Vec3 TransformDirection(const PicaSurfaceLightingRows& rows, const Vec3& d) {
    return {Dot3(Xyz(rows[0]), d), Dot3(Xyz(rows[1]), d), Dot3(Xyz(rows[2]), d)};
}

// A null list counts as empty, so loops bounded by Count never dereference it.
std::uint32_t Count(const PicaScenePointLights* points) { return points != nullptr ? points->count : 0; }

std::uint32_t Count(const PicaSceneDirectionalLights* directional) {
    return directional != nullptr ? directional->count : 0;
}

// The scene lists carry a captured light themselves; the hardware slot showing the same light is dropped.
bool InSceneSnapshots(std::uint64_t identity, const PicaScenePointLights* points,
                      const PicaSceneDirectionalLights* directional) {
    // Zero stands for no identity; without this test, an unidentified slot would match a scene
    // light whose id is also zero.
    if (identity == 0) return false;
    for (std::uint32_t i = 0; i < Count(points); ++i) {
        if (points->lights[i].id == identity) return true;
    }
    for (std::uint32_t i = 0; i < Count(directional); ++i) {
        if (directional->lights[i].source == identity) return true;
    }
    return false;
}

float PointShadowSlot(const PicaPointShadowAssignment* shadows, std::uint64_t identity) {
    return PicaPointShadowRow(shadows, identity);
}

// Returns a whole number from 0 to 179, which the packed code in WritePlacedLights relies on. A
// spread of 120 gives 60; NaN or anything above 180 gives 0, and anything below 1 gives 179.
float StraighteningOf(const PicaPlacedLight& light) {
    if (light.kind != PicaPlacedLightKind::Rectangle && light.kind != PicaPlacedLightKind::Disc) return 0.0f;
    float spread = light.spreadDegrees;
    if (std::isnan(spread) || spread > 180.0f) {
        spread = 180.0f;
    } else if (spread < 1.0f) {
        spread = 1.0f;
    } else {
        spread = std::round(spread);
    }
    return 180.0f - spread;
}

void WritePlacedLights(PicaSurfaceLightingUniforms& block, const PicaEnvironmentLighting& environment,
                       const PicaSurfaceLightingRows& rows, const Vec3& material,
                       const PicaPointShadowAssignment* shadows) {
    std::uint32_t written = 0;
    for (std::uint32_t k = 0; k < environment.placedLightCount; ++k) {
        const PicaPlacedLight& light = environment.placedLights[k];
        const auto kind = static_cast<std::uint32_t>(light.kind);
        const bool sun = light.kind == PicaPlacedLightKind::Sun;
        // Skipped lights leave no gap, because written advances only for kept ones. The negated
        // comparison also drops a NaN reach; a sun needs no reach.
        if (kind > 5 || (!sun && !(light.reach > 0.0f))) continue;
        auto& slot = block.placed_lights[written++];
        slot.position_reach = WithW(TransformPoint(rows, light.positionWorld), light.reach);
        const bool shadowed = !sun && light.castShadows && shadows != nullptr;
        slot.color = WithW(Mul(light.linearColorTimesIntensity, material),
                           shadowed ? PointShadowSlot(shadows, light.identity) : -1.0f);
        // Packs three values into one float: kind in 0..5, 8 for two-sided, and the straightening
        // in steps of 16. Kind 3, two-sided, straightening 60 gives 960 + 3 + 8 = 971. The largest
        // value is 2877, which a float holds exactly.
        const float code = StraighteningOf(light) * 16.0f + static_cast<float>(kind) + (light.twoSided ? 8.0f : 0.0f);
        slot.axis_kind = WithW(light.emissionAxisWorld, code);
        if (light.kind == PicaPlacedLightKind::Spot) {
            slot.tangent_shape = {light.cosBeamHalfAngle, light.cosCoreHalfAngle, 0.0f, 0.0f};
        } else {
            // Width axis and first half extent are merged into one vector, so its length carries
            // the extent; a spot uses the same field for its two cosines.
            slot.tangent_shape = WithW(Scale(light.widthAxisWorld, light.halfExtents[0]), light.halfExtents[1]);
        }
    }
    // The count sits from bit 8 up and the brightness flag in bit 0: three lights with the flag
    // set give 0x301. The other bits are kept, so this must run once per block, or two counts
    // would be merged by the or.
    block.control[3] = (written << 8) | (block.control[3] & ~1u) | (environment.preserveSceneBrightness ? 1u : 0u);
}

}  // namespace

// Gives 1 at or above the horizon and 0 from four degrees below it, with a smooth step between: a
// height of -0.0349 gives t = 0.5 and a fade of 0.5. A black or non-finite colour or a degenerate
// direction returns 1, and an unusable up vector counts as full height.
float PicaSurfaceHorizonFade(const Vec3& color, const Vec3& direction, const Vec3& up) {
    const float luminance = 0.2126f * std::max(color[0], 0.0f) + 0.7152f * std::max(color[1], 0.0f) +
                            0.0722f * std::max(color[2], 0.0f);
    const float length_squared = Dot3(direction, direction);
    if (!std::isfinite(luminance) || luminance <= 1e-6f || !std::isfinite(length_squared) || length_squared <= 1e-6f) {
        return 1.0f;
    }
    const float up_length = std::sqrt(Dot3(up, up));
    float height = 1.0f;
    if (std::isfinite(up_length) && up_length > 1e-6f) {
        height = Dot3(Scale(direction, 1.0f / std::sqrt(length_squared)), up) / up_length;
    }
    constexpr float kSinFourDegrees = 0.0697565f;
    const float t = std::clamp((height + kSinFourDegrees) / kSinFourDegrees, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Tints the key colour by the scene's main directional light. Key 0.5 with light colour 2 and fade
// 1 gives 1.0. A null or empty list, or the authored mode, returns the key untouched, but a list
// with no main light returns black.
Vec3 ResolvePicaEnvironmentKeyColor(const PicaEnvironmentLighting& environment,
                                    const PicaSceneDirectionalLights* directional) {
    const Vec3& key = environment.directionalLights[0].color;
    if (directional == nullptr || environment.keyLightDirection == KeyLightDirectionMode::Authored ||
        directional->count == 0) {
        return key;
    }
    const PicaSceneDirectionalLight* main = FindPicaSceneMainDirectional(*directional);
    if (main == nullptr) return {0.0f, 0.0f, 0.0f};
    const float fade = main->sky ? PicaSurfaceHorizonFade(main->colour, main->direction, directional->up) : 1.0f;
    Vec3 out{};
    for (int c = 0; c < 3; ++c) out[c] = key[c] * std::max(main->colour[c], 0.0f) * fade;
    return out;
}

std::optional<PicaSurfaceLightingUniforms> BuildPicaSurfaceLightingUniforms(
    const PicaVertexShaderHookLayout& layout, std::uint32_t boolean_mask, std::span<const std::uint8_t> float_uniforms,
    const PicaNativeLightBinding& binding, const PicaEnvironmentLighting& environment,
    const PicaSurfaceLightingView* view, const PicaPointShadowAssignment* shadows) {
    const auto native = ReadPicaNativeSurfaceLighting(layout, boolean_mask, float_uniforms);
    const PicaVertexTransformLayout* transform = layout.TransformProgram();
    if (!native || transform == nullptr) return std::nullopt;

    PicaSurfaceLightingUniforms block{};
    block.material_diffuse = native->material_diffuse;
    block.material_ambient = native->material_ambient;
    block.resolved_ambient = WithW(native->resolved_ambient, 0.0f);
    for (std::size_t i = 0; i < 3; ++i) {
        block.lights[i].direction_enabled = native->lights[i].direction_enabled;
        block.lights[i].diffuse = native->lights[i].diffuse;
        block.lights[i].position_radius = native->lights[i].position_radius;
    }
    block.control[0] = native->enabled;

    const PicaScenePointLights* points = binding.pointLights.get();
    const PicaSceneDirectionalLights* directional = binding.directionalLights.get();
    // Guards the fixed arrays written further down, so it must stay ahead of those loops. The
    // placed-light count is checked even when the environment is disabled.
    if (Count(points) > 32 || Count(directional) > 2 || environment.placedLightCount > kMaximumPicaPlacedLights) {
        return std::nullopt;
    }

    const bool any_point_source = std::any_of(binding.slots.begin(), binding.slots.end(),
                                              [](const PicaNativeLightSource& source) { return source.kind == 2; });
    // These sources are given in world space and need the view's rows. Without them, a missing
    // view is allowed and the rows come from the draw's own registers.
    const bool view_required = Count(points) > 0 || Count(directional) > 0 || environment.enabled || any_point_source;
    if (view_required && view == nullptr) return std::nullopt;
    PicaSurfaceLightingRows rows{};
    if (view != nullptr) {
        rows = view->world_to_view;
        block.view_to_world_linear = view->view_to_world_linear;
    } else {
        for (std::uint32_t r = 0; r < 3; ++r) {
            const auto row = ReadPicaSurfaceRegister(float_uniforms, transform->bytes[3] + r);
            if (!row) return std::nullopt;
            rows[r] = *row;
        }
        if (!InvertViewLinear(rows, block.view_to_world_linear)) return std::nullopt;
    }

    for (std::size_t i = 0; i < 3; ++i) {
        auto& light = block.lights[i];
        const PicaNativeLightSource& source = binding.slots[i];
        // A cleared slot is zeroed whole, so its enabled value in direction_enabled[3] becomes 0
        // as well.
        if (block.control[0] == 0 || light.direction_enabled[3] == 0.0f ||
            (environment.enabled && environment.nativeLocalStrength <= 0.0f) ||
            InSceneSnapshots(source.address, points, directional)) {
            light = {};
            continue;
        }
        // Slots of other kinds, or without a positive radius, keep the values read from the
        // program.
        if (source.kind != 2 || !(source.radius > 0.0f)) continue;
        light.position_radius = WithW(TransformPoint(rows, source.position), source.radius);
        light.diffuse[3] = PointShadowSlot(shadows, source.address);
        for (int c = 0; c < 3; ++c) {
            // Divides the slot colour out of the diffuse value and puts the captured colour in.
            // Diffuse 0.4 with slot colour 0.8 leaves 0.5, and a captured 1.2 gives 0.6. A slot
            // colour of zero uses ratio 1 to avoid the division.
            const float ratio = source.slotColour[c] > 0.0f ? light.diffuse[c] / source.slotColour[c] : 1.0f;
            light.diffuse[c] = ratio * source.colour[c];
        }
    }

    const Vec3 diffuse = Xyz(block.material_diffuse);
    // A fully black diffuse would cancel the added lights, so the ambient colour stands in for it.
    const Vec3 material = (diffuse[0] == 0.0f && diffuse[1] == 0.0f && diffuse[2] == 0.0f)
                              ? Xyz(block.material_ambient)
                              : diffuse;

    bool baked = false;
    // Only the first sky light matters. Its up vector is summed over the first matrix index, which
    // applies the transpose of view_to_world_linear, and w = 1 marks it as present.
    if (native->mode != 2) {
        for (std::uint32_t j = 0; j < Count(directional); ++j) {
            if (!directional->lights[j].sky) continue;
            const Vec3& up = directional->up;
            Vec3 view_up{};
            for (int k = 0; k < 3; ++k) {
                for (int c = 0; c < 3; ++c) view_up[c] += block.view_to_world_linear[k][c] * up[k];
            }
            block.baked_reference_up = WithW(view_up, 1.0f);
            baked = true;
            break;
        }
    }

    const float strength = environment.enabled ? environment.nativeDirectStrength : 1.0f;
    // An enabled environment with strength zero or less drops the scene directionals; a disabled
    // one uses them at strength 1.
    if (!(environment.enabled && strength <= 0.0f)) {
        for (std::uint32_t j = 0; j < Count(directional); ++j) {
            const PicaSceneDirectionalLight& light = directional->lights[j];
            const float fade = light.sky ? PicaSurfaceHorizonFade(light.colour, light.direction, directional->up) : 1.0f;
            block.control[2] += 1;
            block.scene_directions[j] = WithW(TransformDirection(rows, light.direction), 0.0f);
            block.scene_directional_colors[j] = WithW(Mul(Scale(light.colour, strength * fade), material), 0.0f);
        }
    }

    for (std::uint32_t j = 0; j < Count(points); ++j) {
        const PicaScenePointLight& light = points->lights[j];
        // An unknown group fails the whole build, because it would index past the four groups.
        if (light.group > 3) return std::nullopt;
        const PicaScenePointLightSettings& group = environment.scenePointLightGroups[light.group];
        if (!group.enabled || !(group.intensity > 0.0f) || !(light.radius > 0.0f)) continue;
        // control[1] is both count and next free index: of three lights with the middle one
        // skipped, the others fill 0 and 1.
        auto& point = block.scene_points[block.control[1]++];
        point.position_radius = WithW(TransformPoint(rows, light.position), light.radius * group.radiusScale);
        point.color = WithW(Mul(Scale(Mul(light.colour, group.colorTint), group.intensity), material),
                            PointShadowSlot(shadows, light.id));
    }

    if (environment.enabled) {
        WritePlacedLights(block, environment, rows, material, shadows);
        block.environment_parameters = {
            environment.nativeLocalStrength,
            environment.preserveSceneBrightness ? 1.0f : environment.nativeAmbientStrength, environment.fogStrength,
            1.0f};
        block.environment_ambient =
            WithW(Scale(Mul(Xyz(block.material_ambient), environment.ambientColor), environment.ambientIntensity), 0.0f);
        if (baked) {
            // A copy with a white key isolates the scene light's share, so the reference does not
            // depend on the configured key colour.
            PicaEnvironmentLighting white_key = environment;
            white_key.directionalLights[0].color = {1.0f, 1.0f, 1.0f};
            block.baked_reference_key = WithW(Mul(material, ResolvePicaEnvironmentKeyColor(white_key, directional)), 0.0f);
        }
        const auto write_slot = [&](std::size_t slot, const Vec3& direction, const Vec3& color, float intensity) {
            block.environment_directions[slot] = WithW(TransformDirection(rows, direction), intensity);
            block.environment_colors[slot] = WithW(Mul(color, material), 0.0f);
        };
        const PicaEnvironmentDirectionalLight& key = environment.directionalLights[0];
        // A baked reference needs the key slot filled even at zero intensity; the intensity
        // travels in w.
        if (key.intensity > 0.0f || baked) {
            write_slot(0, ResolvePicaEnvironmentKeyDirection(environment, directional),
                       ResolvePicaEnvironmentKeyColor(environment, directional), key.intensity);
        }
        const PicaEnvironmentDirectionalLight& fill = environment.directionalLights[1];
        if (fill.intensity > 0.0f) write_slot(1, fill.directionTowardSource, fill.color, fill.intensity);
    } else {
        // The second value multiplies the native ambient below, so 1 keeps it unchanged.
        block.environment_parameters = {0.0f, 1.0f, 0.0f, 0.0f};
    }

    for (int c = 0; c < 3; ++c) {
        // Native 0.2 at strength 0.5 plus environment 0.1 gives 0.2. With the environment disabled
        // the added term is still zero from initialisation.
        block.resolved_ambient[c] =
            native->resolved_ambient[c] * block.environment_parameters[1] + block.environment_ambient[c];
    }
    // Without an assignment both vectors stay zero, and the point receiver returns lit when
    // point_shadow_atlas.w is 0.
    if (shadows != nullptr) {
        block.point_shadow = shadows->pointShadow;
        block.point_shadow_atlas = shadows->pointShadowAtlas;
    }
    return block;
}

}  // namespace Fast::Renderer3ds
