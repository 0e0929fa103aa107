/*
 * Exercises the directional shadow pass without a usable interop context, and the function that
 * copies the lighting environment into an execute description. The first test walks the pass
 * through a refused Initialize, a history reset and two shutdowns, then asks for history. The
 * second fills one description with the environment off and one with it on.
 */
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"

#include <gtest/gtest.h>

#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/shadows/nri_directional_shadow_execute_desc.h"

namespace {

using namespace Fast::Tavro;

TEST(NriDirectionalShadowPass, UnavailableWithTheContextsReasonAndNoHistory) {
    NriInteropContext context;
    ASSERT_FALSE(context.Available());
    NriDirectionalShadowPass pass;
    EXPECT_FALSE(pass.Available());
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_FALSE(pass.Available());
    // The refused Initialize takes over the context's reason, so a caller can ask the pass alone
    // why it is off.
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    pass.InvalidateHistory();
    pass.Shutdown();
    // A second Shutdown has to be harmless, even though Initialize did not succeed.
    pass.Shutdown();

    const NriDirectionalShadowHistorySnapshot directional = pass.FindLatestHistory(1, 2, 3);
    EXPECT_EQ(directional.atlasImage, nullptr);
    EXPECT_EQ(directional.atlasView, nullptr);
    EXPECT_EQ(directional.atlasFormat, 126u);
    EXPECT_EQ(directional.contactMaskImage, nullptr);
    const NriPointShadowHistorySnapshot point = pass.FindLatestPointHistory(1, 2, 3);
    EXPECT_EQ(point.image, nullptr);
    EXPECT_EQ(point.format, 126u);
    EXPECT_EQ(point.slotCount, 0u);
    EXPECT_EQ(point.renderedFrame, 0u);
}

TEST(FillDirectionalShadowEnvironment, OnlyAnEnabledEnvironmentReachesTheExecution) {
    Fast::Renderer3ds::PicaEnvironmentLighting environment;
    environment.nativeDirectStrength = 0.25f;
    environment.directionalLights[0].directionTowardSource = {0.0f, 1.0f, 0.0f};
    environment.directionalLights[0].intensity = 2.0f;

    NriDirectionalShadowExecuteDesc disabled;
    // A stale 0.5 proves that the disabled path writes the neutral 1.0 and does not just leave the
    // field as it was.
    disabled.nativeDirectStrength = 0.5f;
    FillDirectionalShadowEnvironment(disabled, environment);
    EXPECT_FALSE(disabled.environmentEnabled);
    EXPECT_EQ(disabled.nativeDirectStrength, 1.0f);
    EXPECT_EQ(disabled.environment, nullptr);
    EXPECT_EQ(disabled.keyLight.intensity, Fast::Renderer3ds::PicaEnvironmentDirectionalLight{}.intensity);

    environment.enabled = true;
    NriDirectionalShadowExecuteDesc enabled;
    FillDirectionalShadowEnvironment(enabled, environment);
    EXPECT_TRUE(enabled.environmentEnabled);
    EXPECT_EQ(enabled.nativeDirectStrength, 0.25f);
    // The description keeps the address of the environment, which must therefore outlive it.
    EXPECT_EQ(enabled.environment, &environment);
    EXPECT_EQ(enabled.keyLight.intensity, 2.0f);
    EXPECT_EQ(enabled.keyLight.directionTowardSource[1], 1.0f);
}

}  // namespace
