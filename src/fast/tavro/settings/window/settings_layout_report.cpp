/*
 * Records where the settings window drew its named items during a frame and publishes the result
 * when the frame ends. BeginLayoutReport empties the report being drawn, ReportItem and
 * ReportRegion append to it, and EndLayoutReport copies it to the one LastLayoutReport returns, so
 * readers get a finished frame. If an environment variable names a file, the report also goes
 * there as JSON.
 */
#include "fast/tavro/settings/window/settings_layout_report.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <imgui.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "fast/tavro/settings/settings_item_report.h"
#include "platform/durable_replace.h"

namespace SettingsUi {

namespace {

// Drawn on the main thread only.
LayoutReport gLayoutDrawing;
LayoutReport gLayoutLast;
// The text last passed to the writer, kept so that an unchanged layout does not touch the file
// again.
std::string gLayoutWritten;

nlohmann::json LayoutRectJson(const LayoutRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// An item out of view stays in the list with a null visible rectangle, which tells it apart from
// one that was not drawn.
std::string LayoutReportText(const LayoutReport& report) {
    nlohmann::json items = nlohmann::json::array();
    for (const LayoutItem& item : report.items) {
        items.push_back({{"name", item.name},
                         {"text", item.text},
                         {"rect", LayoutRectJson(item.rect)},
                         {"visible", item.visible ? LayoutRectJson(*item.visible) : nlohmann::json(nullptr)}});
    }
    const nlohmann::json document = {{"schema", "tavro.settings_layout.v1"},
                                     {"display", {report.width, report.height}},
                                     {"font_size", report.fontSize},
                                     {"items", std::move(items)}};
    return document.dump();
}

// A failure is only logged. The caller remembers the text either way, so a bad path does not log
// again until the layout changes.
void WriteLayoutReport(const std::filesystem::path& target, const std::string& text) {
    tavro_platform::ReplacementFailure failure;
    if (tavro_platform::ReplaceFileContents(target, {text}, &failure)) return;
    SPDLOG_WARN("{}", tavro_platform::DescribeReplacementFailure("settings layout report", failure));
}

}  // namespace

// Returns the first item of that name, or null. The pointer goes into the items vector and is good
// only until that vector changes.
const LayoutItem* LayoutReport::Find(const std::string& name) const {
    const auto found = std::find_if(items.begin(), items.end(), [&](const LayoutItem& item) { return item.name == name; });
    return found == items.end() ? nullptr : &*found;
}

void BeginLayoutReport() {
    // The pages of lower layers name their items through the settings' reporter.
    Fast::Tavro::SetSettingsItemReporter(&ReportItem);
    gLayoutDrawing.items.clear();
    const ImGuiIO& io = ImGui::GetIO();
    gLayoutDrawing.width = io.DisplaySize.x;
    gLayoutDrawing.height = io.DisplaySize.y;
    gLayoutDrawing.fontSize = ImGui::GetFontSize();
}

void ReportItem(const std::string& name, const std::string& text) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    LayoutItem item{name, text, {min.x, min.y, max.x, max.y}, std::nullopt};
    // The draw list's clip rectangle is the window's own, cut by every window around it.
    const ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 clipMin = list->GetClipRectMin();
    const ImVec2 clipMax = list->GetClipRectMax();
    const LayoutRect visible{std::max(min.x, clipMin.x), std::max(min.y, clipMin.y), std::min(max.x, clipMax.x),
                             std::min(max.y, clipMax.y)};
    // An item from y 100 to 140 under a clip ending at 120 is visible from 100 to 120. Under a
    // clip starting at 150, top 150 lies below bottom 140, so nothing is stored.
    if (visible.left < visible.right && visible.top < visible.bottom) item.visible = visible;
    gLayoutDrawing.items.push_back(std::move(item));
}

void ReportRegion(const std::string& name, const LayoutRect& rect, const std::string& text) {
    gLayoutDrawing.items.push_back({name, text, rect, rect});
}

void EndLayoutReport() {
    gLayoutLast = gLayoutDrawing;
    // Read once, on the first call; later changes to the variable have no effect. Unset or empty
    // turns off the file but not the report in memory.
    static const char* const target = std::getenv("TAVRO_SETTINGS_LAYOUT_REPORT");
    if (target == nullptr || *target == '\0') return;
    std::string text = LayoutReportText(gLayoutLast);
    if (text == gLayoutWritten) return;
    WriteLayoutReport(target, text);
    gLayoutWritten = std::move(text);
}

const LayoutReport& LastLayoutReport() { return gLayoutLast; }

}  // namespace SettingsUi
