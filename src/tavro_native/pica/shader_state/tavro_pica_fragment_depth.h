#pragma once

#include "tavro_native/pica/shader_state/tavro_pica_shader_build_modes.h"

namespace TavroNativeGame {

struct TavroPicaDecodedDrawState;

// Whether the draw's depth mapping is plain raster depth, so the program need not write gl_FragDepth.
// Only Specialized programs fold it in; a NaN scale or offset never matches.
bool TavroPicaFragmentDepthIsRasterDepth(const TavroPicaDecodedDrawState& decoded_state, TavroPicaTevMode tev_mode);

}  // namespace TavroNativeGame
