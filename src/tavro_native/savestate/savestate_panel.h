#pragma once

// The Save states page of the settings window. It queues save and load requests in the library the
// session shares, shows and changes the savestate folder and the last state, lists the folder's
// states and the last outcome, and has a small modal browser for a folder or a state file. It never
// saves or loads itself: the session carries the requests out in its next frame.

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "tavro_native/savestate/savestate_library.h"
#include "tavro_native/savestate/savestate_panel_model.h"

namespace TavroNativeGame {

class SavestatePanel final : public Fast::Tavro::GraphicsSettingsPanelTab {
public:
    using BrowseMode = SavestateBrowseMode;

    explicit SavestatePanel(std::shared_ptr<SavestateLibrary> library);

    const char* Label() const override { return "Save states"; }
    const char* Group() const override { return "Game"; }
    void Draw() override;

private:
    void DrawSave(bool fixedFile);
    void DrawLoad(bool fixedFile);
    void DrawListing();
    void DrawStatus();
    void DrawBrowser();
    void OpenBrowser(BrowseMode mode, const std::filesystem::path& start);
    void Navigate(const std::filesystem::path& folder);
    void RefreshListing(bool force);

    std::shared_ptr<SavestateLibrary> library;
    std::vector<SavestateEntry> listing;
    std::string listingError;
    std::filesystem::path listedFolder;
    std::chrono::steady_clock::time_point listedAt{};  // zero forces a new listing
    std::string folderError;
    BrowseMode browseMode = BrowseMode::None;
    std::filesystem::path browsePath;
    std::array<char, 1024> browseInput{};
    std::vector<std::filesystem::directory_entry> browseEntries;
    std::string browseError;
};

}  // namespace TavroNativeGame
