/*
 * Blends the light data of two matched draws into a copy of the current binding. Scene lights are
 * immutable snapshots shared by many draws, so their blends go through a cache keyed by the pair
 * of snapshot pointers, and draws with the same pair point to one result. The view matrix and
 * light slots belong to the binding and are blended for each call. Whatever finds no partner in
 * the previous binding keeps its current value, except the view matrix, which is dropped.
 */
#include "tavro_native/planning/tavro_pica_visual_light_interpolation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "tavro_native/planning/pica_temporal_motion.h"
#include "tavro_native/planning/tavro_pica_visual_blend.h"

namespace TavroNativeGame {

namespace {

using Fast::Renderer3ds::PicaNativeLightBinding;
using Fast::Renderer3ds::PicaNativeLightSource;
using Fast::Renderer3ds::PicaSceneDirectionalLights;
using Fast::Renderer3ds::PicaScenePointLights;

// Works element by element, so directions and matrices get no renormalising here.
template <std::size_t N>
void Blend(const std::array<float, N>& a, const std::array<float, N>& b, float t, std::array<float, N>& out) {
    for (std::size_t i = 0; i < N; ++i) out[i] = BlendVisualValue(a[i], b[i], t);
}

// The snapshot made from (previous, current): the one made before for this pair, else a new one.
template <typename Snapshot, typename Make>
std::shared_ptr<const Snapshot> Interpolated(std::shared_ptr<const Snapshot>& last_previous,
                                             std::shared_ptr<const Snapshot>& last_current,
                                             std::shared_ptr<const Snapshot>& last_interpolated,
                                             std::vector<VisualSceneLightInterpolation::Entry<Snapshot>>& earlier,
                                             const std::shared_ptr<const Snapshot>& previous,
                                             const std::shared_ptr<const Snapshot>& current, Make make) {
    // Snapshots are compared by pointer, not content. The cache holds shared ownership of both, so
    // an address cannot be reused by another snapshot while its entry exists. The blend fraction
    // is not part of the key: one cache may serve one fraction only.
    if (last_previous == previous && last_current == current) return last_interpolated;
    const auto found = std::find_if(earlier.begin(), earlier.end(), [&](const auto& entry) {
        return entry.previous == previous && entry.current == current;
    });
    if (found != earlier.end()) {
        // The found entry trades places with the latest one. Nothing is lost and the list does not
        // grow, and further draws with this pair hit the quick test above.
        std::swap(found->previous, last_previous);
        std::swap(found->current, last_current);
        std::swap(found->interpolated, last_interpolated);
        return last_interpolated;
    }
    // The first call has no latest result to keep, so no empty entry is stored.
    if (last_interpolated) {
        earlier.push_back({std::move(last_previous), std::move(last_current), std::move(last_interpolated)});
    }
    last_previous = previous;
    last_current = current;
    last_interpolated = make();
    return last_interpolated;
}

std::shared_ptr<const PicaScenePointLights> MakePointLights(const PicaScenePointLights& previous,
                                                            const PicaScenePointLights& current, float t) {
    // Starting from the current snapshot decides which lights exist: one found only in the
    // previous snapshot is gone at once, and a new one appears with its full current values.
    auto out = std::make_shared<PicaScenePointLights>(current);
    // The stored count may exceed the array; the clamp keeps the loop and the search inside it.
    const std::size_t count = std::min<std::size_t>(current.count, current.lights.size());
    const std::size_t previous_count = std::min<std::size_t>(previous.count, previous.lights.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& light = current.lights[i];
        const auto* end = previous.lights.data() + previous_count;
        // Lights are paired by id and group, not by index, so a light that changed its place in
        // the list still blends with itself. If several match, the first one is used.
        const auto* partner = std::find_if(previous.lights.data(), end, [&](const auto& candidate) {
            return candidate.id == light.id && candidate.group == light.group;
        });
        if (partner == end) continue;
        auto& blended = out->lights[i];
        Blend(partner->position, light.position, t, blended.position);
        Blend(partner->colour, light.colour, t, blended.colour);
        blended.radius = BlendVisualValue(partner->radius, light.radius, t);
    }
    return out;
}

std::shared_ptr<const PicaSceneDirectionalLights> MakeDirectionalLights(const PicaSceneDirectionalLights& previous,
                                                                        const PicaSceneDirectionalLights& current,
                                                                        float t) {
    auto out = std::make_shared<PicaSceneDirectionalLights>(current);
    const std::size_t count = std::min<std::size_t>(current.count, current.lights.size());
    const std::size_t previous_count = std::min<std::size_t>(previous.count, previous.lights.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto& light = current.lights[i];
        const auto* end = previous.lights.data() + previous_count;
        // The source alone identifies a directional light; order in the list does not matter.
        const auto* partner = std::find_if(previous.lights.data(), end,
                                           [&](const auto& candidate) { return candidate.source == light.source; });
        if (partner == end) continue;
        // Blended linearly, not renormalised: the step between two guest frames is small.
        Blend(partner->direction, light.direction, t, out->lights[i].direction);
        Blend(partner->colour, light.colour, t, out->lights[i].colour);
    }
    // The strength goes with the caster: when another light takes over, a blend would mix the
    // strengths of two casters, so the current value stands.
    if (previous.caster == current.caster) out->strength = BlendVisualValue(previous.strength, current.strength, t);
    return out;
}

}  // namespace

// `out` must not be the previous binding, since it is overwritten with the current one before the
// previous is read. `factored` asks for the rigid camera blend of the view matrix.
void InterpolateVisualLightBinding(const PicaNativeLightBinding& previous, const PicaNativeLightBinding& current,
                                   float t, PicaNativeLightBinding& out, VisualSceneLightInterpolation& cache,
                                   bool factored) {
    out = current;
    t = ClampVisualFraction(t);

    // Two bindings with the same snapshot have nothing to blend, and at 1 the result is the
    // current one; in both cases `out` keeps sharing the current snapshot and no new one is made.
    if (previous.pointLights && current.pointLights && t < 1.0f && previous.pointLights != current.pointLights) {
        out.pointLights = Interpolated(cache.previous_point_lights, cache.current_point_lights,
                                       cache.interpolated_point_lights, cache.earlier_point_lights,
                                       previous.pointLights, current.pointLights,
                                       [&] { return MakePointLights(*previous.pointLights, *current.pointLights, t); });
    }
    // Snapshots of different epochs are not blended; the current one is used whole.
    if (previous.directionalLights && current.directionalLights && t < 1.0f &&
        previous.directionalLights != current.directionalLights &&
        previous.directionalLights->epoch == current.directionalLights->epoch) {
        out.directionalLights = Interpolated(
            cache.previous_directional_lights, cache.current_directional_lights, cache.interpolated_directional_lights,
            cache.earlier_directional_lights, previous.directionalLights, current.directionalLights,
            [&] { return MakeDirectionalLights(*previous.directionalLights, *current.directionalLights, t); });
    }

    if (previous.worldToView && current.worldToView) {
        Fast::Renderer3ds::PicaNativeLightMatrix matrix{};
        // The element-wise blend is used when the rigid one was not asked for, and also as the
        // fallback when it reports failure.
        if (!factored ||
            !Fast::Renderer3ds::InterpolatePicaRigidCameraMatrix(*previous.worldToView, *current.worldToView, t,
                                                                 matrix)) {
            Blend(*previous.worldToView, *current.worldToView, t, matrix);
        }
        out.worldToView = matrix;
    } else {
        // The copy above may have brought in the current matrix; it is removed when the previous
        // binding has none, so a matrix in `out` is always a blend of two.
        out.worldToView.reset();
    }

    // Slots are compared at the same index only. An address of 0 marks a slot to leave alone, and
    // a changed address or kind means another light, so its current values stand rather than
    // sliding over from the old one.
    for (std::size_t i = 0; i < out.slots.size(); ++i) {
        const PicaNativeLightSource& p = previous.slots[i];
        const PicaNativeLightSource& c = current.slots[i];
        if (c.address == 0 || p.address != c.address || p.kind != c.kind) continue;
        PicaNativeLightSource& o = out.slots[i];
        Blend(p.position, c.position, t, o.position);
        Blend(p.colour, c.colour, t, o.colour);
        Blend(p.slotColour, c.slotColour, t, o.slotColour);
        o.radius = BlendVisualValue(p.radius, c.radius, t);
    }
}

}  // namespace TavroNativeGame
