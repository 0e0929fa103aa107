/*
 * Loads three OpenGL libraries, ignoring any that fail to open; RTLD_NODELETE keeps the loaded
 * ones mapped until exit.
 */
#include "tavro_test/opengl_libraries.h"

#include <dlfcn.h>

#include <initializer_list>

namespace tavro_test {

bool PinOpenGlLibraries() {
    for (const char* library : {"libGL.so.1", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        dlopen(library, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    }
    return true;
}

}  // namespace tavro_test
