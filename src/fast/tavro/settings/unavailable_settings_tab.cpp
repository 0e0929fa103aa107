/*
 * Supplies a settings tab that shows one fixed line of text, made through a factory so that the
 * class itself stays private to this file.
 */
#include "fast/tavro/settings/unavailable_settings_tab.h"

#include <imgui.h>

namespace Fast::Tavro {

namespace {

class UnavailableSettingsTab : public GraphicsSettingsPanelTab {
public:
    UnavailableSettingsTab(const char* label, const char* group, const char* line)
        : label_(label), group_(group), line_(line) {}

    const char* Label() const override { return label_; }
    const char* Group() const override { return group_; }
    // Drawn without formatting, so a percent sign in the line is shown as it is.
    void Draw() override { ImGui::TextUnformatted(line_); }

private:
    // Borrowed pointers: the tab neither copies nor frees the texts.
    const char* label_;
    const char* group_;
    const char* line_;
};

}  // namespace

std::shared_ptr<GraphicsSettingsPanelTab> CreateUnavailableSettingsTab(const char* label, const char* group,
                                                                       const char* line) {
    return std::make_shared<UnavailableSettingsTab>(label, group, line);
}

}  // namespace Fast::Tavro
