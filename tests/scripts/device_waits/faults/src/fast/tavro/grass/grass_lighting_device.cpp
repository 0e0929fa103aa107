// A listed function's name in another class.
void GrassLightingDevice::WaitIdle() { vkDeviceWaitIdle(device); }
