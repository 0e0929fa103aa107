/*
 * Answers lighting questions about a draw packet and translates its decoded lighting state into
 * the layout handed to the renderer. The queries decode packet.registers afresh on each call and
 * keep nothing between calls, so they always reflect the packet as passed. Only the support check
 * looks at the lookup tables too, and only for live draws.
 */
#include "tavro_native/pica/shader_state/tavro_pica_fragment_lighting.h"

#include "tavro_native/pica/shader_state/pica_fragment_lighting_key.h"
#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"
#include "tavro_native/pica/shader_state/pica_lighting_luts.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {
namespace {

Fast::Tavro::PicaFragmentLightingState Decode(const TavroPicaDrawPacket& packet) {
    return Fast::Tavro::DecodePicaFragmentLighting(packet.registers);
}

// Returns false so that a caller can refuse in one statement; a null error drops the message.
bool Refuse(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

// The tables count as available only once their content hash has been computed, which the frontend
// does before it builds a draw packet. A hash of 0 is treated as absent.
bool LutStateAvailable(const TavroPicaDrawPacket& packet) {
    const auto& luts = packet.lighting_luts;
    return luts != nullptr && luts->content_hash_valid && luts->content_hash != 0;
}

}  // namespace

bool TavroPicaFragmentLightingEnabled(const TavroPicaDrawPacket& packet) {
    return Decode(packet).enabled;
}

bool TavroPicaFragmentLightingUsesLuts(const TavroPicaDrawPacket& packet) {
    return Fast::Tavro::PicaLightingUsesLuts(Decode(packet));
}

bool TavroPicaFragmentLightingConfigurationSupported(const TavroPicaDrawPacket& packet, std::string* error,
                                                     TavroPicaShaderBuildPurpose purpose) {
    const Fast::Tavro::PicaFragmentLightingState state = Decode(packet);
    // With lighting off the other fields are not examined, so leftover values in them cannot
    // refuse the draw.
    if (!state.enabled) return true;
    if (state.bump_mode > 2) return Refuse(error, "PICA fragment-lighting bump mode is invalid");
    // The selector matters only while a bump mode is active; with mode 0 even selector 3 passes.
    if (state.bump_mode != 0 && state.bump_selector > 2) {
        return Refuse(error, "PICA fragment-lighting bump texture unit is invalid");
    }
    // Configurations 0 to 6 and 8 are accepted, so 7 is refused along with everything above 8.
    if (state.environment > 6 && state.environment != 8) {
        return Refuse(error, "PICA fragment-lighting environment configuration is invalid");
    }
    // Text built from registers alone needs no tables.
    if (purpose == TavroPicaShaderBuildPurpose::OfflineRegisterOnly) return true;
    if (!Fast::Tavro::PicaLightingUsesLuts(state)) return true;
    if (LutStateAvailable(packet)) return true;
    return Refuse(error, "PICA fragment-lighting LUT state is unavailable");
}

// Only the registers go in, so two draws that differ just in lookup-table contents get the same
// key.
std::uint64_t ComputeTavroPicaFragmentLightingStructuralKey(const TavroPicaDrawPacket& packet) {
    return Fast::Tavro::ComputePicaFragmentLightingStructuralKey(packet.registers);
}

Fast::Renderer3ds::PicaFragmentLightingLayout BuildTavroPicaFragmentLightingLayout(const TavroPicaDrawPacket& packet) {
    // The fields below are copied without testing state.enabled: the defaults promised for a draw
    // with lighting off have to come from the decoded state.
    const Fast::Tavro::PicaFragmentLightingState state = Decode(packet);
    Fast::Renderer3ds::PicaFragmentLightingLayout layout;
    layout.schema_version = 1;
    layout.active_light_count = state.light_count;
    layout.light_permutation = state.permutation;
    // Every light slot is copied, not just the first light_count, so index i stays the hardware
    // light number.
    for (std::size_t i = 0; i < layout.lights.size(); ++i) {
        const Fast::Tavro::PicaFragmentLight& light = state.lights[i];
        // These are positional initialisers: their order must follow the member order of the
        // layout's light type, and several neighbours are flags that would swap without a compile
        // error.
        layout.lights[i] = {light.directional, light.two_sided, light.geometric_factor0, light.geometric_factor1,
                            light.shadow,      light.spot,      light.distance_attenuation};
    }
    for (std::size_t k = 0; k < layout.lut_samplers.size(); ++k) {
        const Fast::Tavro::PicaLightingLutSampler& sampler = state.samplers[k];
        layout.lut_samplers[k] = {sampler.input, sampler.scale, sampler.absolute};
    }
    layout.environment_configuration = state.environment;
    layout.fresnel_selector = state.fresnel_selector;
    layout.bump_texture_unit = state.bump_selector;
    layout.shadow_texture_unit = state.shadow_selector;
    layout.bump_mode = state.bump_mode;
    layout.clamp_highlights = state.clamp_highlights;
    layout.recalculate_bump_vectors = state.bump_renormalize;
    layout.shadow_factor = state.shadow_enable;
    layout.shadow_primary = state.shadow_primary;
    layout.shadow_secondary = state.shadow_secondary;
    layout.shadow_alpha = state.shadow_alpha;
    layout.invert_shadow = state.shadow_invert;
    return layout;
}

}  // namespace TavroNativeGame
