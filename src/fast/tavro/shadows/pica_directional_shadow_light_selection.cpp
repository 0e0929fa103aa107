/*
 * Picks the light that casts the directional shadow from a frame's resolved draws. A draw carrying
 * a scene-light snapshot settles the matter alone through FromScene, even when that yields no
 * light. Otherwise the lights of the eligible draws are turned into world space and gathered into
 * clusters, which the last loop compares by total weight. The result points back at one of the
 * given draws, so it must not outlive them.
 */
#include "fast/tavro/shadows/pica_directional_shadow_light_selection.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fast/backends/vulkan_pica/pica_resolved_draw_record.h"
#include "fast/directional_shadow_matrix.h"
#include "fast/pica/pica_directional_shadow_directions.h"
#include "fast/pica/pica_scene_main_shadow_strength.h"
#include "tavro_native/scene/pica_scene_main_directional.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaResolvedDrawRecord;
using Vec3 = std::array<float, 3>;

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Takes a squared length, so the limit of 1e-6 means a length of 0.001. NaN and infinity fail too,
// which keeps them out of the division in Normalized.
bool Usable(float squared) { return std::isfinite(squared) && squared > 1e-6f; }

// Divides without a check; callers test the vector first.
Vec3 Normalized(const Vec3& v) {
    const float length = std::sqrt(Dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Lights pointing nearly the same way. sum is the weighted total of their unit directions and
// direction its normalized form, while source and lightIndex name the single heaviest
// contribution, not the first one.
struct LightCluster {
    Vec3 sum{};
    Vec3 direction{};
    const PicaResolvedDrawRecord* source = nullptr;
    std::uint32_t count = 0;
    std::uint8_t lightIndex = 0;
    float maxWeight = 0.0f;
    float totalWeight = 0.0f;
};

DirectionalShadowLightSelection FromScene(const PicaResolvedDrawRecord& draw,
                                          const Renderer3ds::PicaSceneDirectionalLights& lights) {
    DirectionalShadowLightSelection result;
    // Gives the empty result with a null source, and the caller returns it without trying the
    // clusters.
    if (lights.count > 2) return result;
    std::uint32_t valid = 0;
    for (std::uint32_t i = 0; i < lights.count; ++i) valid += Renderer3ds::IsPicaSceneLightUsable(lights.lights[i]) ? 1 : 0;
    result.candidateCount = valid;
    result.clusterCount = valid;
    const Renderer3ds::PicaSceneDirectionalLight* main = Renderer3ds::FindPicaSceneMainDirectional(lights);
    if (main == nullptr) return result;
    // An unusable main light still sets source, index and strength but leaves a zero direction, so
    // a non-null source alone does not prove that there is a direction.
    result.direction = Renderer3ds::IsPicaSceneLightUsable(*main) ? Normalized(main->direction) : Vec3{};
    result.source = &draw;
    // The subtraction relies on main pointing into lights.lights.
    result.lightIndex = static_cast<std::uint8_t>(main - lights.lights.data());
    // Here the weight is plain luminance; on the cluster path it is luminance times geometry
    // weight, so the two are not comparable.
    result.geometryWeight = Renderer3ds::PicaSceneLightLuminance(main->colour);
    result.strength = Renderer3ds::PicaSceneMainShadowStrength(lights, *main);
    return result;
}

}  // namespace

DirectionalShadowLightSelection ResolvePicaDirectionalShadowLightSelection(
    std::span<const PicaResolvedDrawRecord* const> draws) {
    for (const PicaResolvedDrawRecord* draw : draws) {
        // The first non-null draw with a snapshot decides, whether or not it is eligible to cast
        // shadows.
        if (draw != nullptr && draw->directional_lights != nullptr) return FromScene(*draw, *draw->directional_lights);
    }

    std::vector<LightCluster> clusters;
    std::uint32_t contributions = 0;
    for (const PicaResolvedDrawRecord* draw : draws) {
        if (draw == nullptr || draw->shadowEligible == 0) continue;
        const Renderer3ds::PicaNativeLightingState& lighting = draw->environment.lighting;
        if (lighting.known == 0 || lighting.enabled == 0) continue;
        ShadowMatrix viewToWorld = draw->vertex_state.view_to_world[0];
        // A world-to-view matrix, when present, takes precedence over the draw's own
        // view_to_world. If it cannot be inverted, the draw is skipped, since its lights could not
        // be placed in world space.
        if (draw->world_to_view_present != 0 && !InvertDirectionalShadowMatrix(draw->world_to_view, viewToWorld)) {
            continue;
        }
        // At least 1, so a draw with no recorded geometry still gives its lights some weight.
        const float geometry = static_cast<float>(std::max<std::uint32_t>(draw->geometryWeight, 1));
        const std::size_t count = std::min<std::size_t>(lighting.count, lighting.lights.size());
        for (std::size_t j = 0; j < count; ++j) {
            const Renderer3ds::PicaNativeVertexLight& light = lighting.lights[j];
            if (light.present == 0) continue;
            const float luminance = Renderer3ds::PicaSceneLightLuminance(light.diffuse);
            if (!std::isfinite(luminance) || !(luminance > 1e-6f)) continue;
            Vec3 d = TransformPicaLightDirectionToWorld(light.direction, viewToWorld);
            if (!Usable(Dot(d, d))) continue;
            d = Normalized(d);
            // A dot product of 0.999 is an angle of about 2.6 degrees. The first cluster within it
            // takes the light, even if a later one is closer, so draw order can affect the
            // grouping.
            auto cluster = std::find_if(clusters.begin(), clusters.end(),
                                        [&](const LightCluster& c) { return Dot(d, c.direction) >= 0.999f; });
            if (cluster == clusters.end()) {
                clusters.emplace_back();
                // emplace_back may move the vector's storage, so the iterator is taken anew.
                cluster = std::prev(clusters.end());
                cluster->direction = d;
            }
            // Luminance 0.5 on a draw of weight 300 adds 150, as much as luminance 1.5 on a draw
            // of weight 100.
            const float w = luminance * geometry;
            for (int k = 0; k < 3; ++k) cluster->sum[k] += d[k] * w;
            cluster->totalWeight += w;
            ++cluster->count;
            if (w > cluster->maxWeight) {
                cluster->maxWeight = w;
                cluster->source = draw;
                cluster->lightIndex = static_cast<std::uint8_t>(j);
            }
            ++contributions;
            // The direction follows the weighted mean, and later lights are compared with the
            // moved value. While the sum is still tiny, for example one light of weight 0.0005
            // with squared length 2.5e-7, the first direction stays.
            if (Usable(Dot(cluster->sum, cluster->sum))) cluster->direction = Normalized(cluster->sum);
        }
    }

    const LightCluster* winner = nullptr;
    for (const LightCluster& cluster : clusters) {
        // On equal totals the earlier cluster stays the winner.
        if (winner == nullptr || cluster.totalWeight > winner->totalWeight) winner = &cluster;
    }
    DirectionalShadowLightSelection result;
    if (winner == nullptr || winner->source == nullptr || !(winner->totalWeight > 1e-6f)) return result;
    result.direction = winner->direction;
    result.source = winner->source;
    result.lightIndex = winner->lightIndex;
    result.geometryWeight = winner->totalWeight;
    // Counts accepted lights over all draws, so one light seen by five draws counts five times.
    // strength keeps its default of 1.
    result.candidateCount = contributions;
    result.clusterCount = static_cast<std::uint32_t>(clusters.size());
    return result;
}

}  // namespace Fast::Tavro
