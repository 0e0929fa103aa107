#pragma once

namespace tavro_platform {

// A hang-up (the terminal closed) ends the program as a termination request does: through the handler
// installed for SIGTERM when it arrives, so the run ends cleanly once the window's toolkit has taken
// that signal over. A hang-up ignored when the program started (nohup) stays ignored.
void EndOnHangUpAsOnTerminate();

}  // namespace tavro_platform
