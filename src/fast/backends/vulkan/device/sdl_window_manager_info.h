#pragma once

// SDL's window-manager query without the X11 headers behind it: their macros (None, Success, Bool,
// Always ...) would reach every source compiled after the one that asks. Private to the device files.

#include <SDL_config.h>
#pragma push_macro("SDL_VIDEO_DRIVER_X11")
#undef SDL_VIDEO_DRIVER_X11
#include <SDL_syswm.h>
#pragma pop_macro("SDL_VIDEO_DRIVER_X11")

#include <cstring>

namespace Fast {

// The X11 part of an answer whose subsystem is SDL_SYSWM_X11, as SDL lays it out at the start of the
// answer's union: the Display pointer, then the Window id.
struct SdlX11Window {
    void* display;
    unsigned long window;
};

inline SdlX11Window SdlX11WindowOf(const SDL_SysWMinfo& info) {
    static_assert(sizeof(info.info) >= sizeof(SdlX11Window) && alignof(decltype(info.info)) == alignof(void*));
    SdlX11Window x11{};
    std::memcpy(&x11, &info.info, sizeof(x11));
    return x11;
}

}  // namespace Fast
