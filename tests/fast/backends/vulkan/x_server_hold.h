#pragma once

namespace vulkan_backend_test {

// Keeps one connection to the X server of DISPLAY open. Without it the server resets whenever its last
// client leaves (SDL_Quit between two windows), and a window opened during the reset silently lands
// on SDL's offscreen driver, which cannot make Vulkan surfaces.
class XServerHold {
public:
    XServerHold();
    ~XServerHold();
    XServerHold(const XServerHold&) = delete;
    XServerHold& operator=(const XServerHold&) = delete;

    bool Connected() const { return display_ != nullptr; }

private:
    void* display_ = nullptr;
};

}  // namespace vulkan_backend_test
