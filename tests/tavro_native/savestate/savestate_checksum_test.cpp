/*
 * Compares the production Fnv1a64 with ByteByByte, a plain model that takes one byte at a time, so
 * a faster route through zeros must still give the same hash. Both are run from the default basis
 * and from an arbitrary seed, because the hash can be continued from an earlier value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tavro_native/savestate/savestate_detail.h"

namespace {

std::uint64_t ByteByByte(const std::vector<std::uint8_t>& bytes, std::uint64_t hash) {
    for (const std::uint8_t byte : bytes) {
        // For a zero byte this changes nothing, so a run of n zeros amounts to n multiplications
        // by the prime, modulo 2^64.
        hash ^= byte;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Zero runs of every length around the word size, at every alignment, inside and at both ends.
TEST(SavestateChecksum, ZeroRunsHashAsEveryByteInTurn) {
    using TavroNativeGame::SavestateDetail::Fnv1a64;
    using TavroNativeGame::SavestateDetail::kFnvOffsetBasis;
    for (std::size_t lead = 0; lead < 9; ++lead) {
        for (const std::size_t zeros : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 64u, 1000u, 4096u}) {
            for (const std::size_t tail : {0u, 1u, 8u, 13u}) {
                std::vector<std::uint8_t> bytes;
                for (std::size_t i = 0; i < lead; ++i) bytes.push_back(static_cast<std::uint8_t>(0x31 + i));
                bytes.insert(bytes.end(), zeros, 0);
                for (std::size_t i = 0; i < tail; ++i) bytes.push_back(static_cast<std::uint8_t>(0x80 | i));
                EXPECT_EQ(Fnv1a64(bytes), ByteByByte(bytes, kFnvOffsetBasis)) << lead << " " << zeros << " " << tail;
                EXPECT_EQ(Fnv1a64(bytes, 12345), ByteByByte(bytes, 12345)) << lead << " " << zeros << " " << tail;
            }
        }
    }
    EXPECT_EQ(Fnv1a64({}), kFnvOffsetBasis);
}

}  // namespace
