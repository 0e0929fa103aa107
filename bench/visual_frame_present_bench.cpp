// Main-thread cost of one host frame's visual presentation with a new 500-draw guest frame: the
// top-screen selection, closing the frame, copying the guest's copy references into the command and
// handing it to the presentation worker. The worker's renderer has no frame, so it discards the
// command at once and the main thread never waits for drawing. Also reports the bytes of copy
// references copied per host frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_test/recording_gfx_rendering_api.h"

namespace {

using namespace TavroA32Window;
using Fast::Renderer3ds::PicaTextureCopyReference;

constexpr std::uint32_t kColorBuffer = 0x18000000;
constexpr std::uint32_t kTopLeft = 0x1F000000;
constexpr std::size_t kDraws = 500;

void BM_PresentVisualFrame500Draws(benchmark::State& state) {
    TavroNativeGameLaunch launch;
    NativeA32WindowSession session(launch);
    tavro_test::RecordingGfxRenderingAPI renderer;
    session.renderingApi = &renderer;
    session.frameNotStarted = true;
    session.renderCommands.SetMode(TavroNativeGame::NativeRenderCommandStream::Mode::Worker);

    // One sampled texture copy per draw, as the guest copy references of such a frame hold.
    std::vector<PicaTextureCopyReference> references(kDraws);
    for (std::size_t i = 0; i < kDraws; ++i) references[i] = {i + 1, i + 1, 0x18400000, 0x1000};
    DisplayTransferMap transfers;
    VisualPresentationInputs inputs;
    inputs.displayTransfers = &transfers;
    inputs.screens.top = TavroNativeGame::NativeA32CtrFramebuffer{kTopLeft, kTopLeft + 0x46500, 240 * 3, 1};
    inputs.guestCopyReferences = references;

    TavroNativeGame::TavroPicaVulkanDrawPlan plan;
    plan.draw_state.color_physical_address = kColorBuffer;
    plan.vertex_count = 3;
    std::uint64_t nextDraw = 1;
    std::uint64_t completion = 1;
    for (auto _ : state) {
        state.PauseTiming();
        session.renderCommands.Drain();
        for (std::size_t i = 0; i < kDraws; ++i) {
            plan.submission_id = nextDraw++;
            session.presentationScheduler.Capture(plan);
        }
        TavroNativeGame::TavroPicaDisplayTransferSubmission transfer;
        transfer.completion_id = completion++;
        transfer.after_draw_submission_id = nextDraw - 1;
        transfer.input_physical_address = kColorBuffer;
        transfer.output_physical_address = 0x18300000;
        transfer.output_address = kTopLeft;
        session.presentationScheduler.Capture(transfer);
        transfers[kTopLeft] = transfer;
        state.ResumeTiming();

        benchmark::DoNotOptimize(session.PresentVisualFrame(inputs, 1.0 / 60.0, 0.0f));
    }
    session.renderCommands.SetMode(TavroNativeGame::NativeRenderCommandStream::Mode::Inline);
    if (session.presentationCounters.newVisualFrames != static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("a host frame closed no visual frame");
    }
    state.counters["copy_reference_bytes_per_frame"] =
        static_cast<double>(references.size() * sizeof(PicaTextureCopyReference));
}
BENCHMARK(BM_PresentVisualFrame500Draws)->Unit(benchmark::kMicrosecond);

}  // namespace
