/*
 * Drives one telemetry object per test through Record, SetEnabled and Reset, and reads the outcome
 * back through Snapshot. Counting and the enabled flags are independent: events count for a source
 * that was never enabled. Out-of-range enum values fold into a known source or severity, so no
 * event is dropped. The last test records from several threads at once and expects an exact total.
 */
#include "fast/renderer_validation_telemetry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Fast::Tavro {
namespace {

using Source = RendererValidationSource;
using Severity = RendererValidationSeverity;

TEST(RendererValidationTelemetry, CountsPerSourceAndSeverityWithUnknownValuesFolded) {
    RendererValidationTelemetry telemetry;
    telemetry.Record(Source::Vulkan, Severity::Warning);  // before any SetEnabled: still counted
    telemetry.SetEnabled(Source::Nri, true);
    telemetry.Record(Source::Nri, Severity::Error);
    telemetry.Record(Source::Nri, Severity::Error);
    telemetry.Record(Source::Nri, Severity::Info);
    telemetry.Record(static_cast<Source>(2), Severity::Error);    // unknown source: Nri
    telemetry.Record(Source::Vulkan, static_cast<Severity>(3));   // unknown severity: Info
    telemetry.Record(Source::Nri, static_cast<Severity>(255));
    const RendererValidationSnapshot s = telemetry.Snapshot();
    EXPECT_FALSE(s.vulkan_validation_enabled);
    EXPECT_TRUE(s.nri_validation_enabled);
    EXPECT_EQ(s.vulkan_validation_info_count, 1u);
    EXPECT_EQ(s.vulkan_validation_warning_count, 1u);
    EXPECT_EQ(s.vulkan_validation_error_count, 0u);
    // The plain Info event plus severity 255, which folds to Info, make 2.
    EXPECT_EQ(s.nri_validation_info_count, 2u);
    EXPECT_EQ(s.nri_validation_warning_count, 0u);
    // Two direct errors plus the one recorded under source value 2 make 3.
    EXPECT_EQ(s.nri_validation_error_count, 3u);
}

TEST(RendererValidationTelemetry, SetEnabledStoresOnlyItsOwnSourceAndResetClearsEverything) {
    RendererValidationTelemetry telemetry;
    telemetry.SetEnabled(Source::Vulkan, true);
    EXPECT_TRUE(telemetry.Snapshot().vulkan_validation_enabled);
    EXPECT_FALSE(telemetry.Snapshot().nri_validation_enabled);
    telemetry.SetEnabled(static_cast<Source>(7), true);  // anything but Vulkan is the NRI flag
    EXPECT_TRUE(telemetry.Snapshot().nri_validation_enabled);
    // Raises all six counters to 1, so a counter that Reset missed would leave the sum below above
    // zero.
    for (Source source : {Source::Vulkan, Source::Nri}) {
        for (Severity severity : {Severity::Info, Severity::Warning, Severity::Error}) {
            telemetry.Record(source, severity);
        }
    }

    telemetry.Reset();
    const RendererValidationSnapshot s = telemetry.Snapshot();
    EXPECT_FALSE(s.vulkan_validation_enabled);
    EXPECT_FALSE(s.nri_validation_enabled);
    EXPECT_EQ(s.vulkan_validation_info_count + s.vulkan_validation_warning_count + s.vulkan_validation_error_count +
                  s.nri_validation_info_count + s.nri_validation_warning_count + s.nri_validation_error_count,
              0u);
}

TEST(RendererValidationTelemetry, RecordsFromManyThreadsWithoutLosingCounts) {
    RendererValidationTelemetry telemetry;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The threads share the object by reference, so they must be joined before it goes out of
        // scope.
        threads.emplace_back([&telemetry] {
            for (int i = 0; i < 1000; ++i) telemetry.Record(Source::Vulkan, Severity::Error);
        });
    }
    // Joining first makes every increment visible to the snapshot, and destroying a thread that is
    // still joinable would terminate the program. The total is 4 * 1000 = 4000.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(telemetry.Snapshot().vulkan_validation_error_count, 4000u);
}

}  // namespace
}  // namespace Fast::Tavro
