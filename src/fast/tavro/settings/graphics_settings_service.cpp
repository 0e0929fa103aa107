/*
 * Moves settings through three stages, each by its own call: staging keeps an accepted validation
 * as pending, ApplyPending makes it current, and ConfirmCurrent makes that the state Rollback
 * returns to.
 */
#include "fast/tavro/settings/graphics_settings_service.h"

#include <utility>

namespace Fast::Tavro {

GraphicsSettingsService::GraphicsSettingsService(GraphicsSettings settings)
    : current_(std::move(settings)), lastKnownGood_(current_) {}

GraphicsSettingsValidation GraphicsSettingsService::Stage(GraphicsSettings settings,
                                                          const GraphicsCapabilities& capabilities) {
    return StageValidated(Validate(std::move(settings), capabilities));
}

GraphicsSettingsValidation GraphicsSettingsService::StageValidated(
    GraphicsSettingsValidation validation) {
    // A rejected validation leaves pending_ as it was, including a change staged earlier.
    if (validation.Accepted()) {
        pending_ = validation.Settings;
    }
    return validation;
}

bool GraphicsSettingsService::ApplyPending() {
    if (!pending_) {
        return false;
    }
    current_ = *pending_;
    // Emptied so that a second call returns false and does not apply the same change again.
    pending_.reset();
    return true;
}

void GraphicsSettingsService::ConfirmCurrent() {
    lastKnownGood_ = current_;
}

void GraphicsSettingsService::Rollback() {
    current_ = lastKnownGood_;
    pending_.reset();
}

}  // namespace Fast::Tavro
