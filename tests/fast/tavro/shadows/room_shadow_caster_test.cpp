/*
 * Checks how a room shell becomes a shadow caster, by recomputing its two hashes with a local Fnv
 * and then changing one input at a time. The content stamp must react to sector and light but not
 * to the key, and the shell identity the other way round.
 */
#include "fast/tavro/shadows/room_shadow_caster.h"

#include <gtest/gtest.h>

namespace Fast::Renderer3ds {
namespace {

// FNV-1a over the eight bytes of word, lowest byte first, continuing from hash. Zero bytes are
// hashed too: 37 gives 0x25 and then seven rounds that only multiply. Overflow wraps modulo 2^64.
std::uint64_t Fnv(std::uint64_t hash, std::uint64_t word) {
    for (int k = 0; k < 8; ++k) hash = (hash ^ ((word >> (8 * k)) & 0xFF)) * 0x100000001b3ull;
    return hash;
}

TEST(RoomShadowCaster, ContentFollowsChecksumSectorAndLightIdentityFollowsKey) {
    RoomShadowShell shell;
    shell.key = 0xABCDEF0123456789ull;
    shell.checksum = 0x1234;
    shell.bounds = {{-1, -2, -3}, {4, 5, 6}, true};
    const VirtualShadowCaster caster = RoomShadowCaster(shell, 37, 0x55);
    EXPECT_EQ(caster.bounds.min, (std::array<float, 3>{-1, -2, -3}));
    EXPECT_EQ(caster.bounds.max, (std::array<float, 3>{4, 5, 6}));
    EXPECT_TRUE(caster.bounds.valid);
    // The checksum itself is the starting hash, and the order matters: first 37, then 0x55.
    EXPECT_EQ(caster.contentStamp, Fnv(Fnv(0x1234, 37), 0x55));
    EXPECT_EQ(caster.shellIdentity, Fnv(0x5348454C4C524F4Full, shell.key));
    EXPECT_FALSE(caster.dynamic);
    EXPECT_EQ(caster.category, 0);
    EXPECT_EQ(caster.identity, 0u);

    const VirtualShadowCaster otherLight = RoomShadowCaster(shell, 37, 0x56);
    EXPECT_NE(otherLight.contentStamp, caster.contentStamp);
    EXPECT_EQ(otherLight.shellIdentity, caster.shellIdentity);
    EXPECT_NE(RoomShadowCaster(shell, 36, 0x55).contentStamp, caster.contentStamp);

    RoomShadowShell rekeyed = shell;
    rekeyed.key ^= 1;
    EXPECT_NE(RoomShadowCaster(rekeyed, 37, 0x55).shellIdentity, caster.shellIdentity);
    EXPECT_EQ(RoomShadowCaster(rekeyed, 37, 0x55).contentStamp, caster.contentStamp);
}

}  // namespace
}  // namespace Fast::Renderer3ds
