/*
 * Turns one blade's anchor into the values its vertex record needs. The bend starts from the field
 * sample, gathers the push of each actor and is limited at the end; that pair is what the record
 * writer expects as its bend argument. The box test and the log line serve the sampled diagnostics
 * instead. Nothing here keeps state between calls.
 */
#include "fast/tavro/grass/grass_blade_instances.h"

#include <cstdio>
#include <cstring>

#include "fast/tavro/grass/grass_indexed_topology.h"
#include "fast/tavro/grass/grass_lod.h"

namespace Fast::Tavro {

std::array<float, 2> LimitGrassBend(std::array<float, 2> bend, float maximumBend) {
    const float length = std::hypot(bend[0], bend[1]);
    // The zero test keeps a negative limit from dividing by a zero length. With bend (3, 4) and
    // limit 2.5 the scale is 0.5, giving (1.5, 2).
    if (length > 0.0f && maximumBend < length) {
        const float scale = maximumBend / length;
        bend[0] *= scale;
        bend[1] *= scale;
    }
    return bend;
}

std::array<float, 2> ResolveGrassBladeBend(const GrassWorldAnchor& anchor, const GrassInteractionField& field,
                                           std::span<const GrassInteractor> actors,
                                           const InteractiveGrassSettings& settings) {
    const std::array<float, 3>& p = anchor.position;
    std::array<float, 2> bend{};
    if (field.Contains(p[0], p[2])) bend = field.Sample(p[0], p[2], p[1], settings.JorvInteraction.VerticalMargin);
    for (const GrassInteractor& actor : actors) {
        const GrassCollisionResponse response = ResolveGrassCollision(p, anchor.height, actor, settings);
        bend[0] += response.bend[0];
        bend[1] += response.bend[1];
    }
    // Limiting the sum once, not each push, lets opposite pushes cancel first.
    return LimitGrassBend(bend, settings.JorvInteraction.MaximumBend);
}

void WriteGrassBladeInstance(const GrassWorldAnchor& anchor, const std::array<float, 2>& bend,
                             std::span<std::uint8_t, kGrassBladeInstanceBytes> out) {
    const std::array<float, 2> axis = UnpackGrassDirection(anchor.widthAxis);
    const std::array<float, 3> normal = UnpackGrassNormal(anchor.normal);
    const float floats[14] = {anchor.position[0], anchor.position[1], anchor.position[2], anchor.height,
                              bend[0],            bend[1],            anchor.halfWidth,   anchor.phase,
                              axis[0],            axis[1],            normal[0],          normal[1],
                              normal[2],          GrassStableVisibilityValue(anchor.seed)};
    // Fourteen floats fill bytes 0 to 55, the colour 56 to 59 and the reference 60 to 67.
    // grass_prepared_root reads the same order as 17 words, so change both together.
    std::memcpy(out.data(), floats, sizeof floats);
    std::memcpy(out.data() + 56, &anchor.color, 4);
    std::memcpy(out.data() + 60, &anchor.surfaceReference, 8);
}

bool GrassActorBoxHolds(const GrassInteractor& actor, const InteractiveGrassSettings& settings, float x, float z) {
    const float r = std::max(0.01f, actor.radius * settings.JorvInteraction.ColliderRadiusMultiplier);
    // Sorting the two ends makes the test work for either direction of travel. Height is ignored.
    const auto within = [r](float v, float a, float b) { return v >= std::min(a, b) - r && v <= std::max(a, b) + r; };
    return within(x, actor.previousPosition[0], actor.position[0]) &&
           within(z, actor.previousPosition[2], actor.position[2]);
}

std::string FormatGrassInteractionLine(std::uint64_t frame, const GrassInteractionSample& sample) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "[grass-interaction] frame=%llu actors=%zu sampled_roots=%zu sampled_box_pairs=%zu "
                  "sampled_contacts=%zu max_bend=%.4f\n",
                  static_cast<unsigned long long>(frame), sample.actors, sample.sampledRoots, sample.boxPairs,
                  sample.contacts, static_cast<double>(sample.maxBend));
    return line;
}

}  // namespace Fast::Tavro
