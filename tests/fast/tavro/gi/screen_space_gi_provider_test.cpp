#include "fast/tavro/gi/screen_space_gi_provider.h"

#include <gtest/gtest.h>

#include "fast/tavro/interop/nri_interop_context.h"

namespace {

using namespace Fast::Tavro;

TEST(ScreenSpaceGiProvider, NeverReadyAndEveryOperationRefuses) {
    NriInteropContext context;
    ScreenSpaceGiProvider provider;
    EXPECT_FALSE(provider.Initialize(nullptr, nullptr, context, 2));
    EXPECT_FALSE(provider.Prepare());
    EXPECT_FALSE(provider.KernelsReady());
    EXPECT_EQ(provider.LastError(), "not built in this version");
    EXPECT_EQ(provider.SampledDepthView(nullptr, 126, 64, 64), nullptr);
    provider.ResetHistory();
    provider.InvalidateScreenResources();
    provider.Shutdown();
    EXPECT_FALSE(provider.Stats().pipelinesReady);
    EXPECT_EQ(provider.Stats().executions, 0u);
    EXPECT_EQ(provider.Stats().instanceCount, 0u);
    EXPECT_EQ(provider.LastBarrierExecution().PlannedGraphTransitionCount(), 0u);
}

}  // namespace
