/*
 * Turns the movement of objects through water into a fixed ring buffer of ripples. Advance
 * compares each mover with its track from earlier calls and emits a ring on entry, after enough
 * travel, or at intervals while it stays put. PublishPicaWaterRings then copies out the rings that
 * are still young enough, measured against the time of the last Advance.
 */
#include "fast/pica/pica_water_ripples.h"

#include <algorithm>
#include <cmath>

#include "fast/pica/pica_water_surface.h"

namespace Fast::Renderer3ds {
namespace {

constexpr float kRingLifetime = 3.0f;
constexpr float kTrackLifetime = 1.0f;

bool InWater(const PicaWaterMover& mover, const PicaSceneWaterBodies& bodies) {
    const std::uint32_t count = std::min(bodies.count, kPicaWaterBodiesUsed);
    const auto& p = mover.position;
    for (std::uint32_t i = 0; i < count; ++i) {
        const PicaSceneWaterBody& body = bodies.bodies[i];
        if (p[0] < body.minX || p[0] > body.maxX || p[2] < body.minZ || p[2] > body.maxZ) continue;
        // The mover's vertical extent must reach within 2 units of the surface: with a surface at
        // 100 and a height of 40, p[1] may run from 58 to 102.
        if (p[1] <= body.surfaceY + 2.0f && p[1] + mover.height >= body.surfaceY - 2.0f) return true;
    }
    return false;
}

}  // namespace

void PicaWaterRippleField::Reset() {
    tracks_.clear();
    rings_ = {};
    nextRing_ = 0;
    lastTime_ = 0.0f;
}

void PicaWaterRippleField::Emit(float x, float z, float time, float strength) {
    // Once the buffer is full, the oldest ring is overwritten.
    rings_[nextRing_] = {x, z, time, strength};
    nextRing_ = (nextRing_ + 1) % kPicaWaterRingCount;
}

void PicaWaterRippleField::Advance(float time, const PicaWaterMover* movers, std::size_t count,
                                   const PicaSceneWaterBodies& bodies) {
    // Time running backwards would make the stored births and sightings lie in the future, so
    // everything starts afresh.
    if (time < lastTime_) Reset();
    lastTime_ = time;
    for (std::size_t m = 0; m < count; ++m) {
        const PicaWaterMover& mover = movers[m];
        const float x = mover.position[0];
        const float z = mover.position[2];
        const bool inWater = InWater(mover, bodies);
        const auto known = std::find_if(tracks_.begin(), tracks_.end(),
                                        [&mover](const Track& track) { return track.id == mover.id; });
        if (known == tracks_.end()) {
            tracks_.push_back({mover.id, x, z, time, time, inWater});
            // A mover first seen in water gets a weak ring, since it was not seen entering.
            if (inWater) Emit(x, z, time, 0.3f);
            continue;
        }
        Track& track = *known;
        track.lastSeen = time;
        if (inWater && track.inWater) {
            const float d = std::hypot(x - track.ringX, z - track.ringZ);
            const float dt = std::max(0.001f, time - track.ringTime);
            if (d >= std::max(8.0f, 0.8f * mover.radius)) {
                // Strength grows with speed: 8 units in 0.1 s is 80 per second, giving 80 / 200 +
                // 0.35 = 0.75. The floor on `dt` prevents a division by zero.
                Emit(x, z, time, std::clamp(d / dt / 200.0f + 0.35f, 0.35f, 1.0f));
                track.ringX = x;
                track.ringZ = z;
                track.ringTime = time;
            } else if (dt >= 1.1f) {
                // Standing still: a faint ring now and then, the moving ring's place kept.
                Emit(x, z, time, 0.2f);
                // Only the time moves on, so slow drift still adds up to the distance that
                // triggers a moving ring.
                track.ringTime = time;
            }
        } else if (inWater) {
            // Entering the water from outside gives a stronger ring than movement, which is capped
            // at 1.
            Emit(x, z, time, 1.4f);
            track.ringX = x;
            track.ringZ = z;
            track.ringTime = time;
        }
        track.inWater = inWater;
    }
    // A mover unseen for more than a second loses its track and counts as new when it returns.
    std::erase_if(tracks_, [time](const Track& track) { return time - track.lastSeen > kTrackLifetime; });
}

std::array<PicaWaterRing, kPicaWaterRingCount> PublishPicaWaterRings(const PicaWaterRippleField& field) {
    std::array<PicaWaterRing, kPicaWaterRingCount> published{};
    for (std::size_t i = 0; i < kPicaWaterRingCount; ++i) {
        const PicaWaterRing& ring = field.Rings()[i];
        if (field.LastTime() - ring.birth <= kRingLifetime) published[i] = ring;
    }
    return published;
}

}  // namespace Fast::Renderer3ds
