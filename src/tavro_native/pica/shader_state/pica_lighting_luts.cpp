/*
 * Answers which lighting tables an environment configuration reads, decodes table writes and
 * entries, and combines both kinds of switch to tell whether a state samples a table. A table is
 * in use when its environment mask includes the configuration and its own switch is on. That
 * switch is a config1 bit for the shared samplers and a per-light flag for spot tables.
 */
#include "tavro_native/pica/shader_state/pica_lighting_luts.h"

#include <initializer_list>

namespace Fast::Tavro {
namespace {

// Bit e set: environment configuration e reads the table.
constexpr std::uint32_t Environments(std::initializer_list<std::uint32_t> list) {
    // Environments({1, 3}) gives binary 1010.
    std::uint32_t mask = 0;
    for (const std::uint32_t environment : list) mask |= 1u << environment;
    return mask;
}

constexpr std::uint32_t kD0 = Environments({0, 2, 3, 4, 5, 6, 8});
constexpr std::uint32_t kD1 = Environments({2, 3, 4, 6, 8});
constexpr std::uint32_t kFresnel = Environments({1, 3, 5, 6, 8});
constexpr std::uint32_t kReflection = Environments({4, 5, 8});
constexpr std::uint32_t kRed = Environments({0, 1, 2, 4, 5, 6, 8});
constexpr std::uint32_t kSpot = Environments({0, 1, 4, 5, 6, 8});
constexpr std::uint32_t kDistance = Environments({0, 1, 2, 3, 4, 5, 6, 8});

// Spot is left out because its tables are chosen per light.
constexpr std::uint8_t kNonSpotSamplers[] = {kPicaLightingSamplerD0, kPicaLightingSamplerD1,
                                             kPicaLightingSamplerFresnel, kPicaLightingSamplerRed,
                                             kPicaLightingSamplerGreen, kPicaLightingSamplerBlue};

// Register 0x1C4 bit that switches each sampler's table off; the spot entry is never read.
constexpr std::uint32_t kSamplerDisableBit[kPicaLightingSamplerCount] = {16, 17, 0, 19, 22, 21, 20};

}  // namespace

bool IsPicaLightingSamplerDisabled(std::uint32_t config1, std::uint32_t sampler) {
    // The range test guards the array access. Without the spot test, the placeholder 0 would read
    // bit 0, which is the shadow switch of light 0.
    if (sampler >= kPicaLightingSamplerCount || sampler == kPicaLightingSamplerSpot) return false;
    return ((config1 >> kSamplerDisableBit[sampler]) & 1u) != 0;
}

bool IsPicaLightingLutSamplerSupported(std::uint32_t environment, std::uint32_t table) {
    // Keeps the shift below in range, as the decoded environment field can reach 15.
    if (environment > 8) return false;
    std::uint32_t environments = 0;
    if (table == 0) {
        environments = kD0;
    } else if (table == 1) {
        environments = kD1;
    } else if (table == 3) {
        environments = kFresnel;
    } else if (table == 4 || table == 5) {
        environments = kReflection;
    } else if (table == 6) {
        environments = kRed;
    } else if (table >= kPicaLightingLutSpotBase && table < kPicaLightingLutDistanceBase) {
        environments = kSpot;
    } else if (table >= kPicaLightingLutDistanceBase && table < kPicaLightingLutDistanceBase + 8) {
        environments = kDistance;
    }
    // Tables 2, 7 and those from 24 up match no branch, so their mask stays 0 and the answer is
    // false. Environment 7 is in no mask either.
    return ((environments >> environment) & 1u) != 0;
}

bool IsPicaLightingLutTableValid(std::uint32_t table) {
    return table <= 1 || (table >= 3 && table <= 6) || (table >= 8 && table <= 23);
}

std::uint32_t DecodePicaLightingLutWriteCursor(std::uint32_t value) {
    // Thirteen bits give table numbers up to 31, more than are valid. A cursor of 0x0A05 means
    // table 10, entry 5.
    return value & 0x1FFFu;
}

std::pair<float, float> DecodePicaLightingLutEntry(std::uint32_t word) {
    const float value = static_cast<float>(word & 0xFFFu) / 4095.0f;
    const float magnitude = static_cast<float>((word >> 12) & 0x7FFu) / 2047.0f;
    // The difference is sign and magnitude, not two's complement: 0x801FFF decodes to 1.0 and
    // -1/2047.
    return {value, ((word >> 23) & 1u) != 0 ? -magnitude : magnitude};
}

bool PicaLightingUsesLuts(const PicaFragmentLightingState& state) {
    if (!state.enabled) return false;
    for (const std::uint8_t sampler : kNonSpotSamplers) {
        if (!IsPicaLightingSamplerDisabled(state.config1, sampler) &&
            IsPicaLightingLutSamplerSupported(state.environment, sampler)) {
            return true;
        }
    }
    for (std::size_t slot = 0; slot < state.light_count && slot < kPicaFragmentLightCount; ++slot) {
        // Tables belong to the hardware light, so the slot is mapped first. The array access
        // relies on permutation entries below 8, which the decoder's mask ensures.
        const std::uint8_t index = state.permutation[slot];
        const PicaFragmentLight& light = state.lights[index];
        if (light.distance_attenuation) return true;
        if (light.spot && IsPicaLightingLutSamplerSupported(state.environment, kPicaLightingLutSpotBase + index)) {
            return true;
        }
    }
    return false;
}

}  // namespace Fast::Tavro
