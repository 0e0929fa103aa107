#pragma once

// While a binding capture waits for its key, every key is the capture's: the window's own keys (the
// settings window's, the picture switch, full screen, mouse capture, the savestate keys) do nothing,
// and the keys pressed meanwhile are kept, so the capture can say which it cannot take. The keys still
// held when the hold ends do nothing, for the window or the game, until let go. Main thread.

#include <vector>

namespace Fast {

void HoldWindowKeys(bool held);
bool WindowKeysHeld();
// A key press (a scan code, not a repeat) while the keys are held; nothing otherwise.
void NoteKeyPressedWhileHeld(int scancode);
// The keys pressed while held since the last call, oldest first; releasing the hold drops them.
std::vector<int> TakeKeysPressedWhileHeld();

}  // namespace Fast
