/*
 * Exercises the map from capability ids to an availability flag and a reason, and the two
 * functions that choose a capability for an upscaler or a sample count. Entries go in through Set
 * or AllAvailable and come out through Has and Get, where Get answers for an absent id with a
 * shared fallback state. The tests walk raw ids from 0 to 255, so ids without an entry are covered
 * as well.
 */
#include <gtest/gtest.h>

#include <utility>

#include "fast/tavro/settings/graphics_capabilities.h"

namespace Fast::Tavro {
namespace {

GraphicsCapability CapabilityId(unsigned value) {
    return static_cast<GraphicsCapability>(value);
}

TEST(GraphicsCapabilities, AnEmptyMapReportsEveryIdUnavailable) {
    const GraphicsCapabilities capabilities;
    for (unsigned id = 0; id < 256; ++id) {
        EXPECT_FALSE(capabilities.Has(CapabilityId(id))) << id;
        const GraphicsCapabilityState& state = capabilities.Get(CapabilityId(id));
        EXPECT_FALSE(state.available) << id;
        EXPECT_EQ(state.reason, "capability not reported") << id;
        // Comparing addresses shows that Get hands out the one static fallback rather than a
        // temporary, so the reference outlives the call.
        EXPECT_EQ(&state, &GraphicsCapabilities::kUnavailable) << id;
    }
}

TEST(GraphicsCapabilities, SetInsertsOrReplacesOneEntry) {
    GraphicsCapabilities capabilities;
    capabilities.Set(GraphicsCapability::UpscalerDlss, true, "Official NVIDIA NGX unknown");
    // This reference is held across an insertion and a replacement. Storage that moved its entries
    // on insert would leave it dangling, so entries need stable addresses.
    const GraphicsCapabilityState& state = capabilities.Get(GraphicsCapability::UpscalerDlss);
    capabilities.Set(GraphicsCapability::Msaa2x, true, {});
    capabilities.Set(GraphicsCapability::UpscalerDlss, false, "DLSS is not ready");

    // The reference taken before both publications now shows the last one.
    EXPECT_FALSE(state.available);
    EXPECT_EQ(state.reason, "DLSS is not ready");
    EXPECT_FALSE(capabilities.Has(GraphicsCapability::UpscalerDlss));
    EXPECT_TRUE(capabilities.Has(GraphicsCapability::Msaa2x));
}

// An entry recorded as unavailable with an empty reason must stay distinct from an id that was not
// reported, whose reason is the fallback text.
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
        // The fallback text marks an absent entry; the flag alone could not, since a recorded
        // entry may be unavailable too. Missing ids must be 35 or above and the count must be 35,
        // which together leave exactly 0 to 34.
        if (capabilities.Get(CapabilityId(id)).reason == "capability not reported") {
            EXPECT_GE(id, 35u);
            continue;
        }
        ++entries;
        EXPECT_TRUE(capabilities.Has(CapabilityId(id))) << id;
        EXPECT_EQ(capabilities.Get(CapabilityId(id)).reason, "") << id;
    }
    EXPECT_EQ(entries, 35u);
    EXPECT_TRUE(capabilities.Has(CapabilityId(5)));
    EXPECT_TRUE(capabilities.Has(CapabilityId(12)));
    EXPECT_FALSE(capabilities.Has(CapabilityId(35)));
}

// Values outside the known ones still map to something: providers 4 and 255 fall back to NIS.
// Sample counts round down to a supported step, so 3 gives 2x and 7 gives 4x, while 0 is raised to
// 2x and 255 is capped at 8x.
TEST(GraphicsCapabilities, UpscalersAndSampleCountsMapToTheirCapabilities) {
    const std::pair<unsigned, GraphicsCapability> providers[] = {
        {0, GraphicsCapability::UpscalerNis},  {1, GraphicsCapability::UpscalerFsr},
        {2, GraphicsCapability::UpscalerXess}, {3, GraphicsCapability::UpscalerDlss},
        {4, GraphicsCapability::UpscalerNis},  {255, GraphicsCapability::UpscalerNis},
    };
    for (const auto& [provider, capability] : providers) {
        EXPECT_EQ(UpscalerGraphicsCapability(static_cast<UpscalerProvider>(provider)), capability)
            << provider;
    }
    const std::pair<unsigned, GraphicsCapability> samples[] = {
        {0, GraphicsCapability::Msaa2x}, {2, GraphicsCapability::Msaa2x},
        {3, GraphicsCapability::Msaa2x}, {4, GraphicsCapability::Msaa4x},
        {7, GraphicsCapability::Msaa4x}, {8, GraphicsCapability::Msaa8x},
        {255, GraphicsCapability::Msaa8x},
    };
    for (const auto& [count, capability] : samples) {
        EXPECT_EQ(MsaaGraphicsCapability(static_cast<std::uint8_t>(count)), capability) << count;
    }
}

}  // namespace
}  // namespace Fast::Tavro
