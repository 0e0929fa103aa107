#pragma once

namespace SondrelFrontend {

// The on/off switch of the settings pages: a framed row with the label on the left and a track with
// its knob near the right edge. Flips *value and returns true on the frame it is clicked.
bool Toggle(const char* label, bool* value);

}  // namespace SondrelFrontend
