// The executable: SDL's entry glue is not used, so main hands the command line to SDL_main as it is.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "fast/backends/vulkan/vulkan_window_backend_pair.h"
#include "tavro_native/launcher/tavro_native_game_main.h"

int main(int argc, char** argv) {
    SDL_SetMainReady();
    // The window can choose only the backend pairs registered before it starts: Vulkan is the one.
    Fast::RegisterVulkanWindowBackendPair();
    return SDL_main(argc, argv);
}
