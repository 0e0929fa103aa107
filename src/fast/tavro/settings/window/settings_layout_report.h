#pragma once

#include <optional>
#include <string>
#include <vector>

// Where the settings window drew the items it names: tests and diagnostics find a category, tab or
// status line there, and whether it is in view. With TAVRO_SETTINGS_LAYOUT_REPORT naming a file, the
// window writes each frame's report there (JSON, replaced whole) whenever it differs from the last.

namespace SettingsUi {

struct LayoutRect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

struct LayoutItem {
    std::string name;
    std::string text;  // what a status line says; empty for the rest
    LayoutRect rect;
    // The part of the item inside every region around it; none when it is scrolled or clipped away.
    std::optional<LayoutRect> visible;
};

struct LayoutReport {
    float width = 0.0f, height = 0.0f;  // the display
    float fontSize = 0.0f;
    std::vector<LayoutItem> items;

    const LayoutItem* Find(const std::string& name) const;
};

// Around one frame of the settings window's contents.
void BeginLayoutReport();
void EndLayoutReport();
// Names the item drawn last, with the text it shows when that is worth reading back.
void ReportItem(const std::string& name, const std::string& text = {});
// Names a region drawn in a window of its own (a notice), whole in view.
void ReportRegion(const std::string& name, const LayoutRect& rect, const std::string& text = {});
// The report of the last frame ended.
const LayoutReport& LastLayoutReport();

}  // namespace SettingsUi
