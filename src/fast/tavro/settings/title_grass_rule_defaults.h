#pragma once

// The title's default grass rules, installed once by the session's set-up. The settings document's
// decoder puts them into documents of another schema than the current one; it works on a copy
// taken under the lock, so installing and clearing never race a decode.

#include <nlohmann/json_fwd.hpp>

namespace Fast::Tavro {

// Keeps a copy of `defaults`, replacing any installed before.
void InstallTitleGrassRuleDefaults(nlohmann::json defaults);
// Drops the installed copy; nothing happens when none is installed.
void ClearTitleGrassRuleDefaults();

// A copy of the installed defaults into `out`; false (and `out` untouched) when none are installed.
bool CopyTitleGrassRuleDefaults(nlohmann::json& out);

}  // namespace Fast::Tavro
