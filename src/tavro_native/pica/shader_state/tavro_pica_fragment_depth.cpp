#include "tavro_native/pica/shader_state/tavro_pica_fragment_depth.h"

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"

namespace TavroNativeGame {

namespace {
constexpr std::uint8_t kShadowFragmentMode = 3;
}

bool TavroPicaFragmentDepthIsRasterDepth(const TavroPicaDecodedDrawState& decoded_state, TavroPicaTevMode tev_mode) {
    // The decoded depth range and near plane are the depth-map scale and offset; z_buffering is its enable.
    return tev_mode == TavroPicaTevMode::Specialized && decoded_state.fragment_operation_mode != kShadowFragmentMode &&
           decoded_state.z_buffering && decoded_state.depth_range == -1.0f && decoded_state.near_plane == 0.0f;
}

}  // namespace TavroNativeGame
