#include "tavro_native/savestate/savestate_settings.h"

namespace TavroNativeGame {

std::string CaptureSavestateSettings(const SavestateSettingsOwners&) { return {}; }

std::vector<std::string> ApplySavestateSettings(const std::string&, const SavestateSettingsOwners&) {
    return {"savestate settings are not available in this build"};
}

}  // namespace TavroNativeGame
