#pragma once

// Rings that actors leave on the water they stand in, enter or wade through: one track per actor and a
// ring buffer of the 16 newest rings.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fast/tavro/shaders/water/pica_water_ring.h"
#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Renderer3ds {

struct PicaWaterMover {
    std::uint64_t id = 0;
    std::array<float, 3> position{};  // base of the actor
    float radius = 0.0f;
    float height = 0.0f;  // of the collision cylinder
};

inline constexpr std::size_t kPicaWaterRingCount = 16;

class PicaWaterRippleField {
public:
    struct Track {
        std::uint64_t id = 0;
        float ringX = 0.0f;  // where the last moving ring was emitted
        float ringZ = 0.0f;
        float ringTime = 0.0f;
        float lastSeen = 0.0f;
        bool inWater = false;
    };

    // One step at `time` (seconds of the ripple clock); a clock that stepped back resets the field first.
    void Advance(float time, const PicaWaterMover* movers, std::size_t count, const PicaSceneWaterBodies& bodies);
    void Reset();

    const std::vector<Track>& Tracks() const { return tracks_; }
    const std::array<PicaWaterRing, kPicaWaterRingCount>& Rings() const { return rings_; }
    std::uint32_t NextRing() const { return nextRing_; }
    float LastTime() const { return lastTime_; }

private:
    void Emit(float x, float z, float time, float strength);

    std::vector<Track> tracks_;
    std::array<PicaWaterRing, kPicaWaterRingCount> rings_{};
    std::uint32_t nextRing_ = 0;
    float lastTime_ = 0.0f;
};

// The rings to publish: each slot's ring while at most 3 seconds old at the field's last time, else zero.
std::array<PicaWaterRing, kPicaWaterRingCount> PublishPicaWaterRings(const PicaWaterRippleField& field);

}  // namespace Fast::Renderer3ds
