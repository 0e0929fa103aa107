/*
 * Lists folders and runs the modal ROM chooser. Open picks a starting folder and records a
 * request; Draw, called every frame, turns that request into an ImGui popup and reports the
 * outcome. Folder changes go through ChangeFolder, which keeps the folder, its listing and the
 * typed path in step. Draw writes *chosen only when a file is picked, so the caller must pass an
 * empty path to recognise a cancel.
 */
#include "tavro_native/launcher/first_run/sondrel_file_chooser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

#include <imgui.h>

#include "tavro_native/launcher/first_run/sondrel_first_run_paths.h"
#include "tavro_native/launcher/first_run/sondrel_path_checks.h"

namespace SondrelFrontend {

namespace {

namespace fs = std::filesystem;

constexpr char kPopupName[] = "Choose ROM";
constexpr const char* kFilterNames[] = {"Cartridge dumps (*.3ds;*.cci)", "All files (*.*)"};

std::string Lower(std::string text) {
    // Taking unsigned char matters: std::tolower is undefined for negative values, which bytes of
    // non-ASCII names can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void CopyToBuffer(std::array<char, 8192>& buffer, const std::string& text) {
    // Keeps one byte for the terminator, so a path longer than 8191 bytes is cut.
    const std::size_t length = std::min(text.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), length);
    buffer[length] = '\0';
}

using path_checks::IsFile;

bool IsFolder(const fs::path& path) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable path count as no folder instead of
    // throwing.
    return fs::is_directory(path, error);
}

}  // namespace

bool MatchesFileChooserFilter(const std::string& name, FileChooserFilter filter) {
    if (filter == FileChooserFilter::AllFiles) return true;
    const std::string lower = Lower(name);
    return EndsWith(lower, ".3ds") || EndsWith(lower, ".cci");
}

std::vector<FileChooserEntry> ListChooserFolder(const fs::path& folder, FileChooserFilter filter) {
    std::vector<FileChooserEntry> entries;
    std::error_code error;
    // A failure while stepping ends the loop but keeps the entries read so far. Type queries use
    // their own error code, so one unreadable entry does not stop the listing.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        const bool isFolder = it->is_directory(typeError);
        const std::string name = Text(it->path().filename());
        if (isFolder || (it->is_regular_file(typeError) && MatchesFileChooserFilter(name, filter))) {
            entries.push_back({name, isFolder});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const FileChooserEntry& a, const FileChooserEntry& b) {
        if (a.Folder != b.Folder) return a.Folder;
        const std::string la = Lower(a.Name);
        const std::string lb = Lower(b.Name);
        // Names equal apart from case fall back to an exact comparison, which gives a fixed order:
        // "A.3ds" comes before "a.3ds".
        return la != lb ? la < lb : a.Name < b.Name;
    });
    return entries;
}

void FileChooser::Open(const fs::path& current) {
    std::error_code error;
    fs::path folder = fs::current_path(error);
    if (!current.empty()) {
        const fs::path absolute = fs::absolute(current, error);
        if (!error && IsFolder(absolute)) {
            folder = absolute;
        } else if (!error && IsFolder(absolute.parent_path())) {
            folder = absolute.parent_path();
        }
    }
    ChangeFolder(folder);
    // The popup itself is opened in Draw, because ImGui needs OpenPopup inside a frame and at the
    // same ID level as BeginPopupModal.
    mOpenRequested = true;
}

void FileChooser::ChangeFolder(const fs::path& folder) {
    mFolder = folder.lexically_normal();
    mEntries = ListChooserFolder(mFolder, mFilter);
    // Appending an empty component leaves a trailing separator, so a file name can be typed
    // straight after the folder.
    CopyToBuffer(mTyped, Text(mFolder / ""));
}

bool FileChooser::Draw(fs::path* chosen) {
    if (mOpenRequested) {
        ImGui::OpenPopup(kPopupName);
        mOpenRequested = false;
        mOpen = true;
    }
    if (!mOpen) return false;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(display.x * 0.85f, display.y * 0.85f), ImGuiCond_Always);
    bool keepOpen = true;
    bool finished = false;
    if (ImGui::BeginPopupModal(kPopupName, &keepOpen, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                                          ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::TextUnformatted(Text(mFolder).c_str());
        if (ImGui::Button("Up") && mFolder.has_parent_path()) ChangeFolder(mFolder.parent_path());
        ImGui::SameLine();
        int filter = static_cast<int>(mFilter);
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        if (ImGui::Combo("##filter", &filter, kFilterNames, 2)) {
            mFilter = static_cast<FileChooserFilter>(filter);
            // Only the listing is refreshed; the typed path stays as the player left it.
            mEntries = ListChooserFolder(mFolder, mFilter);
        }
        const float footer = ImGui::GetFrameHeightWithSpacing() * 2.0f;
        ImGui::BeginChild("##entries", ImVec2(0.0f, -footer), true);
        // The folder change waits until after the loop, since ChangeFolder replaces mEntries while
        // the loop is still iterating over it.
        fs::path enter;
        for (const FileChooserEntry& entry : mEntries) {
            const std::string label = entry.Folder ? entry.Name + "/" : entry.Name;
            if (ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick)) {
                if (entry.Folder) {
                    enter = mFolder / FromText(entry.Name);
                } else {
                    // A single click only fills the typed path; a double click also chooses the
                    // file.
                    CopyToBuffer(mTyped, Text(mFolder / FromText(entry.Name)));
                    if (ImGui::IsMouseDoubleClicked(0)) {
                        *chosen = FromText(mTyped.data());
                        finished = true;
                    }
                }
            }
        }
        ImGui::EndChild();
        if (!enter.empty()) ChangeFolder(enter);

        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
        const bool typedEnter =
            ImGui::InputText("##typed", mTyped.data(), mTyped.size(), ImGuiInputTextFlags_EnterReturnsTrue);
        const fs::path typed = FromText(mTyped.data());
        // Enter on a folder navigates into it. typed still names that folder, so the file check
        // below fails and the popup stays open.
        if (typedEnter && IsFolder(typed)) ChangeFolder(typed);
        const bool exists = IsFile(typed);
        ImGui::BeginDisabled(!exists);
        if ((ImGui::Button("Open") || (typedEnter && exists)) && exists) {
            *chosen = typed;
            finished = true;
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) finished = true;
        if (finished) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    } else {
        // ImGui no longer has the popup open, so this ends as a cancel; EndPopup belongs only to a
        // Begin that returned true.
        finished = true;
    }
    if (!keepOpen) finished = true;
    // With mOpen cleared, true is returned once, and later calls return false until Open is called
    // again.
    if (finished) mOpen = false;
    return finished;
}

}  // namespace SondrelFrontend
