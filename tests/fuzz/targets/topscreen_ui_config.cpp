// The top-screen configuration document.

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_targets.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace tavro_fuzz_topscreen_ui_config {

// A decoded record must survive the writer and read back equal, so a save never changes what a
// player's file meant.
TAVRO_FUZZ_TARGET(topscreen_ui_config) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TavroNativeGame::TopScreenUiConfig config;
    std::string error;
    if (!TavroNativeGame::ParseTopScreenUiConfigText(text, &config, &error)) {
        if (error.empty()) std::abort();
        return;
    }
    std::string written;
    if (!TavroNativeGame::SerializeTopScreenUiConfigText(config, &written, &error)) std::abort();
    TavroNativeGame::TopScreenUiConfig reread;
    if (!TavroNativeGame::ParseTopScreenUiConfigText(written, &reread, &error) || !(reread == config)) std::abort();
}

}  // namespace tavro_fuzz_topscreen_ui_config
