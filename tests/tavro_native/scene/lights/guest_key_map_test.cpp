#include "tavro_native/scene/lights/guest_key_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

namespace TavroNativeGame {
namespace {

// Random inserts, overwrites and erases over few keys (long probe runs that wrap the table's end,
// erases in their middle, growth) against the standard map, every key checked after every step.
TEST(GuestKeyMap, FollowsTheStandardMapThroughInsertsErasesAndGrowth) {
    struct Case {
        std::uint32_t keyCount;
        std::uint32_t stride;  // keys are multiples of it, 0 included
        int steps;
    };
    const Case cases[] = {{12, 1, 2000}, {40, 0x1000, 4000}, {300, 0x10, 6000}};
    for (const Case& c : cases) {
        std::mt19937 random(c.keyCount);
        GuestKeyMap<std::uint64_t> map;
        std::unordered_map<std::uint32_t, std::uint64_t> expected;
        for (int step = 0; step < c.steps; ++step) {
            const std::uint32_t key = static_cast<std::uint32_t>(random() % c.keyCount) * c.stride;
            if (random() % 3 == 0) {
                EXPECT_EQ(map.Erase(key), expected.erase(key) == 1) << "step " << step;
            } else {
                const std::uint64_t value = random();
                map[key] = value;
                expected[key] = value;
            }
            ASSERT_EQ(map.Size(), expected.size()) << "step " << step;
            for (std::uint32_t k = 0; k < c.keyCount; ++k) {
                const std::uint32_t probe = k * c.stride;
                const std::uint64_t* found = map.Find(probe);
                const auto wanted = expected.find(probe);
                ASSERT_EQ(found != nullptr, wanted != expected.end()) << "step " << step << " key " << probe;
                if (found != nullptr) {
                    ASSERT_EQ(*found, wanted->second) << "step " << step << " key " << probe;
                }
            }
        }
        map.Clear();
        EXPECT_EQ(map.Size(), 0u);
        EXPECT_EQ(map.Find(0), nullptr);
        EXPECT_EQ(map[c.stride], 0u);  // a new key after a clear starts value-initialised
    }
}

}  // namespace
}  // namespace TavroNativeGame
