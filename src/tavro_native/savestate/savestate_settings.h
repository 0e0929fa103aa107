#pragma once

// The settings block a "+settings" state carries: graphics, top-screen options, controls and the game
// language of the moment of the save, as one compact JSON object. Applying it after a load keeps the
// current display mode and reports one line per part; a failing part never stops the later ones.

#include <string>
#include <vector>

#include "fast/tavro/settings/anti_aliasing_settings.h"
#include "tavro_native/savestate/savestate_records.h"

namespace TavroNativeGame {

struct SavestateSettingsApplyResult {
    bool succeeded = true;           // false when any part failed
    std::vector<std::string> lines;  // one per reported part: graphics, top-screen, controls, language
};

// Graphics always; every other part only with its owner and when it serialises.
std::string CaptureSavestateSettings(const SavestateSettingsOwners& owners);
// Never throws: a damaged block applies nothing and gives one line.
SavestateSettingsApplyResult ApplySavestateSettings(const std::string& block, const SavestateSettingsOwners& owners);
// The anti-aliasing mode in force once ApplySavestateSettings has applied the block: the block's own when
// its graphics part would be applied, the current one otherwise. Changes nothing, never throws.
Fast::Tavro::AntiAliasingMode SavestateSettingsAntiAliasingMode(const std::string& block);

}  // namespace TavroNativeGame
