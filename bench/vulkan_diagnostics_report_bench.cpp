// What the renderer diagnostics report costs: one per-draw recorder with the report off and on, and a
// flush of a full ring of 240 frames (bytes written and milliseconds).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench_allocation_counter.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"

namespace {

// Drives the diagnostics recorder directly, without a renderer. The two draw benchmarks share one
// loop and differ only in whether the configuration names a report path. The flush benchmark first
// fills the recorder with complete frames, then times writing them out. Each run owns its
// recorder.
Fast::TavroVulkanDiagnosticsConfig ConfigAt(const std::filesystem::path& path) {
    Fast::TavroVulkanDiagnosticsConfig config;
    config.report_path = path;
    return config;
}

std::filesystem::path ReportPath() {
    return std::filesystem::temp_directory_path() / "tavro_vulkan_diagnostics_bench" / "report.json";
}

void RecordDraws(benchmark::State& state, Fast::TavroVulkanDiagnostics& diagnostics) {
    // Without a working allocation counter the loop is not entered, so no misleading count is
    // reported.
    if (!bench_allocations::CounterInEffect(state)) return;
    diagnostics.BeginFrame(1);
    // Taken after BeginFrame, and read again before EndFrame, so allocations made in opening and
    // closing the frame stay out of the per-draw figure.
    const std::uint64_t before = bench_allocations::Count();
    std::uint64_t submission = 1;
    for (auto _ : state) {
        // Every draw gets a new submission number, and all of them fall into the single frame
        // opened above.
        diagnostics.RecordNativePicaDraw(submission++, 7, 36, true, 0x18000000, 0x18100000, 400, 240, 1.0f, 0.1f,
                                         true, true, false, false);
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] =
        static_cast<double>(bench_allocations::Count() - before) / static_cast<double>(state.iterations());
    diagnostics.EndFrame();
}

void BM_RecordDrawReportOff(benchmark::State& state) {
    // A default configuration has no report path, which is what turns the report off here.
    Fast::TavroVulkanDiagnostics diagnostics(Fast::TavroVulkanDiagnosticsConfig{});
    RecordDraws(state, diagnostics);
}
BENCHMARK(BM_RecordDrawReportOff);

void BM_RecordDrawReportOn(benchmark::State& state) {
    Fast::TavroVulkanDiagnostics diagnostics(ConfigAt(ReportPath()));
    RecordDraws(state, diagnostics);
}
BENCHMARK(BM_RecordDrawReportOn);

void BM_Flush240Frames(benchmark::State& state) {
    const std::filesystem::path path = ReportPath();
    Fast::TavroVulkanDiagnostics diagnostics(ConfigAt(path));
    for (std::uint64_t frame = 1; frame <= 240; ++frame) {
        diagnostics.BeginFrame(frame);
        // Eight texture records and one fallback per frame give the report 1,920 texture records
        // and 240 fallbacks in total.
        for (std::uint64_t usage = 1; usage <= 8; ++usage) {
            diagnostics.RecordReflectionTextureUsage(usage, 64, 64, 0, true, 3, 1, 0.5f, 0.25f);
        }
        diagnostics.RecordFidelityFxSssrFallback("history unavailable");
        diagnostics.EndFrame();
    }
    double milliseconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        diagnostics.Flush();
        milliseconds += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // Needs the file written by the loop above, so it is read before the folder is removed;
    // file_size throws if the file is missing.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.counters["flush_ms"] = milliseconds / static_cast<double>(state.iterations());
    std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_Flush240Frames)->Unit(benchmark::kMillisecond);

}  // namespace
