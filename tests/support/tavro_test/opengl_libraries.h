#pragma once

namespace tavro_test {

// SDL unloads the OpenGL libraries when it shuts down; keeping them loaded keeps what the software
// driver holds on to reachable (and its thread-local blocks valid), so the leak check at exit sees
// only the program's own allocations. Returns true; call it from a static initialiser.
bool PinOpenGlLibraries();

}  // namespace tavro_test
