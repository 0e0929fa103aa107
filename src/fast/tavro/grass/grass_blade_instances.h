#pragma once

// Blade instances built on the CPU when the GPU compaction is not used: the bend of one blade from
// the interaction field and the frame's actors, limited to the settings' largest bend, and the
// 68-byte vertex record the blade programs read.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fast/records/grass_interactor.h"
#include "fast/tavro/grass/grass_collision.h"
#include "fast/tavro/grass/grass_interaction_field.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

inline constexpr std::size_t kGrassBladeInstanceBytes = 68;

// Scaled down to length `maximumBend` when longer; kept otherwise.
std::array<float, 2> LimitGrassBend(std::array<float, 2> bend, float maximumBend);

// The field's bend where the field holds the blade, plus the push of every actor, limited.
std::array<float, 2> ResolveGrassBladeBend(const GrassWorldAnchor& anchor, const GrassInteractionField& field,
                                           std::span<const GrassInteractor> actors,
                                           const InteractiveGrassSettings& settings);

// Root position and height, bend, half width and phase, width axis, normal and stable value,
// surface colour, surface reference.
void WriteGrassBladeInstance(const GrassWorldAnchor& anchor, const std::array<float, 2>& bend,
                             std::span<std::uint8_t, kGrassBladeInstanceBytes> out);

// Counts of the sampled contact check the diagnostics line reports.
struct GrassInteractionSample {
    std::size_t actors = 0;
    std::size_t sampledRoots = 0;
    std::size_t boxPairs = 0;
    std::size_t contacts = 0;
    float maxBend = 0.0f;
};

// Every stride-th root (stride = roots / 4096, at least 1) against every actor; `anchorOf` maps a
// root id to its anchor.
template <typename AnchorOf>
GrassInteractionSample SampleGrassInteraction(std::span<const std::uint32_t> roots,
                                              std::span<const GrassInteractor> actors,
                                              const InteractiveGrassSettings& settings, AnchorOf&& anchorOf);

// "[grass-interaction] frame=... max_bend=..." with a newline.
std::string FormatGrassInteractionLine(std::uint64_t frame, const GrassInteractionSample& sample);

// Whether an actor's swept box, grown by its collider radius, holds the point.
bool GrassActorBoxHolds(const GrassInteractor& actor, const InteractiveGrassSettings& settings, float x, float z);

template <typename AnchorOf>
GrassInteractionSample SampleGrassInteraction(std::span<const std::uint32_t> roots,
                                              std::span<const GrassInteractor> actors,
                                              const InteractiveGrassSettings& settings, AnchorOf&& anchorOf) {
    GrassInteractionSample sample;
    sample.actors = actors.size();
    const std::size_t stride = roots.size() / 4096 > 0 ? roots.size() / 4096 : 1;
    for (std::size_t i = 0; i < roots.size(); i += stride) {
        ++sample.sampledRoots;
        const GrassWorldAnchor& anchor = anchorOf(roots[i]);
        for (const GrassInteractor& actor : actors) {
            if (GrassActorBoxHolds(actor, settings, anchor.position[0], anchor.position[2])) ++sample.boxPairs;
            const GrassCollisionResponse response =
                ResolveGrassCollision(anchor.position, anchor.height, actor, settings);
            if (response.strength > 0.0f) {
                ++sample.contacts;
                sample.maxBend = std::max(sample.maxBend, std::hypot(response.bend[0], response.bend[1]));
            }
        }
    }
    return sample;
}

}  // namespace Fast::Tavro
