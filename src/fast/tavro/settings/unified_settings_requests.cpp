/*
 * Holds two independent one-shot flags between whoever asks for the window and whoever shows it.
 * Several requests before a Take merge into one, so two toggles posted in one frame count as a
 * single toggle.
 */
#include "fast/tavro/settings/unified_settings_requests.h"

#include <atomic>

namespace Fast::Tavro {

namespace {

std::atomic<bool> gUnifiedSettingsRequested{false};
std::atomic<bool> gUnifiedSettingsToggleRequested{false};

}  // namespace

void RequestUnifiedSettings() { gUnifiedSettingsRequested.exchange(true); }

void RequestUnifiedSettingsToggle() { gUnifiedSettingsToggleRequested.exchange(true); }

bool TakeUnifiedSettingsRequest() { return gUnifiedSettingsRequested.exchange(false); }

bool TakeUnifiedSettingsToggleRequest() { return gUnifiedSettingsToggleRequested.exchange(false); }

}  // namespace Fast::Tavro
