#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/diagnostics/vulkan_scanout_probe.h"

namespace Fast {
namespace {

// The report is absent from this build; a report that is asked for must not look as if it were being
// produced. Without devices the profiler stays off, and without its variable so does the probe.
TEST(TavroVulkanDiagnostics, StaysOffEvenWhenTheEnvironmentAsksForAReport) {
    const std::filesystem::path report = std::filesystem::temp_directory_path() / "tavro_diagnostics_seam.json";
    std::filesystem::remove(report);
    setenv("TAVRO_VULKAN_DIAGNOSTICS_PATH", report.c_str(), 1);

    const TavroVulkanDiagnosticsConfig config = TavroVulkanDiagnosticsConfig::FromEnvironment();
    EXPECT_TRUE(config.report_path.empty());
    EXPECT_EQ(config.max_kept_frames, 240u);
    EXPECT_EQ(config.flush_interval, 0u);
    EXPECT_FALSE(config.Enabled());

    TavroVulkanDiagnostics diagnostics;
    diagnostics.ReloadFromEnvironment();
    EXPECT_FALSE(diagnostics.Enabled());
    diagnostics.BeginFrame(1);
    diagnostics.RecordNriPicaRenderTarget(true, 3);
    diagnostics.SetVulkanPresentationFallback(TavroVulkanPresentationFallbackReason::SeparateQueueFamilies,
                                              "graphics and presentation use separate queue families");
    diagnostics.EndFrame();
    diagnostics.Flush();
    EXPECT_FALSE(std::filesystem::exists(report));

    TavroVulkanDiagnosticsConfig requested;
    requested.report_path = report;
    EXPECT_THROW(TavroVulkanDiagnostics{requested}, std::invalid_argument);

    TavroVulkanGpuProfiler profiler;
    profiler.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, 0, true);
    EXPECT_FALSE(profiler.BeginFrame(0, 3, VK_NULL_HANDLE).has_value());
    VulkanScanoutProbe probe;
    unsetenv("CORVANE_VULKAN_SCANOUT_PROBE");
    probe.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, 2);
    EXPECT_TRUE(probe.Slots().empty());

    unsetenv("TAVRO_VULKAN_DIAGNOSTICS_PATH");
}

}  // namespace
}  // namespace Fast
