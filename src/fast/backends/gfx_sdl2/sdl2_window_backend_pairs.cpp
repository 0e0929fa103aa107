#include "fast/backends/gfx_sdl2/sdl2_window_backend_pairs.h"

#include <memory>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/opengl/gfx_rendering_api_ogl.h"
#include "fast/window/window_backend_pairs.h"

namespace Fast {

void RegisterSdl2WindowBackendPairs() {
    RegisterWindowBackendPair(kWindowBackendOpenGL, [] {
        // The OpenGL API comes first: it makes no OpenGL call until the window's context exists.
        WindowBackendPair pair;
        pair.RenderingApi = std::make_unique<GfxRenderingAPIOGL>();
        pair.WindowBackend = std::make_unique<GfxWindowBackendSDL2>();
        return pair;
    });
}

}  // namespace Fast
