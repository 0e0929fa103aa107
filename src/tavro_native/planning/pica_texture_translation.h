#pragma once

// Scrolling texture translations of the title's model program. The guest wraps a translation back
// by a whole period now and then; blended linearly it would then run backwards across most of its
// period within one interpolated frame, so the translated components are re-blended the short way.

#include <array>
#include <cstdint>
#include <span>

namespace TavroNativeGame {
struct TavroPicaDecodedDrawState;
}  // namespace TavroNativeGame

namespace Fast::Renderer3ds {

// One translated texture-coordinate component. The default is the empty entry.
struct PicaTextureTranslation {
    std::uint8_t uniform = 255;  // float uniform register; 255 = none
    std::uint8_t component = 3;
    std::uint8_t coordinate_set = 255;  // 0 to 2; 255 = none
    std::uint8_t source = 255;          // the title's coordinate-source selector plus 3; 255 = none
    std::uint8_t wrap = 0;              // 0 no wrap known, 1 period 1.0, 2 period 2.0
    float sign = 1.0f;
    double offset = 0.0;  // the base value that accompanies the component

    friend bool operator==(const PicaTextureTranslation&, const PicaTextureTranslation&) = default;
};

// Entries 2k and 2k + 1 are the s and t rows of texture unit k.
using PicaTextureTranslations = std::array<PicaTextureTranslation, 6>;

// Applied to `out` holding the linear blend of the two uniform sets: every component both
// descriptions agree on is moved the short way round its wrap period. Does nothing unless 0 < t < 1.
void InterpolatePicaTextureTranslations(std::span<const std::array<float, 4>> previous,
                                        std::span<const std::array<float, 4>> current,
                                        const PicaTextureTranslations& previous_translations,
                                        const PicaTextureTranslations& current_translations, float t,
                                        std::span<std::array<float, 4>> out);

}  // namespace Fast::Renderer3ds

namespace TavroNativeGame {

// The translated components of one draw of the title's model program; `coordinate_sets` are the sets
// the program transforms, `boolean_uniforms` has bit i for b_i and `texture_unit_config` is the raw
// register 0x080. Empty entries wherever the draw does not fit the program's pattern.
Fast::Renderer3ds::PicaTextureTranslations DescribeTavroTextureTranslations(
    const std::array<bool, 3>& coordinate_sets, std::span<const std::array<float, 4>> uniforms,
    unsigned boolean_uniforms, const TavroPicaDecodedDrawState& draw_state, unsigned texture_unit_config);

}  // namespace TavroNativeGame
