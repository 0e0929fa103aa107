// The twin rules are asked by recognition (two threads here), the frame pass and the settings panel
// while the texture source cache keeps observing new textures; together they must stay consistent.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "fast/tavro/grass/grass_texture_source_cache.h"
#include "fast/tavro/grass/grass_twin_rules.h"

namespace {

using namespace Fast::Tavro;

// Runs an observer thread, two recognition threads and a panel thread against the shared cache and
// twin rules, and keeps any wrong answer in an atomic flag. Ground makes the pictures: equal seeds
// give equal bytes, so the source and twin hashes carry the same content while the other hashes
// carry different noise. The observer reports the source first and the twin last, then ends the
// other loops by clearing observing. The main thread joins all four before it reads the flag and
// asks for the final inheritance.
std::vector<std::uint8_t> Ground(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t h = (x * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u);
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            std::uint8_t* t = &rgba[(std::size_t{y} * width + x) * 4];
            t[0] = t[1] = t[2] = static_cast<std::uint8_t>(h);
            t[3] = 255;
        }
    }
    return rgba;
}

TEST(GrassTwinRulesThreads, RecognitionPanelAndObservationTogether) {
    GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    GrassTwinRules& twins = GrassTwinRules::Instance();
    // Both objects outlive a single test, so anything left from earlier tests is dropped here and
    // again at the end.
    cache.Clear();
    twins.SetSource(nullptr);

    constexpr std::uint64_t kSource = 0x5000;
    constexpr std::uint64_t kTwin = 0x6000;
    GrassPlacementRule rule;
    rule.RuleId = 1;
    rule.Target.Rgba8Hash = kSource;
    rule.Target.Width = 64;
    rule.Target.Height = 32;
    // Bit 0 alone allows slot 0, which is why the loops below expect slot 1 to be refused.
    rule.Target.MapperSlotMask = 1;
    const std::vector<GrassPlacementRule> rules{rule};
    const std::vector<std::uint8_t> ground = Ground(64, 32, 1);

    std::atomic<bool> observing{true};
    // The threads only store true, so one wrong answer in any iteration survives until the check
    // after the joins.
    std::atomic<bool> failed{false};
    std::thread observer([&] {
        cache.ObserveDecoded(kSource, 64, 32, ground);
        // The filler hashes run from 0x7000 to 0x703B. The recognition threads ask for keys 0 to
        // 29 and 30 to 59, so together they query each of them while it may be arriving.
        for (std::uint32_t i = 0; i < 60; ++i) cache.ObserveDecoded(0x7000 + i, 64, 32, Ground(64, 32, 100 + i));
        cache.ObserveDecoded(kTwin, 64, 32, ground);  // the same picture under another hash
        observing = false;
    });
    const auto recognition = [&](std::uint64_t first) {
        while (observing) {
            for (std::uint64_t key = first; key < first + 30; ++key) {
                twins.Configured(rules, 0x7000 + key, 64, 32, 0);
                if (twins.Configured(rules, kSource, 64, 32, 1)) failed = true;  // slot 1 is not allowed
                if (!twins.Configured(rules, kSource, 64, 32, 0)) failed = true;
            }
            // The twin may or may not have been observed yet, so both answers are valid here and
            // the result is ignored.
            twins.Inherited(rules, kTwin, 64, 32);
        }
    };
    std::thread first(recognition, 0);
    std::thread second(recognition, 30);
    std::thread panel([&] {
        while (observing) {
            for (const GrassPlacementRule& inherited : twins.AllInherited(rules)) {
                // An inherited rule carries the top bit in its own id and names the source rule in
                // InheritedRuleId. An empty list passes, since the twin arrives last.
                if (inherited.InheritedRuleId != 1 || (inherited.RuleId & 0x80000000u) == 0) failed = true;
            }
            twins.Inherited(rules, kTwin, 64, 32);
        }
    });
    observer.join();
    first.join();
    second.join();
    panel.join();
    EXPECT_FALSE(failed);

    // Once the twin has been observed, it inherits the source's rule.
    const std::optional<GrassPlacementRule> inherited = twins.Inherited(rules, kTwin, 64, 32);
    ASSERT_TRUE(inherited);
    EXPECT_EQ(inherited->InheritedRuleId, 1u);
    EXPECT_TRUE(twins.Configured(rules, kTwin, 64, 32, 0));

    twins.Clear();
    cache.Clear();
}

}  // namespace
