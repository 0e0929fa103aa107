#pragma once

// The encoder with the lighting-table content hash passed in, so tests can make two different
// tables share one hash.

#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/trace/tavro_pica_visual_replay_state.h"

namespace TavroNativeGame::VisualReplay {

using LutContentHash = std::uint64_t (*)(const TavroPicaLightingLutState&);

bool EncodeWithLutContentHash(const TavroPicaVisualReplayState& replay, std::vector<std::uint8_t>& bytes,
                              std::string* error, LutContentHash content_hash);

}  // namespace TavroNativeGame::VisualReplay
