/*
 * Reports an error on standard error first, then in a message box when a display exists and
 * CORVANE_NO_MESSAGE_BOX is unset or empty, so the text is printed even where no box can appear.
 */
#include "vorn/utils/ErrorBox.h"

#include <cstdlib>
#include <iostream>

#include <SDL2/SDL.h>

namespace Vorn {
namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

bool DisplayExists() {
#if defined(_WIN32)
    return true;
#else
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
#endif
}

}  // namespace

void ShowErrorBox(const std::string& title, const std::string& text) {
    std::cerr << title << ": " << text << std::endl;
    if (IsSet("CORVANE_NO_MESSAGE_BOX") || !DisplayExists()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr);
}

}  // namespace Vorn
