/*
 * Turns a guest framebuffer size and render scale into a target's pixel extent, and the scale into
 * the integer for its key. The extent uses the clamped scale and the key the raw one: 3.0 doubles
 * the extent but gives 3000 permille.
 */
#include "fast/backends/vulkan_pica/native_pica_target_sizing.h"

#include <cmath>

#include "fast/backends/vulkan_pica/native_pica_render_target.h"

namespace Fast::Renderer3ds {

float ClampNativePicaRenderScale(float scale) {
    if (!std::isfinite(scale)) {
        return 1.0f;
    }
    if (scale < 0.33333334f) {
        return 0.33333334f;
    }
    return scale > 2.0f ? 2.0f : scale;
}

std::uint16_t NativePicaRenderScalePermille(float scale) {
    if (!std::isfinite(scale)) {
        return 1000;
    }
    const double permille = std::round(static_cast<double>(scale) * 1000.0);
    if (permille <= 0.0) {
        return 0;
    }
    // Saturates before the cast, since converting a double outside the integer's range is
    // undefined.
    return permille >= 65535.0 ? 65535 : static_cast<std::uint16_t>(permille);
}

VkExtent2D NativePicaTargetExtent(std::uint32_t framebufferWidth, std::uint32_t framebufferHeight, float scale,
                                  VkExtent2D swapchainExtent) {
    const float s = ClampNativePicaRenderScale(scale);
    std::uint32_t baseWidth = framebufferWidth;
    std::uint32_t baseHeight = framebufferHeight;
    if (framebufferWidth == 480 && framebufferHeight == 400 && swapchainExtent.width != 0 &&
        swapchainExtent.height != 0) {
        // An 800x300 swap chain gives a base of 600x800, and 1920x1080 gives 1080x1920; the scale
        // is applied afterwards.
        baseWidth = swapchainExtent.height < 480 ? swapchainExtent.height * 2 : swapchainExtent.height;
        baseHeight = swapchainExtent.width;
    }
    const auto scaled = [s](std::uint32_t base) {
        // A zero base still yields one pixel, as Vulkan images need a non-zero extent.
        const long value = std::lroundf(static_cast<float>(base) * s);
        return value < 1 ? 1u : static_cast<std::uint32_t>(value);
    };
    return VkExtent2D{scaled(baseWidth), scaled(baseHeight)};
}

std::uint32_t NativePicaColorBytesPerPixel(std::uint8_t colorFormat) {
    return colorFormat == 0 ? 4 : colorFormat == 1 ? 3 : 2;
}

std::uint32_t NativePicaDepthBytesPerPixel(std::uint8_t depthFormat) {
    return depthFormat == 0 ? 2 : depthFormat == 2 ? 3 : 4;
}

}  // namespace Fast::Renderer3ds
