#pragma once

// The title's built-in grass recognition rules: which textures are grass and how each one's colour
// becomes a grass mask.

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {

// The built-in document as written, {"Grass": {"Sources": [...]}}: the shape of the configuration's
// "Grass" block, for documents that merge it in as a patch.
nlohmann::json TavroTitleGrassRuleDocument();

// {"Sources": the built-in rules, "Masks": the built-in masks (none)}, as the grass recognition
// installs them. A fresh value on every call.
nlohmann::json TavroTitleGrassRuleDefaults();

}  // namespace TavroNativeGame
