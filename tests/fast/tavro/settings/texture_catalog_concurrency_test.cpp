// The draw thread observes and associates while the settings window takes snapshots; run under
// ThreadSanitizer as well.

#include <atomic>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "fast/tavro/settings/pica_toon_telemetry.h"
#include "fast/tavro/settings/texture_catalog_runtime.h"

namespace {

using Fast::Tavro::TextureCatalogEntry;
using Fast::Tavro::TextureCatalogRuntime;

// One thread writes while the test thread reads the same process-wide catalog. Checks inside the
// loop use EXPECT, because an early return would destroy a thread that has not been joined and end
// the process.
TEST(TextureCatalogConcurrency, ObservationsAgainstSnapshots) {
    TextureCatalogRuntime& catalog = TextureCatalogRuntime::Instance();
    catalog.Clear();
    constexpr int kCalls = 100000;
    constexpr std::uint64_t kTextures = 64;
    std::atomic<bool> done{false};
    std::thread draws([&] {
        for (int i = 0; i < kCalls; ++i) {
            // Hashes cycle through 0 to 63, so call 64 observes hash 0 again under a new address.
            // The material hash is fixed at hash + 1000, so a value from another entry would show.
            const std::uint64_t hash = static_cast<std::uint64_t>(i) % kTextures;
            catalog.Observe(hash, static_cast<std::uint32_t>(i), 16, 16, 0);
            catalog.AssociateMaterial(hash, 16, 16, 0, hash + 1000, (i & 1) != 0);
        }
        // The release store pairs with the acquire load in the loop condition.
        done.store(true, std::memory_order_release);
    });
    std::uint64_t lastTotal = 0;
    while (!done.load(std::memory_order_acquire)) {
        const std::vector<TextureCatalogEntry> entries = catalog.Snapshot();
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            total += entries[i].observations;
            // Every listed entry was associated right after its first observation or not yet.
            if (entries[i].hasRaziziHash) {
                EXPECT_EQ(entries[i].raziziHash, entries[i].hash + 1000);
            }
            if (i > 0) {
                EXPECT_GE(entries[i - 1].observations, entries[i].observations);
            }
        }
        EXPECT_GE(total, lastTotal);  // counts only grow
        lastTotal = total;
    }
    draws.join();
    // No writer is left after the join, so exact counts can be checked from here on.
    const std::vector<TextureCatalogEntry> entries = catalog.Snapshot();
    ASSERT_EQ(entries.size(), kTextures);
    std::uint64_t total = 0;
    for (const TextureCatalogEntry& entry : entries) {
        total += entry.observations;
        EXPECT_TRUE(entry.hasRaziziHash);
    }
    // A lost increment or a split entry would show up here or in the entry count above.
    EXPECT_EQ(total, static_cast<std::uint64_t>(kCalls));
    catalog.Clear();
}

// Every third record is Applied and the rest are Blended. Both sides of the check come from one
// snapshot, so it fails if the Applied count runs ahead of the counts summed by Total.
TEST(TextureCatalogConcurrency, ToonAppliedNeverExceedsTotal) {
    Fast::Tavro::PicaToonTelemetry telemetry;
    std::atomic<bool> done{false};
    std::thread draws([&] {
        for (int i = 0; i < 100000; ++i) {
            telemetry.Record((i % 3) == 0 ? Fast::Tavro::PicaToonEligibility::Applied
                                          : Fast::Tavro::PicaToonEligibility::Blended);
        }
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
        const Fast::Tavro::PicaToonTelemetrySnapshot snapshot = telemetry.Snapshot();
        EXPECT_LE(snapshot.Counters[static_cast<std::size_t>(Fast::Tavro::PicaToonEligibility::Applied)],
                  snapshot.Total());
    }
    draws.join();
}

}  // namespace
