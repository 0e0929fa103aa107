#pragma once

#include <array>

namespace SondrelFrontend {

// One category of the settings window; the page number is its place in the table.
struct SettingsCategory {
    int Page;
    const char* Title;
    const char* Description;
    // Shown in the category list; the others are reached only by request.
    bool Listed;
};

inline constexpr std::array<SettingsCategory, 11> SettingsCategories = {{
    {0, "General", "Make Velluna Sondrel comfortable on your screen.", true},
    {1, "Controls", "Map your controller and game controls.", true},
    {2, "Touch", "Adjust touch controls and item icons.", false},
    {3, "Graphics", "Frame rate, camera, resolution and custom textures.", true},
    {4, "Audio", "Sound and volume.", true},
    {5, "HUD", "Adjust the HUD while keeping your chosen layout.", true},
    {6, "Quality of life", "Small changes for a more comfortable adventure.", true},
    {7, "About", "About Velluna Sondrel and its contributors.", true},
    {8, "Save states", "Manage save states.", true},
    {9, "Advanced", "Additional rendering options.", true},
    {10, "Saves", "Import, export, and choose a save folder.", false},
}};

// The pages a request may open: the listed ones but 2 and 10.
constexpr bool SettingsPageRequestable(int page) { return page == 0 || page == 1 || (page >= 3 && page <= 9); }

}  // namespace SondrelFrontend
