// Raw calls in functions no list names.
void GfxRenderingAPIVulkan::EndFrame() {
    CheckVk(vkQueueSubmit(mCore->mGraphicsQueue, 1, &submit, fence), "vkQueueSubmit");
}

void GfxRenderingAPIVulkan::FinishRender() {
    vkQueuePresentKHR(mCore->mPresentQueue, &info);
}

void GfxRenderingAPIVulkan::ApplyPresentationSettings() {
    // The function's name stands here twice, once as the call and once inside the message, which
    // is only text.
    CheckVk(vkDeviceWaitIdle(mCore->mDevice), "vkDeviceWaitIdle(TAVRO presentation settings)");
}
