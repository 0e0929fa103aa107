/*
 * Defines equality for the light records, field by field down to the snapshots that a binding
 * shares by pointer.
 */
#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Renderer3ds {

namespace {

// The light record has no operator== of its own, so its array cannot be compared as a whole. Float
// equality treats 0.0 and -0.0 as the same.
bool SameDirectionalLight(const PicaSceneDirectionalLight& a, const PicaSceneDirectionalLight& b) {
    return a.source == b.source && a.direction == b.direction && a.colour == b.colour && a.sky == b.sky;
}

}  // namespace

bool PicaSceneDirectionalLights::operator==(const PicaSceneDirectionalLights& other) const {
    for (std::size_t i = 0; i < lights.size(); ++i) {
        if (!SameDirectionalLight(lights[i], other.lights[i])) {
            return false;
        }
    }
    return count == other.count && up == other.up && epoch == other.epoch && caster == other.caster &&
           strength == other.strength;
}

bool PicaNativeLightSource::operator==(const PicaNativeLightSource& other) const {
    return kind == other.kind && address == other.address && position == other.position &&
           colour == other.colour && slotColour == other.slotColour && radius == other.radius;
}

// Two snapshots with equal contents in separate allocations make the bindings differ, as
// shared_ptr compares addresses. Two absent matrices are equal.
bool PicaNativeLightBinding::operator==(const PicaNativeLightBinding& other) const {
    return slots == other.slots && worldToView == other.worldToView && pointLights == other.pointLights &&
           directionalLights == other.directionalLights && waterBodies == other.waterBodies &&
           roomShadows == other.roomShadows;
}

}  // namespace Fast::Renderer3ds
