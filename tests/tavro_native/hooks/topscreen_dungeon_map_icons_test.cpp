/*
 * Checks two parts of the top screen's map handling: a hook that forces r2 at six fixed
 * instruction addresses, and a reader that turns guest words into page flags. The hook tests
 * compare the whole register set, so a stray write fails as surely as a wrong r2. The reader tests
 * show which words a given page state needs and what the output holds after a failed read.
 */
#include "tavro_native/hooks/topscreen_dungeon_map_icons.h"

#include <gtest/gtest.h>

#include "tavro_native/hooks/topscreen_wide_page_state.h"
#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"

namespace TavroNativeGame {
namespace {

using tavro_test::DistinctGuestState;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;

TEST(DungeonMapIconCoordinate, EachSiteSetsR2AndSkipsItsInstruction) {
    const auto sites = TopScreenDungeonMapIconCoordinateSites();
    ASSERT_EQ(sites.size(), 6u);
    const std::uint32_t expected[6] = {0x4426B4, 0x4426D4, 0x442704, 0x442730, 0x442760, 0x44278C};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(sites[i], expected[i]);
        auto state = DistinctGuestState(sites[i], 0x1000);
        auto want = state;
        // 0xFFFFFFE2 is -30 in two's complement. The program counter moves on by one A32
        // instruction, so the one at the site does not run.
        want.r[2] = 0xFFFFFFE2;
        want.r[15] = sites[i] + 4;
        HookExecutionResult result;
        std::uint32_t blocks = 0;
        ASSERT_TRUE(ExecuteTopScreenDungeonMapIconCoordinate(sites[i], state, &result, &blocks));
        ScriptedGuestDispatcher::ExpectSameRegisters(want, state);
        EXPECT_EQ(result.kind, tavro::recomp::a32::kExitBranch);
        EXPECT_EQ(result.pc, sites[i] + 4);
        EXPECT_EQ(result.detail, sites[i]);
        EXPECT_EQ(blocks, 1u);
    }
}

TEST(DungeonMapIconCoordinate, OtherAddressesDecline) {
    // 0x4426B0 and 0x4426B8 are the direct neighbours of the first site and 0x442790 follows the
    // last, so a range test in place of an exact match would fail here.
    for (std::uint32_t pc : {0x4426B0u, 0x4426B8u, 0x442790u, 0u}) {
        auto state = DistinctGuestState(pc, 0x1000);
        const auto copy = state;
        EXPECT_FALSE(ExecuteTopScreenDungeonMapIconCoordinate(pc, state, nullptr, nullptr));
        ScriptedGuestDispatcher::ExpectSameRegisters(copy, state);
    }
}

TEST(WidePageState, ReadsTheThreePageWords) {
    GuestHookMemory guest;
    TopScreenWidePageState state;
    EXPECT_FALSE(ReadTopScreenWidePageState(guest.Memory(), nullptr));
    guest.Put32(0x50672C, 1);
    guest.Put32(0x506CE8, 3);
    guest.Put32(0x4FDABC, 1);
    guest.Put32(0x50A530, 0);
    ASSERT_TRUE(ReadTopScreenWidePageState(guest.Memory(), &state));
    EXPECT_TRUE(state.firstTabPage);
    EXPECT_TRUE(state.thirdTabWidePage);
    EXPECT_FALSE(state.fourthTabPage);
    guest.Put32(0x4FDABC, 2);
    ASSERT_TRUE(ReadTopScreenWidePageState(guest.Memory(), &state));
    EXPECT_FALSE(state.thirdTabWidePage);
}

TEST(WidePageState, LayoutWordIsReadOnlyWithTheThirdTabOpen) {
    // Only the three page words are mapped: the layout word's absence matters only when tab 3 is open.
    NativeA32Memory memory;
    std::string error;
    // The region covers 0x504000 to 0x50AFFF, which leaves the layout word at 0x4FDABC unmapped.
    ASSERT_TRUE(memory.MapRegion({"pages", 0x504000, 0x7000, true, false, {}}, &error)) << error;
    TopScreenWidePageState state;
    // Seeded true so that a successful read has to clear the flag, not merely leave it alone.
    state.firstTabPage = true;
    EXPECT_TRUE(ReadTopScreenWidePageState(memory, &state));
    EXPECT_FALSE(state.firstTabPage);
    EXPECT_FALSE(state.thirdTabWidePage);
    const std::array<std::uint8_t, 4> open = {1, 0, 0, 0};
    ASSERT_TRUE(memory.WriteHostBytes(0x50672C, open));
    ASSERT_TRUE(memory.WriteHostBytes(0x506CE8, open));
    EXPECT_FALSE(ReadTopScreenWidePageState(memory, &state));
    EXPECT_FALSE(state.firstTabPage) << "a failed read leaves the output cleared";
}

}  // namespace
}  // namespace TavroNativeGame
