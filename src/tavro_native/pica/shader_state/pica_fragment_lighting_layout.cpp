/*
 * Checks a compact lighting layout field by field and stops at the first value out of range.
 */
#include "tavro_native/pica/shader_state/pica_fragment_lighting_layout.h"

#include <cmath>

namespace Fast::Renderer3ds {

bool PicaFragmentLightingLayout::Valid() const {
    if (schema_version != 1) return false;
    if (active_light_count > 8) return false;
    // Configuration 7 is refused although 8 is accepted.
    if (environment_configuration > 6 && environment_configuration != 8) return false;
    if (fresnel_selector > 3 || bump_texture_unit > 3 || shadow_texture_unit > 3 || bump_mode > 2) return false;
    // Only active slots are checked; the count test above keeps the index within the array.
    for (std::uint8_t slot = 0; slot < active_light_count; ++slot) {
        if (light_permutation[slot] > 7) return false;
    }
    for (const LutSampler& sampler : lut_samplers) {
        if (sampler.input > 5 || !std::isfinite(sampler.scale)) return false;
    }
    return true;
}

}  // namespace Fast::Renderer3ds
