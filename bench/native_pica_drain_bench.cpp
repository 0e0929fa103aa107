// Microseconds per PICA drain pass over 1,000 queued draws into the real presentation scheduler, with
// the draw plan build (the draws alike, or each with a new uniform value) and with a stand-in that
// only numbers the plan.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"
#include "tavro_native/pica/tavro_native_pica_frontend.h"
#include "tavro_native/planning/tavro_pica_draw_plan_builder.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"
#include "tavro_native/planning/tavro_pica_vulkan_shader_source_cache.h"
#include "tavro_native/session/native_pica_drain.h"
#include "tavro_native/trace/tavro_pica_raw_draw_recorder.h"
#include "tavro_native/trace/tavro_pica_semantic_trace_writer.h"

namespace {

using namespace TavroNativeGame;
using namespace TavroA32Window;

constexpr std::uint32_t kPhysical = 0x20000000;
constexpr std::uint32_t kGuest = 0x14000000;
constexpr std::uint32_t kSize = 0x100000;
constexpr std::uint32_t kDraws = 1000;

struct Guest {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kSize, 1);

    TavroPicaPhysicalMemoryView View() {
        return TavroPicaPhysicalMemoryView(
            {{kPhysical, kGuest, kSize}},
            [this](std::uint32_t guest, std::uint64_t size) -> std::span<const std::uint8_t> {
                if (guest < kGuest || guest - kGuest + size > bytes.size()) return {};
                return std::span<const std::uint8_t>(bytes).subspan(guest - kGuest, size);
            },
            [](std::uint32_t, std::uint64_t) { return std::optional<std::uint64_t>(1); }, nullptr);
    }
};

void Write(std::vector<std::uint32_t>& words, std::uint16_t id, std::uint32_t value) {
    words.push_back(value);
    words.push_back(id | (0xFu << 16));
}

// A vertex program that ends at once, then 1,000 small draws each followed by its P3D request; with
// `uniformPerDraw`, each draw first sets the first float uniform to a new value, as a model matrix
// row would.
std::vector<std::uint32_t> DrawList(bool uniformPerDraw) {
    std::vector<std::uint32_t> words;
    Write(words, 0x034, 0);  // an interrupt request does not end the list
    Write(words, 0x2CB, 0);
    Write(words, 0x2CC, 0x22u << 26);  // end
    Write(words, 0x2D5, 0);
    Write(words, 0x2D6, 0x1B);
    Write(words, 0x200, kPhysical >> 3);
    Write(words, 0x205, (1u << 28) | (16u << 16));
    Write(words, 0x11D, (kPhysical + 0x80000) >> 3);
    Write(words, 0x228, 3);
    for (std::uint32_t i = 0; i < kDraws; ++i) {
        if (uniformPerDraw) {
            Write(words, 0x2C0, 1u << 31);  // uniform 0, 32-bit floats
            for (std::uint32_t c = 0; c < 4; ++c) Write(words, 0x2C1, std::bit_cast<std::uint32_t>(float(i + c)));
        }
        Write(words, 0x22E, 1);
        Write(words, 0x010, 0x12345678);  // meets register 0x020's reset value
    }
    return words;
}

void BM_DrainPass(benchmark::State& state, bool buildPlans, bool uniformPerDraw) {
    Guest guest;
    TavroNativePicaSubmissionQueue queue(guest.View(), true);
    TavroNativePicaFrontend frontend(&queue);
    const std::vector<std::uint32_t> words = DrawList(uniformPerDraw);
    TavroGspCommandPacket packet;
    packet.words = {1, 0x00100000, static_cast<std::uint32_t>(words.size() * 4), 0, 0, 0, 0, 0};

    TavroPicaPresentationScheduler scheduler;
    TavroPicaVulkanShaderSourceCache cache;
    std::vector<TavroPicaDrawSubmission> pendingDraws;
    NativePicaDrainCounters counters;
    std::uint64_t lastDraw = 0, p3d = 0, ppf = 0, recorded = 0;
    HostFramePhaseTimes times;
    TavroPicaSemanticTraceWriter trace{std::filesystem::path{}};
    TavroPicaRawDrawRecorder rawDraws;
    NativePicaDrainPassFlags flags;
    std::string error;
    bool submit = false;
    bool failed = false;

    const NativePicaDrainServices services{
        .queue = queue,
        .pendingDraws = pendingDraws,
        .counters = counters,
        .lastDrawSubmissionId = lastDraw,
        .p3dCompletions = p3d,
        .ppfCompletions = ppf,
        .completionsRecorded = recorded,
        .phaseTimes = times,
        .trace = trace,
        .rawDraws = rawDraws,
        .flags = flags,
        .errorText = error,
        // The refresh's run submits the list, out of the timing; the run after the pass submits none.
        .runGuest =
            [&] {
                if (!submit) return;
                submit = false;
                state.PauseTiming();
                failed = !frontend.SubmitGspCommand(packet, words, &error);
                state.ResumeTiming();
            },
        .flushDependencies = [] { return false; },
        .publishSceneView = [] {},
        .backdrops = {},
        .buildPlan =
            [&](TavroPicaDrawSubmission& draw, TavroPicaVulkanDrawPlan& plan, std::string* message) {
                if (buildPlans) return BuildTavroPicaVulkanDefaultPlanAndConsumeResources(draw, plan, message, &cache);
                plan.submission_id = draw.submission_id;
                return true;
            },
        .capturePlan = nullptr,
        // As the session captures: each plan built where it stays.
        .openCapture = [&]() -> TavroPicaVulkanDrawPlan& { return scheduler.OpenCapture(); },
        .closeCapture = [&](bool keep) { scheduler.CloseCapture(keep); },
        .reservePlans = [&](std::size_t count) { scheduler.ReservePlans(count); },
        .handleFill = [](const TavroPicaMemoryFillSubmission&) {},
        .handleTransfer = [](const TavroPicaDisplayTransferSubmission&) {},
        .signalInterrupt = [](TavroPicaInterruptId) { return true; },
        .recordDrawDocument = nullptr,  // diagnostics off, as in a normal run
    };

    for (auto _ : state) {
        submit = true;
        try {
            RunNativePicaDrain(services);
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
            return;
        }
        if (failed) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.PauseTiming();
        scheduler.Reset();
        state.ResumeTiming();
    }
    state.counters["draws_per_pass"] = benchmark::Counter(static_cast<double>(counters.drawsSubmitted),
                                                          benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(BM_DrainPass, with_plan_build, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrainPass, with_plan_build_and_a_uniform_per_draw, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DrainPass, without_plan_build, false, false)->Unit(benchmark::kMicrosecond);

}  // namespace
