#pragma once

#include <nlohmann/json_fwd.hpp>

#include "fast/tavro/diagnostics/tavro_vulkan_frame_diagnostics.h"

namespace Fast {

// One kept frame as the object of the report's "frames" array: every key, whatever was recorded.
nlohmann::json FrameToJson(const TavroVulkanFrameDiagnostics& frame);

}  // namespace Fast
