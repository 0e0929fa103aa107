void InteractiveGrassPass::Impl::Shutdown() {
    /* vkDeviceWaitIdle(device) in a block comment is no use either. */
    if (device != VK_NULL_HANDLE) vkDeviceWaitIdle(device);
}
