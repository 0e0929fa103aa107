// The native block callback: which PCs it takes, the one-shot observer skip, the game-over sequence
// with its failures, and the source-port blocks' outcomes on the guest registers.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "elf_title/elf_title_session.h"
#include "native_dispatch_test_memory.h"
#include "tavro_native/guest/a32/cpsr_flags.h"
#include "tavro_native/session/native_candidate_dispatch_state.h"

namespace {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;
using TavroA32Window::NativeCandidateDispatchState;
using tavro_test::DispatchMemory;

constexpr std::uint32_t kGameOver = 0x427A3C;
// The r0 that the game-over tests enter with and expect back, so that the title's routine still
// gets its own argument after the viewport calls have used r0.
constexpr std::uint32_t kController = DispatchMemory::kHeap + 0x4000;

// Global because the observer is a plain function that ignores its context pointer. It outlives a
// test, so SetUp clears it.
std::vector<std::uint32_t> gObserved;

void RecordObserver(std::uint32_t pc, GuestState&, tavro::recomp::a32::MemoryBus&, void*) { gObserved.push_back(pc); }

// Offers PCs to the dispatch hook as the guest would on entering a block, and keeps the registers,
// the result and the dispatch state between offers, so multi-step sequences can be followed by
// offering the same PC again.
struct Dispatch : ::testing::Test {
    DispatchMemory guest;
    NativeCandidateDispatchState dispatch;
    GuestState state{};
    ExecutionResult result{};
    std::uint32_t blocks = 0;

    void SetUp() override {
        // The title code binding is once per process and other tests of this program bind the mini title:
        // bind it first, so that asking for compiled code here does not settle the binding without it.
        tavro_test::BindElfTitleModule(TAVRO_MINITITLE_MODULE);
        gObserved.clear();
        dispatch.memory = &guest.Memory();
        dispatch.observer = &RecordObserver;
        dispatch.topScreenUiEnabled = true;
        // The hook takes only PCs in this list; 0x41E9A4, for example, is left to compiled code.
        dispatch.sourcePortPcs = {0x300520, 0x41DDC8, kGameOver, 0x442F38};
        state.r[13] = DispatchMemory::kStackTop - 0x200;
    }
    // r15 is set first so that the registers agree with the offered PC. True means the hook
    // handled the block and set the next PC; false leaves the block to compiled code.
    bool Offer(std::uint32_t pc) {
        state.r[15] = pc;
        return TavroA32Window::ExecuteProductTopScreenHook(pc, state, guest.Memory(), &result, 100, &blocks, &dispatch);
    }
    // `blocks` is expected to be 1 after every handled call, although it is not cleared between
    // offers: the hook stores the count and does not add to it.
    void ExpectBranch(std::uint32_t pc, std::uint32_t detail) {
        EXPECT_EQ(result.kind, tavro::recomp::a32::kExitBranch);
        EXPECT_EQ(result.pc, pc);
        EXPECT_EQ(result.detail, detail);
        EXPECT_EQ(state.r[15], pc);
        EXPECT_EQ(blocks, 1u);
    }
    // The first four argument registers of the ARM calling convention, which carry the viewport
    // rectangles in the sequences below.
    std::array<std::uint32_t, 4> Arguments() const { return {state.r[0], state.r[1], state.r[2], state.r[3]}; }
};

// Switches off one condition at a time, memory first and then the profile, and restores it before
// the next, so each one alone is shown to stop the hook. Neither the observer nor the execution
// count may notice such an offer.
TEST_F(Dispatch, WithoutMemoryOrOutsideTheProfileEveryPcGoesToCompiledCode) {
    for (std::uint32_t pc : {kGameOver, 0x300520u, 0x41DDC8u, 0x123456u}) {
        dispatch.memory = nullptr;
        EXPECT_FALSE(Offer(pc)) << std::hex << pc;
        dispatch.memory = &guest.Memory();
        dispatch.topScreenUiEnabled = false;
        EXPECT_FALSE(Offer(pc)) << std::hex << pc;
        dispatch.topScreenUiEnabled = true;
    }
    EXPECT_TRUE(gObserved.empty());
    // A PC outside the source-port list is left alone in the profile too.
    EXPECT_FALSE(Offer(0x41E9A4));
    EXPECT_EQ(dispatch.sourcePortExecutions, 0u);
}

// The arm lasts for exactly one call. A match suppresses that single observation, while a
// different PC, an unhandled PC or absent memory uses the arm up without suppressing anything
// later.
TEST_F(Dispatch, AnObserverSkipArmedAtOnePcIsConsumedByTheNextCallWhateverItsPc) {
    dispatch.observerSkipPc = 0x41DDC8;
    dispatch.observerSkipArmed = true;
    EXPECT_TRUE(Offer(0x442F38));
    EXPECT_FALSE(dispatch.observerSkipArmed);
    // The arm named 0x41DDC8, so the call at 0x442F38 was observed as usual and still cleared it.
    EXPECT_EQ(gObserved, (std::vector<std::uint32_t>{0x442F38}));

    dispatch.observerSkipArmed = true;
    EXPECT_TRUE(Offer(0x41DDC8));
    EXPECT_EQ(gObserved.size(), 1u) << "the armed pc itself is not observed once";
    EXPECT_TRUE(Offer(0x41DDC8));
    EXPECT_EQ(gObserved.size(), 2u);
    // Three handled calls but two observations: the skip silences the observer and does not stop
    // the block or its count.
    EXPECT_EQ(dispatch.sourcePortExecutions, 3u);

    // A call that handles nothing consumes the arm too: the armed pc offered after it is observed.
    dispatch.observerSkipArmed = true;
    EXPECT_FALSE(Offer(0x123456));
    EXPECT_FALSE(dispatch.observerSkipArmed);
    EXPECT_TRUE(Offer(0x41DDC8));
    EXPECT_EQ(gObserved.size(), 3u);
    // So does a call while memory is absent.
    dispatch.observerSkipArmed = true;
    dispatch.memory = nullptr;
    EXPECT_FALSE(Offer(0x41DDC8));
    EXPECT_FALSE(dispatch.observerSkipArmed);
    dispatch.memory = &guest.Memory();
    EXPECT_TRUE(Offer(0x41DDC8));
    EXPECT_EQ(gObserved.size(), 4u);
    // Only the two handled calls were added; the unlisted PC and the call without memory are not
    // counted.
    EXPECT_EQ(dispatch.sourcePortExecutions, 5u);

    // A PC list that lacks the pc keeps the observer out.
    const std::vector<std::uint32_t> listed{0x300520};
    // With this list at its default both PCs above were observed. Once it names only 0x300520, the
    // block at 0x41DDC8 still runs but is not reported.
    dispatch.observedPcs = listed;
    EXPECT_TRUE(Offer(0x41DDC8));
    EXPECT_EQ(gObserved.size(), 4u);
}

// A game-over presentation whose route already stands at the auxiliary draw.
void PrepareGameOver(DispatchMemory& guest, NativeCandidateDispatchState& dispatch) {
    guest.Scene(3, 2, 5);
    dispatch.rendererVisibilityRoute.fade_step = 24;
    dispatch.rendererVisibilityRoute.delay_calls = 60;
}

// The same PC is offered five times. Each intermediate branch puts the hook PC in LR, so the
// called routine returns to the hook and the next step follows: reduced viewport, auxiliary draw,
// the title's own draw, full viewport, return. The entry arguments and return address are kept
// across the calls and put back at the end.
TEST_F(Dispatch, TheGameOverSequenceFramesTheTitlesDrawBetweenTwoViewports) {
    PrepareGameOver(guest, dispatch);
    guest.Put<std::uint32_t>(0x50672C, 7);  // an items page word the suppression clears and restores
    state.r[0] = kController;
    state.r[1] = 11;
    state.r[2] = 12;
    state.r[3] = 13;
    // The original return address. The steps overwrite LR with the hook PC, so the last one can
    // return here only if the first saved it.
    state.r[14] = 0x300548;

    ASSERT_TRUE(Offer(kGameOver));
    ExpectBranch(0x2FEABC, kGameOver);
    EXPECT_EQ(Arguments(), (std::array<std::uint32_t, 4>{0, 40, 480, 320}));
    EXPECT_EQ(state.r[14], kGameOver);
    EXPECT_EQ(guest.Get32(0x50672C), 0u) << "children suppressed during the auxiliary draw";

    // The second step calls the auxiliary draw while the children are still suppressed.
    ASSERT_TRUE(Offer(kGameOver));
    ExpectBranch(0x41EC50, kGameOver);

    // The title's own routine runs with the entry arguments (no title module here, so it is not taken).
    Offer(kGameOver);
    // Three things must hold before the title's routine runs: its arguments are back in place of
    // the viewport's, the suppressed word is 7 again, and LR leads back to the hook so the closing
    // viewport is not missed.
    EXPECT_EQ(Arguments(), (std::array<std::uint32_t, 4>{kController, 11, 12, 13}));
    EXPECT_EQ(state.r[14], kGameOver);
    EXPECT_EQ(guest.Get32(0x50672C), 7u);
    EXPECT_EQ(dispatch.gameOverStep, 3u);

    ASSERT_TRUE(Offer(kGameOver));
    ExpectBranch(0x2FEABC, kGameOver);
    EXPECT_EQ(Arguments(), (std::array<std::uint32_t, 4>{0, 0, 480, 400}));

    ASSERT_TRUE(Offer(kGameOver));
    // The last step branches to the saved caller and restores LR too, so the caller sees the
    // registers of an ordinary return.
    ExpectBranch(0x300548, kGameOver);
    EXPECT_EQ(state.r[14], 0x300548u);
    EXPECT_EQ(Arguments(), (std::array<std::uint32_t, 4>{kController, 11, 12, 13}));
    // Back at 0, so the next offer starts a new sequence.
    EXPECT_EQ(dispatch.gameOverStep, 0u);
}

// With this scene the route does not reach the auxiliary draw, so no viewport is framed and r0
// still holds the title's argument. The return value is not checked, because no title module takes
// the call here.
TEST_F(Dispatch, OutsideTheAuxiliaryRouteTheTitlesDrawRunsAndTheStepStays) {
    guest.Scene(3, 0, 0);
    state.r[0] = kController;
    Offer(kGameOver);
    EXPECT_EQ(dispatch.gameOverStep, 0u);
    EXPECT_EQ(state.r[0], kController);
}

// Builds its own memory for each case because writability is chosen at construction. The first
// case fails on reading the scene; the other two have a readable scene but data that cannot be
// written, at the step that suppresses the children and at the step that restores them.
TEST(DispatchGameOver, EachFailureEndsTheRunWithItsPrefix) {
    struct Case {
        const char* prefix;
        bool dataWritable;
        bool scene;
        std::uint32_t step;
    };
    const Case cases[] = {
        {"TopScreen GameOver prepare: ", true, false, 0},
        {"TopScreen GameOver auxiliary draw: ", false, true, 0},
        {"TopScreen GameOver restore: ", false, true, 2},
    };
    for (const Case& c : cases) {
        DispatchMemory guest(c.dataWritable);
        NativeCandidateDispatchState dispatch;
        dispatch.memory = &guest.Memory();
        dispatch.topScreenUiEnabled = true;
        dispatch.sourcePortPcs = {kGameOver};
        if (c.scene) PrepareGameOver(guest, dispatch);
        if (!c.scene) guest.Put<std::uint32_t>(0x5043E0, 0x20000000);  // a scene pointer that cannot be read
        dispatch.gameOverStep = c.step;
        // The restore case begins at step 2 and so skips the earlier steps; the child state is
        // therefore filled in by hand.
        dispatch.gameOverChildState.flags = 0x3F;
        GuestState state{};
        state.r[0] = kController;
        ExecutionResult result{};
        try {
            // A null block counter is accepted here, unlike in Offer, which passes a real one.
            TavroA32Window::ExecuteProductTopScreenHook(kGameOver, state, guest.Memory(), &result, 100, nullptr,
                                                        &dispatch);
            ADD_FAILURE() << c.prefix << " did not throw";
        } catch (const std::runtime_error& error) {
            // rfind with position 0 looks for the prefix only at the start of the message.
            EXPECT_EQ(std::string(error.what()).rfind(c.prefix, 0), 0u) << error.what();
            EXPECT_GT(std::string(error.what()).size(), std::string(c.prefix).size()) << "the error follows";
        }
    }
}

// Calls the block function directly, past the PC list, the observer and the game-over sequence, so
// blocks outside SetUp's list can be run.
struct SourcePort : Dispatch {
    bool Run(std::uint32_t pc) {
        state.r[15] = pc;
        return TavroA32Window::ExecuteTopScreenUiSourcePortBlock(pc, state, dispatch, &result, &blocks);
    }
};

TEST_F(SourcePort, FixedBlocksCallSkipRedirectOrReturn) {
    // Call enters the target with LR at pc + 4. Skip goes to pc + 4 with LR there too, as if the
    // call had been made and had returned. Next jumps with LR unchanged, Return goes to the
    // caller's LR, and Declined leaves the block to the title.
    enum class Kind { Call, Skip, Next, Return, Declined };
    struct Case {
        const char* what;
        std::uint32_t pc;
        std::uint8_t sceneMode;  // 0xFF: no scene
        std::uint32_t systemWord;
        std::uint32_t touchWord;
        Kind kind;
        std::uint32_t target;
    };
    const Case cases[] = {
        {"ordinary scene calls the map", 0x300520, 0, 0, 0, Kind::Call, 0x4228E4},
        {"scene mode 5 skips the map", 0x300520, 5, 0, 0, Kind::Skip, 0},
        {"scene mode 7 skips the map", 0x300520, 7, 0, 0, Kind::Skip, 0},
        {"scene mode 7 does not skip the first HUD call", 0x30052C, 7, 0, 0, Kind::Call, 0x42CB54},
        {"scene mode 5 skips the first HUD call", 0x30052C, 5, 0, 0, Kind::Skip, 0},
        {"second HUD call", 0x300550, 0xFF, 0, 0, Kind::Call, 0x42CBCC},
        {"routed command goes on to the command routine", 0x41952C, 0xFF, 0, 0, Kind::Call, 0x300240},
        {"no route skips the route call", 0x419874, 0xFF, 0, 0, Kind::Skip, 0},
        {"lower-screen skip", 0x41DDC8, 0xFF, 0, 0, Kind::Next, 0x41DEC8},
        {"touch button drawn", 0x41EAE0, 0xFF, 0, 0, Kind::Call, 0x42DDA8},
        {"touch button hidden", 0x41EAE0, 0xFF, 0, 12, Kind::Next, 0x41EAE4},
        {"System page open jumps over the tab draw", 0x41EB40, 0xFF, 1, 0, Kind::Next, 0x41EC10},
        {"no page open leaves the tab draw", 0x41EB40, 0xFF, 0, 0, Kind::Declined, 0},
        {"quest draw with a tab open returns", 0x42B9F4, 0xFF, 1, 0, Kind::Return, 0},
        {"quest draw without a tab runs", 0x42B9F4, 0xFF, 0, 0, Kind::Declined, 0},
        {"r0 cleared", 0x42E644, 0xFF, 0, 0, Kind::Next, 0x42E648},
        {"compare contract", 0x42EC2C, 0xFF, 0, 0, Kind::Next, 0x42F294},
        {"returns to its caller", 0x442F38, 0xFF, 0, 0, Kind::Return, 0},
        {"camera normal at zoom 100", 0x23A930, 0xFF, 0, 0, Kind::Declined, 0},
        {"field of view not owned", 0x478EB8, 0xFF, 0, 0, Kind::Declined, 0},
        {"free camera off", 0x2D84C4, 0xFF, 0, 0, Kind::Declined, 0},
        {"no such block", 0x123450, 0xFF, 0, 0, Kind::Declined, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchMemory fresh;
        // Resets routes and sequence steps, so no case depends on the one before it. The memory
        // pointer is cleared as well and has to be set again before the block runs.
        dispatch = {};
        dispatch.memory = &fresh.Memory();
        if (c.sceneMode != 0xFF) fresh.Scene(c.sceneMode);
        fresh.Put<std::uint32_t>(0x50A530, c.systemWord);
        fresh.Put<std::uint32_t>(0x50AF68, c.touchWord);
        state = {};
        state.r[13] = DispatchMemory::kStackTop - 0x200;
        state.r[1] = 0xCAFE0000;
        // A return address that no case uses as its target or as pc + 4, so an untouched LR and a
        // return to the caller can both be recognized.
        state.r[14] = 0x1000;
        result = {};
        blocks = 0;
        const bool handled = Run(c.pc);
        // A declined block is checked only for its answer; the result and counter checks below
        // apply to handled blocks.
        if (c.kind == Kind::Declined) {
            EXPECT_FALSE(handled);
            continue;
        }
        ASSERT_TRUE(handled);
        EXPECT_EQ(blocks, 1u);
        EXPECT_EQ(result.detail, c.pc);
        switch (c.kind) {
        case Kind::Call:
            EXPECT_EQ(state.r[15], c.target);
            EXPECT_EQ(state.r[14], c.pc + 4);
            break;
        case Kind::Skip:
            EXPECT_EQ(state.r[15], c.pc + 4);
            EXPECT_EQ(state.r[14], c.pc + 4);
            break;
        case Kind::Next:
            EXPECT_EQ(state.r[15], c.target);
            EXPECT_EQ(state.r[14], 0x1000u) << "LR untouched";
            break;
        case Kind::Return:
            EXPECT_EQ(state.r[15], 0x1000u);
            break;
        case Kind::Declined:
            break;
        }
        // The branch target is given twice, in the result and in r15, and the two must agree for
        // every handled kind.
        EXPECT_EQ(result.pc, state.r[15]);
    }
}

// A decision that needs a call's outcome takes two offers. The first calls 0x4289DC with LR at the
// hook PC and moves to step 1; when the call returns, the same PC is offered again, the decision
// is made, the step goes back to 0 and execution continues at pc + 4.
TEST_F(SourcePort, TheTouchCoordinateDecisionWaitsForTheCallToReturn) {
    ASSERT_TRUE(Run(0x41E984));
    EXPECT_EQ(state.r[15], 0x4289DCu);
    EXPECT_EQ(state.r[14], 0x41E984u) << "the hook pc is offered again";
    EXPECT_EQ(dispatch.touchCoordinateStep, 1u);
    ASSERT_TRUE(Run(0x41E984));
    EXPECT_EQ(state.r[15], 0x41E988u);
    EXPECT_EQ(dispatch.touchCoordinateStep, 0u);
}

TEST_F(SourcePort, TheAlternateViewportSequenceFramesItsCallOnlyOnTheAlternatePath) {
    // Off the alternate path: one plain call.
    ASSERT_TRUE(Run(0x419850));
    EXPECT_EQ(state.r[15], 0x41D1A8u);
    EXPECT_EQ(state.r[14], 0x419854u);
    EXPECT_EQ(dispatch.alternateViewportStep, 0u);

    // The closing step sets the full viewport and returns after the block.
    dispatch.alternateViewportStep = 2;
    // Step 2 and the saved r0 are set by hand to enter at the closing step without playing the
    // earlier ones. Both must be 0 afterwards, or a later sequence would start from leftovers.
    dispatch.alternateViewportSavedR0 = 9;
    ASSERT_TRUE(Run(0x419850));
    EXPECT_EQ(state.r[15], 0x2FEABCu);
    // LR is pc + 4 here and not the hook PC: this is the last call, so the viewport routine
    // returns past the block.
    EXPECT_EQ(state.r[14], 0x419854u);
    EXPECT_EQ(Arguments(), (std::array<std::uint32_t, 4>{0, 0, 480, 400}));
    EXPECT_EQ(dispatch.alternateViewportStep, 0u);
    EXPECT_EQ(dispatch.alternateViewportSavedR0, 0u);
}

// The first two steps return to the hook PC and the closing one to pc + 4. Without an active route
// the same block is a single plain call of the edge draw, with no viewport around it.
TEST_F(SourcePort, ThePauseEdgeSequenceFramesTheEdgeDrawWhileTheRouteIsActive) {
    dispatch.pauseRoute = {0, 1, 900};  // a transition running: the route is active
    ASSERT_TRUE(Run(0x419838));
    EXPECT_EQ(state.r[15], 0x2FEABCu);
    EXPECT_EQ(state.r[14], 0x419838u);
    EXPECT_EQ(Arguments(), (std::array<std::uint32_t, 4>{0, 40, 480, 320}));
    ASSERT_TRUE(Run(0x419838));
    EXPECT_EQ(state.r[15], 0x41F308u);
    EXPECT_EQ(state.r[14], 0x419838u);
    // The closing step: the full viewport only in scene mode 5, else the block is skipped.
    guest.Scene(5);
    ASSERT_TRUE(Run(0x419838));
    EXPECT_EQ(state.r[15], 0x2FEABCu);
    EXPECT_EQ(state.r[14], 0x41983Cu);
    EXPECT_EQ(Arguments(), (std::array<std::uint32_t, 4>{0, 0, 480, 400}));
    EXPECT_EQ(dispatch.pauseEdgeStep, 0u);

    // Clearing the route takes the plain path: one offer, LR at pc + 4 and the step still 0.
    dispatch.pauseRoute = {};
    guest.Scene(0);
    ASSERT_TRUE(Run(0x419838));
    EXPECT_EQ(state.r[15], 0x41F308u);
    EXPECT_EQ(state.r[14], 0x41983Cu);
    EXPECT_EQ(dispatch.pauseEdgeStep, 0u);
}

// Starts at step 1 and follows the rest: the reduced viewport, one draw for each renderer that
// exists, the full viewport, then on to pc + 4. The second renderer pointer is 0, so its draw is
// passed over within a single offer.
TEST_F(SourcePort, ThePauseControllerSequenceDrawsEachVisibleAlternateRendererBetweenTwoViewports) {
    constexpr std::uint32_t kRenderer = DispatchMemory::kHeap + 0x800;
    guest.Put<std::uint32_t>(0x5C4CD8, kRenderer);
    guest.Put<std::uint32_t>(0x5C4CE0, 0);
    // Marks the renderer as visible; only visible ones are collected for drawing.
    guest.Put<std::uint8_t>(kRenderer + 0x6C, 1);
    dispatch.pauseControllerStep = 1;
    ASSERT_TRUE(Run(0x41988C));
    EXPECT_EQ(state.r[15], 0x2FEABCu);
    EXPECT_EQ(Arguments(), (std::array<std::uint32_t, 4>{0, 40, 480, 320}));
    // The renderers are collected together with the first viewport and kept in the dispatch state,
    // since the later steps are separate offers.
    EXPECT_EQ(dispatch.alternateRenderers, (std::array<std::uint32_t, 2>{kRenderer, 0}));
    ASSERT_TRUE(Run(0x41988C));
    EXPECT_EQ(state.r[15], 0x2F1280u);
    EXPECT_EQ(state.r[0], kRenderer);
    EXPECT_EQ(state.r[14], 0x41988Cu);
    // No second renderer: straight on to the closing viewport.
    ASSERT_TRUE(Run(0x41988C));
    EXPECT_EQ(state.r[15], 0x2FEABCu);
    EXPECT_EQ(Arguments(), (std::array<std::uint32_t, 4>{0, 0, 480, 400}));
    EXPECT_EQ(dispatch.pauseControllerStep, 5u);
    ASSERT_TRUE(Run(0x41988C));
    EXPECT_EQ(state.r[15], 0x419890u);
    EXPECT_EQ(state.r[14], 0x419890u);
    EXPECT_EQ(dispatch.pauseControllerStep, 0u);
    // Cleared on leaving, so the next sequence does not draw the renderers collected for this one.
    EXPECT_EQ(dispatch.alternateRenderers, (std::array<std::uint32_t, 2>{0, 0}));
}

TEST_F(SourcePort, WithTheRouteActiveThePauseCommandIsRoutedAndTheRouteCallMade) {
    // With the route active the pause command is routed before the command routine runs.
    dispatch.pauseRoute = {0, 1, 900};
    state.r[1] = 0x401;
    ASSERT_TRUE(Run(0x4198B0));
    // The expected command comes from the same resolver, so this checks that the hook applies the
    // routing and not which command results.
    EXPECT_EQ(state.r[1], TavroNativeGame::ResolveTopScreenPauseRoutedCommand(0x401, true));
    EXPECT_EQ(state.r[15], 0x300240u);
    EXPECT_EQ(state.r[14], 0x4198B4u);
    // Set again so the second block starts from the same active route, whatever the first block
    // did to it.
    dispatch.pauseRoute = {0, 1, 900};
    ASSERT_TRUE(Run(0x419874));
    EXPECT_EQ(state.r[15], 0x41C500u);
}

// Enters at 0x2D84C8, the second hook. The hook calls 0x2D06A0 with LR at 0x2D84C4, so the first
// hook's address is offered when that call returns and the later phases continue there.
TEST_F(SourcePort, TheFreeCameraTakesOverAtTheSecondCameraHookWithoutSavingRegisters) {
    constexpr std::uint32_t kPlay = DispatchMemory::kHeap + 0x4000;
    constexpr std::uint32_t kCamera = kPlay + 0x364;  // the play state's main camera
    constexpr std::uint32_t kPlayer = DispatchMemory::kHeap + 0x8000;
    // Links the camera to its play state and player, so the hook can find both from the camera
    // address in r1.
    guest.Put<std::uint32_t>(kCamera + 0xD4, kPlay);
    guest.Put<std::uint32_t>(kCamera + 0xD8, kPlayer);
    guest.Put<std::uint16_t>(kCamera + 0x188, 7);
    dispatch.freeCamera.state.enabled = 1;
    dispatch.freeCameraAxes.Observe({0x4000, 0, false});
    const std::uint32_t sp = DispatchMemory::kStackTop - 0x400;
    // Every register gets its own value, so one that is overwritten by mistake shows up; r4 must
    // still be 0x104 afterwards.
    for (std::uint32_t i = 0; i < 16; ++i) state.r[i] = 0x100 + i;
    state.r[0] = DispatchMemory::kHeap + 0x100;
    state.r[1] = kCamera;
    state.r[13] = sp;
    std::array<std::uint32_t, 9> stackBefore{};
    // Records the 36 bytes just below sp, where nine saved words would go. They are compared after
    // the hook to show that nothing was saved there.
    for (std::uint32_t i = 0; i < 9; ++i) stackBefore[i] = guest.Get32(sp - 36 + 4 * i);

    ASSERT_TRUE(Run(0x2D84C8));
    EXPECT_EQ(state.r[15], 0x2D06A0u);
    EXPECT_EQ(state.r[14], 0x2D84C4u);
    EXPECT_EQ(state.r[0], kCamera);
    EXPECT_EQ(state.r[1], 0u);
    // The called routine gets a stack 256 bytes lower, which keeps its pushes off the caller's
    // saved registers at sp.
    EXPECT_EQ(state.r[13], sp - 256) << "the work stack lies below the caller's";
    EXPECT_EQ(state.r[4], 0x104u);
    EXPECT_EQ(dispatch.freeCamera.scratch_top, sp) << "the registers stay where the caller saved them";
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(guest.Get32(sp - 36 + 4 * i), stackBefore[i]) << i;
    EXPECT_EQ(dispatch.freeCameraBegins, 1u);
    EXPECT_EQ(dispatch.freeCameraApplications, 1u);
    EXPECT_EQ(dispatch.freeCameraApplied, 1u);
    EXPECT_FALSE(dispatch.cameraFovOwner.owned) << "the field-of-view check belongs to the first hook";
}

// Enters at phase 2 with a prepared save area: eight words for r4 to r11 and then a return
// address. The finish reloads the eight registers, continues at the saved address and releases 8 *
// 4 + 4 = 36 bytes, which is 0x24.
TEST_F(SourcePort, WithoutACollisionObjectTheFreeCameraFinishesAtItsSecondPhase) {
    const std::uint32_t save = DispatchMemory::kStackTop - 0x400;
    for (std::uint32_t i = 0; i < 8; ++i) guest.Put<std::uint32_t>(save + 4 * i, 0x40 + i);
    guest.Put<std::uint32_t>(save + 32, 0x2D8500);
    auto& camera = dispatch.freeCamera;
    camera.state.enabled = 1;
    camera.state.active = 1;
    camera.phase = 2;
    camera.camera = DispatchMemory::kHeap + 0x4364;
    camera.play = DispatchMemory::kHeap + 0x4000;
    // A player address of 0 stands for the absent collision object, so the finish comes without
    // another guest call.
    camera.player = 0;
    camera.scratch_top = save;
    camera.scratch = save - 256;
    state.r[13] = save - 256;
    ASSERT_TRUE(Run(0x2D84C4));
    EXPECT_EQ(state.r[15], 0x2D8500u) << "no call of the collision routine";
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(state.r[4 + i], 0x40 + i);
    EXPECT_EQ(state.r[13], save + 0x24);
    EXPECT_EQ(camera.phase, 0u);
    EXPECT_EQ(dispatch.freeCameraApplied, 1u);
}

TEST_F(SourcePort, AFailedGuestReadDeclinesTheBlock) {
    // The pause words cannot be read: every block that needs them lets the title's block run.
    DispatchMemory empty;
    NativeCandidateDispatchState bare;
    // A memory object with nothing mapped, so every guest read through it fails.
    TavroNativeGame::NativeA32Memory nothing;
    bare.memory = &nothing;
    for (std::uint32_t pc : {0x300520u, 0x30052Cu, 0x300538u, 0x300544u, 0x41952Cu, 0x419874u, 0x41EB40u, 0x41EAE0u}) {
        state.r[15] = pc;
        EXPECT_FALSE(TavroA32Window::ExecuteTopScreenUiSourcePortBlock(pc, state, bare, &result, &blocks))
            << std::hex << pc;
    }
    // This block reports a failed read as an error where those above decline. EXPECT_THROW does
    // not show the message, so the call is repeated below to check its prefix.
    EXPECT_THROW(TavroA32Window::ExecuteTopScreenUiSourcePortBlock(0x42B9F4, state, bare, &result, &blocks),
                 std::runtime_error);
    try {
        TavroA32Window::ExecuteTopScreenUiSourcePortBlock(0x42B9F4, state, bare, &result, &blocks);
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()).rfind("TopScreen Quest draw gate: ", 0), 0u) << error.what();
    }
}

TEST_F(SourcePort, TheCompareContractSetsZAndClearsNKeepingTheRest) {
    // The start values cover both flags clear, N with C, N with V, and all four set. The block
    // must force Z on and N off from each of them, while C, V and the bits below stay as they
    // were.
    for (std::uint32_t cpsr : {0x00000010u, 0xA000001Fu, 0x90000010u, 0xF80F0013u}) {
        state.cpsr = cpsr;
        ASSERT_TRUE(Run(0x42EC2C));
        const std::uint32_t kept = ~(tavro::recomp::a32::kCpsrN | tavro::recomp::a32::kCpsrZ);
        EXPECT_EQ(state.cpsr & kept, cpsr & kept) << std::hex << cpsr;
        EXPECT_EQ(state.cpsr & tavro::recomp::a32::kCpsrZ, tavro::recomp::a32::kCpsrZ);
        EXPECT_EQ(state.cpsr & tavro::recomp::a32::kCpsrN, 0u);
    }
}

struct CompareCase {
    std::uint32_t a;
    std::uint32_t b;
    std::uint32_t before;
    std::uint32_t after;  // NZCV as qemu-arm's `cmp a, b` leaves them
};

// The expected flags are recorded results and are not worked out here, so the test does not repeat
// the arithmetic it checks.
constexpr CompareCase kCompareCases[] = {
#include "../../fixtures/session/contract_flags.inc"
};

constexpr std::uint32_t kNzcv = 0xF0000000u;

// The block takes the place of a guest compare: it loads one operand from the player and the other
// from the word at 0x2E2A6C, leaves them in r0 and r1, sets NZCV, stores the first operand on the
// stack and goes on at 0x2E2A04.
TEST_F(SourcePort, TheCompositionPrefixComparesAsTheGuestsCmp) {
    constexpr std::uint32_t kPlayer = DispatchMemory::kHeap + 0x1000;
    for (const CompareCase& c : kCompareCases) {
        guest.Put<std::uint32_t>(0x2E2A6C, c.b);
        guest.Put<std::uint32_t>(kPlayer + 0x7F38, c.a);
        state = {};
        state.r[4] = kPlayer;
        state.r[13] = DispatchMemory::kStackTop - 0x400;
        // The low bits hold a known pattern, so a compare that rewrote more than the four flags
        // would be noticed.
        state.cpsr = c.before | 0x1F;
        ASSERT_TRUE(Run(0x2E278C));
        EXPECT_EQ(state.cpsr & kNzcv, c.after) << std::hex << c.a << " " << c.b << " " << c.before;
        EXPECT_EQ(state.cpsr & ~kNzcv, 0x1Fu);
        EXPECT_EQ(state.r[0], c.a);
        EXPECT_EQ(state.r[1], c.b);
        EXPECT_EQ(state.r[15], 0x2E2A04u);
        EXPECT_EQ(guest.Get32(state.r[13] + 0x1E8), c.a);
    }
}

TEST_F(SourcePort, TheCameraNormalComparesTheSignedHalfwordAndThenR9AsTheGuestsCmp) {
    constexpr std::uint32_t kCamera = DispatchMemory::kHeap + 0x2000;
    // An active zoom other than 100 is needed; at 100 the block declines, as the table above
    // shows.
    dispatch.freeCamera.state.zoom_active = true;
    dispatch.freeCamera.state.zoom_percent = 110;
    // Finds the recorded flags for a compare with 0. A value without a recorded row fails the
    // test, so the 0 returned then cannot pass for an expected result.
    const auto flagsAgainstZero = [](std::uint32_t a, std::uint32_t before) {
        for (const CompareCase& c : kCompareCases) {
            if (c.a == a && c.b == 0 && c.before == before) return c.after;
        }
        ADD_FAILURE() << "no recorded compare of " << std::hex << a;
        return 0u;
    };
    for (const CompareCase& c : kCompareCases) {
        if (c.b != 0) continue;
        const auto half = static_cast<std::uint16_t>(c.a);
        // Keeps only values that survive being stored as a halfword and sign-extended: 0xFFFF8000
        // comes back unchanged, while 0x80000000 would come back as 0 and is passed over.
        if (static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(half))) != c.a) continue;
        for (std::uint32_t r9 : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
            guest.Put<std::uint16_t>(kCamera + 0x2A, half);
            state = {};
            state.r[4] = kCamera + 0x100;
            state.r[5] = kCamera;
            state.r[9] = r9;
            state.r[13] = DispatchMemory::kStackTop - 0x400;
            state.cpsr = c.before;
            ASSERT_TRUE(Run(0x23A930));
            EXPECT_EQ(state.r[0], c.a);
            const bool positive = static_cast<std::int16_t>(half) > 0;
            // The flags belong to whichever compare ran last. A halfword of 1 is positive, so r9
            // is compared next: r9 = 0 goes to 0x23A974 and r9 = 1 to 0x23A94C. A halfword of 0 or
            // below ends at 0x23A94C with the flags of the first compare, whatever r9 holds.
            EXPECT_EQ(state.cpsr & kNzcv, positive ? flagsAgainstZero(r9, c.before) : c.after) << std::hex << c.a;
            EXPECT_EQ(state.r[15], positive && r9 == 0 ? 0x23A974u : 0x23A94Cu);
        }
    }
    // 48 executions, four r9 values for each of 12 qualifying rows. The fixed count also fails the
    // test if the recorded table loses rows and the loop passes over them silently.
    EXPECT_EQ(dispatch.cameraNormalExecutions, 6u * 4u * 2u);
}

}  // namespace
