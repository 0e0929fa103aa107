#pragma once

#include <vector>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_issue.h"

namespace Fast::Tavro {

// What every reader of the "Graphics" document returns.
struct GraphicsSettingsLoadResult {
    GraphicsSettings Settings;
    std::vector<GraphicsSettingsIssue> Issues;  // in the order found
    // The settings come from a stored block (of any content) or from a migration.
    bool Loaded = false;
    // What is stored differs from what would be written now: the block should be rewritten.
    bool Changed = false;
    // The block was written by a newer schema and left unread; it must not be overwritten.
    bool PreservedNewerSchema = false;
    // The settings were built from the older "Window"/"CVars" keys.
    bool Migrated = false;
};

}  // namespace Fast::Tavro
