#include "fast/window/window_key_hold.h"

#include <utility>

namespace Fast {

namespace {

bool gHeld = false;
std::vector<int> gPressed;

}  // namespace

void HoldWindowKeys(bool held) {
    gHeld = held;
    if (!held) gPressed.clear();
}

bool WindowKeysHeld() { return gHeld; }

void NoteKeyPressedWhileHeld(int scancode) {
    if (gHeld) gPressed.push_back(scancode);
}

std::vector<int> TakeKeysPressedWhileHeld() { return std::exchange(gPressed, {}); }

}  // namespace Fast
