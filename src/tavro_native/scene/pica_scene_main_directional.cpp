/*
 * Picks the directional light that casts the scene's shadow and computes how strong that shadow
 * is. The search ranks usable lights by luminance above the horizon, and the tracker runs it on
 * each update, then holds its choice across updates through a fade weight. The published strength
 * is that weight times a fade near the horizon, so both a change of caster and a setting light
 * pass through zero.
 */
#include "tavro_native/scene/pica_scene_main_directional.h"

#include <algorithm>
#include <cmath>

namespace Fast::Renderer3ds {

namespace {

constexpr float kTiny = 1e-6f;
// sin 1° and sin 8° − sin 1°: the shadow fades in while the caster rises from 1° to 8°.
constexpr float kHorizonStart = 0.0174524f;
constexpr float kHorizonRange = 0.1217207f;

float Luminance(const std::array<float, 3>& c) {
    return 0.2126f * std::max(c[0], 0.0f) + 0.7152f * std::max(c[1], 0.0f) + 0.0722f * std::max(c[2], 0.0f);
}

float LengthSquared(const std::array<float, 3>& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

bool Usable(const PicaSceneDirectionalLight& light) {
    const float luminance = Luminance(light.colour);
    const float length_squared = LengthSquared(light.direction);
    return std::isfinite(luminance) && luminance > kTiny && std::isfinite(length_squared) &&
           length_squared > kTiny;
}

// Cosine between the light's direction and `up`; 1 when `up` has no usable length.
float Alignment(const PicaSceneDirectionalLight& light, const std::array<float, 3>& up) {
    const float up_length = std::sqrt(LengthSquared(up));
    if (!std::isfinite(up_length) || up_length <= kTiny) return 1.0f;
    const float length = std::sqrt(LengthSquared(light.direction));
    const auto& d = light.direction;
    return (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / (length * up_length);
}

// The result points into `lights`, and `count` is not checked here, so callers must first reject a
// count beyond the array.
const PicaSceneDirectionalLight* FindUsable(const PicaSceneDirectionalLights& lights, std::uint64_t source) {
    for (std::uint32_t i = 0; i < lights.count; ++i) {
        const PicaSceneDirectionalLight& light = lights.lights[i];
        if (light.source == source && Usable(light)) return &light;
    }
    return nullptr;
}

}  // namespace

float PicaSceneShadowCandidateEnergy(const PicaSceneDirectionalLight& light, const std::array<float, 3>& up) {
    const float energy = Luminance(light.colour);
    if (!std::isfinite(energy) || energy <= kTiny) return 0.0f;
    const float length_squared = LengthSquared(light.direction);
    if (!std::isfinite(length_squared) || length_squared <= kTiny) return 0.0f;
    const float up_length = std::sqrt(LengthSquared(up));
    // The negated comparison also rejects a NaN alignment.
    if (std::isfinite(up_length) && up_length > kTiny && !(Alignment(light, up) > 0.0f)) return 0.0f;
    return energy;
}

const PicaSceneDirectionalLight* FindPicaSceneMainDirectional(const PicaSceneDirectionalLights& lights) {
    if (lights.count > lights.lights.size()) return nullptr;
    if (lights.caster != 0) {
        if (const PicaSceneDirectionalLight* caster = FindUsable(lights, lights.caster)) return caster;
    }
    const PicaSceneDirectionalLight* strongest = nullptr;
    float strongest_energy = 0.0f;
    const PicaSceneDirectionalLight* aligned = nullptr;
    float best_alignment = 0.0f;
    for (std::uint32_t i = 0; i < lights.count; ++i) {
        const PicaSceneDirectionalLight& light = lights.lights[i];
        if (!Usable(light)) continue;
        const float energy = PicaSceneShadowCandidateEnergy(light, lights.up);
        if (energy > 0.0f && (strongest == nullptr || energy > strongest_energy ||
                              (energy == strongest_energy && light.source < strongest->source))) {
            strongest = &light;
            strongest_energy = energy;
        }
        // The fallback alignment may be negative, so the null test, not the initial 0, admits the
        // first usable light.
        const float alignment = Alignment(light, lights.up);
        if (aligned == nullptr || alignment > best_alignment) {
            aligned = &light;
            best_alignment = alignment;
        }
    }
    return strongest != nullptr ? strongest : aligned;
}

void PicaSceneShadowCasterTracker::Update(PicaSceneDirectionalLights& lights, float step, bool continuous) {
    if (lights.count > lights.lights.size()) {
        current = 0;
        pending = 0;
        weight = 1.0f;
        return;
    }
    // The weight crosses its full range in 0.2 units of step: a step of 0.05 gives a rate of 0.25,
    // or four updates from 1 to 0.
    const float rate = step < 0.0f ? 0.0f : std::min(1.0f, step) / 0.2f;
    // A caster left in place would win the search at once and hide any rival, so it is cleared
    // first.
    lights.caster = 0;
    const PicaSceneDirectionalLight* main = FindPicaSceneMainDirectional(lights);
    const PicaSceneDirectionalLight* held = current != 0 ? FindUsable(lights, current) : nullptr;

    bool settle = true;  // a caster without a rival fades back in
    if (current == 0 || held == nullptr || !continuous) {
        // A caster that vanishes in a continuous sequence hands over to a replacement that fades
        // in from 0. A first caster, or one chosen after a cut, starts at full weight.
        const bool lost = current != 0 && held == nullptr && continuous;
        current = main != nullptr ? main->source : 0;
        pending = 0;
        weight = lost ? 0.0f : 1.0f;
        settle = false;
    } else {
        const float energy = PicaSceneShadowCandidateEnergy(*held, lights.up);
        // The held light is at or below the horizon, where its strength is already 0, so the
        // switch needs no fade-out; the new caster still starts from 0.
        if (energy <= 0.0f) {
            if (main != nullptr && main->source != held->source &&
                PicaSceneShadowCandidateEnergy(*main, lights.up) > 0.0f) {
                current = main->source;
                weight = 0.0f;
                pending = 0;
                settle = false;
            } else {
                pending = 0;
            }
        } else if (pending != 0) {
            const PicaSceneDirectionalLight* rival = FindUsable(lights, pending);
            if (rival != nullptr && PicaSceneShadowCandidateEnergy(*rival, lights.up) > energy) {
                // The held light fades out completely before the rival takes over at weight 0, so
                // the caster changes only while the shadow is invisible.
                weight -= rate;
                if (weight <= 0.0f) {
                    current = pending;
                    pending = 0;
                    weight = 0.0f;
                    settle = false;
                }
            } else {
                // The rival no longer leads; with nothing pending, the held light starts to regain
                // weight in this same update.
                pending = 0;
            }
        } else if (main != nullptr && main->source != held->source &&
                   PicaSceneShadowCandidateEnergy(*main, lights.up) > 1.1f * energy) {
            // Starting a switch takes a lead of over 10 percent, but continuing one takes any
            // lead, which stops similar lights from alternating. Against energy 1.0, a rival at
            // 1.05 starts nothing, while one that began at 1.2 and drops to 1.05 still completes.
            pending = main->source;
        }
    }
    if (settle && pending == 0 && weight < 1.0f) weight = std::min(1.0f, weight + rate);

    const PicaSceneDirectionalLight* caster = current != 0 ? FindUsable(lights, current) : nullptr;
    if (caster == nullptr) {
        lights.caster = 0;
        lights.strength = 0.0f;
        return;
    }
    // Alignment with `up` is the sine of the light's elevation. At 0.0783 t is about 0.5 and the
    // smooth curve gives 0.5, so a weight of 0.5 yields a strength near 0.25.
    const float t = std::clamp((Alignment(*caster, lights.up) - kHorizonStart) / kHorizonRange, 0.0f, 1.0f);
    lights.caster = current;
    lights.strength = std::clamp(weight, 0.0f, 1.0f) * (t * t * (3.0f - 2.0f * t));
}

}  // namespace Fast::Renderer3ds
