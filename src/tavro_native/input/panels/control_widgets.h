#pragma once

// The small widgets of the Controls page: the action filter, the display form of stored names, and
// sliders and lists drawn as a label line over a full-width control.

#include <string>

namespace TavroNativeGame::ControlWidgets {

// True for an empty filter, or when the filter occurs in the text ignoring ASCII letter case.
bool Contains(const std::string& text, const char* filter);

// The words of a stored name for the player: "right_stick" shows as "Right Stick".
std::string DisplayName(const char* name);

// Each draws the label up to any "##" as text, then the widget under "##<label>"; true on a change.
bool SliderFloat(const char* label, float* value, float min, float max, const char* format, int flags = 0);
bool SliderInt(const char* label, int* value, int min, int max, const char* format);
bool Combo(const char* label, int* value, const char* const items[], int count);

// A line of text with the rule under it, for sections inside a page.
void SeparatorText(const char* text);
void DisabledText(const char* text);
void WrappedText(const char* text);

}  // namespace TavroNativeGame::ControlWidgets
