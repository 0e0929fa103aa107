#include "tavro_native/pica/tavro_pica_draw_packet.h"

#include <bit>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace TavroNativeGame;

TEST(TavroPicaDrawPacketTest, PackedFloat24) {
    struct Case {
        std::array<std::uint32_t, 4> words;
        std::array<std::uint32_t, 4> bits;  // x, y, z, w as f32 bits
    };
    const std::vector<Case> cases = {
        // w = 0x3F0000 (1.0); x = y = z = 0.
        {{0x3F000000u, 0, 0, 0}, {0, 0, 0, 0x3F800000u}},
        // x = 0x3F8000 (1.5), y = 0xC00000 (-0.0 sign only), z = 0x400000 (2.0) spread over the words.
        {{0x00000040u, 0x00000000u, 0x003F8000u, 0}, {0x3FC00000u, 0, 0x40000000u, 0}},
        {{0, 0x00008000u, 0x00000000u, 0}, {0, 0x80000000u, 0, 0}},
        // Exponent 127 maps to the f32 infinity/NaN field; exponent 0 with a mantissa is normal (field 64).
        {{0x7F000000u, 0, 0x00000001u, 0}, {0x20000080u, 0, 0, 0x7F800000u}},
    };
    for (const auto& c : cases) {
        const auto v = DecodePackedFloat24(c.words);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(v[i]), c.bits[i]) << i;
        }
    }
}

TEST(TavroPicaDrawPacketTest, LightingHashNeverZeroAndDoesNotTouchTheCache) {
    TavroPicaLightingLutState state;
    state.content_hash = 42;
    EXPECT_EQ(ComputeTavroPicaLightingLutContentHash(state), 0x011A3FE290018383ull);
    EXPECT_EQ(state.content_hash, 42u);
    EXPECT_FALSE(state.content_hash_valid);
}

TEST(TavroPicaSharedArrayTest, CopyOnWriteAndIdentities) {
    TavroPicaSharedArray<unsigned int, 4096> a;
    const auto fresh = a.MutationIdentity();
    EXPECT_EQ(std::as_const(a)[100], 0u);
    EXPECT_EQ(a.MutationIdentity(), fresh);  // const reads change nothing

    a[1] = 5;
    const auto* own = a.storage.get();
    EXPECT_GT(a.MutationIdentity(), fresh);
    a[2] = 6;  // unshared: same storage, fresh identity
    EXPECT_EQ(a.storage.get(), own);

    auto b = a;
    EXPECT_EQ(b.MutationIdentity(), a.MutationIdentity());
    b[1] = 7;
    EXPECT_NE(b.storage.get(), own);
    EXPECT_NE(b.MutationIdentity(), a.MutationIdentity());
    EXPECT_EQ(std::as_const(a)[1], 5u);
    EXPECT_EQ(std::as_const(b)[1], 7u);
    EXPECT_EQ(std::as_const(b)[2], 6u);

    TavroPicaDrawPacket packet;
    EXPECT_EQ(packet.lighting_luts, nullptr);
    EXPECT_NE(packet.vertex_shader.program.storage, packet.geometry_shader.program.storage);
    TavroPicaDrawPacket moved;
    moved = std::move(packet);
    EXPECT_NE(moved.vertex_shader.program.storage, nullptr);
}

TEST(TavroPicaSharedArrayTest, MovedFromArrayReadsEmptyAndCopiesOnWrite) {
    TavroPicaSharedArray<unsigned int, 16> a;
    a[3] = 9;
    TavroPicaSharedArray<unsigned int, 16> b(std::move(a));
    EXPECT_EQ(std::as_const(b)[3], 9u);
    EXPECT_EQ(a.MutationIdentity(), 0u);  // NOLINT(bugprone-use-after-move): the defined empty state
    EXPECT_EQ(std::as_const(a)[3], 0u);
    TavroPicaSharedArray<unsigned int, 16> c;
    c = std::move(b);
    EXPECT_EQ(std::as_const(b)[3], 0u);  // NOLINT(bugprone-use-after-move)
    a[3] = 4;  // writes its own copy, never the shared empty storage
    EXPECT_EQ(std::as_const(b)[3], 0u);  // NOLINT(bugprone-use-after-move)
    EXPECT_NE(a.MutationIdentity(), 0u);
    EXPECT_EQ(std::as_const(c)[3], 9u);
}

}  // namespace
