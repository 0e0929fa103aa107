/*
 * Looks up the X11 id of an SDL window, has ImageMagick's import capture it to a PNG, and reports
 * success from the command's exit status.
 */
#include "x11_window_screenshot.h"

#include <cstdlib>
#include <string>

#include <SDL.h>
#include <SDL_syswm.h>

namespace sondrel_test {

bool SaveX11WindowScreenshot(SDL_Window* window, const std::filesystem::path& path) {
    SDL_SysWMinfo info;
    // SDL needs the caller's version here before it fills the struct.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return false;
    std::filesystem::create_directories(path.parent_path());
    const std::string command = "import -window " +
                                std::to_string(static_cast<unsigned long>(info.info.x11.window)) + " png:" +
                                path.string();
    return std::system(command.c_str()) == 0;
}

}  // namespace sondrel_test
