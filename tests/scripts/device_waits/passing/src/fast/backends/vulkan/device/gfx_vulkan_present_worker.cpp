// The helper's own wait, and callers of the helper: a call of WaitForDeviceIdle is no device-wide wait.
VkResult GfxRenderingAPIVulkan::WaitForDeviceIdle() {
    const auto wait = [this] { return mPresentation->mDeviceWaitIdle(mCore->mDevice); };
    return mPresentWorker->WithPresentsHeld(wait);
}

void GfxRenderingAPIVulkan::RecreateSwapchain() {
    // Not vkDeviceWaitIdle itself: the helper holds the worker's presents.
    CheckVk(WaitForDeviceIdle(), "vkDeviceWaitIdle(recreate swapchain)");
}
