#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fast/tavro/shadows/pica_shadow_caster_builder.h"

namespace {

using namespace Fast::Renderer3ds;

// The caster capture is not built yet: every draw is the unavailable caster, and the caller's cache
// and anchor keep what they held.
TEST(PicaShadowCasterBuilder, EveryDrawIsTheUnavailableCasterAndNothingIsStored) {
    const std::array<std::uint8_t, 64> bytes{};
    const std::array<PicaShadowVertexStream, 1> streams{{{0, 0, 64, 16}}};
    PicaShadowGeometryView view;
    view.bytes = bytes;
    view.streams = streams;
    view.count = 3;
    std::array<float, 16> identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    const std::vector<std::uint8_t> registers(1536, 0);
    PicaShadowCasterCache cache;
    cache.key = 5;
    PicaShadowCasterAnchor anchor;
    anchor.revision = 3;
    const PicaShadowCasterCache cacheBefore = cache;
    const PicaShadowCasterAnchor anchorBefore = anchor;
    for (PicaShadowCasterAnchor* given : {&anchor, static_cast<PicaShadowCasterAnchor*>(nullptr)}) {
        const VirtualShadowCaster caster =
            BuildPicaShadowCaster(view, PicaVertexShaderHookLayout{}, 0, registers, identity, 9, cache, given);
        EXPECT_EQ(caster, VirtualShadowCaster{});
    }
    EXPECT_EQ(cache, cacheBefore);
    EXPECT_EQ(anchor, anchorBefore);

    const PicaDrawView draw;
    EXPECT_EQ(Fast::Tavro::HashAlphaCasterMaterial(draw, {1, 2, 3}), 0u);
}

}  // namespace
