// The helper's name, defined in a file its entry does not name.
VkResult GfxRenderingAPIVulkan::WaitForDeviceIdle() { return vkDeviceWaitIdle(mCore->mDevice); }
