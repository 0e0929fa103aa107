#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/diagnostics/vulkan_scanout_probe.h"
#include "tavro_test/test_program_child.h"
#include "tavro_test/temp_dir.h"

namespace Fast {
namespace {

namespace fs = std::filesystem;

const char* ConfigChildExpectation() { return std::getenv("TAVRO_TEST_DIAGNOSTICS_EXPECT"); }

std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

nlohmann::json ReadReport(const fs::path& path) { return nlohmann::json::parse(ReadText(path)); }

TavroVulkanDiagnosticsConfig ConfigFor(const fs::path& path, std::uint64_t maxFrames = 240,
                                       std::uint64_t interval = 0) {
    TavroVulkanDiagnosticsConfig config;
    config.report_path = path;
    config.max_kept_frames = maxFrames;
    config.flush_interval = interval;
    return config;
}

// Checks FromEnvironment against "<max kept frames> <flush interval> <enabled 0/1>".
TEST(TavroVulkanDiagnosticsConfigChild, Run) {
    const char* expectation = ConfigChildExpectation();
    if (expectation == nullptr) GTEST_SKIP() << "runs in the children of TavroVulkanDiagnosticsConfig";
    std::istringstream in(expectation);
    std::uint64_t maxFrames = 0;
    std::uint64_t interval = 0;
    int enabled = 0;
    in >> maxFrames >> interval >> enabled;
    const TavroVulkanDiagnosticsConfig config = TavroVulkanDiagnosticsConfig::FromEnvironment();
    EXPECT_EQ(config.max_kept_frames, maxFrames);
    EXPECT_EQ(config.flush_interval, interval);
    EXPECT_EQ(config.Enabled(), enabled != 0);
    TavroVulkanDiagnostics diagnostics;
    EXPECT_EQ(diagnostics.Enabled(), enabled != 0);
}

TEST(TavroVulkanDiagnosticsConfig, EnvironmentNumbersAcceptDigitsOnly) {
    if (ConfigChildExpectation() != nullptr) GTEST_SKIP();
    struct Row {
        std::vector<std::string> env;
        const char* expect;
    };
    const std::string path = "TAVRO_VULKAN_DIAGNOSTICS_PATH=/nonexistent/report.json";
    const std::vector<Row> rows = {
        {{path}, "240 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=0"}, "240 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=000"}, "240 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=-5"}, "240 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=12a"}, "240 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES= 12"}, "240 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=18446744073709551616"}, "240 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=0005"}, "5 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=18446744073709551615"}, "18446744073709551615 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL=ab"}, "240 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL=000"}, "240 0 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL=3"}, "240 3 1"},
        {{path, "TAVRO_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL=+3"}, "240 0 1"},
        {{"TAVRO_VULKAN_DIAGNOSTICS_PATH=", "TAVRO_VULKAN_DIAGNOSTICS_MAX_FRAMES=5"}, "5 0 0"},
        {{"TAVRO_VULKAN_DIAGNOSTICS_FLUSH_INTERVAL=1"}, "240 1 0"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> env = row.env;
        env.push_back(std::string("TAVRO_TEST_DIAGNOSTICS_EXPECT=") + row.expect);
        const tavro_test::ChildResult child =
            tavro_test::RunTestChild("TavroVulkanDiagnosticsConfigChild.Run", env, {"CORVANE_GPU_"});
        EXPECT_TRUE(child.passed) << row.env.back() << "\n" << child.output;
    }
}

TEST(TavroVulkanDiagnostics, EmptyPathRecordsAndWritesNothing) {
    const tavro_test::TempDir dir;
    TavroVulkanDiagnostics diagnostics(ConfigFor(""));
    EXPECT_FALSE(diagnostics.Enabled());
    diagnostics.BeginFrame(1);
    EXPECT_EQ(diagnostics.CurrentFrame(), nullptr);
    diagnostics.RecordPresentationTransaction(1, true, false);
    diagnostics.EndFrame();
    diagnostics.Flush();
    EXPECT_TRUE(diagnostics.Frames().empty());
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(TavroVulkanDiagnostics, RingKeepsTheNewestFramesAndTheReportShowsThem) {
    const tavro_test::TempDir dir;
    const fs::path report = dir.Path() / "nested" / "deeper" / "report.json";
    TavroVulkanDiagnostics diagnostics(ConfigFor(report));
    diagnostics.Flush();
    nlohmann::json root = ReadReport(report);
    EXPECT_EQ(root.at("frame_count"), 0u);
    EXPECT_EQ(root.at("frames"), nlohmann::json::array());

    for (std::uint64_t frame = 1; frame <= 1000; ++frame) {
        diagnostics.BeginFrame(frame);
        diagnostics.EndFrame();
    }
    diagnostics.BeginFrame(1001);  // open frames are not reported
    diagnostics.Flush();
    root = ReadReport(report);
    EXPECT_EQ(root.at("format"), "tavro_vulkan_diagnostics_v1");
    EXPECT_EQ(root.at("render_mode"), "authentic");
    EXPECT_EQ(root.at("effects_enabled"), false);
    EXPECT_EQ(root.at("compatibility_contract"), "original_pica_runtime_owns_scene_rasterization");
    EXPECT_EQ(root.at("frame_count"), 240u);
    ASSERT_EQ(root.at("frames").size(), 240u);
    EXPECT_EQ(root.at("frames").front().at("frame_index"), 761u);
    EXPECT_EQ(root.at("frames").back().at("frame_index"), 1000u);
    EXPECT_EQ(root.at("nri_pipeline_compilation").size(), 4u);
    EXPECT_EQ(root.at("d3d12_ngx_provider").size(), 20u);
    // Two-space indentation, one line feed at the end, nothing left beside the report.
    const std::string text = ReadText(report);
    EXPECT_EQ(text.rfind("{\n  \"compatibility_contract\"", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::distance(fs::directory_iterator(report.parent_path()), fs::directory_iterator{}), 1);
}

// An outside reader parses the document and finds every object's keys in byte order.
TEST(TavroVulkanDiagnostics, PythonReadsASortedReport) {
    const tavro_test::TempDir dir;
    const fs::path report = dir.Path() / "r.json";
    TavroVulkanDiagnostics diagnostics(ConfigFor(report));
    for (std::uint64_t frame = 1; frame <= 3; ++frame) {
        diagnostics.BeginFrame(frame);
        diagnostics.RecordReflectionTextureUsage(frame, 8, 8, 0, true, 1, 2, 0.5f, 0.5f);
        diagnostics.EndFrame();
    }
    diagnostics.Flush();
    const std::string script =
        "import json,sys\n"
        "def walk(v):\n"
        "    if isinstance(v, list):\n"
        "        for e in v: walk(e)\n"
        "    elif isinstance(v, dict):\n"
        "        k = list(v.keys())\n"
        "        assert k == sorted(k, key=lambda s: s.encode()), k\n"
        "        for e in v.values(): walk(e)\n"
        "pairs = json.load(open(sys.argv[1]), object_pairs_hook=lambda p: dict(p))\n"
        "walk(pairs)\n"
        "assert [len(f) for f in pairs['frames']] == [461, 461, 461]\n"
        "print('ok')\n";
    const fs::path scriptPath = dir.Path() / "check.py";
    std::ofstream(scriptPath) << script;
    const std::string command = std::string(TAVRO_PYTHON3) + " '" + scriptPath.string() + "' '" + report.string() + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        EXPECT_EQ(pclose(pipe), 0);
    }
    EXPECT_EQ(output, "ok\n");
}

TEST(TavroVulkanDiagnostics, FramesOpenCloseAndTakeLateGpuTimes) {
    const tavro_test::TempDir dir;
    TavroVulkanDiagnostics diagnostics(ConfigFor(dir.Path() / "r.json", 5));
    diagnostics.EndFrame();  // nothing open: nothing changes
    EXPECT_TRUE(diagnostics.Frames().empty());
    diagnostics.BeginFrame(1);
    diagnostics.RecordMemoryFill();
    diagnostics.BeginFrame(2);  // closes frame 1
    ASSERT_EQ(diagnostics.Frames().size(), 1u);
    EXPECT_EQ(diagnostics.Frames()[0].memory_fill_count, 1u);
    EXPECT_GE(diagnostics.Frames()[0].cpu_frame_ms, 0.0);
    EXPECT_EQ(diagnostics.CurrentFrame()->memory_fill_count, 0u);
    for (std::uint64_t frame = 3; frame <= 7; ++frame) diagnostics.BeginFrame(frame);
    diagnostics.EndFrame();
    ASSERT_EQ(diagnostics.Frames().size(), 5u);
    EXPECT_EQ(diagnostics.Frames().front().frame_index, 3u);

    TavroVulkanGpuTimings timings;
    timings.frame_ms = 4.0;
    diagnostics.SetGpuTimings(5, timings);
    diagnostics.SetGpuTimings(2, timings);  // dropped already
    for (const TavroVulkanFrameDiagnostics& frame : diagnostics.Frames()) {
        EXPECT_EQ(frame.gpu.frame_ms.has_value(), frame.frame_index == 5) << frame.frame_index;
    }
    ASSERT_NE(diagnostics.FindFrame(5), nullptr);
    EXPECT_EQ(diagnostics.FindFrame(5)->gpu.frame_ms, 4.0);
    EXPECT_EQ(diagnostics.FindFrame(2), nullptr);
}

TEST(TavroVulkanDiagnostics, FactsAndPendingTransactionsReachTheNextFrame) {
    const tavro_test::TempDir dir;
    TavroVulkanDiagnostics diagnostics(ConfigFor(dir.Path() / "r.json"));
    TavroVulkanAdapterDiagnostics adapter;
    adapter.adapter_count = 2;
    adapter.vendor_id = 0x10005;
    adapter.nri_swapchain_queue_eligible = true;
    diagnostics.SetVulkanAdapter(adapter);
    diagnostics.SetVulkanPresentationFallback(TavroVulkanPresentationFallbackReason::SeparateQueueFamilies,
                                              "graphics and presentation use separate queue families");
    TavroVulkanPresentationStateDiagnostics state;
    state.vsync = false;
    state.swapchain_width = 800;
    state.window_mode = 2;
    diagnostics.SetPresentationState(state);
    diagnostics.RecordPresentationTransaction(1, true, false);   // applied
    diagnostics.RecordPresentationTransaction(1, false, true);   // failed, rolled back
    diagnostics.RecordPresentationTransaction(2, true, true);    // rolled back twice
    diagnostics.RecordPresentationTransaction(0, true, true);    // no transaction
    diagnostics.RecordPresentationTransaction(7, false, true);   // unknown kind, rolled back
    diagnostics.BeginFrame(1);
    const TavroVulkanFrameDiagnostics& open = *diagnostics.CurrentFrame();
    EXPECT_EQ(open.presentation_apply_count, 1u);
    EXPECT_EQ(open.presentation_apply_failure_count, 1u);
    EXPECT_EQ(open.presentation_rollback_count, 4u);
    EXPECT_EQ(open.vulkan_adapter_count, 2u);
    EXPECT_EQ(open.vulkan_adapter_vendor_id, 0x10005u);
    EXPECT_TRUE(open.nri_swapchain_queue_eligible);
    EXPECT_EQ(open.nri_swapchain_fallback_reason, 2u);
    EXPECT_EQ(open.nri_swapchain_fallback_detail, "graphics and presentation use separate queue families");
    EXPECT_FALSE(open.presentation_vsync);
    EXPECT_EQ(open.presentation_swapchain_width, 800u);
    EXPECT_EQ(open.presentation_window_mode, 2u);
    diagnostics.BeginFrame(2);
    EXPECT_EQ(diagnostics.CurrentFrame()->presentation_rollback_count, 0u);
    EXPECT_EQ(diagnostics.CurrentFrame()->nri_swapchain_fallback_reason, 2u);
}

TEST(TavroVulkanDiagnostics, FlushIntervalCountsClosedFrames) {
    const tavro_test::TempDir dir;
    const fs::path report = dir.Path() / "r.json";
    TavroVulkanDiagnostics diagnostics(ConfigFor(report, 240, 3));
    std::uint64_t written = 0;
    for (std::uint64_t frame = 1; frame <= 9; ++frame) {
        diagnostics.BeginFrame(frame);
        diagnostics.EndFrame();
        if (frame % 3 == 0) written = frame;
        if (frame == 4) {
            diagnostics.Flush();  // an explicit flush does not restart the count
            written = frame;
        }
        if (written == 0) {
            EXPECT_FALSE(fs::exists(report));
        } else {
            EXPECT_EQ(ReadReport(report).at("frame_count"), written) << frame;
        }
    }
    TavroVulkanDiagnostics everyFrame(ConfigFor(dir.Path() / "each.json", 240, 1));
    everyFrame.BeginFrame(1);
    everyFrame.EndFrame();
    EXPECT_EQ(ReadReport(dir.Path() / "each.json").at("frame_count"), 1u);
}

TEST(TavroVulkanDiagnostics, ProviderFactsFlushAndBadTextIsReplaced) {
    const tavro_test::TempDir dir;
    const fs::path report = dir.Path() / "r.json";
    TavroVulkanDiagnostics diagnostics(ConfigFor(report));
    diagnostics.SetNriPipelineStatistics(1, 2, 3, 4);
    diagnostics.SetVulkanPresentationFallback(TavroVulkanPresentationFallbackReason::NriSwapchainCreateFailed,
                                              "bad \xff text");
    diagnostics.BeginFrame(1);
    diagnostics.RecordFidelityFxSssrFallback("\xc3(");
    diagnostics.EndFrame();
    TavroD3d12NgxProviderDiagnostics provider;
    provider.adapter_name = "adapter \xfe";
    provider.vendor_id = 0x10de;
    diagnostics.SetD3d12NgxProvider(provider);  // writes at once
    const nlohmann::json root = ReadReport(report);
    EXPECT_EQ(root.at("d3d12_ngx_provider").at("vendor_id"), 0x10deu);
    EXPECT_EQ(root.at("d3d12_ngx_provider").at("adapter_name"), "adapter \xef\xbf\xbd");
    EXPECT_EQ(root.at("nri_pipeline_compilation").at("creation_nanoseconds"), 4u);
    EXPECT_EQ(root.at("frames")[0].at("nri_swapchain_fallback_detail"), "bad \xef\xbf\xbd text");
    EXPECT_EQ(root.at("frames")[0].at("nri_swapchain_fallback_reason"), 4u);
}

TEST(TavroVulkanDiagnostics, AReportThatCannotBeReplacedLeavesNothingBesideAndIsWrittenAtTheNextFlush) {
    const tavro_test::TempDir dir;
    const fs::path report = dir.Path() / "r.json";
    // A folder where older versions put the staging file is passed over and kept.
    const fs::path leftover = report.string() + ".tmp";
    fs::create_directory(leftover);
    TavroVulkanDiagnostics diagnostics(ConfigFor(report));
    diagnostics.Flush();
    EXPECT_EQ(ReadReport(report).at("frame_count"), 0u);
    // A folder in the report's place cannot be replaced: it stays whole, and standard error says why once
    // however many flushes fail the same way.
    fs::remove(report);
    fs::create_directories(report / "inside");
    diagnostics.BeginFrame(1);
    diagnostics.EndFrame();
    testing::internal::CaptureStderr();
    diagnostics.Flush();
    diagnostics.Flush();
    const std::string failure = "could not atomically replace Vulkan diagnostics report " + report.string() +
                                ": Is a directory";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[vulkan-diagnostics] " + failure + "\n");
    EXPECT_EQ(diagnostics.ReportFailure(), failure);
    EXPECT_TRUE(fs::is_directory(report / "inside"));
    EXPECT_EQ(tavro_test::TemporariesBeside(report), std::vector<fs::path>{leftover});
    fs::remove_all(report);
    diagnostics.Flush();  // the next flush tries again
    EXPECT_EQ(ReadReport(report).at("frame_count"), 1u);
    EXPECT_EQ(diagnostics.ReportFailure(), "");
}

TEST(TavroVulkanDiagnostics, ReadOnlyFolderKeepsThePreviousReport) {
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    const tavro_test::TempDir dir;
    const fs::path folder = dir.Path() / "reports";
    const fs::path report = folder / "r.json";
    TavroVulkanDiagnostics diagnostics(ConfigFor(report));
    diagnostics.BeginFrame(1);
    diagnostics.EndFrame();
    diagnostics.Flush();
    const std::string before = ReadText(report);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    diagnostics.BeginFrame(2);
    diagnostics.EndFrame();
    diagnostics.Flush();
    EXPECT_EQ(ReadText(report), before);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
    // A path whose folder cannot be made writes nothing either, and names the folder.
    TavroVulkanDiagnostics blocked(ConfigFor(report / "below" / "r.json"));
    testing::internal::CaptureStderr();
    blocked.Flush();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(blocked.ReportFailure().rfind("could not create Vulkan diagnostics report folder " +
                                                (report / "below").string() + ": ",
                                            0),
              0u)
        << blocked.ReportFailure();
    EXPECT_EQ(ReadText(report), before);
}

TEST(TavroVulkanDiagnostics, ReloadOnlyEverEnables) {
    if (ConfigChildExpectation() != nullptr) GTEST_SKIP();
    const tavro_test::TempDir dir;
    unsetenv("TAVRO_VULKAN_DIAGNOSTICS_PATH");
    TavroVulkanDiagnostics diagnostics(ConfigFor(dir.Path() / "a.json", 7));
    diagnostics.BeginFrame(1);
    diagnostics.EndFrame();
    diagnostics.ReloadFromEnvironment();  // nothing set: nothing changes
    EXPECT_TRUE(diagnostics.Enabled());
    EXPECT_EQ(diagnostics.Config().max_kept_frames, 7u);
    const fs::path other = dir.Path() / "b.json";
    setenv("TAVRO_VULKAN_DIAGNOSTICS_PATH", other.c_str(), 1);
    diagnostics.ReloadFromEnvironment();
    unsetenv("TAVRO_VULKAN_DIAGNOSTICS_PATH");
    EXPECT_EQ(diagnostics.Config().report_path, other);
    EXPECT_EQ(diagnostics.Config().max_kept_frames, 240u);
    EXPECT_EQ(diagnostics.Frames().size(), 1u);
}

// Without devices the profiler stays off, and without its variable so does the probe.
TEST(TavroVulkanDiagnostics, ProfilerAndProbeStayOffWithoutDevices) {
    TavroVulkanGpuProfiler profiler;
    profiler.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, 0, true);
    EXPECT_FALSE(profiler.BeginFrame(0, 3, VK_NULL_HANDLE).has_value());
    VulkanScanoutProbe probe;
    unsetenv("CORVANE_VULKAN_SCANOUT_PROBE");
    probe.Initialize(VK_NULL_HANDLE, VK_NULL_HANDLE, 2);
    EXPECT_TRUE(probe.Slots().empty());
}

}  // namespace
}  // namespace Fast
