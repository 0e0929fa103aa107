/*
 * Checks the record of what each display effect produced in the current frame and for which
 * target. Produced flags last one frame, while surface keys and their validity outlive BeginFrame
 * until they are retired through the surface registry.
 */
#include "fast/backends/vulkan_pica/pica_display_effect_frame_results.h"

#include <gtest/gtest.h>

#include <vector>

namespace Fast::Renderer3ds {
namespace {

constexpr std::uint64_t kNs = 3;
constexpr std::uint32_t kColor = 0x18000000;

TEST(DisplayEffectFrameResults, CopyAntiAliasingBelongsToTheTargetThatMadeIt) {
    DisplayEffectFrameResults results;
    EXPECT_TRUE(results.AntiAliasingBelongsTo(kNs, kColor));  // nothing produced this frame

    results.temporalAa.producedThisFrame = true;
    results.temporalAa.surface = {{kNs, kColor, 10}, true};
    EXPECT_TRUE(results.AntiAliasingBelongsTo(kNs, kColor));
    EXPECT_FALSE(results.AntiAliasingBelongsTo(kNs, kColor + 0x1000));
    EXPECT_FALSE(results.AntiAliasingBelongsTo(kNs + 1, kColor));
    results.temporalAa.surface.valid = false;  // a produced result without a surface names no target
    EXPECT_TRUE(results.AntiAliasingBelongsTo(kNs, kColor + 0x1000));

    // The temporal result still has no valid surface here, so the answers below come from the
    // namespace and address that SMAA recorded.
    results.smaa.producedThisFrame = true;
    results.smaa.nameSpace = kNs;
    results.smaa.outputAddress = kColor;
    EXPECT_TRUE(results.AntiAliasingBelongsTo(kNs, kColor));
    EXPECT_FALSE(results.AntiAliasingBelongsTo(kNs, kColor + 0x1000));

    // A new frame forgets what was produced but keeps the surface keys.
    results.temporalAa.surface.valid = true;
    results.uiOverlayComposedThisFrame = true;
    results.ambientOcclusion = {true, true, kNs, kColor};
    results.BeginFrame();
    // The same question was answered with false before BeginFrame; with both produced flags
    // cleared, no target is excluded any more.
    EXPECT_TRUE(results.AntiAliasingBelongsTo(kNs, kColor + 0x1000));
    EXPECT_FALSE(results.uiOverlayComposedThisFrame);
    EXPECT_FALSE(results.ambientOcclusion.ranThisFrame);
    EXPECT_TRUE(results.ambientOcclusion.outputValid);
    EXPECT_TRUE(results.temporalAa.surface.valid);
}

TEST(DisplayEffectFrameResults, RetiringASurfaceNotifiesItsOwnerOnce) {
    // The registry's callback holds this vector by reference, so it is declared first and outlives
    // the registry.
    std::vector<Tavro::SceneSurfaceKey> retired;
    Tavro::SceneSurfaceRegistry registry(
        [&](const Tavro::SceneSurface& surface) { retired.push_back(surface.key); });
    Tavro::SceneSurface surface;
    surface.key = {kNs, kColor, 10};
    // An arbitrary non-null handle is enough, since the test makes no Vulkan call with it.
    surface.image = reinterpret_cast<VkImage_T*>(std::uintptr_t{0x1000});
    surface.width = 4;
    surface.height = 4;
    registry.Publish(surface);

    DisplayEffectSurfaceKey key{surface.key, true};
    key.Retire(registry);
    // Clearing this flag is what turns the second Retire into a no-op, so the owner is not
    // notified twice.
    EXPECT_FALSE(key.valid);
    ASSERT_EQ(retired.size(), 1u);
    EXPECT_EQ(retired[0], surface.key);
    key.Retire(registry);  // nothing left to retire
    EXPECT_EQ(retired.size(), 1u);
}

}  // namespace
}  // namespace Fast::Renderer3ds
