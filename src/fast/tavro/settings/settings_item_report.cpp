/*
 * Forwards item names and texts to one process-wide reporter pointer; a later install replaces it,
 * and installing null silences reports.
 */
#include "fast/tavro/settings/settings_item_report.h"

namespace Fast::Tavro {

namespace {

SettingsItemReporter gReporter = nullptr;

}  // namespace

void SetSettingsItemReporter(SettingsItemReporter reporter) { gReporter = reporter; }

void ReportSettingsItem(const std::string& name, const std::string& text) {
    if (gReporter != nullptr) gReporter(name, text);
}

}  // namespace Fast::Tavro
