#include "tavro_native/trace/tavro_pica_visual_replay_state.h"

namespace TavroNativeGame {

bool DecodeTavroPicaVisualReplayState(std::span<const std::uint8_t>, TavroPicaVisualReplayState&, std::string* error) {
    if (error != nullptr) *error = "visual replay decoding is not available in this build";
    return false;
}

}  // namespace TavroNativeGame
