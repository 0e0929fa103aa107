/*
 * Feeds hand-built streams of draw plans, memory fills and display transfers to a frame
 * accumulator, then checks where the stream is cut into frames and what stays pending. The usual
 * path is Append in capture order, FinishFrames with a closing transfer, and a comparison of the
 * ids in the returned frames with those CaptureState still holds. The DependencyWork fixture views
 * the same pending items as a range between two texture copies. Later tests cover the view sample,
 * which points into plans owned elsewhere, and the identity value stored beside the plans of a
 * frame. Items are told apart by ids alone, so the tests number them by hand.
 */
#include "tavro_native/planning/tavro_pica_visual_frame_accumulator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "replay_test_support.h"
#include "tavro_native/planning/tavro_pica_visual_draw_identity.h"

namespace {

using namespace replay_test;

// The outputs whose transfers may cut a frame early. The closing transfer is a separate argument
// of FinishFrames, so a frame also closes when this list is empty, as the restore test shows.
constexpr std::array<std::uint32_t, 1> kTopScreens{kTopScreen};
// In order: half width 60, half height 40, depth range 0, near plane 0, corner 8 and 16, depth
// buffering off. FinishFrames takes a list of such viewports and treats draws that match one of
// them as backdrop.
constexpr TavroPicaViewportState kBackdrop{60.0f, 40.0f, 0.0f, 0.0f, 8, 16, false};

// Takes over the corner and half extents of kBackdrop. The depth range is 0.5 against 0.0 there,
// so the backdrop tests would fail if matching took that value into account.
TavroPicaVulkanDrawPlan BackdropPlan(std::uint64_t id) {
    TavroPicaVulkanDrawPlan plan = Plan(id);
    plan.draw_state.corner_x = kBackdrop.corner_x;
    plan.draw_state.corner_y = kBackdrop.corner_y;
    plan.draw_state.half_width = kBackdrop.half_width;
    plan.draw_state.half_height = kBackdrop.half_height;
    plan.draw_state.depth_range = 0.5f;  // not compared
    return plan;
}

std::vector<std::uint64_t> PlanIds(const std::vector<TavroPicaVulkanDrawPlan>& plans) {
    std::vector<std::uint64_t> ids;
    for (const auto& plan : plans) ids.push_back(plan.submission_id);
    return ids;
}

// A fill carries the id of the draw it precedes. Several fills in front of one draw therefore give
// the same id more than once, which happens in the random streams.
std::vector<std::uint64_t> FillIds(std::span<const TavroPicaMemoryFillSubmission> fills) {
    std::vector<std::uint64_t> ids;
    for (const auto& fill : fills) ids.push_back(fill.before_draw_submission_id);
    return ids;
}

std::vector<std::uint64_t> TransferIds(std::span<const TavroPicaDisplayTransferSubmission> transfers) {
    std::vector<std::uint64_t> ids;
    for (const auto& transfer : transfers) ids.push_back(transfer.completion_id);
    return ids;
}

// Reads ids through the plan pointers of the sample, so the frame or accumulator that owns the
// plans must still hold them unchanged.
std::vector<std::uint64_t> SampleIds(const TavroPicaVisualFrameViewSample& sample) {
    std::vector<std::uint64_t> ids;
    for (const auto& draw : sample.draws) ids.push_back(draw.plan->submission_id);
    return ids;
}

using Ids = std::vector<std::uint64_t>;

// With no draw pending, closing returns nothing and also consumes nothing: the fill and transfer 5
// stay queued and the frame id is not used up. Transfer 6 is just an argument and was not
// appended, so one transfer remains.
TEST(VisualFrameAccumulator, WithoutPlansNoFrameCloses) {
    TavroPicaVisualFrameAccumulator accumulator;
    accumulator.Append(Fill(1, 0x18000000));
    accumulator.Append(Transfer(5, 0));
    EXPECT_TRUE(accumulator.FinishFrames(Transfer(6, 0), kTopScreens, {}).empty());
    const TavroPicaVisualFrameAccumulatorState state = accumulator.CaptureState();
    EXPECT_EQ(state.next_frame_id, 1u);
    EXPECT_EQ(state.fills.size(), 1u);
    EXPECT_EQ(state.transfers.size(), 1u);
}

// The closing transfer 10 follows draw 2. Draw 3 goes to another buffer and does not count as a
// new frame, while draw 4 is the first later one into the shown buffer, so the cut falls in front
// of draw 4.
TEST(VisualFrameAccumulator, DrawsIntoTheShownBufferAfterTheClosingTransferStartTheNextFrame) {
    TavroPicaVisualFrameAccumulator accumulator;
    accumulator.Append(Plan(1));
    accumulator.Append(Fill(2, 0x18000000));
    accumulator.Append(Plan(2));
    accumulator.Append(Transfer(10, 2));
    accumulator.Append(Plan(3, 0x18600000));  // another buffer: stays in this frame
    accumulator.Append(Fill(4, 0x18000100));
    accumulator.Append(Plan(4));
    accumulator.Append(Transfer(11, 4, 0x18700000));
    accumulator.Append(Plan(5));

    std::vector<TavroPicaVisualFrame> frames = accumulator.FinishFrames(Transfer(10, 2), kTopScreens, {});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame_id, 1u);
    EXPECT_EQ(PlanIds(frames[0].plans), (Ids{1, 2, 3}));
    EXPECT_EQ(FillIds(frames[0].fills), (Ids{2}));
    EXPECT_EQ(TransferIds(frames[0].transfers), (Ids{10}));
    EXPECT_EQ(frames[0].closing_transfer.completion_id, 10u);
    ASSERT_EQ(frames[0].draw_identities.size(), 3u);
    // Identities run parallel to the plans: index 2 belongs to draw 3. A frame whose two lists
    // differ in length would pair draws with the wrong identity.
    EXPECT_EQ(frames[0].draw_identities[2], ComputeTavroPicaVisualDrawIdentity(frames[0].plans[2]));
    // No texture copy was appended, so the optional draw id stays empty rather than holding zero.
    EXPECT_FALSE(frames[0].completed_raw_copy_after_draw);

    const TavroPicaVisualFrameAccumulatorState pending = accumulator.CaptureState();
    // The cut applies to the three lists alike. The fill in front of draw 4 and transfer 11 after
    // it move on with that draw, so the next frame starts with the work its draws depend on.
    EXPECT_EQ(PlanIds(pending.plans), (Ids{4, 5}));
    EXPECT_EQ(FillIds(pending.fills), (Ids{4}));
    EXPECT_EQ(TransferIds(pending.transfers), (Ids{11}));

    // As the first pending plan the same kind of draw is not carried.
    frames = accumulator.FinishFrames(Transfer(12, 2), kTopScreens, {});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame_id, 2u);
    // Transfer 12 names draw 2 as its position, so draws 4 and 5 both lie behind it. If draw 4
    // were carried again, the frame would have no draws and the pending list could never shrink.
    EXPECT_EQ(PlanIds(frames[0].plans), (Ids{4, 5}));
    EXPECT_EQ(accumulator.PendingDrawCount(), 0u);
}

TEST(VisualFrameAccumulator, EarlierTopScreenTransfersCutFramesThatHaveDraws) {
    // Builds draws 1 to last_plan with top-screen transfers 10 after draw 2 and 11 after draw 4.
    // The number of draws behind transfer 11 is what the three uses below vary.
    const auto capture = [](TavroPicaVisualFrameAccumulator& accumulator, std::uint64_t last_plan) {
        for (std::uint64_t id = 1; id <= last_plan; ++id) {
            accumulator.Append(Plan(id));
            if (id == 2) accumulator.Append(Transfer(10, 2));
            if (id == 4) accumulator.Append(Transfer(11, 4));
        }
    };
    TavroPicaVisualFrameAccumulator accumulator;
    capture(accumulator, 6);
    // The closing transfer is in the stream as well as in the argument. It shares completion id 12
    // with the argument, so it ends the last frame without counting as one more boundary.
    accumulator.Append(Transfer(12, 6));
    std::vector<TavroPicaVisualFrame> frames = accumulator.FinishFrames(Transfer(12, 6), kTopScreens, {});
    ASSERT_EQ(frames.size(), 3u);
    const Ids expected_plans[] = {{1, 2}, {3, 4}, {5, 6}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].frame_id, i + 1);
        EXPECT_EQ(PlanIds(frames[i].plans), expected_plans[i]);
        // A boundary transfer belongs to the frame it ends, not to the one it opens: frames 0, 1
        // and 2 hold completions 10, 11 and 12.
        EXPECT_EQ(TransferIds(frames[i].transfers), (Ids{10 + i}));
        EXPECT_EQ(frames[i].closing_transfer.completion_id, 10 + i);
    }

    // Without draws after the last boundary the cuts are dropped.
    TavroPicaVisualFrameAccumulator without_tail;
    capture(without_tail, 4);
    // Transfer 11 after draw 4 is the last boundary and nothing was drawn behind it. That also
    // drops the cut after draw 2, although draws 3 and 4 follow it, so draws 1 to 4 form a single
    // frame.
    frames = without_tail.FinishFrames(Transfer(12, 5), kTopScreens, {});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(PlanIds(frames[0].plans), (Ids{1, 2, 3, 4}));

    // Finish never cuts at earlier transfers.
    TavroPicaVisualFrameAccumulator finished;
    capture(finished, 6);
    const std::optional<TavroPicaVisualFrame> frame = finished.Finish(Transfer(12, 6));
    ASSERT_TRUE(frame);
    EXPECT_EQ(PlanIds(frame->plans), (Ids{1, 2, 3, 4, 5, 6}));
    // The first Finish took the pending draws, and a second one with nothing left to close returns
    // an empty optional.
    EXPECT_FALSE(finished.Finish(Transfer(13, 6)));
}

// Four draws with one candidate transfer among them, closed by transfer 12 after draw 4. Two
// frames mean that the candidate cut the stream, one means that it was passed over.
TEST(VisualFrameAccumulator, OnlyTopScreenCopiesOfTheShownBufferAreBoundaries) {
    struct Case {
        const char* what;
        TavroPicaDisplayTransferSubmission boundary;
        std::size_t frames;
    };
    TavroPicaDisplayTransferSubmission texture_copy = Transfer(10, 2);
    // Apart from this byte count the transfer equals the first case, which does cut. A non-zero
    // count alone is enough to make it a copy that ends no frame.
    texture_copy.texture_copy_bytes = 0x100;
    // The last two rows test the relation to the closing transfer: one repeats its completion id
    // 12, the other sits at the same draw 4 and so is not earlier. In the other rows that fail to
    // cut, the output, the source or the kind of transfer is wrong.
    const Case cases[] = {
        {"a top-screen transfer", Transfer(10, 2), 2},
        {"another output", Transfer(10, 2, 0x18700000), 1},
        {"another source", Transfer(10, 2, kTopScreen, 0x18600000), 1},
        {"a texture copy", texture_copy, 1},
        {"the closing transfer's completion", Transfer(12, 2), 1},
        {"not before the closing transfer", Transfer(10, 4), 1},
    };
    for (const Case& c : cases) {
        TavroPicaVisualFrameAccumulator accumulator;
        for (std::uint64_t id = 1; id <= 4; ++id) {
            accumulator.Append(Plan(id));
            if (id == 2) accumulator.Append(c.boundary);
        }
        EXPECT_EQ(accumulator.FinishFrames(Transfer(12, 4), kTopScreens, {}).size(), c.frames) << c.what;
    }
}

TEST(VisualFrameAccumulator, BackdropDrawsNeitherStartAFrameNorLeaveTheFrameBeforeThem) {
    // After the closing transfer: carried without the backdrop list, kept with it.
    for (const bool listed : {false, true}) {
        TavroPicaVisualFrameAccumulator accumulator;
        accumulator.Append(Plan(1));
        accumulator.Append(Plan(2));
        accumulator.Append(BackdropPlan(3));
        const std::vector<TavroPicaViewportState> viewports =
            listed ? std::vector<TavroPicaViewportState>{kBackdrop} : std::vector<TavroPicaViewportState>{};
        // Draw 3 comes after closing draw 2 and goes to the shown buffer. Unlisted, it opens the
        // next frame like any such draw and stays pending; listed, it is recognised as backdrop
        // and remains with draws 1 and 2.
        const auto frames = accumulator.FinishFrames(Transfer(12, 2), kTopScreens, viewports);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(PlanIds(frames[0].plans), listed ? (Ids{1, 2, 3}) : (Ids{1, 2})) << listed;
    }

    // After a boundary, backdrop draws move the cut forward to the last of them.
    TavroPicaVisualFrameAccumulator accumulator;
    accumulator.Append(Plan(1));
    accumulator.Append(Plan(2));
    accumulator.Append(Transfer(10, 2));
    // The boundary sits after draw 2, but backdrop draws 3 and 4 follow it directly, so the cut
    // moves behind draw 4. The fill in front of draw 4 has to move with it and ends up in the
    // first frame.
    accumulator.Append(BackdropPlan(3));
    accumulator.Append(Fill(4, 0x18000000));
    accumulator.Append(BackdropPlan(4));
    accumulator.Append(Plan(5));
    accumulator.Append(Plan(6));
    const std::array<TavroPicaViewportState, 1> viewports{kBackdrop};
    const auto frames = accumulator.FinishFrames(Transfer(12, 6), kTopScreens, viewports);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(PlanIds(frames[0].plans), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(FillIds(frames[0].fills), (Ids{4}));
    EXPECT_EQ(PlanIds(frames[1].plans), (Ids{5, 6}));
}

// The last argument of TextureCopy tells whether the copy is still awaited: copy 20 is completed,
// copy 21 is not. A frame records the draw id up to which work has run, and how many of its own
// leading transfers that covers.
TEST(VisualFrameAccumulator, FramesRecordWhatADependencyFlushAlreadyExecuted) {
    TavroPicaVisualFrameAccumulator accumulator;
    accumulator.Append(Plan(1));
    accumulator.Append(TextureCopy(20, 1, false));
    accumulator.Append(Plan(2));
    accumulator.Append(Transfer(10, 2));
    accumulator.Append(Plan(3));
    accumulator.Append(TextureCopy(21, 3, true));
    accumulator.Append(Plan(4));
    const auto frames = accumulator.FinishFrames(Transfer(12, 4), kTopScreens, {});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].completed_raw_copy_after_draw, 1u);
    EXPECT_EQ(frames[0].completed_raw_copy_transfers, 1u);
    // Still draw 1, because the value is a submission id of the stream and not an index into the
    // frame. Draws 3 and 4 lie behind it, and none of this frame's transfers is covered, hence the
    // zero below.
    EXPECT_EQ(frames[1].completed_raw_copy_after_draw, 1u);
    EXPECT_EQ(frames[1].completed_raw_copy_transfers, 0u);
}

// Random streams close into frames plus carry-over with every item once, in order, and frame ids
// counting up across calls.
TEST(VisualFrameAccumulator, RandomStreamsLoseDuplicateAndReorderNothing) {
    // The fixed seed gives the same 60 streams on each run, so a failing round can be repeated
    // from its printed number.
    std::mt19937_64 random(0x7A11u);
    for (int round = 0; round < 60; ++round) {
        TavroPicaVisualFrameAccumulator accumulator;
        Ids plans_in, fills_in, transfers_in, plans_out, fills_out, transfers_out;
        // Submission ids start at 1, so next_draw - 1 is the last appended draw, or 0 while there
        // is none. Transfers use that as their position.
        std::uint64_t next_draw = 1;
        // Fills, transfers and closing transfers draw from this one counter, so no two of them
        // share a completion id and a closing transfer cannot be mistaken for an earlier one.
        std::uint64_t next_completion = 1000;
        std::uint64_t next_frame = 1;
        const auto close = [&](bool with_viewports) {
            const TavroPicaDisplayTransferSubmission closing = Transfer(next_completion++, next_draw - 1);
            // FinishFrames does not store its argument, so the closing transfer is appended first.
            // Without this it would show up in transfers_in but in no frame, and the final
            // comparison would fail.
            accumulator.Append(closing);
            transfers_in.push_back(closing.completion_id);
            std::vector<TavroPicaViewportState> viewports;
            if (with_viewports) viewports.push_back(kBackdrop);
            for (const TavroPicaVisualFrame& frame : accumulator.FinishFrames(closing, kTopScreens, viewports)) {
                // next_frame lives outside the lambda and counts over the whole round, including
                // calls that return several frames or none.
                EXPECT_EQ(frame.frame_id, next_frame++);
                EXPECT_EQ(frame.draw_identities.size(), frame.plans.size());
                for (std::uint64_t id : PlanIds(frame.plans)) plans_out.push_back(id);
                for (std::uint64_t id : FillIds(frame.fills)) fills_out.push_back(id);
                for (std::uint64_t id : TransferIds(frame.transfers)) transfers_out.push_back(id);
            }
        };
        const int steps = 20 + static_cast<int>(random() % 80);
        for (int step = 0; step < steps; ++step) {
            // Out of eight values, three append a draw, one a fill, two a transfer and two close.
            // Closings can thus follow each other with nothing drawn between them.
            switch (random() % 8) {
                case 0: case 1: case 2: {
                    const std::uint64_t id = next_draw++;
                    const auto kind = random() % 4;
                    // One draw in four goes to another buffer, one is a backdrop and the rest are
                    // plain, so closings meet the carry rules in mixed order.
                    accumulator.Append(kind == 0 ? Plan(id, 0x18600000) : kind == 1 ? BackdropPlan(id) : Plan(id));
                    plans_in.push_back(id);
                    break;
                }
                case 3: {
                    // Names the draw that comes next and may not exist yet. Such a fill can be the
                    // last item of the stream and must then survive in the pending state.
                    TavroPicaMemoryFillSubmission fill = Fill(next_draw, 0x18000000);
                    fill.completion_id = next_completion++;
                    accumulator.Append(fill);
                    fills_in.push_back(fill.before_draw_submission_id);
                    break;
                }
                case 4: case 5: {
                    const auto kind = random() % 3;
                    TavroPicaDisplayTransferSubmission transfer =
                        kind == 0   ? TextureCopy(next_completion, next_draw - 1, random() % 2 == 0)
                        : kind == 1 ? Transfer(next_completion, next_draw - 1, 0x18700000)
                                    : Transfer(next_completion, next_draw - 1);
                    // The three branches above all use the current value, so the counter is
                    // advanced once behind them.
                    ++next_completion;
                    accumulator.Append(transfer);
                    transfers_in.push_back(transfer.completion_id);
                    break;
                }
                default:
                    close(random() % 2 == 0);
            }
        }
        close(false);
        const TavroPicaVisualFrameAccumulatorState rest = accumulator.CaptureState();
        // What is left over is newer than what the frames took, so adding it at the end must
        // restore the input order. An item lost, doubled or moved makes one of the comparisons
        // below fail.
        for (std::uint64_t id : PlanIds(rest.plans)) plans_out.push_back(id);
        for (std::uint64_t id : FillIds(rest.fills)) fills_out.push_back(id);
        for (std::uint64_t id : TransferIds(rest.transfers)) transfers_out.push_back(id);
        EXPECT_EQ(plans_out, plans_in) << "round " << round;
        EXPECT_EQ(fills_out, fills_in) << "round " << round;
        EXPECT_EQ(transfers_out, transfers_in) << "round " << round;
        EXPECT_EQ(rest.next_frame_id, next_frame);
    }
}

// Shares one stream between tests of the work that must run before an awaited copy can complete.
// The two flags of Capture choose which of the copies exist.
class DependencyWork : public ::testing::Test {
protected:
    // Plans 1 to 6, a fill before each of 1 to 5, transfers after 1 to 5 of which the one after 2 is a
    // completed texture copy and the one after 4 an awaited one.
    void Capture(bool completed_copy, bool awaited_copy) {
        for (std::uint64_t id = 1; id <= 6; ++id) {
            if (id <= 5) accumulator.Append(Fill(id, 0x18000000 + static_cast<std::uint32_t>(id)));
            accumulator.Append(Plan(id));
            // With a flag off, the last branch adds an ordinary transfer with the same id instead.
            // Completions 101 to 105 are therefore present in each variant, and just the kind of
            // 102 and 104 changes.
            if (id == 2 && completed_copy) accumulator.Append(TextureCopy(102, 2, false));
            else if (id == 4 && awaited_copy) accumulator.Append(TextureCopy(104, 4, true));
            else if (id <= 5) accumulator.Append(Transfer(100 + id, id, 0x18700000));
        }
    }

    TavroPicaVisualFrameAccumulator accumulator;
    // Filled with pointers to the accumulator's plans, so it is read before the accumulator is
    // changed again.
    TavroPicaVisualFrameViewSample sample;
};

TEST_F(DependencyWork, SelectsExactlyTheWorkBetweenTheCompletedAndTheAwaitedCopy) {
    Capture(true, true);
    EXPECT_TRUE(accumulator.HasPendingRawCopyCompletion());
    // Left-over values from an earlier use. A successful view must reset them, since dependency
    // work has neither interpolated draws nor a closing transfer.
    sample.interpolated_draws = 7;
    sample.matched_draws = 3;
    sample.closing_transfer = Transfer(9, 9);
    ASSERT_TRUE(accumulator.ViewDependencyWork(sample));
    // The completed copy 102 follows draw 2 and the awaited copy 104 follows draw 4. The range
    // excludes the first and includes the second: draws 3 and 4, their fills, and transfers 103
    // and 104.
    EXPECT_EQ(SampleIds(sample), (Ids{3, 4}));
    EXPECT_EQ(FillIds(sample.fills), (Ids{3, 4}));
    EXPECT_EQ(TransferIds(sample.transfers), (Ids{103, 104}));
    EXPECT_EQ(sample.interpolated_draws, 0u);
    EXPECT_EQ(sample.matched_draws, 0u);
    EXPECT_EQ(sample.closing_transfer.completion_id, 0u);
    EXPECT_TRUE(sample.closing_transfer.signal_interrupt);
    EXPECT_EQ(sample.draws[0].Overrides().vertex_uniforms, nullptr);

    // Marks the awaited copy as done. The range that was just viewed is then no longer offered,
    // which keeps the same draws from being run twice.
    accumulator.CompleteDependencyWork();
    EXPECT_FALSE(accumulator.HasPendingRawCopyCompletion());
    EXPECT_FALSE(accumulator.ViewDependencyWork(sample));
}

TEST_F(DependencyWork, WithoutACompletedCopyEverythingUpToTheAwaitedOneIsSelected) {
    Capture(false, true);
    ASSERT_TRUE(accumulator.ViewDependencyWork(sample));
    EXPECT_EQ(SampleIds(sample), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(FillIds(sample.fills), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(TransferIds(sample.transfers), (Ids{101, 102, 103, 104}));
}

TEST_F(DependencyWork, NothingIsSelectedWithoutAnAwaitedCopyAfterTheLastCompletedOne) {
    Capture(true, false);
    // A refused view must leave the sample as it was, so this 5 has to survive the call.
    sample.matched_draws = 5;
    EXPECT_FALSE(accumulator.ViewDependencyWork(sample));
    EXPECT_EQ(sample.matched_draws, 5u);

    TavroPicaVisualFrameAccumulator reversed;
    reversed.Append(Plan(1));
    reversed.Append(TextureCopy(20, 1, true));
    reversed.Append(Plan(2));
    reversed.Append(TextureCopy(21, 2, false));
    // The two queries answer different questions. Copy 20 is still awaited, but the completed copy
    // 21 lies behind it, so there is something pending and yet no range left to select.
    EXPECT_TRUE(reversed.HasPendingRawCopyCompletion());
    EXPECT_FALSE(reversed.ViewDependencyWork(sample));
}

TEST(VisualFrameView, SkipsWhatTheDependencyFlushRanAndReusesTheViews) {
    TavroPicaVisualFrame frame;
    frame.closing_transfer = Transfer(12, 5);
    for (std::uint64_t id = 1; id <= 5; ++id) frame.plans.push_back(Plan(id));
    frame.fills = {Fill(2, 0x18000000), Fill(3, 0x18000100), Fill(5, 0x18000200)};
    frame.transfers = {Transfer(10, 1), TextureCopy(11, 3, false), Transfer(12, 5)};
    // Draws are skipped by id and transfers by count: ids up to 3 and the first two transfers. Of
    // the fills, those in front of draws 2 and 3 go as well, leaving draws 4 and 5, the fill of
    // draw 5 and transfer 12.
    frame.completed_raw_copy_after_draw = 3;
    frame.completed_raw_copy_transfers = 2;

    TavroPicaVisualFrameViewSample sample;
    // The sample starts with an entry that carries a viewport override. Reusing the entry must
    // clear it, or draw 4 would inherit the viewport of an earlier frame.
    sample.draws.resize(1);
    sample.draws[0].viewport = kBackdrop;
    sample.interpolated_per_vertex_draws = 4;
    ASSERT_TRUE(ViewTavroPicaVisualFrame(frame, sample, true));
    EXPECT_EQ(SampleIds(sample), (Ids{4, 5}));
    EXPECT_EQ(FillIds(sample.fills), (Ids{5}));
    EXPECT_EQ(TransferIds(sample.transfers), (Ids{12}));
    EXPECT_EQ(sample.closing_transfer.completion_id, 12u);
    EXPECT_EQ(sample.draws[0].Overrides().viewport, nullptr);
    EXPECT_EQ(sample.interpolated_per_vertex_draws, 0u);
    // The view refers to the plan inside the frame and does not copy it, so the frame must outlive
    // the sample and its plan list must not be resized meanwhile.
    EXPECT_EQ(sample.draws[0].plan, &frame.plans[3]);

    ASSERT_TRUE(ViewTavroPicaVisualFrame(frame, sample, false));
    EXPECT_EQ(SampleIds(sample), (Ids{1, 2, 3, 4, 5}));
    EXPECT_EQ(sample.fills.size(), 3u);
    EXPECT_EQ(sample.transfers.size(), 3u);

    frame.completed_raw_copy_after_draw = 5;
    // More than the three transfers present. The count is limited to the list, and the view still
    // succeeds although nothing remains in it.
    frame.completed_raw_copy_transfers = 9;
    ASSERT_TRUE(ViewTavroPicaVisualFrame(frame, sample, true));
    EXPECT_TRUE(sample.draws.empty());
    EXPECT_TRUE(sample.transfers.empty());

    // A default frame is refused, in contrast to the call above, where the frame had plans that
    // were all skipped.
    EXPECT_FALSE(ViewTavroPicaVisualFrame(TavroPicaVisualFrame{}, sample, false));
}

TEST(VisualFrameView, OverridesPointAtTheEngagedValuesOnly) {
    TavroPicaVisualDrawView view;
    EXPECT_EQ(view.Overrides().vertex_bindings, nullptr);
    view.blend_constant = std::array<float, 4>{1, 2, 3, 4};
    view.vertex_bindings.emplace(2);
    view.light_binding.emplace();
    const TavroPicaVulkanDrawOverrides overrides = view.Overrides();
    // The overrides hold addresses of the values inside the view and own nothing, so the view has
    // to stay in place while they are used. Values that are not engaged give null pointers, which
    // means the plan's own value is kept.
    EXPECT_EQ(overrides.blend_constant, &*view.blend_constant);
    EXPECT_EQ(overrides.vertex_bindings, &*view.vertex_bindings);
    EXPECT_EQ(overrides.light_binding, &*view.light_binding);
    EXPECT_EQ(overrides.vertex_uniforms, nullptr);
    EXPECT_EQ(overrides.fragment_uniforms, nullptr);
    EXPECT_EQ(overrides.viewport, nullptr);
}

TEST(VisualFrameView, CopyReferenceCollectorsAppendInPlanOrder) {
    TavroPicaVisualFrame frame;
    frame.plans = {Plan(1), Plan(2)};
    frame.plans[0].texture_bindings.resize(2);
    frame.plans[0].texture_bindings[0].copy_references = {{1, 0, 0, 0}, {2, 0, 0, 0}};
    frame.plans[0].texture_bindings[1].copy_references = {{3, 0, 0, 0}};
    frame.plans[1].texture_bindings.resize(1);
    frame.plans[1].texture_bindings[0].copy_references = {{4, 0, 0, 0}};

    std::vector<PicaTextureCopyReference> references;
    CollectTavroPicaPlanCopyReferences(frame.plans[0], references);
    // Collecting the same plan twice shows that the list is neither cleared nor freed of
    // duplicates. The two calls give 1, 2, 3 twice, and the frame then adds 1, 2, 3, 4, going
    // through plans, bindings and references in order.
    CollectTavroPicaPlanCopyReferences(frame.plans[0], references);
    CollectTavroPicaFrameCopyReferences(frame, references);
    Ids completions;
    for (const auto& reference : references) completions.push_back(reference.completion_id);
    EXPECT_EQ(completions, (Ids{1, 2, 3, 1, 2, 3, 1, 2, 3, 4}));
}

TEST(VisualDrawIdentity, FollowsWhatIsDrawnAndWhereButNotTheValuesThatMove) {
    TavroPicaVulkanDrawPlan base = Plan(1);
    // One binding must exist, since several of the changes below write to texture_bindings[0].
    base.texture_bindings.resize(1);
    const std::uint64_t identity = ComputeTavroPicaVisualDrawIdentity(base);
    using Change = void (*)(TavroPicaVulkanDrawPlan&);
    // Rows marked true must give a different identity, rows marked false the same one. Note the
    // pairs that look alike: the base vertex of the draw state counts while that of the plan does
    // not, and the texture address counts while the colour buffer address does not.
    const struct {
        const char* what;
        Change change;
        bool changes;
    } cases[] = {
        {"composition layer", [](TavroPicaVulkanDrawPlan& p) { p.composition_layer = 1; }, true},
        {"source pc", [](TavroPicaVulkanDrawPlan& p) { p.composition_source_pc = 4; }, true},
        {"actor", [](TavroPicaVulkanDrawPlan& p) { p.native_actor_identity = 1ull << 40; }, true},
        {"temporal lifetime", [](TavroPicaVulkanDrawPlan& p) { p.temporal_lifetime = 2; }, true},
        {"isolated lighting", [](TavroPicaVulkanDrawPlan& p) { p.isolated_lighting = true; }, true},
        {"fragment key", [](TavroPicaVulkanDrawPlan& p) { p.fragment_shader.state_key = 9; }, true},
        {"vertex count", [](TavroPicaVulkanDrawPlan& p) { p.vertex_count = 6; }, true},
        {"state base vertex", [](TavroPicaVulkanDrawPlan& p) { p.draw_state.base_vertex = 1; }, true},
        {"loader address", [](TavroPicaVulkanDrawPlan& p) { p.draw_state.loaders[11].physical_address = 4; }, true},
        {"loader component", [](TavroPicaVulkanDrawPlan& p) { p.draw_state.loaders[0].components[11] = 1; }, true},
        {"texture address", [](TavroPicaVulkanDrawPlan& p) { p.texture_bindings[0].texture.physical_address = 4; }, true},
        {"texture count", [](TavroPicaVulkanDrawPlan& p) { p.texture_bindings.resize(2); }, true},
        {"framebuffer height", [](TavroPicaVulkanDrawPlan& p) { p.draw_state.height = 1; }, true},
        {"topology", [](TavroPicaVulkanDrawPlan& p) { p.draw_state.topology = 2; }, true},
        {"submission id", [](TavroPicaVulkanDrawPlan& p) { p.submission_id = 2; }, false},
        {"stencil reference", [](TavroPicaVulkanDrawPlan& p) { p.draw_state.stencil_reference = 5; }, false},
        {"plan base vertex", [](TavroPicaVulkanDrawPlan& p) { p.base_vertex = 5; }, false},
        {"plan index address", [](TavroPicaVulkanDrawPlan& p) { p.index_physical_address = 5; }, false},
        {"slot base", [](TavroPicaVulkanDrawPlan& p) { p.temporal_slot_base_address = 5; }, false},
        {"colour address", [](TavroPicaVulkanDrawPlan& p) { p.draw_state.color_physical_address = 0; }, false},
        {"uniforms", [](TavroPicaVulkanDrawPlan& p) { p.vertex_shader.uniforms.boolean_mask = 1; }, false},
        {"texture wrap", [](TavroPicaVulkanDrawPlan& p) { p.texture_bindings[0].texture.wrap_s = 1; }, false},
    };
    for (const auto& c : cases) {
        // Starts from a fresh copy, so a row is judged by its single change and not by those
        // before it.
        TavroPicaVulkanDrawPlan plan = base;
        c.change(plan);
        EXPECT_EQ(ComputeTavroPicaVisualDrawIdentity(plan) != identity, c.changes) << c.what;
    }
}

TEST(VisualFrameAccumulator, RestoreRefusesAZeroFrameIdAndOtherwiseTakesEverythingOver) {
    TavroPicaVisualFrameAccumulator accumulator;
    accumulator.Append(Plan(1));
    TavroPicaVisualFrameAccumulatorState state;
    state.next_frame_id = 0;
    state.plans = {Plan(7), Plan(8)};
    // Zero is refused before anything is taken over: the accumulator keeps its one draw although
    // the state offers two.
    EXPECT_FALSE(accumulator.RestoreState(state));
    EXPECT_EQ(accumulator.PendingDrawCount(), 1u);

    state.next_frame_id = 40;
    state.transfers = {TextureCopy(5, 8, true)};
    EXPECT_TRUE(accumulator.RestoreState(state));
    // Two draws, not three: the restored list replaces draw 1 instead of being added to it. Frame
    // ids then go on from the restored 40.
    EXPECT_EQ(accumulator.PendingDrawCount(), 2u);
    EXPECT_TRUE(accumulator.HasPendingRawCopyCompletion());
    const auto frames = accumulator.FinishFrames(Transfer(9, 8), {}, {});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame_id, 40u);
}

}  // namespace
