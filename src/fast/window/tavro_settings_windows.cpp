#include "fast/window/tavro_settings_windows.h"

#include <algorithm>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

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

// Escape closes a list (a combo) open in the window, as a click beside it does. With keyboard
// navigation on, ImGui closes it itself while it starts the frame.
void CloseListOnEscape() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if ((ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) != 0 || g.OpenPopupStack.Size == 0) return;
    const int escape = ImGui::GetKeyIndex(ImGuiKey_Escape);
    if (escape < 0 || !ImGui::IsKeyPressed(escape, false)) return;
    const ImGuiWindow* list = g.OpenPopupStack.back().Window;
    // A modal prompt (keep the display change?) asks for an answer.
    if (list != nullptr && (list->Flags & ImGuiWindowFlags_Modal) != 0) return;
    ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
}

}  // namespace

// A program that ends while a field is being typed into keeps what it holds.
TavroGraphicsSettingsWindow::~TavroGraphicsSettingsWindow() { StoreEdits(); }

void TavroGraphicsSettingsWindow::StoreEdits() {
    if (mContents) mContents->Closed();
}

void TavroGraphicsSettingsWindow::TakeRequests() {
    if (Tavro::TakeUnifiedSettingsRequest()) SetShown(*this, true);
    if (Tavro::TakeUnifiedSettingsToggleRequest()) SetShown(*this, !IsVisible());
}

void TavroGraphicsSettingsWindow::Draw() {
    TakeRequests();
    Tavro::GraphicsSettingsRuntime& runtime = Tavro::GraphicsSettingsRuntime::Instance();
    if (!IsVisible()) {
        runtime.SavePending();
        StoreEdits();
        Tavro::EndGraphicsSettingsPreviews();
        return;
    }

    SondrelFrontend::SettingsNav.Begin(false);
    CloseListOnEscape();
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
    if (!IsVisible()) Tavro::EndGraphicsSettingsPreviews();
}

void TavroGraphicsSettingsWindow::DrawElement() {
    ImGui::SetWindowFontScale(1.0f);
    const float fontSize = ImGui::GetFontSize();
    const char* button = SondrelFrontend::StartupVisible ? "Back" : "Resume";
    const float buttonWidth = 6.0f * fontSize;
    ImGui::TextColored(ImGui::GetStyle().Colors[18], "Velluna Sondrel");
    ImGui::SameLine();
    ImGui::TextUnformatted(" / Settings");
    // The button stands at the right end of the title's line, or below the title where the window is too
    // narrow for both.
    const float buttonX = ImGui::GetWindowWidth() - 8.0f * fontSize;
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() > buttonX) ImGui::NewLine();
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), buttonX));
    if (ImGui::Button(button, ImVec2(buttonWidth, 0.0f))) SetShown(*this, false);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("F1 or Control + comma: settings");
    ImGui::PopTextWrapPos();
    ImGui::Separator();

    // Below the pages the footer has room of its own, so that it covers no control and is read whole.
    // The pages show the host's notices in room they keep below the page; without pages, the window keeps
    // that room above the footer.
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const std::shared_ptr<Vorn::Config> config = context != nullptr ? context->GetConfig() : nullptr;
    if (!mContentsMade) {
        mContents = Tavro::CreateGraphicsSettingsWindowContents();
        mContentsMade = true;
    }
    const float width = ImGui::GetContentRegionAvail().x;
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    const std::vector<Tavro::HostNoticeLine> notices =
        mContents ? std::vector<Tavro::HostNoticeLine>{} : Tavro::ShownHostNotices();
    const Tavro::HostNoticeSize noticeSize = Tavro::MeasureHostNotices(notices, width);
    float below = std::max(2.0f * spacing + SettingsFooterHeight(config.get(), width), 2.2f * fontSize);
    if (!notices.empty()) below += noticeSize.height + spacing;
    ImGui::BeginChild("##UnifiedContents", ImVec2(0.0f, -below));
    if (mContents) mContents->Draw();
    ImGui::EndChild();
    if (!notices.empty()) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        Tavro::DrawHostNotices(notices, at.x, at.y, width);
        ImGui::Dummy(ImVec2(noticeSize.width, noticeSize.height));
    }
    ImGui::Spacing();
    // The footer never claims a save that failed; the page of the change says more.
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
    const std::shared_ptr<TavroGraphicsSettingsWindow> settings = mSettings.lock();
    if (settings) settings->TakeRequests();
    const bool active = Tavro::HostNoticeActive() && !(settings && settings->IsVisible());
    SetShown(*this, active);
    if (!active) return;
    // In the settings window's font and sizes, which follow the player's Menu size.
    const ScopedMenuScale menu(MenuScale(ImGui::GetMainViewport()->WorkSize.y));
    Tavro::DrawHostNotice();
}

}  // namespace Fast
