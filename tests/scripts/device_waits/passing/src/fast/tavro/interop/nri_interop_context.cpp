// Returns deviceIdleWait's own result when set, otherwise waits on the device.
bool NriInteropContext::Impl::WaitForDeviceIdle() {
    if (deviceIdleWait) return deviceIdleWait();
    return vkDeviceWaitIdle(device) == VK_SUCCESS;
}
