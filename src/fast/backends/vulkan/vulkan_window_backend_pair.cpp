#include "fast/backends/vulkan/vulkan_window_backend_pair.h"

#include <memory>
#include <utility>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/window/window_backend_pairs.h"

namespace Fast {

void RegisterVulkanWindowBackendPair() {
    RegisterWindowBackendPair(kWindowBackendTavroVulkan, [] {
        // The window backend first: the rendering API keeps a pointer to it.
        WindowBackendPair pair;
        auto window = std::make_unique<GfxWindowBackendSDL2>();
        pair.RenderingApi = std::make_unique<GfxRenderingAPIVulkan>(window.get());
        pair.WindowBackend = std::move(window);
        return pair;
    });
}

}  // namespace Fast
