#pragma once

#include <cstdint>
#include <utility>

#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"

namespace Fast::Tavro {

// Lighting lookup tables by number: 0 D0, 1 D1, 3 FR, 4 RB, 5 RG, 6 RR, 8 + i spot of light i,
// 16 + i distance attenuation of light i.
inline constexpr std::uint32_t kPicaLightingLutSpotBase = 8;
inline constexpr std::uint32_t kPicaLightingLutDistanceBase = 16;

// Whether the lighting environment configuration reads the table.
bool IsPicaLightingLutSamplerSupported(std::uint32_t environment, std::uint32_t table);
// Tables 0, 1, 3 to 6 and 8 to 23.
bool IsPicaLightingLutTableValid(std::uint32_t table);
// The table x 256 + entry cursor of the lookup-table write register.
std::uint32_t DecodePicaLightingLutWriteCursor(std::uint32_t value);
// (value / 4095, signed difference to the next entry / 2047) of a 24-bit table entry.
std::pair<float, float> DecodePicaLightingLutEntry(std::uint32_t word);

// Whether register 0x1C4 (`config1`) switches a sampler's table off; never for the spot sampler, whose
// tables each light switches.
bool IsPicaLightingSamplerDisabled(std::uint32_t config1, std::uint32_t sampler);

// Whether the decoded lighting samples any lookup table: an enabled sampler the environment supports,
// or an active light with distance attenuation or a supported spot table.
bool PicaLightingUsesLuts(const PicaFragmentLightingState& state);

}  // namespace Fast::Tavro
