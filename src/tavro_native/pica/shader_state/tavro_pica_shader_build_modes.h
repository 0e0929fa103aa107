#pragma once

#include <cstdint>

namespace TavroNativeGame {

// Why a shader is generated: for a live draw (uniform snapshot filled), or from registers alone, without
// lookup-table payloads (the parametric base programs).
enum class TavroPicaShaderBuildPurpose : std::uint8_t {
    LiveDraw = 0,
    OfflineRegisterOnly = 1,
};

// Specialized writes the draw's combiner stages into the text; Parametric reads them from uniforms.
enum class TavroPicaTevMode : std::uint8_t {
    Specialized = 0,
    Parametric = 1,
};

}  // namespace TavroNativeGame
