/*
 * Moves keyboard and gamepad focus in the settings window between the category list and the page.
 * NavigationBegin has to run first in a frame and turns back, left and right presses into
 * requests; CategoriesDrawn, called while the category window is current, carries out the one for
 * the list; NavigationEnd records what the next NavigationBegin needs. The state they share is in
 * the SettingsNavigation passed in. The page and close requests are set here but not acted on
 * here.
 */
#include <imgui.h>
#include <imgui_internal.h>

#include "tavro_native/launcher/frontend/sondrel_frontend.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/gui/ImGuiCompat.h"

namespace SondrelFrontend::Screens {

namespace {

using Vorn::ImGuiCompat::IsKeyPressed;
using Vorn::ImGuiCompat::NamedKey;

constexpr std::int32_t kCategoriesZone = 0;
constexpr std::int32_t kPageZone = 1;

bool Within(ImGuiWindow* window, ImGuiWindow* area) {
    // The last argument makes ImGui follow popups to the window that opened them, so a combo list
    // opened from the page still counts as the page.
    return window != nullptr && area != nullptr && (window == area || ImGui::IsWindowChildOf(window, area, true));
}

// When the focus is in neither window, the zone keeps its last value.
void TrackZone(SettingsNavigation& navigation) {
    ImGuiWindow* focused = ImGui::GetCurrentContext()->NavWindow;
    if (Within(focused, navigation.CategoriesWindow)) {
        navigation.Zone = kCategoriesZone;
    } else if (Within(focused, navigation.PageWindow)) {
        navigation.Zone = kPageZone;
    }
}

bool AnyPopupOpen() { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopup); }

// No key repeat: a held key counts once, so holding back does not first leave the page and then
// close the window.
bool Pressed(NamedKey key) { return IsKeyPressed(key, false); }

}  // namespace

void NavigationBegin(SettingsNavigation& navigation, bool force) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // Without force, navigation is on only while ImGui's latest navigation input came from a
    // gamepad.
    navigation.Active = force || g.NavInputSource == ImGuiInputSource_Gamepad;
    navigation.FocusCategoriesRequest = false;
    navigation.FocusPageRequest = false;
    navigation.CloseRequest = false;
    if (!navigation.Active) return;

    const std::int32_t frame = ImGui::GetFrameCount();
    // An inactive frame returns above without updating LastFrame, so any pause shows as a gap:
    // after frame 100, frame 101 continues and frame 105 starts again.
    if (navigation.LastFrame + 1 != frame) {
        // Navigation starts again (or the window was away): back to the category list.
        navigation.FocusCategoriesRequest = true;
        navigation.Zone = kCategoriesZone;
        navigation.PopupWasOpen = false;
        navigation.ItemWasActive = false;
    }
    navigation.LastFrame = frame;
    TrackZone(navigation);

    // A popup or an edit takes the back button for itself, also on the frame it ends.
    const bool busy = navigation.PopupWasOpen || navigation.ItemWasActive || ImGui::IsAnyItemActive() || AnyPopupOpen();
    if (Pressed(NamedKey::Escape) || Pressed(NamedKey::GamepadFaceRight)) {
        if (busy) return;
        if (navigation.Zone == kPageZone) {
            navigation.FocusCategoriesRequest = true;
        } else {
            navigation.CloseRequest = true;
        }
        // Drops the move ImGui may have queued for the same press, which would otherwise shift the
        // focus a second time.
        ImGui::NavMoveRequestCancel();
        return;
    }
    if (busy) return;
    if (navigation.Zone == kPageZone && (Pressed(NamedKey::LeftArrow) || Pressed(NamedKey::GamepadDpadLeft))) {
        navigation.FocusCategoriesRequest = true;
        ImGui::NavMoveRequestCancel();
    } else if (navigation.Zone == kCategoriesZone &&
               (Pressed(NamedKey::RightArrow) || Pressed(NamedKey::GamepadDpadRight))) {
        navigation.FocusPageRequest = true;
        ImGui::NavMoveRequestCancel();
    }
}

void NavigationEnd(SettingsNavigation& navigation) {
    if (!navigation.Active) return;
    TrackZone(navigation);
    // ImGui can close a popup at the start of the next frame, before NavigationBegin looks. This
    // record still marks that frame as busy, so a single back press does not close the popup and
    // leave the page as well.
    navigation.PopupWasOpen = AnyPopupOpen();
    navigation.ItemWasActive = ImGui::IsAnyItemActive();
}

void CategoriesDrawn(SettingsNavigation& navigation, float y) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    navigation.CategoriesWindow = window;
    // Without the id of a selected item there is nothing to focus.
    if (!navigation.Active || !navigation.FocusCategoriesRequest || navigation.SelectedCategoryItem == 0) return;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGui::NavMoveRequestCancel();
    ImGui::FocusWindow(window);
    ImGui::SetFocusID(navigation.SelectedCategoryItem, window);
    // Shows the focus frame and ignores the resting mouse pointer, even if the mouse was used
    // last.
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
    const float top = ImGui::GetScrollY();
    const float visible = window->InnerRect.GetHeight();
    // Scrolls only when the row is out of view. y counts from the top of the content, while ImGui
    // expects a position relative to the window, hence y - top; 0.5 puts the row in the middle.
    // With top 200 and visible 300, a row at 620 lies past 500 and 420 is passed.
    if (y < top || y > top + visible) ImGui::SetScrollFromPosY(y - top, 0.5f);
    navigation.Zone = kCategoriesZone;
    navigation.FocusCategoriesRequest = false;
}

}  // namespace SondrelFrontend::Screens
