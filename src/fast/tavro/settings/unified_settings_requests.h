#pragma once

namespace Fast::Tavro {

// Requests to show or to toggle the settings window, posted anywhere on the main thread and taken by
// the window once per frame. Each Take returns whether a request was pending and clears it.
void RequestUnifiedSettings();
void RequestUnifiedSettingsToggle();
bool TakeUnifiedSettingsRequest();
bool TakeUnifiedSettingsToggleRequest();

}  // namespace Fast::Tavro
