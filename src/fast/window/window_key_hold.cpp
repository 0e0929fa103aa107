#include "fast/window/window_key_hold.h"

#include <utility>

#include "fast/window/fast3d_window.h"

namespace Fast {

namespace {

bool gHeld = false;
std::vector<int> gPressed;

}  // namespace

void HoldWindowKeys(bool held) {
    // The keys still held when the capture ends were the capture's: let go, they do nothing.
    if (gHeld && !held) Fast3dWindow::SpendHeldKeys();
    gHeld = held;
    if (!held) gPressed.clear();
}

bool WindowKeysHeld() { return gHeld; }

void NoteKeyPressedWhileHeld(int scancode) {
    if (gHeld) gPressed.push_back(scancode);
}

std::vector<int> TakeKeysPressedWhileHeld() { return std::exchange(gPressed, {}); }

}  // namespace Fast
