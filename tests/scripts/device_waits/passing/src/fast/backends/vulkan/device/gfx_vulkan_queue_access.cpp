VkResult GfxRenderingAPIVulkan::SubmitToGraphicsQueue(const VkSubmitInfo& submit, VkFence fence) {
    std::lock_guard lock(GraphicsQueueMutex());
    return vkQueueSubmit(mCore->mGraphicsQueue, 1, &submit, fence);
}

VkResult GfxRenderingAPIVulkan::WaitForGraphicsQueue() {
    std::lock_guard lock(GraphicsQueueMutex());
    return vkQueueWaitIdle(mCore->mGraphicsQueue);
}

VkResult GfxRenderingAPIVulkan::PresentOnPresentQueue(const VkPresentInfoKHR& info) {
    std::lock_guard lock(mPresentation->mPresentQueueMutex);
    return mPresentation->mQueuePresent(mCore->mPresentQueue, &info);
}
