/*
 * Turns a raw register file into a decoded lighting state, with a one-entry cache per thread in
 * front of the decoder. A call compares the lighting registers with those of the last decode and
 * runs the full decode only when they differ. A register that the decoder starts to read must also
 * lie in the compared range, or a stale state would be returned.
 */
#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"

#include <algorithm>

#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_native/pica/shader_state/pica_register_fields.h"

namespace Fast::Tavro {
namespace {

namespace Reg = PicaLightingRegister;

// Indexed by a 3-bit field, so all eight entries are needed: field 6 gives 0.25, while 4 and 5
// give 1.0.
constexpr float kLutScales[8] = {1.0f, 2.0f, 4.0f, 8.0f, 1.0f, 1.0f, 0.25f, 0.5f};

// Registers 0x140 to 0x1D9: every lighting register but the enable bit.
constexpr std::size_t kCachedFirst = Reg::kLightBase;
constexpr std::size_t kCachedCount = Reg::kPermutation - Reg::kLightBase + 1;

bool Bit(std::uint32_t word, unsigned bit) {
    return ((word >> bit) & 1u) != 0;
}

// Red starts at bit 20, green at 10 and blue at 0. The shifted word is passed with its higher bits
// still set, so narrowing is left to DecodePicaUnorm8.
std::array<float, 3> Colour(std::uint32_t word) {
    return {DecodePicaUnorm8(word >> 20), DecodePicaUnorm8(word >> 10), DecodePicaUnorm8(word)};
}

PicaFragmentLightingState Decode(std::span<const std::uint32_t> r) {
    PicaFragmentLightingState state;
    // Lighting needs the enable bit set and the disable bit clear; otherwise the defaults are
    // returned and nothing else is decoded.
    state.enabled = Bit(r[Reg::kEnable], 0) && !Bit(r[Reg::kDisable], 0);
    if (!state.enabled) return state;

    // The field holds the count minus one: 0 means one light and 7 means eight.
    state.light_count = static_cast<std::uint8_t>((r[Reg::kLightCount] & 7u) + 1u);
    const std::uint32_t config0 = r[Reg::kConfig0];
    const std::uint32_t config1 = r[Reg::kConfig1];
    for (std::size_t slot = 0; slot < kPicaFragmentLightCount; ++slot) {
        // Each slot has a 4-bit group of which the low three bits count, so an entry can't exceed
        // 7. A register of 0x21 maps slot 0 to light 1 and slot 1 to light 2.
        state.permutation[slot] = static_cast<std::uint8_t>((r[Reg::kPermutation] >> (4 * slot)) & 7u);
    }
    // Lights are stored by hardware number, not by slot. All eight are decoded because the
    // permutation may send an active slot to any of them.
    for (unsigned i = 0; i < kPicaFragmentLightCount; ++i) {
        PicaFragmentLight& light = state.lights[i];
        light.specular0 = Colour(r[Reg::Light(i, Reg::kLightSpecular0)]);
        light.specular1 = Colour(r[Reg::Light(i, Reg::kLightSpecular1)]);
        light.diffuse = Colour(r[Reg::Light(i, Reg::kLightDiffuse)]);
        light.ambient = Colour(r[Reg::Light(i, Reg::kLightAmbient)]);
        const std::uint32_t xy = r[Reg::Light(i, Reg::kLightPositionXY)];
        light.position = {DecodePicaBinary16(static_cast<std::uint16_t>(xy)),
                          DecodePicaBinary16(static_cast<std::uint16_t>(xy >> 16)),
                          DecodePicaBinary16(static_cast<std::uint16_t>(r[Reg::Light(i, Reg::kLightPositionZ)]))};
        const std::uint32_t spot_xy = r[Reg::Light(i, Reg::kLightSpotXY)];
        light.spot_direction = {DecodePicaSigned13(spot_xy), DecodePicaSigned13(spot_xy >> 16),
                                DecodePicaSigned13(r[Reg::Light(i, Reg::kLightSpotZ)])};
        light.attenuation_bias = DecodePicaFloat20(r[Reg::Light(i, Reg::kLightAttenuationBias)]);
        light.attenuation_scale = DecodePicaFloat20(r[Reg::Light(i, Reg::kLightAttenuationScale)]);
        const std::uint32_t flags = r[Reg::Light(i, Reg::kLightConfig)];
        light.directional = Bit(flags, 0);
        light.two_sided = Bit(flags, 1);
        light.geometric_factor0 = Bit(flags, 2);
        light.geometric_factor1 = Bit(flags, 3);
        // These bits switch features off, hence the inversion. For light 2 they are bit 2 for
        // shadow, bit 10 for spot and bit 26 for distance attenuation.
        light.shadow = !Bit(config1, i);
        light.spot = !Bit(config1, 8 + i);
        light.distance_attenuation = !Bit(config1, 24 + i);
    }
    state.global_ambient = Colour(r[Reg::kGlobalAmbient]);
    for (unsigned k = 0; k < kPicaLightingSamplerCount; ++k) {
        PicaLightingLutSampler& sampler = state.samplers[k];
        // A set bit turns absolute input off. Sampler 3 uses bit 13 here and bits 12 to 14 of the
        // input and scale registers.
        sampler.absolute = !Bit(r[Reg::kLutAbsolute], 4 * k + 1);
        sampler.input = static_cast<std::uint8_t>((r[Reg::kLutInput] >> (4 * k)) & 7u);
        sampler.scale = kLutScales[(r[Reg::kLutScale] >> (4 * k)) & 7u];
    }
    state.shadow_enable = Bit(config0, 0);
    state.fresnel_selector = static_cast<std::uint8_t>((config0 >> 2) & 3u);
    state.environment = static_cast<std::uint8_t>((config0 >> 4) & 0xFu);
    state.shadow_primary = Bit(config0, 16);
    state.shadow_secondary = Bit(config0, 17);
    state.shadow_invert = Bit(config0, 18);
    state.shadow_alpha = Bit(config0, 19);
    state.bump_selector = static_cast<std::uint8_t>((config0 >> 22) & 3u);
    state.shadow_selector = static_cast<std::uint8_t>((config0 >> 24) & 3u);
    state.clamp_highlights = Bit(config0, 27);
    state.bump_mode = static_cast<std::uint8_t>((config0 >> 28) & 3u);
    state.bump_renormalize = !Bit(config0, 30);
    state.config0 = config0;
    // The raw word is kept because the sampler disable bits are tested on it later.
    state.config1 = config1;
    return state;
}

// The last decode of this thread with the registers it came from; draws repeat the same lighting
// registers many times, so one entry catches the repeats.
struct DecodeCache {
    // Keeps the zero-filled words from passing for a stored decode.
    bool filled = false;
    std::uint32_t enable = 0;
    std::array<std::uint32_t, kCachedCount> words{};
    PicaFragmentLightingState state;
};

thread_local DecodeCache t_cache;

}  // namespace

PicaFragmentLightingState DecodePicaFragmentLighting(std::span<const std::uint32_t> registers) {
    if (registers.size() < Reg::kFileWords) return {};
    const auto cached = registers.subspan(kCachedFirst, kCachedCount);
    DecodeCache& cache = t_cache;
    // The enable register is compared apart because it lies outside the cached range. Whole words
    // are compared, so a change in an unused bit only costs another decode.
    if (cache.filled && cache.enable == registers[Reg::kEnable] &&
        std::equal(cached.begin(), cached.end(), cache.words.begin())) {
        return cache.state;
    }
    cache.state = Decode(registers);
    cache.enable = registers[Reg::kEnable];
    std::copy(cached.begin(), cached.end(), cache.words.begin());
    cache.filled = true;
    return cache.state;
}

}  // namespace Fast::Tavro
