/*
 * Runs the keep-or-revert modal as a small per-frame state machine driven by PresentationStatus.
 * The popup is opened when the state turns to AwaitingConfirmation, and is drawn until a button is
 * pressed or the state changes elsewhere. The buttons only pass the decision to the runtime, which
 * owns the transaction and the remaining time.
 */
#include "fast/tavro/settings/display_confirmation.h"

#include <algorithm>
#include <cstdint>

#include <imgui.h>

#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast::Tavro {

namespace {

// Serves as both window title and ImGui popup ID, so the query, open and begin calls have to share
// it.
constexpr const char* kPopup = "Keep display settings?";

}  // namespace

void DrawDisplayConfirmation() { DrawDisplayConfirmation(GraphicsSettingsRuntime::Instance()); }

void DrawDisplayConfirmation(GraphicsSettingsRuntime& runtime) {
    const bool awaiting = runtime.PresentationStatus().State == PresentationTransactionState::AwaitingConfirmation;
    const bool open = ImGui::IsPopupOpen(kPopup);
    if (awaiting && !open) {
        // A popup that is still open after the wait has ended does not return early: the modal
        // must begin once more so that the last branch can close it.
        ImGui::OpenPopup(kPopup);
    } else if (!awaiting && !open) {
        return;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(0.0f, 0.0f),
        ImVec2(std::max(viewport->WorkSize.x - 16.0f, 240.0f), viewport->WorkSize.y - 16.0f));
    if (!ImGui::BeginPopupModal(kPopup, nullptr,
                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                    ImGuiWindowFlags_NoSavedSettings)) {
        return;
    }
    if (runtime.PresentationStatus().State == PresentationTransactionState::AwaitingConfirmation) {
        // Reported only once the modal is being drawn, and before RemainingMs is read for the text
        // below.
        runtime.PresentationConfirmationVisible();
        const GraphicsDisplayMetrics metrics = runtime.DisplayMetrics();
        if (metrics.OutputWidth != 0) ImGui::Text("Output: %u x %u", metrics.OutputWidth, metrics.OutputHeight);
        // Whole seconds, rounded up.
        const std::uint64_t remainingMs = runtime.PresentationStatus().RemainingMs;
        // 1 ms gives (1 + 999) / 1000 = 1 and 1001 ms gives 2, so 0 appears only when no time is
        // left.
        ImGui::Text("Reverting in %u seconds", static_cast<unsigned>((remainingMs + 999u) / 1000u));
        if (ImGui::Button("Keep display settings")) {
            runtime.ConfirmPresentation();
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::Button("Revert display settings")) {
            runtime.RollbackPresentation();
            ImGui::CloseCurrentPopup();
        }
    } else {
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace Fast::Tavro
