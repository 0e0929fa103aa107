/*
 * Funnels the shorter SetCurrentDimensions forms into the five-argument one, which alone writes
 * the fields; whatever a caller leaves out is filled in from the current values. The names are
 * built from numbers, so scancode 30 reads "Key 30".
 */
#include "TestWindow.h"

#include <fmt/format.h>

namespace vorn_test {

std::string TestWindow::GetKeyName(int32_t scancode) { return fmt::format("Key {}", scancode); }

void TestWindow::SetCurrentDimensions(uint32_t w, uint32_t h) { SetCurrentDimensions(fullscreen, w, h, posX, posY); }

void TestWindow::SetCurrentDimensions(uint32_t w, uint32_t h, int32_t x, int32_t y) {
    SetCurrentDimensions(fullscreen, w, h, x, y);
}

void TestWindow::SetCurrentDimensions(bool full, uint32_t w, uint32_t h) { SetCurrentDimensions(full, w, h, posX, posY); }

void TestWindow::SetCurrentDimensions(bool full, uint32_t w, uint32_t h, int32_t x, int32_t y) {
    fullscreen = full;
    width = w;
    height = h;
    posX = x;
    posY = y;
}

std::string TestWindow::GetWindowBackendName() { return fmt::format("Test backend {}", GetWindowBackend()); }

}  // namespace vorn_test
