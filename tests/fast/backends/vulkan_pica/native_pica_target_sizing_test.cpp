/*
 * Pins down how render targets are sized and told apart, without creating a Vulkan device. The
 * extent tests cover the guest size, the scale and the swap chain rule, while the permille tests
 * cover the scale as it is stored in a target's key. The key tests then use a map to show that
 * each field separates two targets, and the last tests fix the bytes per pixel and the state of a
 * default record.
 */
#include "fast/backends/vulkan_pica/native_pica_target_sizing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "fast/backends/vulkan_pica/native_pica_render_target.h"

namespace Fast::Renderer3ds {
namespace {

TEST(NativePicaTargetExtent, SizesByBufferScaleAndTopScreenRule) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        float scale;
        VkExtent2D swapchain;
        std::uint32_t expectedWidth, expectedHeight;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The 480 by 400 buffer takes the swap chain size with its axes exchanged, provided both swap
    // chain dimensions are nonzero: 1920 by 1080 gives 1080 by 1920, and scale 2 then gives 2160
    // by 3840. For a 640 by 400 window the height doubles to 800 before the exchange. Scale 0.1
    // acts as one third, so 320 becomes 106.67 and rounds to 107.
    const Case cases[] = {
        {"top screen follows a 1080p window, exchanged", 480, 400, 1.0f, {1920, 1080}, 1080, 1920},
        {"a short window doubles its height", 480, 400, 1.0f, {640, 400}, 800, 640},
        {"top screen without a swap chain", 480, 400, 1.0f, {0, 0}, 480, 400},
        {"top screen with half a swap chain extent", 480, 400, 1.0f, {1920, 0}, 480, 400},
        {"other buffers keep the guest size", 240, 320, 1.0f, {1920, 1080}, 240, 320},
        {"400x480 is not the top screen", 400, 480, 1.0f, {1920, 1080}, 400, 480},
        {"scale 1.5", 240, 320, 1.5f, {0, 0}, 360, 480},
        {"scale 0.1 sizes like a third", 240, 320, 0.1f, {0, 0}, 80, 107},
        {"scale 5 sizes like 2", 240, 320, 5.0f, {0, 0}, 480, 640},
        {"NaN sizes like 1", 240, 320, nan, {0, 0}, 240, 320},
        {"infinity sizes like 1", 240, 320, inf, {0, 0}, 240, 320},
        {"a tiny buffer never rounds to zero", 1, 1, 0.1f, {0, 0}, 1, 1},
        {"scaled top screen", 480, 400, 2.0f, {1920, 1080}, 2160, 3840},
    };
    for (const Case& c : cases) {
        const VkExtent2D extent = NativePicaTargetExtent(c.width, c.height, c.scale, c.swapchain);
        EXPECT_EQ(extent.width, c.expectedWidth) << c.name;
        EXPECT_EQ(extent.height, c.expectedHeight) << c.name;
    }
}

TEST(NativePicaRenderScalePermille, RecordsTheRawScale) {
    struct Case {
        float scale;
        std::uint16_t permille;
    };
    // Unlike the extent, the permille value keeps scales of 0.1 and 5 as they are. 1.2345 gives
    // 1234.5 and rounds up to 1235, negative scales become 0, NaN counts as 1, and 100 would give
    // 100000 but stops at 65535, the largest 16-bit value.
    const Case cases[] = {{1.0f, 1000},   {0.1f, 100},   {5.0f, 5000},
                          {1.2345f, 1235}, {0.0f, 0},     {-2.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 1000}, {100.0f, 65535}};
    for (const Case& c : cases) {
        EXPECT_EQ(NativePicaRenderScalePermille(c.scale), c.permille) << c.scale;
    }
}

TEST(NativePicaRenderTargetKey, EveryFieldSeparatesTargets) {
    const NativePicaRenderTargetKey base{1, 0x18000000, 0x18100000, 240, 400, 0, 3, 1000};
    std::map<NativePicaRenderTargetKey, int> targets;
    targets[base] = 0;
    // Works on a copy of base, so each variant differs from it in exactly one field.
    auto variant = [&](auto change) {
        NativePicaRenderTargetKey key = base;
        change(key);
        return key;
    };
    const NativePicaRenderTargetKey variants[] = {
        variant([](auto& k) { k.render_target_namespace = 2; }),
        variant([](auto& k) { k.color_physical_address += 4; }),
        variant([](auto& k) { k.depth_physical_address += 4; }),
        variant([](auto& k) { k.framebuffer_width = 320; }),
        variant([](auto& k) { k.framebuffer_height = 240; }),
        variant([](auto& k) { k.framebuffer_color_format = 2; }),
        variant([](auto& k) { k.framebuffer_depth_format = 0; }),
        variant([](auto& k) { k.render_scale_permille = 1500; }),
    };
    for (const auto& key : variants) {
        // A field left out of the key's ordering would make its variant equivalent to base, and
        // emplace would then refuse it.
        EXPECT_TRUE(targets.emplace(key, 1).second);
    }
    // An equal key must find the existing entry, which leaves base plus eight variants.
    EXPECT_FALSE(targets.emplace(base, 2).second);
    EXPECT_EQ(targets.size(), 9u);
}

TEST(NativePicaRenderTargetKey, GuestBytesPerPixel) {
    // The array index is the format number, here and for depth below. The casts to int make a
    // failure print a number, since a uint8_t streams as a character.
    const std::uint32_t color[] = {4, 3, 2, 2, 2, 2};
    for (std::uint8_t format = 0; format < 6; ++format) {
        EXPECT_EQ(NativePicaColorBytesPerPixel(format), color[format]) << int(format);
    }
    const std::uint32_t depth[] = {2, 4, 3, 4, 4};
    for (std::uint8_t format = 0; format < 5; ++format) {
        EXPECT_EQ(NativePicaDepthBytesPerPixel(format), depth[format]) << int(format);
    }
}

TEST(NativePicaRenderTarget, DefaultRecordHoldsNothing) {
    const NativePicaRenderTarget target;
    // 1000 permille is scale 1, so a default key describes an unscaled target.
    EXPECT_EQ(target.key.render_scale_permille, 1000);
    EXPECT_EQ(target.color.image, VK_NULL_HANDLE);
    EXPECT_EQ(target.framebuffers[0], VK_NULL_HANDLE);
    EXPECT_EQ(target.framebuffers[1], VK_NULL_HANDLE);
    EXPECT_EQ(target.content_generation, 0u);
    EXPECT_FALSE(target.nri_owned);
    EXPECT_FALSE(target.reflection_environment.Resolve(1).valid);
}

}  // namespace
}  // namespace Fast::Renderer3ds
