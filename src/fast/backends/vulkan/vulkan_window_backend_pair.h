#pragma once

namespace Fast {

// Registers with the application window the Vulkan backend pair (id 4): the SDL2 window backend and
// the Vulkan rendering API drawing into it. The program calls it once before the window is initialised.
void RegisterVulkanWindowBackendPair();

}  // namespace Fast
