#include <gtest/gtest.h>

#include "fast/tavro/settings/graphics_capabilities.h"

namespace Fast::Tavro {
namespace {

GraphicsCapability Id(unsigned value) {
    return static_cast<GraphicsCapability>(value);
}

TEST(GraphicsCapabilities, AnEmptyMapReportsEveryIdUnavailable) {
    const GraphicsCapabilities capabilities;
    for (unsigned id = 0; id < 256; ++id) {
        EXPECT_FALSE(capabilities.Has(Id(id))) << id;
        const GraphicsCapabilityState& state = capabilities.Get(Id(id));
        EXPECT_FALSE(state.available) << id;
        EXPECT_EQ(state.reason, "capability not reported") << id;
        EXPECT_EQ(&state, &GraphicsCapabilities::kUnavailable) << id;
    }
}

TEST(GraphicsCapabilities, SetInsertsOrReplacesOneEntry) {
    GraphicsCapabilities capabilities;
    capabilities.Set(GraphicsCapability::UpscalerDlss, true, "Official NVIDIA NGX unknown");
    const GraphicsCapabilityState& state = capabilities.Get(GraphicsCapability::UpscalerDlss);
    capabilities.Set(GraphicsCapability::Msaa2x, true, {});
    capabilities.Set(GraphicsCapability::UpscalerDlss, false, "DLSS is not ready");

    // The reference taken before both publications now shows the last one.
    EXPECT_FALSE(state.available);
    EXPECT_EQ(state.reason, "DLSS is not ready");
    EXPECT_FALSE(capabilities.Has(GraphicsCapability::UpscalerDlss));
    EXPECT_TRUE(capabilities.Has(GraphicsCapability::Msaa2x));
}

TEST(GraphicsCapabilities, AnUnavailableIdKeepsItsOwnEmptyReason) {
    GraphicsCapabilities capabilities;
    capabilities.Set(GraphicsCapability::ViewMetadata, false, {});
    EXPECT_FALSE(capabilities.Has(GraphicsCapability::ViewMetadata));
    EXPECT_EQ(capabilities.Get(GraphicsCapability::ViewMetadata).reason, "");
}

TEST(GraphicsCapabilities, TheAllAvailableSetHoldsEveryIdUpTo34) {
    const GraphicsCapabilities capabilities = GraphicsCapabilities::AllAvailable();
    unsigned entries = 0;
    for (unsigned id = 0; id < 256; ++id) {
        if (capabilities.Get(Id(id)).reason == "capability not reported") {
            EXPECT_GE(id, 35u);
            continue;
        }
        ++entries;
        EXPECT_TRUE(capabilities.Has(Id(id))) << id;
        EXPECT_EQ(capabilities.Get(Id(id)).reason, "") << id;
    }
    EXPECT_EQ(entries, 35u);
    EXPECT_TRUE(capabilities.Has(Id(5)));
    EXPECT_TRUE(capabilities.Has(Id(12)));
    EXPECT_FALSE(capabilities.Has(Id(35)));
}

}  // namespace
}  // namespace Fast::Tavro
