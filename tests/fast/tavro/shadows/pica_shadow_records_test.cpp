/*
 * Pins the empty values that shadow caster records start out with, then runs the GI capture once
 * and expects an instance and a geometry cache that are just as empty. The two tests share no
 * state, since each builds its own objects on the stack.
 */
#include <gtest/gtest.h>

#include "fast/tavro/shadows/pica_gi_instance.h"
#include "fast/tavro/shadows/pica_shadow_caster_records.h"
#include "fast/tavro/shadows/virtual_shadow_caster.h"

namespace {

using namespace Fast::Renderer3ds;

TEST(PicaShadowRecords, DefaultsAreTheEmptyStates) {
    const VirtualShadowCaster caster;
    EXPECT_FALSE(caster.bounds.valid);
    EXPECT_EQ(caster.contentStamp, 0u);
    EXPECT_EQ(caster.category, static_cast<std::uint8_t>(VirtualShadowCasterCategory::Unavailable));
    EXPECT_EQ(caster.identity, 0u);

    const PicaShadowCasterAnchor anchor;
    EXPECT_FALSE(anchor.valid);
    EXPECT_EQ(anchor.revision, 0u);
    EXPECT_EQ(anchor.transform, (std::array<float, 16>{}));
    EXPECT_EQ(PicaShadowCasterCache{}.key, 0u);
}

// The GI capture is not built yet: every draw gets the empty instance and no cache entry.
TEST(PicaGiInstance, CaptureGivesTheEmptyInstance) {
    const std::array<std::uint8_t, 64> bytes{};
    const std::array<PicaShadowVertexStream, 1> streams{{{0, 0, 64, 16}}};
    PicaShadowGeometryView view;
    view.bytes = bytes;
    view.streams = streams;
    // Three vertices make one whole triangle for TriangleList, so the empty result is not owed to
    // an empty draw.
    view.count = 3;
    PicaGiGeometryCache cache;
    // The transform is a real identity matrix, so the all-zero objectToWorld expected below cannot
    // be a copy of the input. The cache likewise has to keep key 0 and a null mesh after the call.
    std::array<float, 16> identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    const PicaGiInstance instance = BuildPicaGiInstance(view, PicaSceneTopology::TriangleList,
                                                        PicaVertexShaderHookLayout{}, 0, {}, identity, 7, cache);
    EXPECT_EQ(instance.mesh, nullptr);
    EXPECT_EQ(instance.objectToWorld, (std::array<float, 16>{}));
    EXPECT_FALSE(instance.worldBounds.valid);
    EXPECT_EQ(instance.placementSignature, 0u);
    EXPECT_EQ(cache.key, 0u);
    EXPECT_EQ(cache.mesh, nullptr);
}

}  // namespace
