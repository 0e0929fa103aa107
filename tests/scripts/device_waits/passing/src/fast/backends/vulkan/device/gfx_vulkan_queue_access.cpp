// The three helpers, each with its one queue access.
VkResult GfxRenderingAPIVulkan::SubmitToGraphicsQueue(const VkSubmitInfo& submit, VkFence fence) {
    return vkQueueSubmit(queue, 1, &submit, fence);
}

VkResult GfxRenderingAPIVulkan::WaitForGraphicsQueue() { return vkQueueWaitIdle(queue); }

VkResult GfxRenderingAPIVulkan::PresentOnPresentQueue(const VkPresentInfoKHR& info) {
    return mPresentation->mQueuePresent(presentQueue, &info);
}
