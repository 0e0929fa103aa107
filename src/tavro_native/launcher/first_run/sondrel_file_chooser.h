#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace SondrelFrontend {

// One entry of a folder listing.
struct FileChooserEntry {
    std::string Name;
    bool Folder = false;
};

// The chooser's filters, in the order the filter box offers them.
enum class FileChooserFilter { CartridgeDumps, AllFiles };

// "*.3ds;*.cci" matches without regard to case, as the Windows dialog does.
bool MatchesFileChooserFilter(const std::string& name, FileChooserFilter filter);

// The folder's sub-folders, then its files that pass the filter, each group sorted by name without
// regard to case; an unreadable folder lists nothing.
std::vector<FileChooserEntry> ListChooserFolder(const std::filesystem::path& folder, FileChooserFilter filter);

// The ROM file chooser, drawn with ImGui as a modal popup inside the setup window: a folder listing,
// a typed path and the two filters. Only an existing file can be chosen; the working folder never
// changes.
class FileChooser {
public:
    // Opens the popup at the folder of `current` (when it names an existing path) or the working folder.
    void Open(const std::filesystem::path& current);
    // Draws the popup while it is open; true once it closed, with *chosen set to the chosen file or
    // left empty when the player cancelled.
    bool Draw(std::filesystem::path* chosen);

private:
    void ChangeFolder(const std::filesystem::path& folder);

    bool mOpenRequested = false;
    bool mOpen = false;
    std::filesystem::path mFolder;
    FileChooserFilter mFilter = FileChooserFilter::CartridgeDumps;
    std::vector<FileChooserEntry> mEntries;
    std::array<char, 8192> mTyped{};
};

}  // namespace SondrelFrontend
