#pragma once

// The quest page's B-button quads, copied out for native drawing in the HUD's button group and sent
// off screen in guest memory.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenQuestCopiedQuad {
    std::array<std::array<float, 2>, 4> positions{};  // corners, offset applied
    std::array<std::array<float, 2>, 4> texcoords{};
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};  // the first vertex's
    bool from_child = false;
};

// Clears `out` and fills it. A renderer whose layout does not match is skipped; a missing main
// renderer or any unreadable quad fails with "cannot copy the TopScreen Quest B quads".
bool CaptureTopScreenQuestBButtonCopies(NativeA32Memory& memory, const TopScreenUiConfig& config,
                                        std::vector<TopScreenQuestCopiedQuad>* out, std::string* error);

}  // namespace TavroNativeGame
