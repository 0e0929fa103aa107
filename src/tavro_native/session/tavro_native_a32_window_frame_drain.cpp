// The work of one guest refresh after its OS-service steps.

#include "tavro_native/session/tavro_native_a32_window.h"

namespace TavroA32Window {

// The guest runs until it waits. The PICA drain passes that turn its GPU work into visual frames are
// not part of this build yet, so the refresh ends there.
void NativeA32WindowSession::RunGuestRefresh() { RunGuestUntilWait(true); }

}  // namespace TavroA32Window
