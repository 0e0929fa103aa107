/*
 * Holds one optional JSON value for the process; install, clear and copy each take the same mutex
 * for their whole access.
 */
#include "fast/tavro/settings/title_grass_rule_defaults.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace Fast::Tavro {
namespace {

// Like the value below, a function-local static: it is built on first use, so callers do not
// depend on the initialisation order of other globals.
std::mutex& TitleGrassRuleMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<nlohmann::json>& TitleGrassRules() {
    static std::optional<nlohmann::json> rules;
    return rules;
}

}  // namespace

void InstallTitleGrassRuleDefaults(nlohmann::json defaults) {
    const std::lock_guard lock(TitleGrassRuleMutex());
    TitleGrassRules() = std::move(defaults);
}

void ClearTitleGrassRuleDefaults() {
    const std::lock_guard lock(TitleGrassRuleMutex());
    TitleGrassRules().reset();
}

bool CopyTitleGrassRuleDefaults(nlohmann::json& out) {
    const std::lock_guard lock(TitleGrassRuleMutex());
    if (!TitleGrassRules()) return false;
    out = *TitleGrassRules();
    return true;
}

}  // namespace Fast::Tavro
