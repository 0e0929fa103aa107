/*
 * Keeps one live configuration behind a mutex; previews and successful saves both end in Adopt, so
 * the rule for moving the revision lives in one place.
 */
#include "tavro_native/ui/topscreen_ui_config_runtime.h"

#include <utility>

namespace TavroNativeGame {

TopScreenUiConfigRuntime::TopScreenUiConfigRuntime(std::filesystem::path path, TopScreenUiConfig initial)
    : path_(std::move(path)), config_(std::move(initial)) {}

TopScreenUiConfigSnapshot TopScreenUiConfigRuntime::Snapshot() const {
    // Configuration and revision are copied under one lock, so the pair belongs together.
    std::lock_guard lock(mutex_);
    return {config_, revision_};
}

void TopScreenUiConfigRuntime::Preview(const TopScreenUiConfig& config) { Adopt(config); }

bool TopScreenUiConfigRuntime::Apply(const TopScreenUiConfig& config, std::string* error) {
    if (path_.empty()) {
        if (error) *error = "no external TopScreen UI config path is selected";
        return false;
    }
    if (!SaveTopScreenUiConfig(path_, config, error)) return false;
    Adopt(config);
    return true;
}

void TopScreenUiConfigRuntime::Adopt(const TopScreenUiConfig& config) {
    std::lock_guard lock(mutex_);
    // The count starts at 1, so the first differing record makes it 2.
    if (config == config_) return;
    config_ = config;
    ++revision_;
}

}  // namespace TavroNativeGame
