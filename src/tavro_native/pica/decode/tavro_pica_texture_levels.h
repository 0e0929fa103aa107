#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"

namespace TavroNativeGame {

// Nibbles per pixel of texture formats 0 to 13.
inline constexpr std::array<std::uint8_t, 14> kNibblesPerPixel{8, 6, 4, 4, 4, 4, 4, 2, 2, 2, 1, 1, 1, 2};

// Levels a snapshot of the texture covers: levels stop where either side would drop below 8.
std::uint8_t TavroPicaTextureMipLevelCount(const TavroPicaTextureState& texture);
// Bytes of one stored level; none for an empty texture, an unknown format or a level past 7.
std::optional<std::uint64_t> TavroPicaTextureMipLevelByteSize(const TavroPicaTextureState& texture,
                                                              std::uint8_t level);
// Bytes of levels 0 to the last counted level, stored one after the other.
std::optional<std::uint64_t> TavroPicaTextureMipChainByteSize(const TavroPicaTextureState& texture);

}  // namespace TavroNativeGame
