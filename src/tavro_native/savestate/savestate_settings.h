#pragma once

// The settings block a "+settings" state carries. Not available yet: capturing gives an empty block,
// which the writer refuses, and applying reports one line that says so.

#include <string>
#include <vector>

#include "tavro_native/savestate/savestate_records.h"

namespace TavroNativeGame {

// The block's JSON text; empty in this build.
std::string CaptureSavestateSettings(const SavestateSettingsOwners& owners);
// One outcome line per settings part, in order; changes nothing in this build.
std::vector<std::string> ApplySavestateSettings(const std::string& text, const SavestateSettingsOwners& owners);

}  // namespace TavroNativeGame
