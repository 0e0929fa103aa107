#include <gtest/gtest.h>

#include <absl/hash/internal/city.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tavro_native/texturepack/city_hash.h"

namespace {

// Pack file names depend on the exact value, so every length path (0-16, 17-32, 33-64 and the
// 64-byte chunk loop with its tail) must agree with the published function.
TEST(CityHash64, MatchesTheReferenceForEveryLengthUpTo256And1024) {
    std::mt19937_64 random(0x5eed);
    std::vector<std::uint8_t> bytes(1024);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 256; ++length) lengths.push_back(length);
    lengths.push_back(1024);
    for (const std::size_t length : lengths) {
        const std::uint64_t expected =
            absl::hash_internal::CityHash64(reinterpret_cast<const char*>(bytes.data()), length);
        EXPECT_EQ(Fast::Renderer::ContentHashDetail::CityHash64(bytes.data(), length), expected) << length;
        // An unaligned start must give the same value.
        if (length < bytes.size()) {
            const std::uint64_t shifted =
                absl::hash_internal::CityHash64(reinterpret_cast<const char*>(bytes.data() + 1), length);
            EXPECT_EQ(Fast::Renderer::ContentHashDetail::CityHash64(bytes.data() + 1, length), shifted) << length;
        }
    }
    EXPECT_EQ(Tavro::Renderer::RaziziCityHash64(bytes),
              absl::hash_internal::CityHash64(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace
