#include "tavro_native/session/native_widescreen_projection_state.h"

namespace TavroA32Window {

void SampleA32BlockProfile(NativeWidescreenProjectionState& state, std::uint32_t pc) {
    ++state.blockEntries;
    // A linear congruential step in 32 bits: cheap enough for every entry; only a sample touches the map.
    state.blockProfileSeed = state.blockProfileSeed * 1664525u + 1013904223u;
    if ((state.blockProfileSeed & (NativeWidescreenProjectionState::kBlockProfileSampleRate - 1)) == 0) {
        ++state.sampledBlocks[pc];
    }
}

}  // namespace TavroA32Window
