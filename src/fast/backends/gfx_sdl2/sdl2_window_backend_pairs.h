#pragma once

namespace Fast {

// Registers with the application window the backend pairs built on the SDL2 window backend: the
// OpenGL rendering API (id 2). The program calls it once before the window is initialised.
void RegisterSdl2WindowBackendPairs();

}  // namespace Fast
