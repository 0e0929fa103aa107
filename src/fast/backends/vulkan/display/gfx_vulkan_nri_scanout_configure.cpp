#include "fast/backends/vulkan/display/gfx_vulkan_nri_scanout_configure.h"

#include <string>

#include <spdlog/spdlog.h>

namespace Fast {

void ConfigureNriPicaScanout(Tavro::NriPicaScanoutPass& pass, VkFormat swapchainFormat) {
    if (swapchainFormat == VK_FORMAT_UNDEFINED || !pass.UnavailableReason().empty()) return;
    const bool reconfigure = pass.Available();
    if (pass.Configure(swapchainFormat)) return;
    // Without a reason the wait for recorded work failed; the old pipelines stay and the next call retries.
    const std::string reason =
        pass.UnavailableReason().empty() ? "recorded work did not complete" : pass.UnavailableReason();
    if (reconfigure) {
        SPDLOG_WARN("TAVRO NRI scanout reconfigure failed: {}", reason);
    } else {
        SPDLOG_INFO("TAVRO Vulkan NRI PICA scanout unavailable: {}", reason);
    }
}

}  // namespace Fast
