#include "fast/pica/point_shadow_slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Fast::Renderer3ds {
namespace {

using Slots = std::array<PointShadowSlot, kPointShadowMaxSlots>;
constexpr std::array<float, 3> kViewer{0, 0, 0};

PointShadowLight SlotLight(std::uint64_t identity, std::array<float, 3> position, float reach, float intensity) {
    return {identity, position, reach, intensity};
}

std::array<std::uint64_t, kPointShadowMaxSlots> Rows(const Slots& slots) {
    std::array<std::uint64_t, kPointShadowMaxSlots> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = slots[i].identity;
    return rows;
}

TEST(PointShadowSlots, TheSlotOfOneLight) {
    const PointShadowSlot slot = BuildPointShadowSlot(SlotLight(5, {1, 2, 3}, 80, 1), 0.5f);
    EXPECT_EQ(slot.identity, 5u);
    EXPECT_EQ(slot.position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(slot.reach, 80.0f);
    EXPECT_EQ(slot.far, 40.0f);
    EXPECT_EQ(slot.near, 40.0f / 64.0f);
    EXPECT_TRUE(PointShadowSlotValid(slot));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        PointShadowLight light;
        float range;
    };
    const Case refused[] = {
        {"identity 0", SlotLight(0, {1, 2, 3}, 80, 1), 0.5f},
        {"NaN position", SlotLight(5, {1, nan, 3}, 80, 1), 0.5f},
        {"infinite position", SlotLight(5, {inf, 2, 3}, 80, 1), 0.5f},
        {"reach 0", SlotLight(5, {1, 2, 3}, 0, 1), 0.5f},
        {"negative reach", SlotLight(5, {1, 2, 3}, -3, 1), 0.5f},
        {"infinite reach", SlotLight(5, {1, 2, 3}, inf, 1), 0.5f},
        {"range 0", SlotLight(5, {1, 2, 3}, 80, 1), 0.0f},
        {"NaN range", SlotLight(5, {1, 2, 3}, 80, 1), nan},
        {"far that overflows", SlotLight(5, {1, 2, 3}, 3e38f, 1), 10.0f},
    };
    for (const Case& c : refused) EXPECT_EQ(BuildPointShadowSlot(c.light, c.range), PointShadowSlot{}) << c.what;
}

// Three lights the same distance beyond their reach from the viewer: with equal brightness the smaller
// identity goes first, otherwise the brighter; a light whose reach covers the viewer (distance 0)
// ranks ahead of them all and, with another one covering it, by brightness alone.
TEST(PointShadowSlots, RankingByDistanceBeyondReachThenBrightnessThenIdentity) {
    struct Case {
        const char* what;
        std::vector<PointShadowLight> lights;
        std::uint32_t slotCount;
        std::array<std::uint64_t, kPointShadowMaxSlots> rows;
    };
    const Case cases[] = {
        {"equal brightness",
         {SlotLight(30, {200, 0, 0}, 100, 1), SlotLight(10, {0, 200, 0}, 100, 1), SlotLight(20, {0, 0, -200}, 100, 1)},
         3, {10, 20, 30}},
        {"unequal brightness",
         {SlotLight(30, {200, 0, 0}, 100, 3), SlotLight(10, {0, 200, 0}, 100, 1), SlotLight(20, {0, 0, -200}, 100, 2)},
         2, {30, 20}},
        {"covering the viewer",
         {SlotLight(30, {200, 0, 0}, 100, 9), SlotLight(10, {0, 5, 0}, 100, 0.1f), SlotLight(20, {0, 0, 20}, 100, 0.5f)},
         3, {20, 10, 30}},
        {"nearer beyond reach first",
         {SlotLight(1, {300, 0, 0}, 100, 9), SlotLight(2, {0, 260, 0}, 100, 1)}, 8, {2, 1}},
        {"no rows", {SlotLight(1, {0, 0, 0}, 100, 1)}, 0, {}},
        {"a repeated identity counts once",
         {SlotLight(4, {0, 0, 0}, 100, 1), SlotLight(4, {0, 0, 0}, 100, 5), SlotLight(6, {300, 0, 0}, 100, 1)}, 3, {4, 6}},
        {"NaN brightness last",
         {SlotLight(1, {0, 0, 0}, 100, std::numeric_limits<float>::quiet_NaN()), SlotLight(2, {0, 0, 0}, 100, 0)}, 2, {2, 1}},
    };
    for (const Case& c : cases) {
        // Range 0.5: each far plane is 50 from its light.
        EXPECT_EQ(Rows(SelectPointShadowSlots(c.lights, kViewer, 0.5f, c.slotCount, {})), c.rows) << c.what;
    }
    EXPECT_EQ(Rows(SelectPointShadowSlots(cases[0].lights, kViewer, -1.0f, 8, {})),
              (std::array<std::uint64_t, kPointShadowMaxSlots>{}))
        << "no light qualifies without a range";
}

TEST(PointShadowSlots, ALightKeepsItsRowAndANewOneTakesTheLowestFreeRow) {
    std::vector<PointShadowLight> lights{SlotLight(1, {0, 0, 0}, 100, 1), SlotLight(2, {0, 0, 0}, 100, 2)};
    Slots previous = SelectPointShadowSlots(lights, kViewer, 1.0f, 4, {});
    ASSERT_EQ(Rows(previous), (std::array<std::uint64_t, kPointShadowMaxSlots>{2, 1}));

    // A brighter light arrives and light 2 leaves: light 1 stays in row 1, light 3 takes row 0.
    lights = {SlotLight(1, {0, 0, 0}, 100, 1), SlotLight(3, {0, 0, 0}, 100, 9)};
    previous = SelectPointShadowSlots(lights, kViewer, 1.0f, 4, previous);
    EXPECT_EQ(Rows(previous), (std::array<std::uint64_t, kPointShadowMaxSlots>{3, 1}));
    // Then another one: the lowest free row is 2.
    lights.push_back(SlotLight(4, {0, 0, 0}, 100, 20));
    previous = SelectPointShadowSlots(lights, kViewer, 1.0f, 4, previous);
    EXPECT_EQ(Rows(previous), (std::array<std::uint64_t, kPointShadowMaxSlots>{3, 1, 4}));

    // With one row only the best light takes part, even against a light that held the row.
    EXPECT_EQ(Rows(SelectPointShadowSlots(lights, kViewer, 1.0f, 1, previous)),
              (std::array<std::uint64_t, kPointShadowMaxSlots>{4}));
    // A previous row beyond the row count does not hold a light.
    Slots high{};
    high[5].identity = 1;
    EXPECT_EQ(Rows(SelectPointShadowSlots(lights, kViewer, 1.0f, 2, high)),
              (std::array<std::uint64_t, kPointShadowMaxSlots>{4, 3}));
}

TEST(PointShadowSlots, OnlyTheFirstSixtyFourUsableLightsAreCandidates) {
    std::vector<PointShadowLight> lights;
    lights.push_back(SlotLight(1000, {0, 0, 0}, 0, 100));  // unusable, not counted
    for (std::uint64_t i = 1; i <= 64; ++i) lights.push_back(SlotLight(i, {1000, 0, 0}, 10, 1));
    lights.push_back(SlotLight(999, {0, 0, 0}, 100, 100));  // the best, but the 65th
    const Slots slots = SelectPointShadowSlots(lights, kViewer, 1.0f, 8, {});
    EXPECT_EQ(Rows(slots), (std::array<std::uint64_t, kPointShadowMaxSlots>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(slots[0], BuildPointShadowSlot(lights[1], 1.0f));
}

}  // namespace
}  // namespace Fast::Renderer3ds
