#include "fast/renderer_validation_telemetry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Fast::Tavro {
namespace {

using Telemetry = RendererValidationTelemetry;

TEST(RendererValidationTelemetry, CountsPerSourceAndSeverityAndResetKeepsTheFlags) {
    Telemetry telemetry;
    telemetry.SetEnabled(Telemetry::kNriSource, true);
    telemetry.Record(Telemetry::kVulkanSource, Telemetry::kWarning);
    telemetry.Record(Telemetry::kNriSource, Telemetry::kError);
    telemetry.Record(Telemetry::kNriSource, Telemetry::kError);
    telemetry.Record(Telemetry::kNriSource, Telemetry::kInfo);
    telemetry.Record(2, Telemetry::kError);                   // unknown source
    telemetry.Record(Telemetry::kNriSource, 3);               // unknown severity
    Telemetry::Counters counters = telemetry.Snapshot();
    EXPECT_FALSE(counters.vulkanEnabled);
    EXPECT_TRUE(counters.nriEnabled);
    EXPECT_EQ(counters.vulkan.warning, 1u);
    EXPECT_EQ(counters.vulkan.error, 0u);
    EXPECT_EQ(counters.nri.error, 2u);
    EXPECT_EQ(counters.nri.info, 1u);
    EXPECT_EQ(counters.nri.warning, 0u);

    telemetry.Reset();
    counters = telemetry.Snapshot();
    EXPECT_TRUE(counters.nriEnabled);
    EXPECT_EQ(counters.nri.error + counters.nri.info + counters.vulkan.warning, 0u);
}

TEST(RendererValidationTelemetry, RecordsFromManyThreadsWithoutLosingCounts) {
    Telemetry telemetry;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&telemetry] {
            for (int i = 0; i < 1000; ++i) telemetry.Record(Telemetry::kVulkanSource, Telemetry::kError);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(telemetry.Snapshot().vulkan.error, 4000u);
}

}  // namespace
}  // namespace Fast::Tavro
