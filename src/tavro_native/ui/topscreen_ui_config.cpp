#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

bool LoadTopScreenUiConfig(const std::filesystem::path& /*path*/, TopScreenUiConfig* /*config*/,
                           std::string* error) {
    if (error) *error = "TopScreen UI configuration is not available in this build";
    return false;
}

}  // namespace TavroNativeGame
