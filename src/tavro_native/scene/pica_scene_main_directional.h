#pragma once

#include <array>
#include <cstdint>

#include "tavro_native/pica/pica_native_light_binding.h"

namespace Fast::Renderer3ds {

// The light's luminance when it shines from above the horizon of `up` (any direction when `up` has no
// length), else 0; 0 also for a black light or one without a direction.
float PicaSceneShadowCandidateEnergy(const PicaSceneDirectionalLight& light, const std::array<float, 3>& up);

// The scene's main directional light: the usable entry named by `caster`; without a caster the most
// energetic usable entry (ties: the smaller source), or, when none shines from above the horizon, the
// best-aligned usable entry. None for more than 2 entries or no usable one.
const PicaSceneDirectionalLight* FindPicaSceneMainDirectional(const PicaSceneDirectionalLights& lights);

// Chooses which directional light casts the shadow, fading between casters so that a switch never pops.
struct PicaSceneShadowCasterTracker {
    std::uint64_t current = 0;
    std::uint64_t pending = 0;
    float weight = 1.0f;

    // Writes `caster` and `strength` of `lights`; once per capture, `continuous` false after a cut.
    void Update(PicaSceneDirectionalLights& lights, float step, bool continuous);
};

}  // namespace Fast::Renderer3ds
