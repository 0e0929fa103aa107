// The widgets of the Save states page and its browser popup.

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>
#include <utility>

#include <imgui.h>

#include "tavro_native/savestate/native_a32_savestate_io.h"
#include "tavro_native/savestate/savestate_panel.h"

namespace TavroNativeGame {
namespace {

namespace fs = std::filesystem;

const ImVec4 kErrorColor(1.0f, 0.45f, 0.4f, 1.0f);
// Upper limit for the table's height; longer listings scroll.
constexpr int kVisibleStateRows = 8;

void SeparatorText(const char* text) {
    ImGui::Spacing();
    ImGui::TextUnformatted(text);
    ImGui::Separator();
}

// A wrap position of 0 wraps at the edge of the window. The text is drawn unformatted because
// paths and error messages may contain a percent sign.
void WrappedText(const std::string& text) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

void ErrorText(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorColor);
    WrappedText(text);
    ImGui::PopStyleColor();
}

// A button that reports no press while disabled.
bool Button(const char* label, bool enabled) {
    // The disabled scope has to be closed whatever the button returns, so the result is stored
    // first.
    ImGui::BeginDisabled(!enabled);
    const bool pressed = ImGui::Button(label);
    ImGui::EndDisabled();
    return pressed && enabled;
}

// File times use their own clock, so the value is converted to system time before it is broken
// into local fields. A failed conversion gives empty text.
std::string LocalTimeText(fs::file_time_type time) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(time));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return {};
    char text[32];
    // strftime returns the length without the terminator, which serves as the string's length;
    // this format needs 19 characters of the 32 for a four-digit year.
    return std::string(text, std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local));
}

// The title is also the popup's ImGui ID, so opening, testing and beginning the popup must all use
// the same text.
const char* BrowserTitle(SavestateBrowseMode mode) {
    return mode == SavestateBrowseMode::Folder ? "Choose the save-state folder" : "Choose a save state";
}

}  // namespace

// The library must not be null: Draw uses it without a check.
SavestatePanel::SavestatePanel(std::shared_ptr<SavestateLibrary> library_) : library(std::move(library_)) {}

// The browser comes last, so a Browse press in the sections above opens the popup within the same
// call. With a fixed file there is no folder to list, and the listing is left out.
void SavestatePanel::Draw() {
    // Fixed at construction: read without the library's lock.
    const bool fixedFile = !library->QuickStatePath().empty();
    DrawSave(fixedFile);
    DrawLoad(fixedFile);
    if (!fixedFile) DrawListing();
    DrawStatus();
    if (browseMode != BrowseMode::None) DrawBrowser();
}

void SavestatePanel::DrawSave(bool fixedFile) {
    SeparatorText("Save");
    // The second field asks for settings as well; it is the one difference from the Shift+F5
    // button. The press only hands over a request, and its result shows up later through
    // DrawStatus.
    if (ImGui::Button("Save state (F5)")) library->Request({SavestateRequestKind::Save, false, {}});
    ImGui::SameLine();
    if (ImGui::Button("Save state + settings (Shift+F5)")) library->Request({SavestateRequestKind::Save, true, {}});
    WrappedText("A save state holds the game moment only and loads with any resolution and settings. \"+ settings\" "
                "also stores graphics, TopScreen, controls and language.");
    // A fixed file makes the folder controls below meaningless, so the section ends here.
    if (fixedFile) {
        WrappedText("Fixed file (--quick-state): " + SavestatePathText(library->QuickStatePath()));
        return;
    }
    const bool usingDefault = library->UsingDefaultDirectory();
    WrappedText("Folder: " + SavestatePathText(library->Directory()) + (usingDefault ? " (default)" : ""));
    // The part after ## is not displayed; it only keeps the widget's ID distinct.
    if (ImGui::Button("Browse...##SavestateFolder")) OpenBrowser(BrowseMode::Folder, library->Directory());
    ImGui::SameLine();
    if (Button("Use default folder", !usingDefault)) {
        // An empty path selects the default folder. Resetting the listing time stops the old
        // listing from counting as recent.
        library->SetDirectory({}, &folderError);
        listedAt = {};
    }
    if (!folderError.empty()) ErrorText(folderError);
}

void SavestatePanel::DrawLoad(bool fixedFile) {
    SeparatorText("Load");
    const std::optional<fs::path> last = library->LastState();
    // Both no value and an empty path mean that there is nothing to load; later uses of `last`
    // depend on this test.
    const bool hasLast = last && !last->empty();
    ImGui::Text("Last state: %s", hasLast ? SavestatePathText(last->filename()).c_str() : "none yet");
    if (Button("Load last state (F8)", hasLast)) library->Request({SavestateRequestKind::Load, false, {}});
    ImGui::SameLine();
    if (Button("Load last state + settings (Shift+F8)", hasLast)) {
        library->Request({SavestateRequestKind::Load, true, {}});
    }
    WrappedText("\"+ settings\" applies the settings stored in the state, except the display mode (window, monitor, "
                "output size, refresh rate), which stays as it is.");
    if (Button("Choose a state file...", !fixedFile)) {
        // Starts beside the last state when there is one, since other states are likely to be in
        // the same folder.
        OpenBrowser(BrowseMode::File, hasLast ? last->parent_path() : library->Directory());
    }
}

void SavestatePanel::DrawListing() {
    SeparatorText("States in this folder");
    // Runs on each draw, but the folder is read again only when SavestateListingDue says so.
    RefreshListing(false);
    std::uint64_t total = 0;
    std::size_t states = 0;
    for (const SavestateEntry& entry : listing) {
        // Files that do not read as states stay out of both figures: five entries with two
        // problems give 3 states and a note about 2 other files.
        if (!entry.problem.empty()) continue;
        total += entry.size;
        ++states;
    }
    std::string summary =
        std::to_string(states) + (states == 1 ? " state, " : " states, ") + FormatSavestateSize(total);
    if (const std::size_t others = listing.size() - states; others != 0) {
        summary += " (" + std::to_string(others) + (others == 1 ? " file that is not a state)" : " files that are not states)");
    }
    ImGui::TextUnformatted(summary.c_str());
    ImGui::SameLine();
    // A forced read replaces the listing at once, so the table below is already new while the
    // summary above still shows the old counts.
    if (ImGui::Button("Refresh")) RefreshListing(true);
    if (!listingError.empty()) ErrorText(listingError);
    if (listing.empty()) return;

    WrappedText("Select a state to use with Load last state.");
    // One row is added for the header: 3 states give 4 rows, and 20 are capped at 8 and give 9.
    const int rows = std::min(static_cast<int>(listing.size()), kVisibleStateRows) + 1;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
    // EndTable may be called only when BeginTable returned true, hence the early return.
    if (!ImGui::BeginTable("##SavestateList", 3, flags,
                           ImVec2(0.0f, static_cast<float>(rows) * ImGui::GetTextLineHeightWithSpacing()))) {
        return;
    }
    // Keeps the header row in view while the states scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("File", ImGuiTableColumnFlags_WidthStretch, 3.0f);
    ImGui::TableSetupColumn("Saved", ImGuiTableColumnFlags_WidthStretch, 2.0f);
    ImGui::TableSetupColumn("Size", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    const std::optional<fs::path> last = library->LastState();
    // The choice is applied after the table is finished, so the highlighted row does not change
    // halfway through a draw.
    std::optional<fs::path> chosen;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const SavestateEntry& entry = listing[i];
        // Gives the widgets of each row their own ID scope, independent of the label text.
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        const bool selected = last && *last == entry.path;
        // A file that does not read as a state (a save in progress, a kill's leftover) cannot be chosen.
        const std::string name = SavestatePathText(entry.path.filename()) +
                                 (entry.problem.empty() ? std::string() : " - not a state (" + entry.problem + ")");
        const ImGuiSelectableFlags rowFlags =
            ImGuiSelectableFlags_SpanAllColumns | (entry.problem.empty() ? 0 : ImGuiSelectableFlags_Disabled);
        if (ImGui::Selectable(name.c_str(), selected, rowFlags)) chosen = entry.path;
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(LocalTimeText(entry.lastWriteTime).c_str());
        ImGui::TableSetColumnIndex(2);
        ImGui::TextUnformatted(FormatSavestateSize(entry.size).c_str());
        ImGui::PopID();
    }
    ImGui::EndTable();
    if (chosen) library->SetLastState(*chosen);
}

// Without an outcome or a preferences error even the heading is left out. Both can show together,
// as they are independent.
void SavestatePanel::DrawStatus() {
    const std::optional<SavestateOutcome> outcome = library->LastOutcome();
    const std::string preferencesError = library->PreferencesError();
    if (!outcome && preferencesError.empty()) return;
    SeparatorText("Status");
    if (outcome) {
        if (outcome->succeeded) {
            WrappedText(outcome->message);
        } else {
            ErrorText(outcome->message);
        }
    }
    if (!preferencesError.empty()) ErrorText("Preferences: " + preferencesError);
}

void SavestatePanel::DrawBrowser() {
    const char* title = BrowserTitle(browseMode);
    // OpenBrowser only sets the mode; the popup is really opened here, on the first draw after
    // that.
    if (!ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    ImGui::SetNextWindowSize(ImVec2(720.0f, 520.0f), ImGuiCond_Appearing);
    // A false result means that the popup is not showing. Clearing the mode keeps the next draw
    // from opening it again, and EndPopup must not be called in this case.
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        browseMode = BrowseMode::None;
        return;
    }
    std::optional<fs::path> target;
    ImGui::SetNextItemWidth(-140.0f);
    if (ImGui::InputText("##SavestateBrowsePath", browseInput.data(), browseInput.size(),
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
        // The input buffer holds UTF-8, and going through char8_t makes the path read it as such
        // whatever the platform's narrow encoding is.
        target = fs::path(std::u8string(reinterpret_cast<const char8_t*>(browseInput.data())));
    }
    ImGui::SameLine();
    if (ImGui::Button("Go")) target = fs::path(std::u8string(reinterpret_cast<const char8_t*>(browseInput.data())));
    ImGui::SameLine();
    // Goes up from the folder being shown, not from text typed but not yet entered. At the root
    // the parent is the root itself.
    if (ImGui::Button("Up")) target = browsePath.parent_path();
    if (!browseError.empty()) ErrorText(browseError);

    bool close = false;
    // The negative height leaves room below the list for the row of buttons. EndChild is required
    // whatever BeginChild returns.
    ImGui::BeginChild("##SavestateBrowseEntries", ImVec2(0.0f, -1.5f * ImGui::GetFrameHeightWithSpacing()), true);
    for (std::size_t i = 0; i < browseEntries.size(); ++i) {
        const fs::directory_entry& entry = browseEntries[i];
        std::error_code ignored;
        // The error_code form does not throw; an entry that cannot be queried counts as a file.
        const bool folder = entry.is_directory(ignored);
        const std::string label = (folder ? "[folder] " : "") + SavestatePathText(entry.path().filename());
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(label.c_str())) {
            if (folder) {
                // Not while the list is drawn: Navigate replaces it.
                target = entry.path();
            } else {
                // Only marks the file as the last state; loading it takes a separate press of a
                // load button.
                library->SetLastState(entry.path());
                close = true;
            }
        }
        ImGui::PopID();
    }
    ImGui::EndChild();

    if (browseMode == BrowseMode::Folder) {
        // SetDirectory runs only on a press. If it refuses, the popup stays open and the reason
        // goes to `folderError`, which DrawSave shows.
        if (ImGui::Button("Use this folder") && library->SetDirectory(browsePath, &folderError)) {
            listedAt = {};
            close = true;
        }
        ImGui::SameLine();
    }
    if (ImGui::Button("Cancel")) close = true;
    // Closing wins over a pending target, so no folder is read for a popup that is going away.
    if (close) {
        browseMode = BrowseMode::None;
        ImGui::CloseCurrentPopup();
    } else if (target) {
        Navigate(*target);
    }
    ImGui::EndPopup();
}

void SavestatePanel::OpenBrowser(BrowseMode mode, const fs::path& start) {
    browseMode = mode;
    // The starting folder may have been removed or not created yet, so the nearest one that exists
    // is shown instead.
    Navigate(NearestExistingFolder(start));
}

// Replaces `browseEntries`, so it must not run while a loop over them is active.
void SavestatePanel::Navigate(const fs::path& folder) {
    browsePath = folder;
    const std::string text = SavestatePathText(folder);
    browseInput.fill('\0');
    // Copies at most one byte less than the buffer, which the fill has zeroed, so the text stays
    // terminated. A longer path is cut in the input box while `browsePath` keeps all of it.
    std::memcpy(browseInput.data(), text.data(), std::min(text.size(), browseInput.size() - 1));
    browseEntries = ListSavestateBrowseEntries(folder, browseMode, &browseError);
}

void SavestatePanel::RefreshListing(bool force) {
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    // Taken once, so the folder that is tested is also the one recorded for the next comparison.
    const fs::path folder = library->Directory();
    if (!force && !SavestateListingDue(now, folder, listedAt, listedFolder)) return;
    listing = library->List(&listingError);
    listedFolder = folder;
    // Set after a failed listing too, and measured from before the read, so an error does not
    // leave the old time in place.
    listedAt = now;
}

std::shared_ptr<Fast::Tavro::GraphicsSettingsPanelTab> CreateSavestatePanel(std::shared_ptr<SavestateLibrary> library) {
    return std::make_shared<SavestatePanel>(std::move(library));
}

}  // namespace TavroNativeGame
