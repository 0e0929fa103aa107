// Waits through idleWait when it is set, otherwise on the device.
void GrassGpuPassDevice::WaitIdle() {
    if (idleWait) {
        idleWait();
        return;
    }
    vkDeviceWaitIdle(device);
}
