// Nanoseconds per draw of the presentation scheduler's Execute for a 1,000-draw sample on a backend
// that accepts everything, with and without timing, and per closed frame of FinishFrames.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"

namespace {

using namespace TavroNativeGame;
using namespace Fast::Renderer3ds;

// Plan and Transfer make minimal submissions that agree on one colour buffer, and both kinds of
// benchmark are built from them. The Execute runs assemble one frame by hand, turn it into a view
// sample once and replay it against a backend that does no work, so the scheduler's own cost
// remains. The FinishFrames run instead feeds the scheduler through Capture and lets it cut the
// frames itself. Submission ids rise in draw order, and transfers refer to them to say where they
// belong.
constexpr std::uint32_t kColorBuffer = 0x18000000;
constexpr std::uint32_t kTopScreen = 0x18300000;
constexpr std::size_t kSampleDraws = 1000;

class AcceptingBackend : public PicaRenderBackend {
public:
    bool SubmitPicaDraw(const PicaDrawView& draw, std::string*) override {
        // Keeps the compiler from dropping the access to the draw view.
        benchmark::DoNotOptimize(draw.fragment_uniform_bytes.data());
        return true;
    }
    bool SubmitPicaDisplayTransfer(const PicaDisplayTransferView&, std::string*) override { return true; }
    bool ClearPicaRenderTarget(std::uint64_t, std::uint32_t, std::string*) override { return true; }
    bool SubmitPicaMemoryFill(const PicaMemoryFillView&, std::string*) override { return true; }
};

TavroPicaVulkanDrawPlan Plan(std::uint64_t submission_id) {
    TavroPicaVulkanDrawPlan plan;
    plan.submission_id = submission_id;
    plan.draw_state.color_physical_address = kColorBuffer;
    plan.vertex_count = 36;
    plan.vertex_bindings.resize(3);
    plan.attributes.resize(4);
    plan.texture_bindings.resize(2);
    return plan;
}

// after_draw is the id of the last draw that comes before the transfer.
TavroPicaDisplayTransferSubmission Transfer(std::uint64_t completion_id, std::uint64_t after_draw) {
    TavroPicaDisplayTransferSubmission transfer;
    transfer.completion_id = completion_id;
    transfer.after_draw_submission_id = after_draw;
    transfer.input_physical_address = kColorBuffer;
    transfer.output_physical_address = kTopScreen;
    return transfer;
}

// A frame of 1,000 draws with a fill before every 50th and a transfer after every 100th.
TavroPicaVisualFrame SampleFrame() {
    TavroPicaVisualFrame frame;
    // Has the same completion id and draw position as the last transfer added by the loop, 4000 +
    // 1000 = 5000 after draw 1000.
    frame.closing_transfer = Transfer(5000, kSampleDraws);
    for (std::uint64_t id = 1; id <= kSampleDraws; ++id) {
        frame.plans.push_back(Plan(id));
        if (id % 50 == 0) frame.fills.push_back({0, id, kColorBuffer, kColorBuffer + 0x1000, 0, 0, {}});
        if (id % 100 == 0) frame.transfers.push_back(Transfer(4000 + id, id));
    }
    return frame;
}

void ExecuteSample(benchmark::State& state, bool timing) {
    const TavroPicaVisualFrame frame = SampleFrame();
    TavroPicaVisualFrameViewSample sample;
    ViewTavroPicaVisualFrame(frame, sample, false);
    TavroPicaPresentationScheduler scheduler;
    scheduler.SetTimingEnabled(timing);
    AcceptingBackend backend;
    std::uint64_t host_frame = 0;
    std::string error;
    for (auto _ : state) {
        // Each iteration opens a new presentation with a higher host frame number, so the same
        // sample is executed afresh.
        scheduler.BeginPresentation(++host_frame);
        if (!scheduler.Execute(backend, sample, 2, TavroPicaPresentationExecutionKind::Current, true, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // Seconds per draw, shown with its SI prefix (ns, us).
    state.counters["time_per_draw"] = benchmark::Counter(
        static_cast<double>(kSampleDraws), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExecuteThousandDraws(benchmark::State& state) { ExecuteSample(state, false); }
void BM_ExecuteThousandDrawsTimed(benchmark::State& state) { ExecuteSample(state, true); }
BENCHMARK(BM_ExecuteThousandDraws)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExecuteThousandDrawsTimed)->Unit(benchmark::kMicrosecond);

// Four earlier top-screen transfers cut 250 pending draws into five frames of 50.
void BM_FinishFramesPerClosedFrame(benchmark::State& state) {
    constexpr std::uint64_t kDraws = 250;
    constexpr std::uint64_t kFrameDraws = 50;
    const std::array<std::uint32_t, 1> screens{kTopScreen};
    TavroPicaPresentationScheduler scheduler;
    std::uint64_t next_id = 1;
    std::uint64_t next_completion = 1;
    std::uint64_t frames_closed = 0;
    for (auto _ : state) {
        // Capturing the 250 draws is setup for each iteration and is kept out of the measured
        // time.
        state.PauseTiming();
        for (std::uint64_t i = 0; i < kDraws; ++i) {
            scheduler.Capture(Plan(next_id++));
            // Transfers follow draws 50, 100, 150 and 200. Draw 250 is left out because the
            // closing transfer below ends the last frame.
            if ((i + 1) % kFrameDraws == 0 && i + 1 < kDraws) {
                scheduler.Capture(Transfer(next_completion++, next_id - 1));
            }
        }
        // next_id has already moved on, so next_id - 1 is the draw captured last. Neither counter
        // restarts, so ids stay unique across iterations: 1 to 250, then 251 to 500.
        const TavroPicaDisplayTransferSubmission closing = Transfer(next_completion++, next_id - 1);
        // The closing transfer is captured like the others before it is handed to FinishFrames.
        scheduler.Capture(closing);
        state.ResumeTiming();
        const std::vector<TavroPicaVisualFrame> frames = scheduler.FinishFrames(closing, screens, {});
        frames_closed += frames.size();
        state.PauseTiming();
        benchmark::DoNotOptimize(frames.data());
        state.ResumeTiming();
    }
    // frames_closed is already a sum over all iterations, so a plain rate is used; it counts the
    // frames actually returned rather than assuming five.
    state.counters["time_per_frame"] =
        benchmark::Counter(static_cast<double>(frames_closed), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FinishFramesPerClosedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
