/*
 * Drives the presentation scheduler with small hand-made frames and compares the calls it makes on
 * a recording backend with exact traces. A frame is turned into a sample, BeginPresentation opens
 * a host frame, and Execute publishes the draw list, prepares wanted draws, replays fills, draws
 * and transfers in guest order, then runs and perhaps presents the closing transfer. Draws are
 * remembered per host frame and target namespace, and transfers leave snapshots that can be
 * presented again later. Other tests cover the capture side, where recorded work is closed into
 * frames or flushed early, and the counters, timings, reset and state restore that span both
 * sides.
 */
#include "tavro_native/planning/tavro_pica_presentation_scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "replay_test_support.h"
#include "tavro_native/planning/tavro_pica_static_shadow_actors.h"

namespace {

using namespace replay_test;
using Kind = TavroPicaPresentationExecutionKind;
using Trace = std::vector<std::string>;

// Draws 1 to 3; fills before draws 1, 2 and 9; transfers after draws 0, 2 and 9; closed by transfer 60
// after draw 3.
TavroPicaVisualFrame ReplayFrame() {
    TavroPicaVisualFrame frame;
    frame.frame_id = 1;
    frame.closing_transfer = Transfer(60, 3);
    frame.plans = {Plan(1), Plan(2), Plan(3)};
    // Fill 1009 waits for draw 9, which the frame does not contain, so it has to run after the
    // last draw instead of being dropped. Transfer 52 covers the same case for transfers.
    frame.fills = {Fill(1, 1001), Fill(2, 1002), Fill(9, 1009)};
    frame.transfers = {Transfer(50, 0, 0x18710000), Transfer(51, 2, 0x18720000), Transfer(52, 9, 0x18730000)};
    return frame;
}

// The sample points at the plans of the frame instead of owning them, so the frame must outlive
// the sample.
TavroPicaVisualFrameViewSample SampleOf(const TavroPicaVisualFrame& frame) {
    TavroPicaVisualFrameViewSample sample;
    ViewTavroPicaVisualFrame(frame, sample, false);
    return sample;
}

// Worked out from the draw ids: transfer 50 follows draw 0 and so precedes all else, and fill 1002
// goes between draws 1 and 2. At the shared id 9 the fill comes first, because it belongs before
// that draw and the transfer after it.
const Trace kGuestOrder{"transfer 50", "fill 1001", "draw 1", "fill 1002", "draw 2", "transfer 51",
                        "draw 3",      "fill 1009", "transfer 52"};

// Takes the first trace by value, so the shared constants stay unchanged when they are extended.
Trace Concat(Trace a, const Trace& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A shown kind runs the closing transfer once to make the snapshot and, if asked to present, a
// second time for the scanout. A native list runs it without presenting, and a dependency flush
// leaves it out.
TEST(PresentationScheduler, EveryKindPublishesFirstThenReplaysInGuestOrder) {
    const TavroPicaVisualFrame frame = ReplayFrame();
    const TavroPicaVisualFrameViewSample sample = SampleOf(frame);
    struct Case {
        Kind kind;
        std::uint64_t target_namespace;
        bool present;
        bool offscreen;
        Trace expected;
    };
    // Draw 2 is the one the backend asks to have prepared. The two offscreen kinds expect no
    // prepare step, although the backend wants the draw there too.
    const Trace prepared = {"publish 0", "prepare 2"};
    const Case cases[] = {
        {Kind::Current, kShown, true, false, Concat(Concat(prepared, kGuestOrder), {"transfer 60", "transfer 60"})},
        {Kind::Interpolated, kShown, true, false, Concat(Concat(prepared, kGuestOrder), {"transfer 60", "transfer 60"})},
        {Kind::Repeated, kShown, false, false, Concat(Concat(prepared, kGuestOrder), {"transfer 60"})},
        {Kind::DependencyFlush, kHidden, false, true, Concat({"publish 0"}, kGuestOrder)},
        {Kind::Native, kHidden, false, true, Concat(Concat({"publish 0"}, kGuestOrder), {"transfer 60"})},
    };
    TavroPicaPresentationScheduler scheduler;
    std::uint64_t host_frame = 0;
    std::uint64_t sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        RecordingBackend backend;
        backend.wanted = {2};
        // A new host frame for each case lets the same three draws run again in the same
        // namespace.
        scheduler.BeginPresentation(++host_frame);
        std::string error;
        ASSERT_TRUE(scheduler.Execute(backend, sample, c.target_namespace, c.kind, c.present, &error)) << error;
        Trace trace = backend.Trace();
        ASSERT_FALSE(trace.empty());
        // The publish id grows with each execution, so it is blanked for the comparison and
        // checked on its own below.
        trace[0] = "publish 0";
        EXPECT_EQ(trace, c.expected);

        const Operation& publish = backend.log.front();
        EXPECT_EQ(publish.id, ++sequence);
        EXPECT_EQ(publish.flag, c.offscreen);
        EXPECT_EQ(publish.announced, (std::vector<std::uint64_t>{1, 2, 3}));
        for (const Operation& operation : backend.log) {
            if (operation.name != "publish") {
                EXPECT_EQ(operation.target_namespace, c.target_namespace);
            }
            if (operation.name == "transfer") {
                // Compares addresses because the closing transfer appears twice with the same id;
                // just the last of the two may carry the present flag.
                EXPECT_EQ(operation.flag, c.present && &operation == &backend.log.back());
            }
        }
    }
    const TavroPicaPresentationSchedulerStats& stats = scheduler.Stats();
    EXPECT_EQ(stats.execution_lists, 5u);
    EXPECT_EQ(stats.current_frame_lists, 1u);
    EXPECT_EQ(stats.interpolated_frame_lists, 1u);
    EXPECT_EQ(stats.repeated_frame_lists, 1u);
    EXPECT_EQ(stats.dependency_flushes, 1u);
    EXPECT_EQ(stats.native_frame_lists, 1u);
    // Three draws in each of five lists.
    EXPECT_EQ(stats.selected_draws, 15u);
    EXPECT_EQ(stats.executed_draws, 15u);
    // One prepared draw in each of the three shown lists.
    EXPECT_EQ(stats.prepared_draws, 3u);
    EXPECT_EQ(stats.memory_fills_executed, 15u);
    // Three sampled transfers in five lists make 15, and the closing transfer in all but the
    // dependency flush adds 4. Presentations are counted apart from these.
    EXPECT_EQ(stats.display_snapshots_executed, 19u);
    EXPECT_EQ(stats.presented_transfers, 2u);
    EXPECT_EQ(stats.composition_sequences_published, 5u);
    EXPECT_EQ(stats.composition_draw_references_published, 15u);
}

// Changes just the middle plan, so a reference filled from the wrong plan shows up as a mismatch.
TEST(PresentationScheduler, AnnouncedDrawsCarryTheirPlanTargetAndNamespace) {
    TavroPicaVisualFrame frame = ReplayFrame();
    TavroPicaVulkanDrawPlan& plan = frame.plans[1];
    plan.draw_state.depth_physical_address = 0x18100000;
    plan.draw_state.color_format = 2;
    plan.draw_state.depth_format = 3;
    plan.composition_layer = 5;
    plan.composition_native_value = 77;
    plan.native_actor_geometry = true;
    plan.native_actor_identity = 0x0000'0039'0000'0004ull;
    plan.temporal_part = 8;
    const TavroPicaVisualFrameViewSample sample = SampleOf(frame);
    TavroPicaPresentationScheduler scheduler;
    RecordingBackend backend;
    scheduler.BeginPresentation(1);
    ASSERT_TRUE(scheduler.Execute(backend, sample, kShown, Kind::Current, true, nullptr));
    ASSERT_EQ(backend.last_references.size(), 3u);
    const PicaCompositionDrawReference& reference = backend.last_references[1];
    EXPECT_EQ(reference.submission_id, 2u);
    EXPECT_EQ(reference.target_namespace, kShown);
    EXPECT_EQ(reference.color_physical_address, kColorBuffer);
    EXPECT_EQ(reference.depth_physical_address, 0x18100000u);
    EXPECT_EQ(reference.width, 240);
    EXPECT_EQ(reference.height, 400);
    EXPECT_EQ(reference.color_format, 2);
    EXPECT_EQ(reference.depth_format, 3);
    EXPECT_EQ(reference.composition_layer, 5);
    EXPECT_EQ(reference.composition_native_value, 77u);
    EXPECT_TRUE(reference.native_actor_geometry);
    EXPECT_EQ(reference.temporal_part, 8u);
    // The expectation follows the catalog switch, so it holds whether the catalog is on or off.
    // The first plan has no native actor geometry set here and must stay false in both cases.
    EXPECT_EQ(reference.static_shadow_actor, StaticShadowActorCatalogEnabled());
    EXPECT_FALSE(backend.last_references[0].static_shadow_actor);
}

TEST(PresentationScheduler, SequenceIdsAreFreshNonZeroAndConsumedByFailedPublications) {
    const TavroPicaVisualFrame frame = ReplayFrame();
    const TavroPicaVisualFrameViewSample sample = SampleOf(frame);
    // The argument is the first sequence id. Starting at the largest value forces the wrap on the
    // next id, which must skip 0 and give 1.
    TavroPicaPresentationScheduler scheduler(std::numeric_limits<std::uint64_t>::max());
    std::vector<std::uint64_t> published;
    for (std::uint64_t host_frame = 1; host_frame <= 4; ++host_frame) {
        RecordingBackend backend;
        if (host_frame == 2) backend.refuse = {"publish"};
        scheduler.BeginPresentation(host_frame);
        std::string error;
        EXPECT_EQ(scheduler.Execute(backend, sample, kShown, Kind::Current, true, &error), host_frame != 2);
        if (host_frame == 2) {
            EXPECT_EQ(error, "publish refused");
            // Nothing may follow a refused publication, so the log holds the publish call alone.
            EXPECT_EQ(backend.log.size(), 1u);
        }
        published.push_back(backend.log.front().id);
    }
    // The refused second execution used up id 1, so the third one gets 2. Reusing 1 would give two
    // publications the same id.
    EXPECT_EQ(published, (std::vector<std::uint64_t>{std::numeric_limits<std::uint64_t>::max(), 1, 2, 3}));
    EXPECT_EQ(scheduler.Stats().composition_publication_failures, 1u);
    EXPECT_EQ(scheduler.Stats().composition_sequences_published, 3u);

    // The refused publication still recorded its draws for the host frame.
    RecordingBackend backend;
    scheduler.BeginPresentation(5);
    backend.refuse = {"publish"};
    ASSERT_FALSE(scheduler.Execute(backend, sample, kShown, Kind::Current, true, nullptr));
    // With the backend willing again, the next failure can come only from the duplicate check.
    backend.refuse.clear();
    std::string error;
    EXPECT_FALSE(scheduler.Execute(backend, sample, kShown, Kind::Current, true, &error));
    EXPECT_EQ(error, "PICA draw would execute more than once in one presentation");
}

// The check works on the pair of draw and namespace within one host frame; the execution kind does
// not matter to it, so a repeated list is refused after a current one.
TEST(PresentationScheduler, ADrawRunsOncePerHostFrameAndNamespace) {
    const TavroPicaVisualFrame frame = ReplayFrame();
    const TavroPicaVisualFrameViewSample sample = SampleOf(frame);
    TavroPicaPresentationScheduler scheduler;
    RecordingBackend backend;
    std::string error;
    scheduler.BeginPresentation(7);
    ASSERT_TRUE(scheduler.Execute(backend, sample, kShown, Kind::Current, true, &error));
    const std::size_t calls = backend.log.size();
    EXPECT_FALSE(scheduler.Execute(backend, sample, kShown, Kind::Repeated, true, &error));
    EXPECT_EQ(error, "PICA draw would execute more than once in one presentation");
    // The duplicate is found before the publication, so the backend sees no call at all.
    EXPECT_EQ(backend.log.size(), calls);
    EXPECT_EQ(scheduler.Stats().duplicate_draw_attempts, 1u);

    // The same draws are allowed once more in the same host frame because the hidden namespace
    // keeps its own record.
    EXPECT_TRUE(scheduler.Execute(backend, sample, kHidden, Kind::Native, false, &error));
    scheduler.BeginPresentation(7);  // the same host frame forgets nothing
    EXPECT_FALSE(scheduler.Execute(backend, sample, kShown, Kind::Repeated, true, nullptr));
    scheduler.BeginPresentation(8);
    EXPECT_TRUE(scheduler.Execute(backend, sample, kShown, Kind::Repeated, true, &error)) << error;
}

// One sample names a draw twice and the other has a draw without a plan. Both are reported with
// the same error and the same counter.
TEST(PresentationScheduler, RefusedSamplesRecordNoDraw) {
    const TavroPicaVisualFrame frame = ReplayFrame();
    TavroPicaVisualFrameViewSample repeated = SampleOf(frame);
    repeated.draws.push_back(repeated.draws[0]);
    TavroPicaVisualFrameViewSample without_plan = SampleOf(frame);
    without_plan.draws[2].plan = nullptr;

    TavroPicaPresentationScheduler scheduler;
    RecordingBackend backend;
    scheduler.BeginPresentation(1);
    for (const TavroPicaVisualFrameViewSample* sample : {&repeated, &without_plan}) {
        std::string error;
        EXPECT_FALSE(scheduler.Execute(backend, *sample, kShown, Kind::Current, true, &error));
        EXPECT_EQ(error, "PICA draw would execute more than once in one presentation");
    }
    EXPECT_TRUE(backend.log.empty());
    EXPECT_EQ(scheduler.Stats().duplicate_draw_attempts, 2u);
    EXPECT_EQ(scheduler.Stats().selected_draws, 0u);
    // Both bad samples also held valid draws. Had any of them been recorded before the refusal,
    // this execution in the same host frame would fail as a duplicate.
    EXPECT_TRUE(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, nullptr));
}

TEST(PresentationScheduler, ExecutionNeedsAHostFrameAndADependencyFlushNeedsWork) {
    TavroPicaPresentationScheduler scheduler;
    RecordingBackend backend;
    const TavroPicaVisualFrame frame = ReplayFrame();
    std::string error;
    // Without BeginPresentation there is no host frame to record draws against, so the call is
    // refused before it reaches the backend.
    EXPECT_FALSE(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, &error));
    EXPECT_EQ(error, "PICA presentation execution began without a host frame");
    scheduler.BeginPresentation(1);
    const TavroPicaVisualFrameViewSample empty;
    EXPECT_FALSE(scheduler.Execute(backend, empty, kHidden, Kind::DependencyFlush, false, &error));
    EXPECT_EQ(error, "PICA presentation sample is incomplete");
    EXPECT_TRUE(backend.log.empty());
    EXPECT_EQ(scheduler.Stats().execution_lists, 0u);
    // Other kinds still execute and present their closing transfer.
    EXPECT_TRUE(scheduler.Execute(backend, empty, kShown, Kind::Current, true, nullptr));
    // The id is 1, so the two refused calls used up no sequence id. The default closing transfer
    // has id 0 and runs twice, for the snapshot and for the presentation.
    EXPECT_EQ(backend.Trace(), (Trace{"publish 1", "transfer 0", "transfer 0"}));
}

// Captures a texture copy whose completion is awaited, with one draw before it and one after it.
// The dependency work has to end at the copy, so draw 2 stays pending and must not show up in the
// traces.
class DependencyFlush : public ::testing::Test {
protected:
    DependencyFlush() {
        scheduler.Capture(Plan(1));
        scheduler.Capture(TextureCopy(70, 1, true));
        scheduler.Capture(Plan(2));
        scheduler.BeginPresentation(1);
    }

    TavroPicaPresentationScheduler scheduler;
    RecordingBackend backend;
    TavroPicaVisualFrameViewSample sample;
};

TEST_F(DependencyFlush, ExecutesTheWorkAndCompletesTheAwaitedCopies) {
    ASSERT_TRUE(scheduler.ViewDependencyWork(sample));
    std::string error;
    // The copy passes its completion to the backend here. Only a successful flush clears the
    // pending state, after which there is no dependency work left to view.
    ASSERT_TRUE(scheduler.Execute(backend, sample, kHidden, Kind::DependencyFlush, false, &error)) << error;
    EXPECT_EQ(backend.Trace(), (Trace{"publish 1", "draw 1", "transfer 70"}));
    EXPECT_TRUE(backend.log.back().raw_copy_completion);
    EXPECT_TRUE(backend.log.front().flag);
    EXPECT_FALSE(scheduler.HasPendingRawCopyCompletion());
    EXPECT_FALSE(scheduler.ViewDependencyWork(sample));

    // The same copy in a frame passes no completion.
    TavroPicaVisualFrame frame;
    frame.closing_transfer = Transfer(60, 2);
    frame.plans = {Plan(5)};
    frame.transfers = {TextureCopy(71, 5, true)};
    RecordingBackend shown;
    // Runs in the host frame the flush used, which is allowed because draw 5 is new and the
    // namespace differs.
    ASSERT_TRUE(scheduler.Execute(shown, SampleOf(frame), kShown, Kind::Current, false, &error)) << error;
    // Entry 2 is the copy, after the publication and draw 5.
    EXPECT_FALSE(shown.log[2].raw_copy_completion);
}

// The present request is rejected after the replay, not before it, so the backend has already run
// the work when the error returns. The awaited completion stays pending because the flush did not
// succeed.
TEST_F(DependencyFlush, CannotPresentButHasRunItsWorkByThen) {
    ASSERT_TRUE(scheduler.ViewDependencyWork(sample));
    std::string error;
    EXPECT_FALSE(scheduler.Execute(backend, sample, kHidden, Kind::DependencyFlush, true, &error));
    EXPECT_EQ(error, "PICA dependency flush cannot present a scanout");
    EXPECT_EQ(backend.Trace(), (Trace{"publish 1", "draw 1", "transfer 70"}));
    EXPECT_TRUE(scheduler.HasPendingRawCopyCompletion());
}

TEST(PresentationScheduler, AClosingTransferAmongTheSampleIsExecutedOnceAndPresentedOnce) {
    TavroPicaVisualFrame frame = ReplayFrame();
    frame.transfers.push_back(frame.closing_transfer);
    TavroPicaPresentationScheduler scheduler;
    RecordingBackend backend;
    scheduler.BeginPresentation(1);
    ASSERT_TRUE(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, nullptr));
    const Trace trace = backend.Trace();
    // One execution and one presentation. A third entry would mean that the closing transfer ran
    // again after the sample had already included it.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "transfer 60"), 2);
    EXPECT_FALSE(backend.log[backend.log.size() - 2].flag);
    EXPECT_TRUE(backend.log.back().flag);
    EXPECT_EQ(scheduler.Stats().redundant_top_snapshot_copies_avoided, 1u);
    EXPECT_EQ(scheduler.Stats().presented_transfers, 1u);
}

// A snapshot is found by namespace and target address, and it matches only while the last transfer
// into that target is the one asked for.
TEST(PresentationScheduler, SnapshotsRememberTheLastTransferIntoEachTarget) {
    const TavroPicaVisualFrame frame = ReplayFrame();
    TavroPicaPresentationScheduler scheduler;
    RecordingBackend backend;
    scheduler.BeginPresentation(1);
    ASSERT_TRUE(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, nullptr));
    const TavroPicaDisplayTransferSubmission& closing = frame.closing_transfer;
    EXPECT_TRUE(scheduler.HasSnapshot(closing, kShown));
    EXPECT_FALSE(scheduler.HasSnapshot(closing, kHidden));
    // Transfer 51 writes to another address, so the closing transfer into the top screen leaves
    // its snapshot in place.
    EXPECT_TRUE(scheduler.HasSnapshot(frame.transfers[1], kShown));
    EXPECT_EQ(TavroPicaPresentationScheduler::MakeSnapshotTarget(closing, kShown),
              (TavroPicaSnapshotTarget{kShown, kTopScreen}));

    backend.log.clear();
    std::string error;
    // Presents from the stored snapshot with a single transfer call: no publication, fill or draw
    // is repeated.
    ASSERT_TRUE(scheduler.PresentExisting(backend, closing, kShown, &error));
    EXPECT_EQ(backend.Trace(), (Trace{"transfer 60"}));
    EXPECT_TRUE(backend.log.back().flag);
    EXPECT_EQ(scheduler.Stats().presented_transfers, 2u);
    EXPECT_EQ(scheduler.Stats().reused_snapshots, 1u);

    backend.refuse = {"present"};
    EXPECT_FALSE(scheduler.PresentExisting(backend, closing, kShown, &error));
    // A presentation is a transfer call with the present flag, hence the wording of the error. A
    // refused one must not count as a reused snapshot.
    EXPECT_EQ(error, "transfer refused");
    EXPECT_EQ(scheduler.Stats().reused_snapshots, 1u);

    // A later transfer into the same screen replaces the snapshot.
    TavroPicaVisualFrame next;
    next.closing_transfer = Transfer(61, 9);
    next.plans = {Plan(9)};
    backend.refuse.clear();
    // Same host frame and namespace as the first execution, but draw 9 has not run in it, so the
    // list is accepted.
    ASSERT_TRUE(scheduler.Execute(backend, SampleOf(next), kShown, Kind::Current, false, nullptr));
    EXPECT_FALSE(scheduler.HasSnapshot(closing, kShown));
    backend.log.clear();
    EXPECT_FALSE(scheduler.PresentExisting(backend, closing, kShown, &error));
    EXPECT_EQ(error, "PICA display snapshot has not been executed");
    // A stale snapshot is refused by the scheduler itself, before any backend call.
    EXPECT_TRUE(backend.log.empty());
}

// The refused call is itself logged, so it is the last entry of its trace, and nothing after it
// may run.
TEST(PresentationScheduler, ARefusalEndsTheExecutionAndKeepsWhatRan) {
    struct Case {
        const char* refused;
        Trace trace;
    };
    const Case cases[] = {
        {"prepare", {"publish 1", "prepare 2"}},
        {"fill", {"publish 1", "prepare 2", "transfer 50", "fill 1001"}},
        {"draw", {"publish 1", "prepare 2", "transfer 50", "fill 1001", "draw 1"}},
        {"transfer", {"publish 1", "prepare 2", "transfer 50"}},
        {"present", Concat(Concat({"publish 1", "prepare 2"}, kGuestOrder), {"transfer 60", "transfer 60"})},
    };
    const TavroPicaVisualFrame frame = ReplayFrame();
    for (const Case& c : cases) {
        // A fresh scheduler for each case keeps the publication id at 1 and leaves no snapshots
        // from the case before.
        TavroPicaPresentationScheduler scheduler;
        RecordingBackend backend;
        backend.wanted = {2};
        backend.refuse = {c.refused};
        scheduler.BeginPresentation(1);
        std::string error;
        EXPECT_FALSE(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, &error)) << c.refused;
        EXPECT_EQ(backend.Trace(), c.trace) << c.refused;
        EXPECT_NE(error.find("refused"), std::string::npos) << c.refused;
        // Transfers that ran keep their snapshots.
        EXPECT_EQ(scheduler.HasSnapshot(frame.transfers[0], kShown), std::string(c.refused) != "prepare" &&
                                                                         std::string(c.refused) != "transfer")
            << c.refused;
    }
}

TEST(PresentationScheduler, SampleCountersAndFrameCountersAddUp) {
    TavroPicaPresentationScheduler scheduler;
    scheduler.Capture(Plan(1));
    scheduler.Capture(Plan(2));
    scheduler.Capture(Transfer(10, 1));
    scheduler.Capture(Fill(3, 0x18000000));
    scheduler.Capture(Plan(3));
    const std::array<std::uint32_t, 1> screens{kTopScreen};
    // Transfer 10 goes into the listed top screen after draw 1, so it closes a frame of its own.
    // Draws 2 and 3 go to the second frame, closed by transfer 11.
    const std::vector<TavroPicaVisualFrame> frames = scheduler.FinishFrames(Transfer(11, 3), screens, {});
    ASSERT_EQ(frames.size(), 2u);
    // All captured draws have been handed out, so there is no frame to close.
    EXPECT_FALSE(scheduler.FinishFrame(Transfer(12, 3)));
    scheduler.Capture(Plan(4));
    EXPECT_EQ(scheduler.PendingDrawCount(), 1u);
    EXPECT_TRUE(scheduler.FinishFrame(Transfer(12, 4)));

    TavroPicaVisualFrameViewSample sample = SampleOf(frames[1]);
    // The scheduler adds this number from the sample to its counter; it does not count
    // interpolated draws itself.
    sample.interpolated_draws = 5;
    RecordingBackend backend;
    scheduler.BeginPresentation(1);
    ASSERT_TRUE(scheduler.Execute(backend, sample, kShown, Kind::Interpolated, true, nullptr));
    const TavroPicaPresentationSchedulerStats& stats = scheduler.Stats();
    EXPECT_EQ(stats.produced_guest_draws, 4u);
    EXPECT_EQ(stats.captured_memory_fills, 1u);
    // Transfer 10 was captured; the transfers passed in to close a frame are not counted here.
    EXPECT_EQ(stats.captured_display_transfers, 1u);
    // Two frames from FinishFrames and one from the last FinishFrame. The earlier of the first two
    // counts as superseded.
    EXPECT_EQ(stats.completed_visual_frames, 3u);
    EXPECT_EQ(stats.superseded_visual_frames, 1u);
    EXPECT_EQ(stats.interpolated_draws, 5u);
    EXPECT_EQ(stats.selected_draws, 2u);
}

TEST(PresentationScheduler, TimingIsMeasuredOnlyWhileOnAndZeroedWhenSwitched) {
    const TavroPicaVisualFrame frame = ReplayFrame();
    TavroPicaPresentationScheduler scheduler;
    RecordingBackend backend;
    scheduler.BeginPresentation(1);
    ASSERT_TRUE(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, nullptr));
    EXPECT_EQ(scheduler.Timings().execute_seconds, 0.0);
    EXPECT_EQ(scheduler.Timings().draw_uniform_packing_seconds, 0.0);

    scheduler.SetTimingEnabled(true);
    RecordingBackend second;
    // Uses the hidden namespace because these draws have already run in the shown one during this
    // host frame.
    ASSERT_TRUE(scheduler.Execute(second, SampleOf(frame), kHidden, Kind::Current, true, nullptr));
    // A reference to the live timings, so the checks after each switch read current values.
    const TavroPicaPresentationSchedulerTimings& timings = scheduler.Timings();
    EXPECT_TRUE(timings.timing_enabled);
    EXPECT_GT(timings.execute_seconds, 0.0);
    EXPECT_GT(timings.draw_submission_seconds, 0.0);
    // The timed spans are nested: packing and view building lie within draw submission, which lies
    // within the execution.
    EXPECT_GE(timings.execute_seconds, timings.draw_submission_seconds);
    EXPECT_GE(timings.draw_submission_seconds,
              timings.draw_uniform_packing_seconds + timings.draw_view_construction_seconds);
    const double measured = timings.execute_seconds;
    // Switching on what is already on changes nothing, so the measured time must survive. The real
    // change to off below clears it.
    scheduler.SetTimingEnabled(true);
    EXPECT_EQ(timings.execute_seconds, measured);
    scheduler.SetTimingEnabled(false);
    EXPECT_EQ(timings.execute_seconds, 0.0);
    EXPECT_EQ(timings.snapshot_transfer_seconds, 0.0);
}

TEST(PresentationScheduler, BackendExceptionsPassThroughWithTheirTimesAdded) {
    const TavroPicaVisualFrame frame = ReplayFrame();
    TavroPicaPresentationScheduler scheduler;
    scheduler.SetTimingEnabled(true);
    RecordingBackend backend;
    // Draw 1 succeeds and draw 2 throws, so the exception leaves from the middle of the replay.
    backend.on_draw = [](const PicaDrawView& view) {
        if (view.submission_id == 2) throw std::runtime_error("device lost");
    };
    scheduler.BeginPresentation(1);
    EXPECT_THROW(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, nullptr), std::runtime_error);
    const TavroPicaPresentationSchedulerTimings& timings = scheduler.Timings();
    // The elapsed times have to be added while the exception unwinds; adding them just at the
    // normal end would leave zeros here.
    EXPECT_GT(timings.execute_seconds, 0.0);
    EXPECT_GT(timings.draw_backend_submission_seconds, 0.0);
    EXPECT_GE(timings.execute_seconds, timings.draw_submission_seconds);
    EXPECT_EQ(scheduler.Stats().executed_draws, 1u);
}

TEST(PresentationScheduler, ResetForgetsWorkSnapshotsAndTimingsButNotCounters) {
    const TavroPicaVisualFrame frame = ReplayFrame();
    TavroPicaPresentationScheduler scheduler;
    scheduler.SetTimingEnabled(true);
    RecordingBackend backend;
    scheduler.BeginPresentation(1);
    ASSERT_TRUE(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, nullptr));
    // Leaves a draw pending so that the reset has captured work to drop.
    scheduler.Capture(Plan(9));
    scheduler.Reset();

    EXPECT_EQ(scheduler.PendingDrawCount(), 0u);
    EXPECT_FALSE(scheduler.HasSnapshot(frame.closing_transfer, kShown));
    EXPECT_TRUE(scheduler.Timings().timing_enabled);
    EXPECT_EQ(scheduler.Timings().execute_seconds, 0.0);
    EXPECT_EQ(scheduler.Stats().resets, 1u);
    EXPECT_EQ(scheduler.Stats().executed_draws, 3u);
    std::string error;
    // The reset also closes the host frame, so execution is refused until the next
    // BeginPresentation.
    EXPECT_FALSE(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, &error));
    EXPECT_EQ(error, "PICA presentation execution began without a host frame");

    scheduler.BeginPresentation(1);  // the same value opens a host frame again, with nothing executed
    RecordingBackend after;
    ASSERT_TRUE(scheduler.Execute(after, SampleOf(frame), kShown, Kind::Current, true, &error)) << error;
    EXPECT_EQ(after.log.front().id, 2u);  // sequence ids continue
    scheduler.Capture(Plan(10));
    EXPECT_EQ(scheduler.FinishFrames(Transfer(61, 10), {}, {}).front().frame_id, 1u);
}

TEST(PresentationScheduler, RestoreTakesTheStateOrRefusesItWithoutChange) {
    const TavroPicaVisualFrame frame = ReplayFrame();
    TavroPicaPresentationScheduler scheduler;
    RecordingBackend backend;
    scheduler.BeginPresentation(1);
    ASSERT_TRUE(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, nullptr));
    scheduler.Capture(Plan(4));

    TavroPicaPresentationSchedulerState state = scheduler.CaptureState();
    EXPECT_EQ(state.accumulator.plans.size(), 1u);
    EXPECT_EQ(state.snapshots.at({kShown, kTopScreen}), 60u);
    // Capturing the state copies the pending work and does not take it away from the scheduler.
    EXPECT_EQ(scheduler.PendingDrawCount(), 1u);

    TavroPicaPresentationSchedulerState refused;
    // A next frame id of 0 makes the state invalid. The refusal must come before anything is
    // replaced, so the snapshot and the pending draw are still there afterwards.
    refused.accumulator.next_frame_id = 0;
    EXPECT_FALSE(scheduler.RestoreState(std::move(refused)));
    EXPECT_TRUE(scheduler.HasSnapshot(frame.closing_transfer, kShown));
    EXPECT_EQ(scheduler.PendingDrawCount(), 1u);

    // Transfer 99 now stands as the last one into the top screen, so the snapshot of closing
    // transfer 60 no longer matches after the restore.
    state.snapshots = {{{kShown, kTopScreen}, 99}};
    state.accumulator.plans.push_back(Plan(5));
    ASSERT_TRUE(scheduler.RestoreState(std::move(state)));
    EXPECT_EQ(scheduler.PendingDrawCount(), 2u);
    EXPECT_FALSE(scheduler.HasSnapshot(frame.closing_transfer, kShown));
    std::string error;
    EXPECT_FALSE(scheduler.Execute(backend, SampleOf(frame), kShown, Kind::Current, true, &error));
    EXPECT_EQ(error, "PICA presentation execution began without a host frame");
    // A restore closes the host frame and forgets its executed draws, so the value 1 can be opened
    // again and the same draws run once more.
    scheduler.BeginPresentation(1);
    RecordingBackend after;
    EXPECT_TRUE(scheduler.Execute(after, SampleOf(frame), kShown, Kind::Current, true, &error)) << error;
}

}  // namespace
