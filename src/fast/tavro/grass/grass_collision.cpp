/*
 * Runs its tests from settings to horizontal distance to height, and each failure returns a
 * response without contact before direction or strength is worked out. Apart from the height test
 * everything is measured in the x, z plane, so the bend has no vertical part.
 */
#include "fast/tavro/grass/grass_collision.h"

#include <cmath>

namespace Fast::Tavro {

GrassCollisionResponse ResolveGrassCollision(const std::array<float, 3>& p, float bladeHeight,
                                             const GrassInteractor& actor, const InteractiveGrassSettings& settings) {
    const GrassInteractionSettings& s = settings.JorvInteraction;
    GrassCollisionResponse response;
    // Written as !(x > 0) so that a NaN is turned away along with zero and negative values.
    if (!(bladeHeight > 0.0f) || !(s.CollisionPush > 0.0f)) return response;
    const std::array<float, 3>& from = actor.previousPosition;
    const std::array<float, 3>& to = actor.position;
    const float dx = to[0] - from[0];
    const float dz = to[2] - from[2];
    const float lengthSquared = dx * dx + dz * dz;
    float t = 1.0f;
    // After a discontinuity, or on a path too short to divide by, t stays 1 and just the current
    // position counts.
    if (actor.discontinuity == 0 && lengthSquared > 0.000001f) {
        t = ((p[0] - from[0]) * dx + (p[2] - from[2]) * dz) / lengthSquared;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    }
    const float ox = p[0] - (from[0] + t * dx);
    const float oz = p[2] - (from[2] + t * dz);
    const float dist = std::sqrt(ox * ox + oz * oz);
    const float scaled = actor.radius * s.ColliderRadiusMultiplier;
    const float rho = scaled > 0.01f ? scaled : 0.01f;
    if (!(dist < rho)) return response;
    const float base = from[1] + t * (to[1] - from[1]);
    const float reach = 2.0f * actor.height * s.ColliderHeightMultiplier;
    const float top = (reach > rho ? reach : rho) + base + s.VerticalMargin;
    const float bottom = base - s.VerticalMargin;
    response.contact = bottom <= p[1] + bladeHeight && p[1] <= top;
    if (!response.contact) return response;
    // The fallbacks matter for a blade right on the path, where the offset has no direction:
    // velocity, then path, then +x.
    float ux = 1.0f, uz = 0.0f;
    const float speed = std::sqrt(actor.velocity[0] * actor.velocity[0] + actor.velocity[2] * actor.velocity[2]);
    const float motion = std::sqrt(lengthSquared);
    if (dist > 0.00001f) {
        ux = ox / dist;
        uz = oz / dist;
    } else if (speed > 0.00001f) {
        ux = actor.velocity[0] / speed;
        uz = actor.velocity[2] / speed;
    } else if (motion > 0.00001f) {
        ux = dx / motion;
        uz = dz / motion;
    }
    // Falls off linearly: push 0.8, rho 2 and dist 0.5 give 0.6. With MaximumBend 0.5 the bend is
    // 0.5 long while strength stays 0.6.
    response.strength = s.CollisionPush * (1.0f - dist / rho);
    const float length = s.MaximumBend < response.strength ? s.MaximumBend : response.strength;
    response.bend = {ux * length, uz * length};
    return response;
}

}  // namespace Fast::Tavro
