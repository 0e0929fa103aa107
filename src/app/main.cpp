// The executable: SDL's entry glue is not used, so main hands the command line to SDL_main as it is.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "fast/backends/vulkan/vulkan_window_backend_pair.h"
#include "tavro_native/launcher/tavro_native_game_main.h"

#if defined(__SANITIZE_ADDRESS__)
// The checked build: the Vulkan and OpenGL drivers the program loads and unloads leave allocations
// behind that the leak check can no longer name, which would turn every clean run's exit code into 1.
// ASAN_OPTIONS=detect_leaks=1 turns the check on again.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main(int argc, char** argv) {
    SDL_SetMainReady();
    // The window can choose only the backend pairs registered before it starts: Vulkan is the one.
    Fast::RegisterVulkanWindowBackendPair();
    return SDL_main(argc, argv);
}
