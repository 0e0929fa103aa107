// The executable: SDL's entry glue is not used, so main hands the command line to SDL_main as it is.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "fast/backends/gfx_sdl2/sdl2_window_backend_pairs.h"
#include "fast/backends/vulkan/vulkan_window_backend_pair.h"
#include "platform/end_request.h"
#include "tavro_native/launcher/tavro_native_game_main.h"

#if defined(__SANITIZE_ADDRESS__)
// The checked build. The Vulkan and OpenGL drivers the program loads and unloads leave allocations
// behind that the leak check can no longer name, which would turn every clean run's exit code into 1.
// A frame frees megabytes: with the default 256 MiB quarantine every frame's allocations land on fresh
// pages, and their page faults, contended by the software GPU's threads, cost more than the frame's
// own work; 8 MiB still holds the last frames' memory. ASAN_OPTIONS overrides both.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:quarantine_size_mb=8"; }
#endif

int main(int argc, char** argv) {
    SDL_SetMainReady();
    // Ctrl+C, a termination request or closing the terminal is a request to quit, not a crash, at any
    // moment of the start too (SDL's own handlers come only with its first use, after the configuration
    // is read): the next start resets nothing.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    tavro_platform::CatchEndRequests();
    // The window can choose only the backend pairs registered before it starts: Vulkan, and OpenGL
    // for `--renderer opengl`.
    Fast::RegisterVulkanWindowBackendPair();
    Fast::RegisterSdl2WindowBackendPairs();
    return SDL_main(argc, argv);
}
