#pragma once

// Tooltips whose text wraps inside the display: a long one breaks into lines instead of running past
// the window's edge, where it would be cut off.
namespace Vorn {

// Opens a tooltip for text drawn until EndWrappedTooltip, wrapped at the given number of font sizes
// or the display's width, whichever is less.
void BeginWrappedTooltip(float lineFontSizes = 35.0f);
void EndWrappedTooltip();
// The text alone as a tooltip.
void WrappedTooltip(const char* text);
// The text as a tooltip while the last item is hovered; `hoveredFlags` are ImGuiHoveredFlags.
void ItemTooltip(const char* text, int hoveredFlags = 0);

}  // namespace Vorn
