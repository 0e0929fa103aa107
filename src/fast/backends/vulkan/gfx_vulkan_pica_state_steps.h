#pragma once

#include <cstdint>

namespace Fast {

class VulkanDeviceCore;
class VulkanFrameRecording;

// The savestate capture's and restore's own checks over the device and the frame.
struct VulkanPicaStateSteps {
    // The device exists, no frame is recording and none was ended without being finished.
    static bool AtIdleFrameBoundary(const VulkanDeviceCore& core, const VulkanFrameRecording& frame);
    static std::uint32_t MaxNativePicaImageDimension(const VulkanDeviceCore& core);
};

}  // namespace Fast
