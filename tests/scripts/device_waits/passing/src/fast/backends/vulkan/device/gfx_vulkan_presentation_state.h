#pragma once

// The replaceable calls, at file scope in their class.
class VulkanPresentationState {
public:
    QueuePresentFunction mQueuePresent = vkQueuePresentKHR;
    DeviceWaitIdleFunction mDeviceWaitIdle = vkDeviceWaitIdle;
};
