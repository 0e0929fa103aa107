#include "fast/tavro/shadows/nri_directional_shadow_pass.h"

#include <gtest/gtest.h>

#include "fast/tavro/interop/nri_interop_context.h"

namespace {

using namespace Fast::Tavro;

TEST(NriDirectionalShadowPass, UnavailableWithTheContextsReasonAndNoHistory) {
    NriInteropContext context;
    ASSERT_FALSE(context.Available());
    NriDirectionalShadowPass pass;
    EXPECT_FALSE(pass.Available());
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, context));
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), context.UnavailableReason());
    pass.InvalidateHistory();
    pass.Shutdown();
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

}  // namespace
