/*
 * Keeps a failed save visible on its settings page and lets the user run it again. One class holds
 * a finished line with a retry callback; the other remembers, per page number, the last change and
 * its file, and asks the configuration for the error at each draw. Both draw through the same
 * failure line.
 */
#include "fast/tavro/settings/window/settings_save_status.h"

#include <utility>

#include <imgui.h>

#include "fast/tavro/settings/window/settings_layout_report.h"
#include "vorn/config/Config.h"

namespace Fast::Tavro {

bool DrawSaveFailureLine(const std::string& text, const char* retryLabel) {
    ImGui::TextWrapped("%s", text.c_str());
    SettingsUi::ReportItem("status/save failure", text);
    const bool retry = ImGui::Button(retryLabel);
    SettingsUi::ReportItem(std::string("button/") + retryLabel);
    return retry;
}

bool PageSaveFailure::Save(std::string lead, std::function<std::string()> attempt) {
    std::string reason = attempt();
    if (reason.empty()) {
        Clear();
        return true;
    }
    // Built while `lead` is still whole, because the capture below moves it away. The callback
    // keeps its own copies and hands copies on, so it can be pressed again after another failure.
    // It also captures `this`, so the object must stay at its address while a retry is stored.
    std::string line = lead + reason;
    Fail(std::move(line), [this, lead = std::move(lead), attempt = std::move(attempt)] { Save(lead, attempt); });
    return false;
}

void PageSaveFailure::Fail(std::string line, std::function<void()> retry) {
    line_ = std::move(line);
    retry_ = std::move(retry);
}

void PageSaveFailure::Clear() {
    line_.clear();
    retry_ = nullptr;
}

void PageSaveFailure::Draw() {
    if (!Failed()) return;
    // Copied: the retry replaces or clears what it was called from.
    if (DrawSaveFailureLine(line_, "Retry saving")) {
        const std::function<void()> retry = retry_;
        retry();
    }
    ImGui::Separator();
}

bool SettingsSaveStatus::Save(int page, Vorn::Config& config, const std::string& what) {
    // Noted before the attempt: a failure leaves the entry for Draw, and a success erases it along
    // with those of other pages for the same file.
    unsaved_[page] = Unsaved{config.GetPath(), what};
    if (!config.Save()) return false;
    Saved(config.GetPath());
    return true;
}

void SettingsSaveStatus::Saved(const std::string& file) {
    std::erase_if(unsaved_, [&file](const auto& entry) { return entry.second.file == file; });
}

void SettingsSaveStatus::Draw(int page, Vorn::Config* config) {
    if (config == nullptr) return;
    const std::string reason = config->LastSaveError();
    // Another writer of the file saved it since.
    if (reason.empty()) {
        Saved(config->GetPath());
        return;
    }
    const auto found = unsaved_.find(page);
    if (found == unsaved_.end() || found->second.file != config->GetPath()) return;
    // Copied: the Retry replaces the entry.
    const std::string what = found->second.what;
    if (DrawSaveFailureLine(what + " applied, but could not be saved: " + reason, "Retry saving")) {
        Save(page, *config, what);
    }
    ImGui::Separator();
}

}  // namespace Fast::Tavro
