// Waits for the device to go idle, if there is one.
void PicaSurfaceLightingPass::Shutdown() {
    if (device_ != VK_NULL_HANDLE) vkDeviceWaitIdle(device_);
}
