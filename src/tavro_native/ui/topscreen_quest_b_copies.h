#pragma once

// The quest page's B-button quads, copied out for native drawing in the HUD's button group and sent
// off screen in guest memory.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_hud_inputs.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

class NativeA32Memory;

// Clears `out` and fills it. A renderer whose layout does not match is skipped; a missing main
// renderer or any unreadable quad fails with "cannot copy the TopScreen Quest B quads".
bool CaptureTopScreenQuestBButtonCopies(NativeA32Memory& memory, const TopScreenUiConfig& config,
                                        std::vector<TopScreenQuestCopiedQuad>* out, std::string* error);

}  // namespace TavroNativeGame
