/*
 * Decides whether a validation result is accepted: a single issue not marked Corrected is enough
 * to refuse it.
 */
#include "fast/tavro/settings/graphics_settings_validation.h"

#include <algorithm>

namespace Fast::Tavro {

bool GraphicsSettingsValidation::Accepted() const {
    return std::all_of(Issues.begin(), Issues.end(),
                       [](const GraphicsSettingsIssue& issue) { return issue.Corrected; });
}

}  // namespace Fast::Tavro
