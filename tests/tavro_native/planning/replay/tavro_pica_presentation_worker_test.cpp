/*
 * Shares one scheduler between two threads: a worker replays one closed frame over twenty host
 * frames while the main thread captures and closes twenty more. The sample points into a frame
 * held apart from both, and the results are read after the join.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "replay_test_support.h"
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"

namespace {

using namespace replay_test;
using Kind = TavroPicaPresentationExecutionKind;

// The presentation worker executes a closed frame while the main thread keeps capturing and closing
// the next ones; only the frame the sample points into must stay unchanged.
TEST(PresentationScheduler, ASampleRunsOnTheWorkerWhileTheMainThreadCaptures) {
    TavroPicaPresentationScheduler scheduler;
    const std::array<std::uint32_t, 1> screens{kTopScreen};
    std::uint64_t next_id = 1;
    const auto capture_frame = [&](std::uint64_t completion) {
        for (int i = 0; i < 8; ++i) {
            scheduler.Capture(Fill(next_id, 0x18000000));
            // The id advances after the fill has used it, so each fill belongs just before its own
            // draw.
            scheduler.Capture(Plan(next_id++));
        }
        // The same transfer is captured and then used to close the frame, yet one frame results,
        // not two.
        scheduler.Capture(Transfer(completion, next_id - 1));
        return scheduler.FinishFrames(Transfer(completion, next_id - 1), screens, {});
    };
    std::vector<TavroPicaVisualFrame> frames = capture_frame(1000);
    ASSERT_EQ(frames.size(), 1u);
    const TavroPicaVisualFrame current = std::move(frames.front());
    TavroPicaVisualFrameViewSample sample;
    ASSERT_TRUE(ViewTavroPicaVisualFrame(current, sample, false));

    RecordingBackend backend;
    bool executed = false;
    std::string error;
    std::thread worker([&] {
        for (std::uint64_t host_frame = 1; host_frame <= 20; ++host_frame) {
            scheduler.BeginPresentation(host_frame);
            // A new host frame each round lets the same eight draws run again.
            executed = scheduler.Execute(backend, sample, kShown, Kind::Repeated, true, &error);
            if (!executed) return;
        }
    });
    std::vector<TavroPicaVisualFrame> later;
    for (std::uint64_t completion = 1001; completion < 1021; ++completion) {
        for (TavroPicaVisualFrame& frame : capture_frame(completion)) later.push_back(std::move(frame));
    }
    worker.join();
    // The join makes the worker's plain variables readable here without a lock.
    EXPECT_TRUE(executed) << error;
    EXPECT_EQ(later.size(), 20u);
    // Publication, fills, draws, the closing transfer once, its presentation.
    EXPECT_EQ(backend.log.size(), 20u * (1 + 8 + 8 + 1 + 1));
}

}  // namespace
