#pragma once

#include "fast/tavro/settings/window/settings_page_rules.h"

namespace Fast::Tavro {

// One entry of a checked list inside an open combo: drawn disabled when refused, with the refusing
// issues as a tooltip while hovered. True when an offered entry was picked.
bool DrawCheckedOption(const char* label, bool selected, const SettingsOptionCheck& check);

// Sliders and drag fields whose typed values pass ClampTypedValue before they reach the field.
// Each is true when the field changed.
bool SliderSetting(const char* label, float& field, float min, float max, const char* format, int flags = 0);
bool DragSetting(const char* label, float& field, float speed, float min, float max, const char* format);
bool SliderIntSetting(const char* label, int value, int min, int max, int& out);

// A plain combo over labels writing the index; true when a new item was picked.
bool ComboSetting(const char* label, int& index, const char* const* items, int count);

}  // namespace Fast::Tavro
