/*
 * Pins the hook table entry by entry and checks that the lookup function agrees with it. The table
 * is compared as an ordered vector, so a moved, added or dropped address fails, while the lookup
 * is compared with a set built from the table, where order and repeats do not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "tavro_native/pica/composition/tavro_native_pica_composition_hooks.h"

namespace {

using namespace TavroNativeGame;

TEST(TavroNativePicaCompositionHooksTest, TableHoldsTheTitleAddressesInOrder) {
    const std::vector<std::uint32_t> expected = {
        // UI view pairs
        0x42B9F4, 0x3004E0, 0x41EC50, 0x419830, 0x41EC50, 0x30055C, 0x41F308, 0x41983C, 0x425930, 0x41EB14,
        0x2FFF7C, 0x419824, 0x41AFAC, 0x419890, 0x4228E4, 0x300524, 0x471F60, 0x30051C, 0x477E30, 0x41984C,
        0x42CB54, 0x300530, 0x42A278, 0x30053C, 0x427A3C, 0x300548, 0x42CBCC, 0x300554,
        // single hooks
        0x30F4D0, 0x466E2C, 0x2E25F0, 0x372170, 0x31487C, 0x2D5F68, 0x2D644C, 0x4615D8,
        // model pass returns
        0x2FADDC, 0x2FADF4, 0x2FAEC0, 0x2FAED8, 0x2FEA68, 0x2FEA74, 0x3FE408, 0x3FE414, 0x3FE430, 0x3FE43C,
        // atmosphere scopes with their returns
        0x297508, 0x2D6314, 0x2D9664, 0x2E2B8C, 0x2E2BB8, 0x45D3E8, 0x46423C, 0x2E2BD0, 0x45C25C, 0x2E2BDC,
        0x45FEB0, 0x2E2BE8, 0x463544, 0x2E2CD0, 0x45945C, 0x2E2D2C, 0x45FE28, 0x2E2D34, 0x2D9490, 0x2E2D78,
        0x2E2DA4, 0x35BF50, 0x2E2C04, 0x3FB5EC, 0x3FBC5C,
        // primitive packets
        0x313444, 0x3FB984, 0x3FB998, 0x4527BC,
        // lighting probe
        0x213DFC, 0x253A74, 0x2CF63C, 0x35BFB4, 0x35BBE0, 0x340F44, 0x310F7C, 0x33D174, 0x33D14C};
    const std::span<const std::uint32_t> table = TavroNativePicaCompositionHookPcs();
    EXPECT_EQ(std::vector<std::uint32_t>(table.begin(), table.end()), expected);
}

TEST(TavroNativePicaCompositionHooksTest, LookupAnswersExactlyForTheTable) {
    const std::span<const std::uint32_t> table = TavroNativePicaCompositionHookPcs();
    const std::set<std::uint32_t> hooks(table.begin(), table.end());
    // The groups hold 28, 8, 10, 25, 4 and 9 addresses, 84 in all, and the set drops the one
    // repeat.
    EXPECT_EQ(hooks.size(), 83u);  // 0x41EC50 twice
    for (std::uint32_t pc : hooks) EXPECT_TRUE(IsTavroPicaCompositionHook(pc)) << std::hex << pc;

    // Neighbours of every hook, address 0 and a spread of random code addresses are not hooks.
    std::vector<std::uint32_t> others = {0, 0xFFFFFFFF, kCompositionCommandCursorAddress};
    for (std::uint32_t pc : hooks) {
        others.push_back(pc + 4);
        others.push_back(pc - 4);
        others.push_back(pc + 1);
    }
    // The fixed seed repeats the same addresses on each run.
    std::mt19937 random(96);
    for (int i = 0; i < 20000; ++i) others.push_back(static_cast<std::uint32_t>(random()));
    for (std::uint32_t pc : others) {
        // The expected answer comes from the set rather than a plain false, so a random address or
        // neighbour that happens to be a hook does not break the test.
        EXPECT_EQ(IsTavroPicaCompositionHook(pc), hooks.contains(pc)) << std::hex << pc;
    }
}

}  // namespace
