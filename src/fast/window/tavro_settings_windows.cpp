#include "fast/window/tavro_settings_windows.h"

#include <algorithm>

#include <imgui.h>

#include "fast/tavro/settings/display_confirmation.h"
#include "fast/tavro/settings/graphics_settings_previews.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/host_notice.h"
#include "fast/tavro/settings/unified_settings_requests.h"
#include "fast/window/settings_footer.h"
#include "fast/window/menu_scale.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/Frontend.h"

namespace Fast {

namespace {

constexpr ImGuiWindowFlags kSettingsWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                                  ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;

void SetShown(Vorn::GuiWindow& window, bool shown) {
    if (window.IsVisible() != shown) window.SetVisibility(shown);
}

}  // namespace

// A notice outlives the window: it goes back to its corner.
TavroGraphicsSettingsWindow::~TavroGraphicsSettingsWindow() { Tavro::KeepHostNoticeBelow(0.0f); }

void TavroGraphicsSettingsWindow::Draw() {
    if (Tavro::TakeUnifiedSettingsRequest()) SetShown(*this, true);
    if (Tavro::TakeUnifiedSettingsToggleRequest()) SetShown(*this, !IsVisible());
    Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
    if (!IsVisible()) {
        Tavro::KeepHostNoticeBelow(0.0f);
        runtime.SavePending();
        if (mContents) mContents->Closed();
        Tavro::EndGraphicsSettingsPreviews();
        return;
    }

    SondrelFrontend::SettingsNav.Begin(false);
    // A slider being dragged saves once it is let go.
    if (!ImGui::IsAnyItemActive()) runtime.SavePending();

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    {
        const ScopedMenuScale menu(MenuScale(viewport->WorkSize.y), &SondrelFrontend::BlueStyle);
        ImGui::SetNextWindowPos(viewport->WorkPos, ImGuiCond_Always, ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(viewport->WorkSize, ImGuiCond_Always);
        if (ImGui::Begin("Velluna Sondrel / Settings", nullptr, kSettingsWindowFlags)) {
            DrawElement();
        }
        ImGui::End();
    }
    SondrelFrontend::SettingsNav.End();
    if (SondrelFrontend::SettingsNav.CloseRequested()) SetShown(*this, false);
    if (!IsVisible()) {
        Tavro::KeepHostNoticeBelow(0.0f);
        Tavro::EndGraphicsSettingsPreviews();
    }
}

void TavroGraphicsSettingsWindow::DrawElement() {
    ImGui::SetWindowFontScale(1.0f);
    ImGui::TextColored(ImGui::GetStyle().Colors[18], "Velluna Sondrel");
    ImGui::SameLine();
    ImGui::TextUnformatted(" / Settings");
    const float fontSize = ImGui::GetFontSize();
    ImGui::SameLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowWidth() - 8.0f * fontSize));
    if (ImGui::Button(SondrelFrontend::StartupVisible ? "Back" : "Resume", ImVec2(6.0f * fontSize, 0.0f))) {
        SetShown(*this, false);
    }
    ImGui::TextDisabled("F1 or Control + comma: settings");
    ImGui::Separator();
    // A notice shown meanwhile stands below the header, leaving the title and the button uncovered.
    Tavro::KeepHostNoticeBelow(ImGui::GetCursorScreenPos().y);
    ImGui::BeginChild("##UnifiedContents", ImVec2(0.0f, -2.2f * fontSize));
    if (!mContentsMade) {
        mContents = Tavro::CreateGraphicsSettingsWindowContents();
        mContentsMade = true;
    }
    if (mContents) mContents->Draw();
    ImGui::EndChild();
    ImGui::Spacing();
    // The footer never claims a save that failed; the page of the change says more.
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const std::shared_ptr<Vorn::Config> config = context != nullptr ? context->GetConfig() : nullptr;
    DrawSettingsFooter(config.get(), [&config] {
        // A graphics block the file refused is not in the document: the runtime stores it again, and with it
        // the whole file.
        Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
        if (runtime.SaveState() == Tavro::GraphicsSettingsSaveState::Failed) {
            runtime.RetrySave();
        } else {
            config->Save();
        }
    });
}

void TavroDisplayConfirmationWindow::Draw() {
    const bool waiting = Tavro::GraphicsSettingsRuntime::Instance().PresentationStatus().State ==
                         Tavro::PresentationTransactionState::AwaitingConfirmation;
    SetShown(*this, waiting);
    Tavro::DrawDisplayConfirmation();
}

void TavroHostNoticeWindow::Draw() {
    const bool active = Tavro::HostNoticeActive();
    SetShown(*this, active);
    if (!active) return;
    // In the settings window's font and sizes, which follow the player's Menu size.
    const ScopedMenuScale menu(MenuScale(ImGui::GetMainViewport()->WorkSize.y));
    Tavro::DrawHostNotice();
}

}  // namespace Fast
