#pragma once

// The title's default grass rules, installed once by the session's set-up for the settings document's
// grass reader. That reader is not part of this build: the copy is kept, and read by nobody.

#include <nlohmann/json_fwd.hpp>

namespace Fast::Tavro {

// Keeps a copy of `defaults`, replacing any installed before.
void InstallTitleGrassRuleDefaults(nlohmann::json defaults);
// Drops the installed copy; nothing happens when none is installed.
void ClearTitleGrassRuleDefaults();

// A copy of the installed defaults into `out`; false (and `out` untouched) when none are installed.
bool CopyTitleGrassRuleDefaults(nlohmann::json& out);

}  // namespace Fast::Tavro
