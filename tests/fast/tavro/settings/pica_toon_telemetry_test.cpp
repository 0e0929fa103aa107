/*
 * Checks that draw outcomes are counted per eligibility value and that Record hands back the
 * running total. The first test fixes the order of the counters in a snapshot and what happens to
 * a value outside the enumeration; the second has two threads record into one object and checks
 * that no draw is lost and no total is handed out twice. Snapshots are compared only while no
 * other thread is recording.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "fast/tavro/settings/pica_toon_telemetry.h"

namespace Fast::Tavro {
namespace {

TEST(PicaToonTelemetry, CountsPerEligibilityAndInTotal) {
    PicaToonTelemetry telemetry;
    EXPECT_EQ(telemetry.Snapshot().Total(), 0u);
    EXPECT_EQ(telemetry.Record(PicaToonEligibility::Applied), 1u);
    EXPECT_EQ(telemetry.Record(PicaToonEligibility::NoDepth), 2u);
    EXPECT_EQ(telemetry.Record(PicaToonEligibility::Applied), 3u);
    // A value outside the enumeration is still one draw.
    EXPECT_EQ(telemetry.Record(static_cast<PicaToonEligibility>(200)), 4u);

    const PicaToonTelemetrySnapshot snapshot = telemetry.Snapshot();
    // Slot 0 holds the two Applied draws, slot 3 the NoDepth one, and the last slot takes the
    // value 200, which has no counter of its own.
    const std::uint64_t expected[] = {2, 0, 0, 1, 0, 0, 1};
    for (std::size_t i = 0; i < kPicaToonEligibilityCount; ++i) {
        EXPECT_EQ(snapshot.Counters[i], expected[i]) << i;
    }
    EXPECT_EQ(snapshot.Total(), 4u);
    EXPECT_EQ(&PicaToonTelemetry::Instance(), &PicaToonTelemetry::Instance());
}

// The classifier line is logged by whichever submission makes the total exactly 512.
TEST(PicaToonTelemetry, TwoThreadsSeeEveryTotalOnce) {
    PicaToonTelemetry telemetry;
    std::atomic<int> reached512{0};
    const auto submit = [&](PicaToonEligibility first, PicaToonEligibility second) {
        for (int draw = 0; draw < 10000; ++draw) {
            // The test relies on the returned total, not a separate snapshot: between a Record and
            // a later read the other thread could move the total past 512.
            if (telemetry.Record(draw % 2 == 0 ? first : second) == 512) {
                reached512.fetch_add(1);
            }
        }
    };
    std::thread a(submit, PicaToonEligibility::Applied, PicaToonEligibility::Blended);
    std::thread b(submit, PicaToonEligibility::OutsideScene, PicaToonEligibility::Applied);
    a.join();
    b.join();

    EXPECT_EQ(reached512.load(), 1);
    const PicaToonTelemetrySnapshot snapshot = telemetry.Snapshot();
    EXPECT_EQ(snapshot.Total(), 20000u);
    // Applied is the even half of one thread and the odd half of the other, 5000 + 5000.
    EXPECT_EQ(snapshot.Counters[0], 10000u);
    EXPECT_EQ(snapshot.Counters[2], 5000u);
    EXPECT_EQ(snapshot.Counters[4], 5000u);
    EXPECT_EQ(telemetry.Record(PicaToonEligibility::NoRgb), 20001u);
}

}  // namespace
}  // namespace Fast::Tavro
