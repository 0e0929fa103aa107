/*
 * Runs the pause-screen hooks against a simulated guest memory and checks the bytes they leave
 * behind. The fixtures write the pointers and starting values a hook follows from its fixed
 * addresses, so each hook finds its objects by the same chain of reads as in play. State that must
 * last from call to call, such as wait and fade counts, captured positions and saved words, is
 * held by the caller and passed in again, which is why several tests repeat one call in a loop.
 * The suppression hooks come in Begin and End pairs, where End needs the record that Begin filled.
 * Failure cases check the message and, in two tests, that guest memory ends up unchanged.
 */
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/ui/topscreen_pause_child_suppression.h"
#include "tavro_native/ui/topscreen_pause_controller.h"
#include "tavro_native/ui/topscreen_pause_renderer_visibility.h"
#include "tavro_native/ui/topscreen_pause_touch_coordinates.h"
#include "tavro_test/guest_hook_memory.h"

namespace TavroNativeGame {
namespace {

using tavro_test::GuestHookMemory;

constexpr std::uint32_t kPauseHeap = GuestHookMemory::kHeapBase;
// The gaps between these blocks must exceed the largest offset used in them. The controller is
// written up to 0xAF8 + 4 * 7 = 0xB14, well short of the terminal renderer 0x2000 further on, and
// the colour blocks are read up to 0xFC.
constexpr std::uint32_t kController = kPauseHeap + 0x1000;
constexpr std::uint32_t kTerminal = kPauseHeap + 0x3000;
constexpr std::uint32_t kBlockA = kPauseHeap + 0x3400;
constexpr std::uint32_t kBlockB = kPauseHeap + 0x3600;

// A renderer controller with its terminal renderer and two colour blocks, as the title lays them out.
class RendererTitle : public ::testing::Test {
protected:
    RendererTitle() {
        guest.Put32(0x5C588C, kController);
        guest.Put32(kController + 0x6FC, kTerminal);
        guest.Put8(kTerminal + 0x6C, 1);
        guest.Put32(kTerminal + 0x64, kBlockA);
        guest.Put32(kTerminal + 0x68, kBlockB);
    }

    // Fills one slot of two parallel word tables: the renderer at 0xAF8 and its owner at 0x6F8.
    // Slot 1 must not be used here, because its owner word is 0x6F8 + 4 = 0x6FC, the word that
    // holds the terminal renderer.
    void AddRenderer(std::uint32_t slot, std::uint32_t renderer, std::uint8_t visible, std::uint32_t owner) {
        guest.Put32(kController + 0xAF8 + 4 * slot, renderer);
        guest.Put8(renderer + 0x6C, visible);
        guest.Put32(kController + 0x6F8 + 4 * slot, owner);
    }

    GuestHookMemory guest;
};

// The route counts calls, not time: calls 1 to 60 wait, 61 to 84 fade in 24 steps, and from call
// 85 on the terminal renderer is hidden and the action reports routed. The same state object has
// to go into every call, or the count would start over.
TEST_F(RendererTitle, ModeThreeSceneWaitsFadesAndHides) {
    TopScreenRendererVisibilityInputs inputs;
    inputs.controller = kController;
    inputs.has_scene = true;
    inputs.scene_mode = 3;
    inputs.scene_sequence = 5;
    inputs.redraw_gate = 1;
    TopScreenRendererVisibilityRouteState state;
    TopScreenRendererVisibilityAction action;
    std::vector<std::uint8_t> bytes;
    for (int call = 1; call <= 86; ++call) {
        std::string error;
        ASSERT_TRUE(ResolveTopScreenRendererVisibilityRoute(guest.Memory(), inputs, &state, &action, &error)) << error;
        if (call <= 84) {
            EXPECT_EQ(action.routed, 0) << call;
            EXPECT_EQ(guest.Get8(kTerminal + 0x6C), 1) << call;
        } else {
            EXPECT_EQ(action.routed, 1) << call;
            EXPECT_EQ(guest.Get8(kTerminal + 0x6C), 0) << call;
        }
        // Only the fade calls are collected, so index 0 is call 61 and index 23 is call 84. The
        // expected bytes fit 255 scaled by the steps left and cut to a whole number: 255 * 23 / 24
        // = 244.4 gives 244, 255 * 22 / 24 = 233.75 gives 233, and the last step gives 0.
        if (call > 60 && call <= 84) bytes.push_back(guest.Get8(kTerminal + 0xA0));
        if (call <= 60) {
            // The fixture never sets this byte, so 0 is its starting value. A fade that began too
            // early would show at once, since its first write is 244.
            EXPECT_EQ(guest.Get8(kTerminal + 0xA0), 0) << "untouched while waiting";
        }
    }
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[0], 244);
    EXPECT_EQ(bytes[1], 233);
    EXPECT_EQ(bytes[23], 0);
    for (std::size_t i = 1; i < bytes.size(); ++i) EXPECT_LT(bytes[i], bytes[i - 1]);
    for (std::uint32_t offset : {0xA1u, 0xA2u, 0xA3u, 0xAFu}) EXPECT_EQ(guest.Get8(kTerminal + offset), 0);
    EXPECT_FLOAT_EQ(guest.GetFloat(kBlockA + 0xF0), 0.0f);
    EXPECT_FLOAT_EQ(guest.GetFloat(kBlockB + 0xFC), 0.0f);

    // Leaving the qualifying sequence returns to idle.
    inputs.scene_sequence = 3;
    ASSERT_TRUE(ResolveTopScreenRendererVisibilityRoute(guest.Memory(), inputs, &state, &action, nullptr));
    EXPECT_EQ(state.fade_step, 0);
    EXPECT_EQ(state.delay_calls, 0);
}

// Three slots cover the reconcile outcomes. Slot 3 is visible but its owner word names another
// renderer, which is reported as a conflict and left alone. Slot 4 is visible with a zero owner
// and is claimed with its own address. A conflict does not stop the call: it still succeeds and
// clears the terminal renderer's visible byte.
TEST_F(RendererTitle, OwnerConflictKeepsTheOtherOwnerAndStillHides) {
    const std::uint32_t mine = kPauseHeap + 0x5000;
    const std::uint32_t other = kPauseHeap + 0x5100;
    const std::uint32_t free = kPauseHeap + 0x5200;
    AddRenderer(3, mine, 1, other);
    AddRenderer(4, free, 1, 0);
    AddRenderer(5, kPauseHeap + 0x5300, 0, 0);  // hidden: not reconciled
    bool conflict = false;
    std::string error;
    ASSERT_TRUE(ReconcileAndHideTopScreenRenderer(guest.Memory(), kController, true, &conflict, &error)) << error;
    EXPECT_TRUE(conflict);
    // The byte offsets are 4 times the slot: 12 for slot 3, 16 for slot 4 and 20 for slot 5.
    EXPECT_EQ(guest.Get32(kController + 0x6F8 + 12), other);
    EXPECT_EQ(guest.Get32(kController + 0x6F8 + 16), free);
    EXPECT_EQ(guest.Get32(kController + 0x6F8 + 20), 0u);
    EXPECT_EQ(guest.Get8(kTerminal + 0x6C), 0);
    EXPECT_FALSE(ReconcileAndHideTopScreenRenderer(guest.Memory(), 0, true, &conflict, &error));
    EXPECT_EQ(error, "missing TopScreen renderer controller state");
}

TEST_F(RendererTitle, ReconcileChecksEverythingBeforeItWrites) {
    // The terminal renderer lies in read-only code: nothing is written, not even the owner slots.
    guest.Put32(kController + 0x6FC, GuestHookMemory::kCodeBase + 0x100);
    // Slot 0 is visible and has no owner, so it would be claimed if the slots were written before
    // the terminal renderer was checked.
    AddRenderer(0, kPauseHeap + 0x5000, 1, 0);
    const auto before = guest.Capture();
    std::string error;
    EXPECT_FALSE(ReconcileAndHideTopScreenRenderer(guest.Memory(), kController, true, nullptr, &error));
    EXPECT_EQ(error, "cannot preflight TopScreen terminal renderer");
    // The empty list permits no change at all, so one claimed owner word would fail the test. The
    // snapshot has to be taken after the setup writes above.
    guest.ExpectChangesWithin(before, {});
}

TEST_F(RendererTitle, GameOverFoundHiddenSkipsWaitAndFade) {
    // A hidden terminal renderer together with a visible renderer that owns its own slot is read
    // as a presentation that had already finished. The state then jumps straight to the end of
    // both counts, 60 waiting calls and 24 fade steps, without writing a fade byte.
    guest.Put8(kTerminal + 0x6C, 0);
    const std::uint32_t choice = kPauseHeap + 0x5000;
    AddRenderer(7, choice, 1, choice);
    TopScreenPauseDrawInputs inputs;
    inputs.has_scene = true;
    inputs.scene_mode = 3;
    inputs.scene_variant = 2;
    inputs.scene_sequence = 5;
    inputs.native_transition_active = false;
    TopScreenRendererVisibilityRouteState state;
    std::string error;
    ASSERT_TRUE(PrepareTopScreenGameOverDraw(guest.Memory(), kController, inputs, false, &state, &error)) << error;
    EXPECT_EQ(state.fade_step, 24);
    EXPECT_EQ(state.delay_calls, 60);
    EXPECT_EQ(guest.Get8(kTerminal + 0xA0), 0) << "no fade written";

    // Not resumed: the first call only starts waiting.
    guest.Put8(choice + 0x6C, 0);
    // The state was left at its end counts by the call above, so it must be cleared for the
    // ordinary path to start from zero. Hiding the renderer in slot 7 is the only change made to
    // the guest, and it is enough to turn the resume off.
    state = {};
    ASSERT_TRUE(PrepareTopScreenGameOverDraw(guest.Memory(), kController, inputs, false, &state, &error));
    EXPECT_EQ(state.fade_step, 0);
    EXPECT_EQ(state.delay_calls, 1);
    // skip resets.
    ASSERT_TRUE(PrepareTopScreenGameOverDraw(guest.Memory(), kController, inputs, true, &state, &error));
    EXPECT_EQ(state.delay_calls, 0);
    EXPECT_FALSE(PrepareTopScreenGameOverDraw(guest.Memory(), kController, inputs, false, nullptr, &error));
    EXPECT_EQ(error, "missing TopScreen GameOver presentation state");
}

// The pause controller as the hook finds it: a pointer at 0x50BB50, the phase byte at offset 4,
// fourteen fade floats inside the controller and one more in a colour block reached through offset
// 0x5C4.
class PauseControllerTitle : public ::testing::Test {
protected:
    static constexpr std::uint32_t kPause = kPauseHeap + 0x8000;
    static constexpr std::uint32_t kColour = kPauseHeap + 0x9000;
    // The offsets are 0x3C apart, except that four places are left out between 0x108 and 0x234.
    // The hook must write exactly these floats, so a changed layout has to be changed here as
    // well.
    static constexpr std::uint32_t kFadeOffsets[14] = {0x54,  0x90,  0xCC,  0x108, 0x234, 0x270, 0x2AC,
                                                       0x2E8, 0x324, 0x360, 0x39C, 0x3D8, 0x414, 0x450};
    PauseControllerTitle() {
        guest.Put32(0x50BB50, kPause);
        guest.Put8(kPause + 4, 8);
        guest.Put32(kPause + 0x5C4, kColour);
        // The fade runs from 0.05 to 1, so -1 can't be mistaken for a value it wrote.
        for (std::uint32_t offset : kFadeOffsets) guest.PutFloat(kPause + offset, -1.0f);
        guest.PutFloat(kColour + 0xFC, -1.0f);
    }
    GuestHookMemory guest;
};

// With phase 8 and the route active, each call raises the fade by 1/20. Call 1 leaves 0.05 in the
// fifteen floats and call 20 leaves 1, after which the hook stops writing.
TEST_F(PauseControllerTitle, LatchedControllerFadesInOverTwentyCalls) {
    TopScreenPauseControllerInputs inputs;
    std::string error;
    ASSERT_TRUE(ReadTopScreenPauseControllerInputs(guest.Memory(), &inputs, &error)) << error;
    EXPECT_EQ(inputs.pause_controller, kPause);
    EXPECT_EQ(inputs.renderer_phase, 8);
    TopScreenPauseControllerState state;
    TopScreenPauseControllerAction action;
    for (int call = 1; call <= 22; ++call) {
        ASSERT_TRUE(ResolveTopScreenPauseController(guest.Memory(), inputs, true, &state, &action, &error)) << error;
        EXPECT_EQ(action.value, 1);
        if (call == 1) {
            for (std::uint32_t offset : kFadeOffsets) EXPECT_FLOAT_EQ(guest.GetFloat(kPause + offset), 0.05f);
            EXPECT_FLOAT_EQ(guest.GetFloat(kColour + 0xFC), 0.05f);
        }
        if (call == 20) {
            // This compares exactly, not within a tolerance: the last step has to land on 1.0
            // itself, which repeated adding of a rounded 0.05f need not do.
            EXPECT_EQ(guest.GetFloat(kPause + 0x450), 1.0f);
            EXPECT_EQ(guest.GetFloat(kColour + 0xFC), 1.0f);
        }
        if (call == 21) {
            // The marker is planted after call 21 has run, so call 22 is the one that would
            // overwrite it if the fade were still writing.
            guest.PutFloat(kPause + 0x54, 7.0f);
        }
    }
    EXPECT_EQ(guest.GetFloat(kPause + 0x54), 7.0f) << "nothing written after the twentieth call";
    // Leaving the route clears latch and count; in the alternate viewport the draw runs with its sequence.
    inputs.inputs.runtime_mode = 4;
    inputs.inputs.has_scene = true;
    inputs.inputs.alternate_path_ready = true;
    inputs.inputs.alternate_path_visible = true;
    ASSERT_TRUE(ResolveTopScreenPauseController(guest.Memory(), inputs, false, &state, &action, &error));
    EXPECT_EQ(action.value, 2);
    EXPECT_EQ(state.routed_latch, 0);
    EXPECT_EQ(state.fade_count, 0);
}

// Phases 1 and 2 hold the draw back with 0, phase 3 lets it run with 1, and a null controller also
// lets it run. One state serves the whole loop, so a latch set by an early phase would carry over
// and change the later answers.
TEST_F(PauseControllerTitle, UnlatchedPhasesDecideTheDraw) {
    TopScreenPauseControllerInputs inputs;
    ASSERT_TRUE(ReadTopScreenPauseControllerInputs(guest.Memory(), &inputs, nullptr));
    TopScreenPauseControllerState state;
    TopScreenPauseControllerAction action;
    for (std::uint8_t phase : {1, 2, 3}) {
        inputs.renderer_phase = phase;
        ASSERT_TRUE(ResolveTopScreenPauseController(guest.Memory(), inputs, true, &state, &action, nullptr));
        EXPECT_EQ(action.value, phase == 3 ? 1 : 0);
        EXPECT_EQ(state.routed_latch, 0);
    }
    inputs.pause_controller = 0;
    ASSERT_TRUE(ResolveTopScreenPauseController(guest.Memory(), inputs, true, &state, &action, nullptr));
    EXPECT_EQ(action.value, 1);
}

// The first renderer moves by +45 and -6, the second by -25 and -6. Running twice with the same
// results shows that the shift is added to the position captured in the state, not to the one now
// in memory, which would drift to 190 on the second pass.
TEST_F(PauseControllerTitle, AlternateRenderersMoveFromTheirCapturedPlaces) {
    const std::uint32_t first = kPauseHeap + 0xA000;
    const std::uint32_t second = kPauseHeap + 0xA200;
    guest.Put32(0x5C4CD8, first);
    guest.Put32(0x5C4CE0, second);
    guest.PutFloat(first + 0x80, 100.0f);
    guest.PutFloat(first + 0x84, 50.0f);
    guest.PutFloat(second + 0x80, 200.0f);
    guest.PutFloat(second + 0x84, 60.0f);
    guest.Put8(first + 0x6C, 1);
    TopScreenPauseControllerState state;
    std::array<std::uint32_t, 2> visible{};
    for (int i = 0; i < 2; ++i) {
        std::string error;
        ASSERT_TRUE(PrepareTopScreenPauseAlternateRenderers(guest.Memory(), &state, &visible, &error)) << error;
        EXPECT_EQ(guest.GetFloat(first + 0x80), 145.0f);
        EXPECT_EQ(guest.GetFloat(first + 0x84), 44.0f);
        EXPECT_EQ(guest.GetFloat(second + 0x80), 175.0f);
        EXPECT_EQ(guest.GetFloat(second + 0x84), 54.0f);
        // A hidden renderer is reported as address 0 in its own place, so the second entry stays
        // zero although its pointer is valid.
        EXPECT_EQ(visible, (std::array<std::uint32_t, 2>{first, 0}));
    }

    TopScreenAlternateRendererState saved;
    ASSERT_TRUE(BeginTopScreenAlternateRendererSuppression(guest.Memory(), &saved, nullptr));
    EXPECT_EQ(guest.Get8(first + 0x6C), 0);
    // The saved record has its own order: the first renderer, the only visible one, is at index 1
    // here but at index 0 in the array above.
    EXPECT_EQ(saved.saved_visibility[1], 1);
    ASSERT_TRUE(EndTopScreenAlternateRendererSuppression(guest.Memory(), saved, nullptr));
    EXPECT_EQ(guest.Get8(first + 0x6C), 1);
    EXPECT_EQ(guest.Get8(second + 0x6C), 0);
}

TEST(PauseChildSuppression, SetsClearTheirWordsAndEndRestoresThem) {
    constexpr std::uint32_t kWords[6] = {0x504484, 0x50672C, 0x506CE8, 0x50A530, 0x5043F4, 0x50AF68};
    struct Case {
        std::uint8_t set;
        std::uint32_t expected[6];
    };
    // Reading the table by set: 0 clears the words except the fifth, 1 clears all six, 2 clears
    // just the sixth, 3 writes 1 to the fifth and clears the sixth, and 4 changes nothing. Set 3
    // shows that suppressing a word does not always mean zeroing it.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 15, 0}},    {1, {0, 0, 0, 0, 0, 0}},     {2, {11, 12, 13, 14, 15, 0}},
        {3, {11, 12, 13, 14, 1, 0}}, {4, {11, 12, 13, 14, 15, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.set));
        GuestHookMemory guest;
        // Each word gets its own value, 11 to 16, so a restore that swapped two words would be
        // noticed.
        for (int i = 0; i < 6; ++i) guest.Put32(kWords[i], 11 + static_cast<std::uint32_t>(i));
        TopScreenPauseChildState saved;
        std::string error;
        ASSERT_TRUE(BeginTopScreenPauseChildSuppression(guest.Memory(), c.set, &saved, &error)) << error;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(guest.Get32(kWords[i]), c.expected[i]) << i;
        ASSERT_TRUE(EndTopScreenPauseChildSuppression(guest.Memory(), saved, &error)) << error;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(guest.Get32(kWords[i]), 11u + i) << i;
    }
}

TEST(PauseChildSuppression, FailureMidwayRestoresTheWordsWritten) {
    // The gear word's write succeeds; then the title's page words become read-only (a memory swapped in
    // by the write observer), so the items word's write fails.
    GuestHookMemory guest;
    guest.Put32(0x504484, 21);
    guest.Put32(0x50672C, 22);
    guest.Put32(0x50A530, 24);
    NativeA32Memory& memory = guest.Memory();
    NativeA32Memory swapped;
    std::string error;
    // The three regions join without a gap from 0x4C0000 to 0x5D0000. Only the middle page, which
    // holds 0x50672C, refuses guest writes; the first word and 0x50A530 lie in writable regions,
    // so the rollback can work and a wrongly continued loop would leave its mark.
    ASSERT_TRUE(swapped.MapRegion({"data_low", 0x4C0000, 0x46000, true, false, {}}, &error)) << error;
    ASSERT_TRUE(swapped.MapRegion({"data_pages", 0x506000, 0x1000, false, false, {}}, &error)) << error;
    ASSERT_TRUE(swapped.MapRegion({"data_high", 0x507000, 0xC9000, true, false, {}}, &error)) << error;
    bool done = false;
    memory.SetWriteObserver([&](std::uint32_t, std::uint64_t) {
        // The swap may happen only once, because afterwards the replacement memory has been moved
        // from. The regions are copied before the move, so the new memory holds the same contents
        // as the old, the first suppressed word included.
        if (done) return;
        done = true;
        for (auto [base, size] : {std::pair<std::uint32_t, std::uint32_t>{0x4C0000, 0x46000}, {0x506000, 0x1000},
                                  {0x507000, 0xC9000}}) {
            std::vector<std::uint8_t> bytes(size);
            ASSERT_TRUE(memory.ReadBytes(base, bytes));
            ASSERT_TRUE(swapped.WriteHostBytes(base, bytes));
        }
        memory = std::move(swapped);
    });
    ASSERT_TRUE(memory.ObserveWrites(0x504484, 4));
    TopScreenPauseChildState saved;
    // Set 1 is used because it has to clear the second word, the one whose write now fails.
    EXPECT_FALSE(BeginTopScreenPauseChildSuppression(memory, 1, &saved, &error));
    EXPECT_EQ(error, "cannot suppress pause child state");
    // Shows that the failure came after the swap and not from an earlier check that never reached
    // a write.
    ASSERT_TRUE(done);
    EXPECT_EQ(guest.Get32(0x504484), 21u) << "the gear word is restored";
    EXPECT_EQ(guest.Get32(0x50672C), 22u);
    EXPECT_EQ(guest.Get32(0x50A530), 24u) << "words after the failure are not touched";
}

// The first two halfwords are set to 0x7FFF and the other four to zero. The seventh address,
// 0x50BB44, lies between them and is a guard: it must keep 0x1234, which rules out filling the
// range as one block.
TEST(PauseTouchCoordinates, ClearsTheSixHalfwords) {
    GuestHookMemory guest;
    for (std::uint32_t a : {0x50BB3Au, 0x50BB3Cu, 0x50BB3Eu, 0x50BB40u, 0x50BB42u, 0x50BB48u, 0x50BB44u}) {
        guest.Put16(a, 0x1234);
    }
    std::string error;
    ASSERT_TRUE(ApplyTopScreenTouchCoordinateSuppression(guest.Memory(), &error)) << error;
    EXPECT_EQ(guest.Get16(0x50BB3A), 0x7FFF);
    EXPECT_EQ(guest.Get16(0x50BB3C), 0x7FFF);
    for (std::uint32_t a : {0x50BB3Eu, 0x50BB40u, 0x50BB42u, 0x50BB48u}) EXPECT_EQ(guest.Get16(a), 0) << std::hex << a;
    EXPECT_EQ(guest.Get16(0x50BB44), 0x1234);
    NativeA32Memory empty;
    EXPECT_FALSE(ApplyTopScreenTouchCoordinateSuppression(empty, &error));
    EXPECT_EQ(error, "cannot preflight TopScreen touch-coordinate state");
}

}  // namespace
}  // namespace TavroNativeGame
