#pragma once

#include <filesystem>

struct SDL_Window;

namespace sondrel_test {

// Saves the window as the X server shows it, as a PNG. Kept in a file of its own: X11's headers define
// names such as None and Bool that would break the sources compiled after them.
bool SaveX11WindowScreenshot(SDL_Window* window, const std::filesystem::path& path);

}  // namespace sondrel_test
