/*
 * Drives the hooks of one runtime object against fake guest memory, then checks the guest calls
 * issued, the registers left behind and the words changed. A hook that needs guest routines runs
 * as a sequence: it is entered, sends the guest to one routine with the hook's own address in lr,
 * and is entered again when that routine returns. Words patched for one call are logged and put
 * back before the sequence goes on. Two fixtures share this pattern, one for the item grid draw
 * and one for the gear page input, and plain tests cover settings and reset. Guest memory carries
 * over between plays within a test, so a test has to write again whatever an earlier play changed
 * or consumed.
 */
#include "tavro_native/hooks/topscreen_wide_items_runtime.h"

#include <bit>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tavro_native/hooks/topscreen_item_description_runtime.h"
#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/scripted_guest_dispatcher.h"

namespace TavroNativeGame {
namespace {

using tavro_test::DistinctGuestState;
using tavro_test::GuestHookMemory;
using tavro_test::ScriptedGuestDispatcher;
using End = ScriptedGuestDispatcher::End;
using Runtime = TopScreenWideItemsRuntime;

constexpr std::uint32_t kDrawHook = Runtime::kItemsDrawPc;
// Leaves 0x40 bytes of stack above sp, so the draw test has an area to compare when it checks that
// nothing above the caller's sp was written.
constexpr std::uint32_t kWideItemsSp = GuestHookMemory::kStackTop - 0x40;
constexpr std::uint32_t kGrid = GuestHookMemory::kHeapBase + 0x100;
constexpr std::uint32_t kTable = GuestHookMemory::kHeapBase + 0x800;
constexpr std::uint32_t kShape = GuestHookMemory::kHeapBase + 0x1000;
constexpr std::uint32_t kIndices = GuestHookMemory::kHeapBase + 0x4000;
constexpr std::uint32_t kGridDraw = 0x300000;

// Grid state copied at the moment a range draw is called. The runtime undoes these writes after
// the call, so reading them once the play has ended would show just the original values.
struct ModelAtCall {
    std::uint32_t indexCount;
    std::uint32_t indexData;
    float tx;
    float ty;
};

// Fixture for the item grid hooks. It builds one drawable grid in guest memory and snapshots it on
// calls to the grid's own draw routine. The wide page flag starts unset, so a test that wants the
// draw to run has to set it first.
class WideItemsTest : public ::testing::Test {
protected:
    WideItemsTest() : runtime(guest.Memory()), dispatcher(guest) {
        for (std::uint32_t pc : {Runtime::kItemsDrawPc, Runtime::kItemsUpdatePc, Runtime::kGearModelDrawPc}) {
            dispatcher.AddHookPc(pc);
        }
        // The two addresses where the title's own code takes over again: the instruction after the
        // draw hook, and the page update that the items update hook enters. A play ends as Resumed
        // on reaching one of them.
        dispatcher.AddResumePc(kDrawHook + 4);
        dispatcher.AddResumePc(Runtime::kItemsUpdateCallee);
        dispatcher.OnCall([this](const ScriptedGuestDispatcher::Call& call, std::size_t) {
            if (call.routine == kGridDraw) {
                atCall.push_back({guest.Get32(kGrid + 0x174), guest.Get32(kShape + 0x1A8), guest.GetFloat(kGrid + 24),
                                  guest.GetFloat(kGrid + 40)});
            }
        });
        // The item grid: one stream of kind 2 with 37 quads, its draw routine in its table.
        guest.Put32(kGrid, kTable);
        // The draw routine is found through two reads: the grid's first word gives the table, and
        // the table's word at 12 gives the routine. The failure test breaks the second read by
        // storing an unusable address here.
        guest.Put32(kTable + 12, kGridDraw);
        guest.Put32(kGrid + 4, kShape);
        guest.Put32(kShape + 0x124, 0);
        guest.Put32(kShape + 0x128, 2);
        guest.Put32(kShape + 0x1A8, kIndices);
        // Six indices make a quad, so the count is 222. That is exactly enough for the last range,
        // which starts at quad 28 and takes 9 quads: 28 + 9 = 37.
        guest.Put32(kGrid + 0x174, 37 * 6);
        // Offsets 12 to 24 and 28 to 40 hold two matrix rows, with the x translation at 24 and the
        // y translation at 40. The range draws are expected to move x and leave y at 20.
        guest.PutFloat(kGrid + 12, 1.0f);
        guest.PutFloat(kGrid + 16, 0.5f);
        guest.PutFloat(kGrid + 24, 10.0f);
        guest.PutFloat(kGrid + 28, 0.0f);
        guest.PutFloat(kGrid + 32, 1.0f);
        guest.PutFloat(kGrid + 40, 20.0f);
        // The runtime reaches the grid through this global pointer. The next word is the page
        // number, and the last three hold the objects passed in r0 to the three calls that follow
        // the range draws, in the order 0x506728, 0x506744, 0x506738.
        guest.Put32(0x506718, kGrid);
        guest.Put32(0x50672C, 2);
        guest.Put32(0x506728, 0x8001100);
        guest.Put32(0x506744, 0x8001200);
        guest.Put32(0x506738, 0x8001300);
    }

    // Plays from the entry state until the guest reaches a resume address or the hook returns
    // false. In the second case the outcome is TitleBlockRuns, meaning the title's own code is
    // left to run.
    ScriptedGuestDispatcher::Outcome PlayDraw(const tavro::recomp::a32::GuestState& entry) {
        return dispatcher.Play(entry, [this](auto& state, auto* result, auto* blocks) {
            return runtime.ExecuteItemsDraw(state, result, blocks);
        });
    }

    // Declared first because the runtime and the dispatcher are both built from it. Members are
    // constructed in declaration order and destroyed in reverse, so the memory outlives its two
    // users.
    GuestHookMemory guest;
    Runtime runtime;
    ScriptedGuestDispatcher dispatcher;
    std::vector<ModelAtCall> atCall;
};

// Checks one group of four projection calls starting at index at. They share r0 and differ in
// routine, r1 and r2; p and identity are guest addresses of matrices in the stack reserve.
void ExpectProjection(const std::vector<ScriptedGuestDispatcher::Call>& calls, std::size_t at, std::uint32_t p,
                      std::uint32_t identity) {
    // Guards the indexing below. A failed ASSERT returns from this helper alone and the calling
    // test carries on, so a caller that indexes calls itself needs its own size check.
    ASSERT_GE(calls.size(), at + 4);
    const std::uint32_t expected[4][3] = {
        {0x32471C, 0, 0}, {0x3246EC, p, identity}, {0x3246BC, identity, 0}, {0x2F9C74, 0, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[at + i].routine, expected[i][0]) << at + i;
        EXPECT_EQ(calls[at + i].r[0], 0x5C58D8u) << at + i;
        EXPECT_EQ(calls[at + i].r[1], expected[i][1]) << at + i;
        EXPECT_EQ(calls[at + i].r[2], expected[i][2]) << at + i;
    }
}

// Follows one complete draw: four projection calls, four range draws, three closing calls, then
// four projection calls with the second matrix, 15 in total. Apart from pc, the entry registers
// must come back unchanged.
TEST_F(WideItemsTest, ItemsDrawIssuesItsCallsWithTheMatricesInTheReserveAndResumes) {
    runtime.itemsWidePage = true;
    const auto before = guest.Capture();
    const auto entry = DistinctGuestState(kDrawHook, kWideItemsSp);
    const auto outcome = PlayDraw(entry);
    ASSERT_EQ(outcome.end, End::Resumed);
    EXPECT_EQ(outcome.state.r[15], kDrawHook + 4);
    auto resumed = entry;
    resumed.r[15] = kDrawHook + 4;
    ScriptedGuestDispatcher::ExpectSameRegisters(resumed, outcome.state);

    // The reserve is 288 bytes: 32 at the bottom, then four matrices of 64 bytes at 32, 96, 160
    // and 224. The last one ends at 224 + 64 = 288, exactly at the caller's sp, so a larger layout
    // would overwrite the caller's frame.
    const std::uint32_t s = kWideItemsSp - 288;
    const std::uint32_t p1 = s + 32, p2 = s + 96, p3 = s + 160, id = s + 224;
    const auto& calls = outcome.calls;
    ASSERT_EQ(calls.size(), 15u);
    ExpectProjection(calls, 0, p1, id);
    for (std::size_t i = 4; i < 8; ++i) {
        EXPECT_EQ(calls[i].routine, kGridDraw) << i;
        EXPECT_EQ(calls[i].r[0], kGrid) << i;
    }
    const std::uint32_t tail[3][2] = {{0x2FB934, 0x8001100}, {0x441FEC, 0x8001200}, {0x2F780C, 0x8001300}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[8 + i].routine, tail[i][0]);
        EXPECT_EQ(calls[8 + i].r[0], tail[i][1]);
    }
    ExpectProjection(calls, 11, p2, id);
    for (const auto& call : calls) {
        // Calls must share one sp, or the matrix addresses passed to them would no longer match
        // the reserve. With lr set to the hook address, a returning routine lands on the hook
        // again, which is what moves the sequence to its next call.
        EXPECT_EQ(call.sp, s);
        EXPECT_EQ(call.lr, kDrawHook);
    }
    // Each range draw sees its own index count, index pointer and shifted translation.
    ASSERT_EQ(atCall.size(), 4u);
    // Indices take 2 bytes, so a quad takes 12 bytes. The pointer offsets 0, 72, 144 and 336 are
    // quads 0, 6, 12 and 28, and the counts 12, 36, 78 and 54 are 2, 6, 13 and 9 quads. The x
    // values are 10 plus 4, -40, 0 and -40: each shift starts from the original 10, not from the
    // previous range's result.
    const ModelAtCall expected[4] = {{12, kIndices, 14.0f, 20.0f},
                                     {36, kIndices + 72, -30.0f, 20.0f},
                                     {78, kIndices + 144, 10.0f, 20.0f},
                                     {54, kIndices + 336, -30.0f, 20.0f}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(atCall[i].indexCount, expected[i].indexCount) << i;
        EXPECT_EQ(atCall[i].indexData, expected[i].indexData) << i;
        EXPECT_EQ(atCall[i].tx, expected[i].tx) << i;
        EXPECT_EQ(atCall[i].ty, expected[i].ty) << i;
    }

    // Only the four matrices in the reserve remain written: every temporary write was undone.
    std::set<std::uint32_t> allowed;
    for (std::uint32_t i = 0; i < 16; ++i) {
        for (std::uint32_t m : {p1, p2, p3, id}) allowed.insert(m + 4 * i);
        const std::uint32_t identity = TopScreenItemDescriptionRuntime::kIdentity[i];
        EXPECT_EQ(guest.Get32(id + 4 * i), identity) << i;
        std::uint32_t projection = TopScreenItemDescriptionRuntime::kProjection[i];
        // Element 7 sits at byte 28 and is the one element that differs from the shared projection
        // table. The three projections hold 0.6, 0.8 and 0.58 there.
        if (i == 7) projection = std::bit_cast<std::uint32_t>(0.6f);
        EXPECT_EQ(guest.Get32(p1 + 4 * i), projection) << i;
    }
    EXPECT_EQ(guest.GetFloat(p2 + 28), 0.8f);
    EXPECT_EQ(guest.GetFloat(p3 + 28), 0.58f);
    // The allowed set is the 64 words of the four matrices. The grid's count, index pointer and
    // translation are not in it, so a patch left in place after its range draw fails here.
    guest.ExpectChangesWithin(before, allowed);
    dispatcher.ExpectStackAboveUntouched(before, kWideItemsSp);
    EXPECT_EQ(runtime.itemsDraws, 1u);
    EXPECT_FALSE(runtime.SequenceInFlight());

    // The wide page flag was consumed: the next frame's draw needs a new projection.
    const auto again = PlayDraw(entry);
    EXPECT_EQ(again.end, End::TitleBlockRuns);
    EXPECT_TRUE(again.calls.empty());
}

// Covers two grids that the fixed quad ranges do not fit: one with too few indices, and one whose
// stream kind rules out cutting it.
TEST_F(WideItemsTest, RangeDrawsThatCannotBeCutAreSkippedOrDrawnWhole) {
    // Too few indices for the last range: it is skipped, the others still drawn.
    guest.Put32(kGrid + 0x174, 30 * 6);
    runtime.itemsWidePage = true;
    const auto before = guest.Capture();
    auto outcome = PlayDraw(DistinctGuestState(kDrawHook, kWideItemsSp));
    ASSERT_EQ(outcome.end, End::Resumed);
    EXPECT_EQ(atCall.size(), 3u);
    EXPECT_EQ(guest.Get32(kGrid + 0x174), 30u * 6);
    EXPECT_EQ(guest.Get32(kShape + 0x1A8), kIndices);
    EXPECT_EQ(guest.GetFloat(kGrid + 24), 10.0f);

    // Another primitive kind: only the range from quad 0 is drawn, whole and unshifted in count.
    atCall.clear();
    guest.Put32(kShape + 0x128, 1);
    // The first play consumed the flag, so it has to be set again or the hook would decline. The
    // snapshots are cleared above for a similar reason: the callback appends to them across plays.
    runtime.itemsWidePage = true;
    outcome = PlayDraw(DistinctGuestState(kDrawHook, kWideItemsSp));
    ASSERT_EQ(outcome.end, End::Resumed);
    ASSERT_EQ(atCall.size(), 1u);
    // The uncut draw keeps all 180 indices and the original pointer, yet still gets the first
    // range's shift of 4, from 10 to 14.
    EXPECT_EQ(atCall[0].indexCount, 30u * 6);
    EXPECT_EQ(atCall[0].indexData, kIndices);
    EXPECT_EQ(atCall[0].tx, 14.0f);
    (void)before;
}

// Steps the hook by hand instead of through the dispatcher, so that the exception can be caught
// and the state examined right after it. The throw comes on the fifth entry, when the first range
// draw looks up its routine.
TEST_F(WideItemsTest, AFailureWhileSteppingRestoresMemoryAndRegisters) {
    guest.Put32(kTable + 12, 0x5C7000);  // no valid draw entry
    runtime.itemsWidePage = true;
    const auto before = guest.Capture();
    const auto entry = DistinctGuestState(kDrawHook, kWideItemsSp);
    auto state = entry;
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    // The projection calls go first.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(runtime.ExecuteItemsDraw(state, &result, &blocks));
        // Stands in for the guest routine returning through lr. No routine really runs, so the
        // other registers stay as the hook left them.
        state.r[15] = kDrawHook;
    }
    try {
        runtime.ExecuteItemsDraw(state, &result, &blocks);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unicadre Items model has no native draw entry");
    }
    // A failed sequence must hand back the registers it was entered with, pc included, although
    // four calls have already moved sp and the argument registers.
    ScriptedGuestDispatcher::ExpectSameRegisters(entry, state);
    EXPECT_EQ(guest.Get32(kGrid + 0x174), 37u * 6);
    EXPECT_EQ(guest.Get32(kShape + 0x1A8), kIndices);
    EXPECT_FALSE(runtime.SequenceInFlight());
    for (const auto& change : guest.ChangesSince(before)) {
        // Matrices already written to the reserve may stay behind after the failure, since they
        // lie in the 288 bytes below the caller's sp. A change at any other address means a
        // temporary write was not undone.
        EXPECT_GE(change.address, kWideItemsSp - 288) << std::hex << change.address;
        EXPECT_LT(change.address, kWideItemsSp) << std::hex << change.address;
    }
}

// Works on a sequence directly to pin down the write log: it holds eight entries, a ninth write is
// refused, and restoring brings the old words back.
TEST_F(WideItemsTest, ANinthTemporaryWriteFailsAndTheLogUndoesTheRest) {
    Runtime::Sequence sequence;
    const auto entry = DistinctGuestState(kDrawHook, kWideItemsSp);
    // The last argument is the number of stack bytes to reserve below sp. The snapshot is taken
    // after this call, so the later comparisons measure the logged writes alone.
    runtime.Begin(sequence, kDrawHook, entry, 32);
    const auto before = guest.Capture();
    for (std::uint32_t i = 0; i < 8; ++i) runtime.SaveWrite(sequence, 0x8002000 + 4 * i, 0xA0 + i);
    // The eighth write has i = 7, which gives address 0x8002000 + 28 = 0x800201C and value 0xA0 +
    // 7 = 0xA7. It shows that the log accepts its last entry before the ninth is refused.
    EXPECT_EQ(guest.Get32(0x800201C), 0xA7u);
    try {
        runtime.SaveWrite(sequence, 0x8002020, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unicadre Items exhausted temporary draw state");
    }
    // The ninth write must fail before it touches memory. A word written without a log entry could
    // not be put back by Restore.
    EXPECT_EQ(guest.Get32(0x8002020), 0u);
    EXPECT_TRUE(runtime.Restore(sequence));
    guest.ExpectChangesWithin(before, {});

    // Stepping a sequence with writes still logged undoes them before it resumes.
    for (std::uint32_t i = 0; i < 3; ++i) runtime.SaveWrite(sequence, 0x8002000 + 4 * i, 7);
    auto state = entry;
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    // No calls were queued, so a single step ends the sequence. It puts the three words back first
    // and then moves pc past the hook, so the title never sees the temporary values.
    ASSERT_TRUE(runtime.Step(sequence, state, &result, &blocks));
    EXPECT_EQ(state.r[15], kDrawHook + 4);
    guest.ExpectChangesWithin(before, {});
    EXPECT_FALSE(sequence.InFlight());

    // Without room for the reserve below sp the sequence cannot begin.
    try {
        // This sp has just 16 bytes of stack beneath it, while 32 are asked for. Begin has to
        // refuse rather than let the reserve run below the stack.
        runtime.Begin(sequence, kDrawHook, DistinctGuestState(kDrawHook, GuestHookMemory::kStackBase + 16), 32);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unicadre Items has no valid caller stack");
    }
}

// The update hook issues no guest call here. It sets up r0, lr and pc as a call to the page update
// would, and rewrites four corners of the inset if there is one. The loops cover both inset states
// on a nonzero page and on page 0.
TEST_F(WideItemsTest, ItemsUpdateEntersThePageUpdateWithItsRegistersAndRewritesTheInset) {
    constexpr std::uint32_t kInset = GuestHookMemory::kHeapBase + 0x6000;
    constexpr std::uint32_t kVertices = GuestHookMemory::kHeapBase + 0x7000;
    constexpr std::uint32_t kTexcoords = GuestHookMemory::kHeapBase + 0x7200;
    const auto playUpdate = [this](const tavro::recomp::a32::GuestState& entry) {
        return dispatcher.Play(entry, [this](auto& state, auto* result, auto* blocks) {
            return runtime.ExecuteItemsUpdate(state, result, blocks);
        });
    };
    for (const bool inset : {false, true}) {
        for (const std::uint32_t page : {2u, 0u}) {
            SCOPED_TRACE(testing::Message() << inset << " " << page);
            guest.Put32(0x50672C, page);
            guest.Put32(0x50671C, inset ? kInset : 0);
            guest.Put32(kInset, 3);
            guest.PutFloat(kInset + 4, 128.0f);
            guest.PutFloat(kInset + 8, 256.0f);
            guest.Put32(kInset + 12, kVertices);
            guest.Put32(kInset + 20, kTexcoords);
            // Marker values fill 12 corners of 12 bytes and 12 texture coordinates of 8 bytes, so
            // a write outside the expected four corners shows up as a change.
            for (std::uint32_t i = 0; i < 36; ++i) guest.Put32(kVertices + 4 * i, 0xDEAD0000 + i);
            for (std::uint32_t i = 0; i < 24; ++i) guest.Put32(kTexcoords + 4 * i, 0xBEEF0000 + i);
            const auto before = guest.Capture();
            auto entry = DistinctGuestState(Runtime::kItemsUpdatePc, kWideItemsSp);
            const auto outcome = playUpdate(entry);
            ASSERT_EQ(outcome.end, End::Resumed);
            EXPECT_TRUE(outcome.calls.empty());
            auto expected = entry;
            // The hook passes on r4 as the first argument. The return address is a fixed one, so
            // the page update comes back into the title's code and not to the hook.
            expected.r[0] = entry.r[4];
            expected.r[14] = Runtime::kItemsUpdateReturn;
            expected.r[15] = Runtime::kItemsUpdateCallee;
            ScriptedGuestDispatcher::ExpectSameRegisters(expected, outcome.state);

            std::set<std::uint32_t> allowed;
            if (inset) {
                for (std::uint32_t g = 0; g < 4; ++g) {
                    // Corner 8 begins at 8 * 12 = 0x60 and its texture coordinate at 8 * 8 = 0x40,
                    // so corners 8 to 11 are rewritten and the first eight keep their markers.
                    const std::uint32_t v = kVertices + 0x60 + 12 * g, t = kTexcoords + 0x40 + 8 * g;
                    // On a nonzero page the corners span x from -44 to 56 and y from 0 to 200. On
                    // page 0 all four fall on (-44, 0), which leaves a quad without area, so
                    // nothing of it is visible.
                    EXPECT_EQ(guest.GetFloat(v), page != 0 && g % 2 == 1 ? 56.0f : -44.0f) << g;
                    EXPECT_EQ(guest.GetFloat(v + 4), page != 0 ? 200.0f * static_cast<float>(g / 2) : 0.0f) << g;
                    EXPECT_EQ(guest.Get32(v + 8), 0u) << g;
                    // Texture coordinates do not depend on the page. They divide by the 128 and
                    // 256 stored in the inset: corner 1 gets u = 99 / 128, and corner 2 gets v =
                    // 56 / 256.
                    EXPECT_EQ(guest.GetFloat(t), (static_cast<float>(g % 2) * 100.0f - 1.0f) / 128.0f) << g;
                    EXPECT_EQ(guest.GetFloat(t + 4), (256.0f - 200.0f * static_cast<float>(g / 2)) / 256.0f) << g;
                    for (std::uint32_t w : {v, v + 4, v + 8, t, t + 4}) allowed.insert(w);
                }
            }
            guest.ExpectChangesWithin(before, allowed);
        }
    }
    // Two of the four passes had an inset. A null inset pointer is a normal case that neither
    // counts nor changes memory.
    EXPECT_EQ(runtime.insetUpdates, 2u);

    // An inset whose buffers cannot take the rewrite ends the run.
    guest.Put32(0x50671C, kInset);
    guest.Put32(kInset + 12, 0x7000000);
    auto state = DistinctGuestState(Runtime::kItemsUpdatePc, kWideItemsSp);
    EXPECT_THROW(runtime.ExecuteItemsUpdate(state, nullptr, nullptr), std::runtime_error);
}

// Stops a sequence halfway and resets it. Unlike Restore, Reset forgets the logged writes without
// putting the old words back.
TEST_F(WideItemsTest, InFlightFromBeginToTheLastArrivalAndResetDropsTheLogUnwritten) {
    runtime.itemsWidePage = true;
    auto state = DistinctGuestState(kDrawHook, kWideItemsSp);
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    EXPECT_FALSE(runtime.SequenceInFlight());
    // Four projection calls, then the first range draw with its writes in place.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(runtime.ExecuteItemsDraw(state, &result, &blocks));
        EXPECT_TRUE(runtime.SequenceInFlight()) << i;
        state.r[15] = kDrawHook;
    }
    EXPECT_EQ(state.r[15], kDrawHook);
    // The fifth entry has patched the grid for the first range, hence 12 instead of 222. The
    // snapshot taken next contains this value, and Reset must leave it exactly so.
    EXPECT_EQ(guest.Get32(kGrid + 0x174), 12u);
    const auto before = guest.Capture();
    runtime.Reset();
    EXPECT_FALSE(runtime.SequenceInFlight());
    guest.ExpectChangesWithin(before, {});
    // Nothing of the dropped sequence remains: the hook declines until the next wide page.
    EXPECT_FALSE(runtime.ExecuteItemsDraw(state, &result, &blocks));
}

// The hook returns false in all three calls, including the one that rewrites the matrix in r1, so
// the title's own routine still runs and picks up the changed values.
TEST_F(WideItemsTest, PageProjectionRewritesOnlyOnAWidePage) {
    constexpr std::uint32_t kMatrix = GuestHookMemory::kHeapBase + 0x9000;
    guest.Put32(kMatrix + 16, 0x11);
    guest.Put32(kMatrix + 28, 0x22);
    auto state = DistinctGuestState(Runtime::kPageProjectionPc, kWideItemsSp);
    state.r[1] = kMatrix;
    guest.Put32(0x50672C, 0);
    EXPECT_FALSE(runtime.ExecutePageProjection(state, true));
    EXPECT_TRUE(runtime.pageChecked);
    EXPECT_FALSE(runtime.pageProjected);
    EXPECT_EQ(guest.Get32(kMatrix + 16), 0x11u);

    guest.Put32(0x50672C, 1);
    // The second argument gates the whole check. With false, pageChecked drops back to false and
    // the matrix stays as it was, even though the page is now nonzero.
    EXPECT_FALSE(runtime.ExecutePageProjection(state, false));
    EXPECT_FALSE(runtime.pageChecked);
    EXPECT_EQ(guest.Get32(kMatrix + 28), 0x22u);
    EXPECT_FALSE(runtime.ExecutePageProjection(state, true));
    EXPECT_TRUE(runtime.pageProjected);
    // This is the flag the grid draw consumes. The draw tests set it by hand; here it comes from a
    // projection rewritten on a nonzero page.
    EXPECT_TRUE(runtime.itemsWidePage);
    EXPECT_EQ(guest.Get32(kMatrix + 16), 0xBBA3D70Au);
    // The bit pattern of 0.8f, the same value the draw test finds at byte 28 of its second matrix.
    EXPECT_EQ(guest.Get32(kMatrix + 28), 0x3F4CCCCDu);
    EXPECT_EQ(runtime.pageProjections, 1u);
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

// An order must be a permutation of 0 to 3. {0, 0, 1, 2} repeats a row and {4, 1, 2, 0} goes out
// of range, and both are stored as {0, 1, 2, 3}. The first leaves no description pending because
// the identity was already in place.
TEST(WideItemsSettings, AnInvalidOrderIsStoredAsTheIdentityAndResetKeepsTheOrder) {
    tavro_test::GuestHookMemory guest;
    TopScreenWideItemsRuntime runtime(guest.Memory());
    runtime.SetShortcutOrder({0, 0, 1, 2});
    EXPECT_EQ(runtime.ShortcutOrder(), (std::array<std::uint8_t, 4>{0, 1, 2, 3}));
    EXPECT_FALSE(runtime.DescriptionPending()) << "the same order changes nothing";
    runtime.SetShortcutOrder({3, 1, 2, 0});
    EXPECT_EQ(runtime.ShortcutOrder(), (std::array<std::uint8_t, 4>{3, 1, 2, 0}));
    EXPECT_TRUE(runtime.DescriptionPending());
    runtime.SetShortcutOrder({4, 1, 2, 0});
    EXPECT_EQ(runtime.ShortcutOrder(), (std::array<std::uint8_t, 4>{0, 1, 2, 3}));

    runtime.SetShortcutOrder({1, 0, 3, 2});
    using A = TopScreenDpadAction;
    runtime.SetDpadAssignments({A::View, A::None, A::None, A::None}, {A::Velluna, A::None, A::None, A::None});
    runtime.Reset();
    EXPECT_EQ(runtime.ShortcutOrder(), (std::array<std::uint8_t, 4>{1, 0, 3, 2}));
    EXPECT_EQ(runtime.DpadChild()[0], A::View);
    EXPECT_EQ(runtime.DpadAdult()[0], A::Velluna);
    // Setting {1, 0, 3, 2} changed the order, so a description was due. Reset drops that pending
    // work but keeps the order and the D-pad assignments, which are settings and not progress.
    EXPECT_FALSE(runtime.DescriptionPending());
    EXPECT_EQ(runtime.ShortcutState().selectedRow, -1);
}

// Draw records are copies read out of guest memory, so after a reset they must fall back to their
// defaults instead of showing the earlier state until the next read.
TEST(WideItemsSettings, ResetDropsTheDrawRecordsReadBeforeTheLoad) {
    tavro_test::GuestHookMemory guest;
    TopScreenWideItemsRuntime runtime(guest.Memory());
    // Both boots owned and equipped, the instrument in its slot, the rows' page shown.
    guest.Put16(0x587A0E, 0x6000);
    guest.Put16(0x5879E2, 0x2000);
    guest.Put8(0x53CC4B, 5);
    // The byte 5 stored above is an index into the table at 0x5879E4, whose entry there holds 7.
    // That 7 is the icon expected below; 255 is the value for no item.
    guest.Put8(0x5879E4 + 5, 7);
    guest.Put8(0x53CC4C, 30);
    guest.Put8(0x5879DB, 14);
    guest.Put32(0x50672C, 2);
    runtime.ReadShortcutDrawState();
    runtime.ReadDpadPickerDrawState();
    // These checks make sure the reads produced values other than the defaults, 69 against 68 and
    // 7 against 255. Otherwise the checks after Reset would pass without proving anything.
    ASSERT_TRUE(runtime.ShortcutDrawState().rowsVisible);
    ASSERT_EQ(runtime.ShortcutDrawState().bootsItem, 69);
    ASSERT_EQ(runtime.PickerDrawState().icon[static_cast<std::size_t>(TopScreenDpadAction::Velluna)], 7);

    runtime.Reset();
    const TopScreenItemsShortcutDrawState& rows = runtime.ShortcutDrawState();
    EXPECT_FALSE(rows.rowsVisible);
    EXPECT_FALSE(rows.secondRowsPage);
    EXPECT_FALSE(rows.child);
    EXPECT_FALSE(rows.bootsOwned);
    EXPECT_EQ(rows.vellunaItem, 255);
    EXPECT_EQ(rows.bootsItem, 68);
    for (const std::uint8_t icon : runtime.PickerDrawState().icon) EXPECT_EQ(icon, 255);
    EXPECT_FALSE(runtime.PickerDrawState().legend);
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

// Fixture for the gear page, with the cursor on the instrument slot and one of two instruments
// owned. A test changes the few words it needs and then advances frame by frame through the items
// update hook.
class GearHoldTest : public ::testing::Test {
protected:
    GearHoldTest() : runtime(guest.Memory()), dispatcher(guest) {
        dispatcher.AddHookPc(TopScreenWideItemsRuntime::kItemsUpdatePc);
        dispatcher.AddResumePc(TopScreenWideItemsRuntime::kItemsUpdateCallee);
        guest.Put32(0x504484, 2);   // the gear page
        guest.Put32(0x50448C, 18);  // on the instrument slot
        guest.Put8(0x53CC4B, 5);
        guest.Put8(0x53CC4C, 6);
        guest.Put8(0x5879E4 + 5, 7);
        guest.Put8(0x5879E4 + 6, 255);
    }

    // One items update with A pressed (first frame only) and held as given.
    ScriptedGuestDispatcher::Outcome Update(bool pressed, bool held) {
        guest.Put32(0x50AF18, pressed ? 0x1 : 0);
        guest.Put32(0x50AF14, 0);
        guest.Put32(0x50AF10, held ? 0x1 : 0);
        return dispatcher.Play(DistinctGuestState(TopScreenWideItemsRuntime::kItemsUpdatePc,
                                                  tavro_test::GuestHookMemory::kStackTop - 0x40),
                               [this](auto& state, auto* result, auto* blocks) {
                                   return runtime.ExecuteItemsUpdate(state, result, blocks);
                               });
    }

    tavro_test::GuestHookMemory guest;
    TopScreenWideItemsRuntime runtime;
    ScriptedGuestDispatcher dispatcher;
};

// The press is frame 1, frames 2 to 14 keep the picker closed, and frame 15 opens it. The hold
// then ends, so the slot goes back to -1.
TEST_F(GearHoldTest, FifteenFramesOfAOnTheInstrumentOpenThePicker) {
    using A = TopScreenDpadAction;
    runtime.SetDpadAssignments({A::View, A::Velluna, A::ItemZr, A::ItemZl},
                               {A::View, A::None, A::IronBoots, A::HoverBoots});
    auto outcome = Update(true, true);
    EXPECT_EQ(runtime.GearHoldSlot(), 18);
    EXPECT_EQ(guest.Get32(0x50AF18), 0u) << "the press is kept from the title while held";
    for (int frame = 2; frame < 15; ++frame) {
        outcome = Update(false, true);
        ASSERT_EQ(runtime.PickerState().phase, 0) << frame;
        EXPECT_TRUE(outcome.calls.empty());
    }
    outcome = Update(false, true);
    ASSERT_EQ(outcome.end, End::Resumed);
    EXPECT_EQ(runtime.PickerState().phase, 1);
    EXPECT_EQ(runtime.PickerState().source, static_cast<std::uint8_t>(A::Velluna));
    EXPECT_TRUE(runtime.PickerState().fromGear);
    EXPECT_EQ(runtime.PickerState().age, 0);
    // The two assignment sets differ in their last three places, so a picker that started from the
    // wrong age's set would not give this list.
    EXPECT_EQ(runtime.PickerState().working, (std::array<std::uint8_t, 4>{1, 0, 3, 4}));
    ASSERT_EQ(outcome.calls.size(), 1u);
    EXPECT_EQ(outcome.calls[0].routine, 0x37547Cu);
    // The view model test expects the same r0 when the view opens, and 0x1000496 when it closes.
    EXPECT_EQ(outcome.calls[0].r[0], 0x1000497u);
    EXPECT_EQ(outcome.calls[0].stack0, 0x54AC20u);
    EXPECT_EQ(runtime.GearHoldSlot(), -1);
}

// A press must never be lost: it passes straight through if the slot has no action, and is
// delivered late if the hold ends before the picker opens.
TEST_F(GearHoldTest, WithoutTheInstrumentOrReleasedEarlyThePressReachesTheTitle) {
    guest.Put8(0x5879E4 + 5, 255);
    Update(true, true);
    EXPECT_EQ(runtime.GearHoldSlot(), -1);
    EXPECT_EQ(guest.Get32(0x50AF18), 1u);

    guest.Put8(0x5879E4 + 6, 8);  // the other instrument in its slot
    Update(true, true);
    EXPECT_EQ(runtime.GearHoldSlot(), 18);
    for (int frame = 2; frame < 10; ++frame) Update(false, true);
    // Released on the tenth frame. Update has just written 0 to the pressed word, so the 1 read
    // below was put there by the hook, replaying the press it withheld on the first frame.
    Update(false, false);
    EXPECT_EQ(guest.Get32(0x50AF18), 1u) << "A is set again for the title";
    EXPECT_EQ(runtime.GearHoldSlot(), -1);
    EXPECT_EQ(runtime.PickerState().phase, 0);
}

TEST_F(GearHoldTest, GearSlotActionsFollowAgeAndOwnedEquipment) {
    guest.Put32(0x53CB24, 0x1);  // column 0: bit 0 of the row's shift
    guest.Put8(0x53CB08, 1);     // swords: bit 1
    guest.Put8(0x53CB08 + 1, 5); // shields: bit 5
    // The bytes written above give the bit positions. For the sword, 0x6 has bits 1 and 2 and
    // gives action 7, while 0x2 lacks bit 2 and gives -1. For the shield, an adult needs bits 5
    // and 6 (0x60) and a child bits 4 and 5 (0x30). Slot 9 has no action even with all bits set.
    const struct {
        std::int32_t slot;
        std::uint16_t owned;
        std::uint32_t child;
        std::int32_t expected;
    } cases[] = {
        {0, 0x6, 0, 7},   {0, 0x6, 1, -1},  {0, 0x2, 0, -1},   // sword: adults with both swords
        {3, 0x60, 0, 13}, {3, 0x30, 1, 13}, {3, 0x30, 0, -1},  // shield: per-age bits, own piece at bit 5
        {9, 0xFFFF, 0, -1},
    };
    for (const auto& c : cases) {
        guest.Put16(0x587A0E, c.owned);
        guest.Put32(0x58795C, c.child);
        EXPECT_EQ(runtime.GearSlotAction(c.slot), c.expected) << c.slot << " " << c.owned << " " << c.child;
    }
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

TEST_F(GearHoldTest, AGearPickerClosesWhenTheAgeChangesOrThePageLeaves) {
    for (const bool agePath : {true, false}) {
        // The second pass uses the same runtime and guest memory, so the picker is cleared and the
        // page and age words go back to their opening values before the hold is repeated.
        runtime.Reset();
        guest.Put32(0x504484, 2);
        guest.Put32(0x58795C, 0);
        Update(true, true);
        for (int frame = 2; frame <= 15; ++frame) Update(false, true);
        ASSERT_EQ(runtime.PickerState().phase, 1);
        // Observing with page and age unchanged must leave the picker open; this separates the two
        // closing causes below from the call itself.
        runtime.ObserveDpadPickerPage();
        EXPECT_EQ(runtime.PickerState().phase, 1);
        if (agePath) guest.Put32(0x58795C, 1);
        else guest.Put32(0x504484, 0);
        runtime.ObserveDpadPickerPage();
        EXPECT_EQ(runtime.PickerState().phase, 0);
        EXPECT_FALSE(runtime.PickerState().fromGear);
    }
}

TEST_F(GearHoldTest, TheGearLegendIsDueAfterNinetyFramesOnOneSlot) {
    guest.Put32(0x504480, 1);
    guest.Put32(0x4FC6AC, 5);
    std::uint32_t elapsed = 0, updates = 0;
    // The first update on a slot starts the count at 0, so 91 updates reach frame 90, which is not
    // yet past the limit. The next one reaches 91 and gives elapsed = 91 - 90 = 1, with 92 updates
    // counted.
    for (int frame = 0; frame < 91; ++frame) Update(false, false);
    EXPECT_FALSE(runtime.GearViewModelLegend(&elapsed, &updates));
    Update(false, false);
    ASSERT_TRUE(runtime.GearViewModelLegend(&elapsed, &updates));
    EXPECT_EQ(elapsed, 1u);
    EXPECT_EQ(updates, 92u);
    EXPECT_FALSE(runtime.GearViewModelLegend(nullptr, &updates));
    for (int frame = 0; frame < 30; ++frame) Update(false, false);
    ASSERT_TRUE(runtime.GearViewModelLegend(&elapsed, &updates));
    // Thirty more updates would bring the frame count to 121, but it stops at 102, so elapsed
    // stays at 102 - 90 = 12.
    EXPECT_EQ(elapsed, 12u) << "the frames stop at 102";
    guest.Put32(0x4FC6AC, 138);
    EXPECT_FALSE(runtime.GearViewModelLegend(&elapsed, &updates));
    // Put back so that the last check fails on account of the new slot and not because of the 138.
    guest.Put32(0x4FC6AC, 5);
    guest.Put32(0x50448C, 3);  // another slot restarts the count
    Update(false, false);
    EXPECT_FALSE(runtime.GearViewModelLegend(&elapsed, &updates));
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kViewModel = tavro_test::GuestHookMemory::kHeapBase + 0xA000;

// Opens the view with X, pushes zoom and pitch to both ends of their ranges, and closes it with B.
// Zoom stays within 0.5 to 2.5 and pitch within -14336 to 14336.
TEST_F(GearHoldTest, TheGearViewModelKeepsZoomAndPitchInRange) {
    constexpr std::uint32_t kX = 0x400, kY = 0x800, kB = 0x2;
    guest.Put32(0x50448C, 9);  // a slot without a hold action
    guest.Put32(0x4FC67C, kViewModel);
    guest.Put8(kViewModel + 285, 1);
    guest.Put16(kViewModel + 280, 90);
    guest.Put32(0x4FC6AC, 12);
    const auto frame = [this](std::uint32_t held, std::int16_t padY = 0) {
        // The cast keeps the two's complement bits of a negative stick value, so -127 is stored as
        // 0xFF81.
        guest.Put16(0x5655AE, static_cast<std::uint16_t>(padY));
        guest.Put32(0x50AF10, held);
        return dispatcher.Play(DistinctGuestState(TopScreenWideItemsRuntime::kItemsUpdatePc,
                                                  tavro_test::GuestHookMemory::kStackTop - 0x40),
                               [this](auto& state, auto* result, auto* blocks) {
                                   return runtime.ExecuteItemsUpdate(state, result, blocks);
                               });
    };
    auto outcome = frame(kX);
    ASSERT_TRUE(runtime.ViewModelShown());
    ASSERT_EQ(outcome.calls.size(), 1u);
    EXPECT_EQ(outcome.calls[0].r[0], 0x1000497u);
    // A full turn is 65536 units, so the 90 degrees stored at offset 280 become 90 * 65536 / 360 =
    // 16384. The way back has to give 90 again once the zooming is done.
    EXPECT_EQ(runtime.ViewModel().yaw, 16384u);
    // X opened it: holding it on does not zoom until it has been let go.
    for (int i = 0; i < 5; ++i) frame(kX);
    EXPECT_EQ(runtime.ViewModel().zoom, 1.0f);
    frame(0);
    float previous = 1.0f;
    for (int i = 0; i < 60; ++i) {
        frame(kX, 127);
        EXPECT_GE(runtime.ViewModel().zoom, previous);
        previous = runtime.ViewModel().zoom;
        EXPECT_LE(runtime.ViewModel().zoom, 2.5f);
        EXPECT_GE(runtime.ViewModel().pitch, -14336);
    }
    EXPECT_EQ(runtime.ViewModel().zoom, 2.5f);
    EXPECT_EQ(runtime.ViewModel().pitch, -14336);
    for (int i = 0; i < 80; ++i) frame(kY, -127);
    EXPECT_EQ(runtime.ViewModel().zoom, 0.5f);
    EXPECT_EQ(runtime.ViewModel().pitch, 14336);
    EXPECT_EQ(guest.Get16(kViewModel + 280), 90u) << "the angle is written back in degrees";

    // B closes it and, with the shown item unchanged, restores nothing.
    frame(0);
    outcome = frame(kB);
    EXPECT_FALSE(runtime.ViewModelShown());
    // A single call means that closing added nothing beyond its one routine; restoring a changed
    // item would need more.
    ASSERT_EQ(outcome.calls.size(), 1u);
    EXPECT_EQ(outcome.calls[0].r[0], 0x1000496u);
    std::uint32_t elapsed = 0, updates = 0;
    EXPECT_FALSE(runtime.GearViewModelLegend(&elapsed, &updates));
}

}  // namespace
}  // namespace TavroNativeGame

namespace TavroNativeGame {
namespace {

// Checks the hook that builds a 3 by 4 model matrix from the shown object: scale from offset 0x14
// and translation from 8, 12 and 16, first flat and then rotated by table lookup.
TEST_F(GearHoldTest, TheViewTransformScalesAndRotatesTheModelMatrix) {
    constexpr std::uint32_t kMatrix = tavro_test::GuestHookMemory::kHeapBase + 0xB000;
    constexpr std::uint32_t kOwner = tavro_test::GuestHookMemory::kHeapBase + 0xC000;
    guest.Put32(0x50448C, 9);
    guest.Put32(0x4FC67C, kViewModel);
    guest.Put8(kViewModel + 285, 1);
    guest.Put16(kViewModel + 280, 0);
    guest.PutFloat(kViewModel + 0x14, 2.0f);
    guest.PutFloat(kViewModel + 8, 3.0f);
    guest.PutFloat(kViewModel + 12, 4.0f);
    guest.PutFloat(kViewModel + 16, 5.0f);
    guest.Put32(kOwner + 252, 0x1234);
    auto state = DistinctGuestState(TopScreenWideItemsRuntime::kViewModelTransformPc, 0);
    state.r[6] = kOwner;
    state.r[8] = kMatrix;
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    EXPECT_FALSE(runtime.ExecuteViewModelTransform(state, &result, &blocks)) << "no view shown";

    guest.Put32(0x50AF10, 0x400);
    Update(false, false);  // the gear page's X opens the view (held word set above is overwritten)
    guest.Put32(0x50AF10, 0x400);
    // Played directly because Update writes the held word itself and would clear 0x400. This is
    // the frame that sees X held, after one with no button down.
    dispatcher.Play(DistinctGuestState(TopScreenWideItemsRuntime::kItemsUpdatePc,
                                       tavro_test::GuestHookMemory::kStackTop - 0x40),
                    [this](auto& s, auto* r, auto* b) { return runtime.ExecuteItemsUpdate(s, r, b); });
    ASSERT_TRUE(runtime.ViewModelShown());

    // Without rotation: a scaled identity with the translation.
    ASSERT_TRUE(runtime.ExecuteViewModelTransform(state, &result, &blocks));
    // The hook leaves the state as for a call: r0 is read from offset 252 of the object in r6, r1
    // is the matrix from r8, and lr and pc are fixed addresses.
    EXPECT_EQ(state.r[0], 0x1234u);
    EXPECT_EQ(state.r[1], kMatrix);
    EXPECT_EQ(state.r[14], 0x425884u);
    EXPECT_EQ(state.r[15], 0x3721E0u);
    const float flat[12] = {2, 0, 0, 3, 0, 2, 0, 4, 0, 0, 2, 5};
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(guest.GetFloat(kMatrix + 4 * i), flat[i]) << i;

    // With rotation: pitch 0 looks up angle 0x71C (entry 7, a fraction 0x1C / 256), yaw 0 entry 0.
    guest.PutFloat(kMatrix + 0x24, 1.0f);
    // A table entry is four floats: sine, cosine, and the change of each up to the next entry.
    // Entry 0 gives sine 0 and cosine 1, so yaw has no effect on the result.
    for (const auto& [entry, values] : {std::pair{0u, std::array<float, 4>{0.0f, 1.0f, 0.0f, 0.0f}},
                                        std::pair{7u, std::array<float, 4>{0.5f, 0.75f, 0.25f, -0.5f}}}) {
        for (std::uint32_t i = 0; i < 4; ++i) guest.PutFloat(0x4DF42C + 16 * entry + 4 * i, values[i]);
    }
    ASSERT_TRUE(runtime.ExecuteViewModelTransform(state, &result, &blocks));
    const float t = 28.0f / 256.0f;
    // Linear interpolation with t = 0.109375 gives a sine of 0.52734375 and a cosine of 0.6953125.
    // Times the scale of 2, elements 5 and 10 become 1.390625, and elements 6 and 9 become
    // -1.0546875 and 1.0546875. The translation is not scaled.
    const float sinP = 0.5f + t * 0.25f, cosP = 0.75f + t * -0.5f;
    const float rotated[12] = {2, 0, 0, 3, 0, cosP * 2, -1 * sinP * 2, 4, 0, sinP * 2, cosP * 1 * 2, 5};
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(guest.GetFloat(kMatrix + 4 * i), rotated[i]) << i;
}

}  // namespace
}  // namespace TavroNativeGame
