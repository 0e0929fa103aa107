#include "fast/pica/point_shadow_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace Fast::Renderer3ds {
namespace {

using Slots = std::array<PointShadowSlot, kPointShadowMaxSlots>;
using Hashes = std::array<std::uint64_t, kPointShadowMaxSlots>;

constexpr std::uint64_t kBasis = 0x14650fb0739d0383ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;

std::uint64_t Fnv(std::uint64_t x, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) x = (x ^ bytes[i]) * kPrime;
    return x;
}

PointShadowSlot RowSlot(std::uint64_t identity, float x) {
    return {identity, {x, 0, 0}, 20.0f, 10.0f, 10.0f / 64.0f};
}

ShadowBounds Box(float x) { return {{x - 1, -1, -1}, {x + 1, 1, 1}, true}; }

// Two lights 100 apart; one caster next to the first, one next to the second, one reaching neither.
struct Scene {
    Slots slots{RowSlot(1, 0), RowSlot(2, 100)};
    PointShadowLayout layout = BuildPointShadowLayout(256, 3);
    std::vector<PointShadowRowCaster> casters{{Box(5), 0xA1, false}, {Box(95), 0xB2, false}, {Box(50), 0xC3, false}};
};

TEST(PointShadowRows, EachRowHashesItsSlotAndTheStampsOfTheCastersReachingIt) {
    const Scene scene;
    const PointShadowRowPlan plan = PlanPointShadowRows(scene.slots, scene.layout, scene.casters, {}, false);
    EXPECT_EQ(plan.validSlots, 2u);
    const std::uint64_t a = Fnv(Fnv(kBasis, &scene.slots[0], 32), &scene.casters[0].contentStamp, 8);
    const std::uint64_t b = Fnv(Fnv(kBasis, &scene.slots[1], 32), &scene.casters[1].contentStamp, 8);
    EXPECT_EQ(plan.hashes, (Hashes{a, b}));
    EXPECT_EQ(plan.draw, (std::array<bool, 8>{true, true, false}));

    // With content and the same hashes nothing is drawn; a changed stamp redraws only its row; one
    // that reaches no row changes nothing.
    EXPECT_EQ(PlanPointShadowRows(scene.slots, scene.layout, scene.casters, plan.hashes, true).draw,
              (std::array<bool, 8>{}));
    Scene changed;
    changed.casters[1].contentStamp = 0xB3;
    changed.casters[2].contentStamp = 0xC4;
    EXPECT_EQ(PlanPointShadowRows(changed.slots, changed.layout, changed.casters, plan.hashes, true).draw,
              (std::array<bool, 8>{false, true}));
    // A moved light is another slot.
    Scene moved;
    moved.slots[0].position[1] = 0.5f;
    EXPECT_EQ(PlanPointShadowRows(moved.slots, moved.layout, moved.casters, plan.hashes, true).draw,
              (std::array<bool, 8>{true, false}));
}

TEST(PointShadowRows, DynamicCastersAndInvalidBoundsForceTheirRows) {
    Scene scene;
    scene.casters[0].dynamic = true;
    PointShadowRowPlan plan = PlanPointShadowRows(scene.slots, scene.layout, scene.casters, {}, true);
    EXPECT_EQ(plan.hashes[0], 0u);
    EXPECT_NE(plan.hashes[1], 0u);
    EXPECT_EQ(plan.draw, (std::array<bool, 8>{true, true}));

    scene.casters[0].dynamic = false;
    scene.casters[0].contentStamp = 0;  // a stamp of 0 counts as dynamic
    plan = PlanPointShadowRows(scene.slots, scene.layout, scene.casters, plan.hashes, true);
    EXPECT_EQ(plan.hashes[0], 0u);
    EXPECT_TRUE(plan.draw[0]);
    EXPECT_FALSE(plan.draw[1]);

    // A caster with invalid bounds reaches every row.
    Scene unbounded;
    unbounded.casters.push_back({ShadowBounds{}, 0xD4, false});
    const PointShadowRowPlan before = PlanPointShadowRows(scene.slots, scene.layout, Scene{}.casters, {}, false);
    const PointShadowRowPlan after = PlanPointShadowRows(unbounded.slots, unbounded.layout, unbounded.casters,
                                                         before.hashes, true);
    EXPECT_EQ(after.draw, (std::array<bool, 8>{true, true}));

    // Rows beyond the layout, empty rows and an invalid layout draw nothing.
    Slots beyond{};
    beyond[3] = RowSlot(4, 0);
    EXPECT_EQ(PlanPointShadowRows(beyond, scene.layout, scene.casters, {}, false).validSlots, 0u);
    EXPECT_EQ(PlanPointShadowRows(scene.slots, PointShadowLayout{}, scene.casters, {}, false).draw,
              (std::array<bool, 8>{}));
}

}  // namespace
}  // namespace Fast::Renderer3ds
