#include "tavro_native/guest/gameplay/typed_routine_piece.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "typed_routine_fixture.h"

namespace {

using namespace TavroNativeGame;

// Each held store reaches an observed range once, with its full length and one generation step,
// as the guest's own store of that size would.
TEST_F(TypedRoutines, HeldStoresReportOnceEach) {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> seen;
    memory.SetWriteObserver([&](std::uint32_t address, std::uint64_t length) { seen.emplace_back(address, length); });
    ASSERT_TRUE(memory.ObserveWrites(kData, 0x100));
    Piece piece(state, memory);
    ASSERT_TRUE(piece.Write16(kData, 0x10, 0xBEEF));
    ASSERT_TRUE(piece.Write8(kData, 0x20, 0x7F));
    ASSERT_TRUE(piece.Write32(kData, 0x30, 0x01020304));
    ASSERT_TRUE(piece.WriteBytes(kData, 0x40, std::vector<std::uint8_t>(24, 0x5A)));
    std::uint32_t pending = 0;
    ASSERT_TRUE(piece.ReadWord(kData, 0x48, &pending));  // inside the held block copy
    EXPECT_EQ(pending, 0x5A5A5A5Au);
    const std::uint64_t generation = memory.WriteGeneration();
    ASSERT_TRUE(piece.Commit());
    EXPECT_EQ(memory.WriteGeneration(), generation + 4);
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> expected = {
        {kData + 0x10, 2}, {kData + 0x20, 1}, {kData + 0x30, 4}, {kData + 0x40, 24}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Half(kData + 0x10), 0xBEEF);
    EXPECT_EQ(Word(kData + 0x54), 0x5A5A5A5Au);
}

}  // namespace
