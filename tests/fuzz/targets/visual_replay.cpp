// A savestate's visual replay payload, as the session decodes it on restore.

#include <span>
#include <string>
#include <vector>

#include "fuzz_targets.h"
#include "tavro_native/trace/tavro_pica_visual_replay_state.h"

namespace tavro_fuzz_visual_replay {

TAVRO_FUZZ_TARGET(visual_replay) {
    TavroNativeGame::TavroPicaVisualReplayState state;
    std::string error;
    if (!TavroNativeGame::DecodeTavroPicaVisualReplayState(std::span<const std::uint8_t>(data, size), state, &error)) {
        return;
    }
    // What loads must encode again.
    std::vector<std::uint8_t> again;
    if (!TavroNativeGame::EncodeTavroPicaVisualReplayState(state, again, &error)) __builtin_trap();
}

}  // namespace tavro_fuzz_visual_replay
