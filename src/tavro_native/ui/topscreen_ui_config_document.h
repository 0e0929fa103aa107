#pragma once

// The decoder shared by the text reader and the writer, which checks what it writes with it.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

bool DecodeTopScreenUiConfig(const nlohmann::json& document, TopScreenUiConfig* out, std::string* error);

}  // namespace TavroNativeGame
