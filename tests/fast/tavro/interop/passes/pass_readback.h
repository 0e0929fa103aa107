/*
 * Turns pass outputs into floats for comparison: ReadFloats copies an image back as bytes and
 * decodes each channel, sending 16-bit channels through HalfToFloat.
 */
#pragma once

// Reading pass outputs back as floats.

#include <vulkan/vulkan.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tavro_test/vulkan_test_context.h"

namespace passes_test {

inline float HalfToFloat(std::uint16_t h) {
    const std::uint32_t sign = (h >> 15) & 1u;
    const std::uint32_t exponent = (h >> 10) & 0x1Fu;
    const std::uint32_t mantissa = h & 0x3FFu;
    float value = 0.0f;
    // Zero and subnormals have no implied leading one: the value is mantissa x 2^-24.
    if (exponent == 0) {
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        value = mantissa == 0 ? INFINITY : NAN;
    } else {
        // Restores the implied one: 0x3A00 has exponent 14 and mantissa 0x200, so 1536 x 2^-11 =
        // 0.75.
        value = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    }
    return sign != 0 ? -value : value;
}

// A shader-readable image of 16-bit or 32-bit float channels.
inline std::vector<float> ReadFloats(tavro_test::VulkanTestContext& vulkan, VkImage handle, VkFormat format,
                                     std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                     bool half) {
    tavro_test::VulkanTestImage image;
    image.image = handle;
    image.format = format;
    image.width = width;
    image.height = height;
    // half must match the format, since it alone sets the channel size and the decoding; the image
    // must be in the shader-read layout.
    const std::uint32_t size = half ? 2u : 4u;
    const std::vector<std::uint8_t> bytes =
        vulkan.ReadImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, size * channels);
    std::vector<float> values(bytes.size() / size);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (half) {
            std::uint16_t h = 0;
            std::memcpy(&h, bytes.data() + 2 * i, 2);
            values[i] = HalfToFloat(h);
        } else {
            std::memcpy(&values[i], bytes.data() + 4 * i, 4);
        }
    }
    return values;
}

}  // namespace passes_test
