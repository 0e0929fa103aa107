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

namespace {

TEST(ScreenSpaceGiWorkFactor, QuarterIsFourEveryOtherScaleTwo) {
    using Fast::Tavro::GlobalIlluminationResolution;
    using Fast::Tavro::ScreenSpaceGiWorkFactor;
    struct Case {
        GlobalIlluminationResolution scale;
        std::uint32_t factor;
    };
    const Case cases[] = {{GlobalIlluminationResolution::Quarter, 4u},
                          {GlobalIlluminationResolution::Half, 2u},
                          {static_cast<GlobalIlluminationResolution>(7), 2u}};
    for (const Case& c : cases) EXPECT_EQ(ScreenSpaceGiWorkFactor(c.scale), c.factor);
    EXPECT_EQ(Fast::Tavro::ScreenSpaceGiProvider().Stats().configurationGeneration, 0u);
}

}  // namespace
