
// The replaceable present and a queue wait beside the helpers, without their lock.
VkResult GfxRenderingAPIVulkan::PresentWithoutLock(const VkPresentInfoKHR& info) {
    return mPresentation->mQueuePresent(mCore->mPresentQueue, &info);
}

VkResult GfxRenderingAPIVulkan::DrainGraphicsQueue() { return vkQueueWaitIdle(mCore->mGraphicsQueue); }
