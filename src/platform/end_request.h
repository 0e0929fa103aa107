#pragma once

namespace tavro_platform {

// Ctrl+C, a termination request and a hang-up (the terminal closed) are taken as a request to quit from
// the program's first moment on: the handler only notes it, and the window's and the setup's event loops
// end on it as on a closed window, so a start that is still reading its files ends as a quit does. A
// signal ignored when the program started (nohup) stays ignored. A second request ends the program at
// once, as the signal's default does: one who asks twice is not waiting for a clean end.
void CatchEndRequests();

// Whether a request to quit came since CatchEndRequests.
bool EndRequested();

}  // namespace tavro_platform
