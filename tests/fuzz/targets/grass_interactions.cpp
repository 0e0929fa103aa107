// The interaction field and blade collision fed with guest-published interactors: any positions,
// velocities, radii and serials, with any interaction settings and time steps.
//
// Input: a header of the time step (f32), nine f32 settings (CollisionPush, VelocityResponse,
// ColliderRadiusMultiplier, ColliderHeightMultiplier, RecoverySeconds, Damping, MaximumBend,
// FieldRadius, VerticalMargin), FieldResolution (u16) and a frame count (u8), then interactor
// records of 70 bytes each, published anew every frame.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fast/tavro/grass/grass_collision.h"
#include "fast/tavro/grass/grass_interaction_field.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_grass_interactions {

namespace {

constexpr std::size_t kHeader = 4 + 9 * 4 + 2 + 1;
constexpr std::size_t kRecord = 70;

template <typename T>
T Take(const std::uint8_t*& at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

Fast::Tavro::GrassInteractor ReadInteractor(const std::uint8_t* at) {
    Fast::Tavro::GrassInteractor a;
    a.kind = Take<std::uint8_t>(at);
    a.identity = Take<std::uint64_t>(at);
    a.context = Take<std::uint64_t>(at);
    for (float& v : a.previousPosition) v = Take<float>(at);
    for (float& v : a.position) v = Take<float>(at);
    for (float& v : a.velocity) v = Take<float>(at);
    a.radius = Take<float>(at);
    a.height = Take<float>(at);
    a.frame = Take<std::uint64_t>(at);
    a.discontinuity = Take<std::uint8_t>(at);
    return a;
}

// Cells outside a row's active range are at rest: the compactor uploads only the ranges.
void CheckRanges(const Fast::Tavro::GrassInteractionField& field) {
    const std::uint32_t n = field.Resolution();
    Check(field.ActiveColumns().size() == n && field.Bends().size() == std::size_t{n} * n);
    for (std::uint32_t row = 0; row < n; ++row) {
        const auto range = field.ActiveColumns()[row];
        Check(range.begin <= range.end && range.end <= n);
        for (std::uint32_t column = 0; column < n; ++column) {
            if (column >= range.begin && column < range.end) continue;
            Check(field.AtRest(std::uint64_t{row} * n + column));
        }
    }
}

}  // namespace

TAVRO_FUZZ_TARGET(grass_interactions) {
    using namespace Fast::Tavro;
    if (size < kHeader) return;
    const std::uint8_t* at = data;
    const float dt = Take<float>(at);
    InteractiveGrassSettings settings;
    GrassInteractionSettings& s = settings.JorvInteraction;
    for (float* field : {&s.CollisionPush, &s.VelocityResponse, &s.ColliderRadiusMultiplier,
                         &s.ColliderHeightMultiplier, &s.RecoverySeconds, &s.Damping, &s.MaximumBend, &s.FieldRadius,
                         &s.VerticalMargin}) {
        *field = Take<float>(at);
    }
    s.FieldResolution = Take<std::uint16_t>(at);
    const unsigned frames = 1 + Take<std::uint8_t>(at) % 8;
    std::vector<GrassInteractor> actors;
    for (std::size_t offset = kHeader; offset + kRecord <= size && actors.size() < 16; offset += kRecord) {
        actors.push_back(ReadInteractor(data + offset));
    }
    GrassInteractionField field(64, 1200.0f);
    for (unsigned frame = 0; frame < frames; ++frame) {
        field.UpdateActors(dt, settings, actors);
        CheckRanges(field);
        for (GrassInteractor& actor : actors) ++actor.frame;
    }
    for (const GrassInteractor& actor : actors) {
        const std::array<float, 3> root = actor.position;
        (void)ResolveGrassCollision(root, 10.0f, actor, settings);
        (void)field.Sample(root[0], root[2], root[1], s.VerticalMargin);
        (void)field.Contains(root[0], root[2]);
    }
}

}  // namespace tavro_fuzz_grass_interactions
