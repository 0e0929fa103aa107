// The block-entry observer's own concerns: what it leaves alone with nothing set, the observable-exit
// gates, the frame-pacing failure, the input latch at the guest's copy point and the pause hooks.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "lifecycle_bridge_fixture.h"
#include "tavro_native/hooks/topscreen_velluna_text_runtime.h"
#include "tavro_test/guest_hook_memory.h"
#include "native_dispatch_test_memory.h"
#include "tavro_native/hooks/object_bank_extension.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/launcher/harness/native_frame_rate_policy.h"
#include "tavro_native/session/native_candidate_dispatch_state.h"
#include "tavro_native/session/tavro_native_a32_projection_policy.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"
#include "tavro_test/sparse_memory_bus.h"

namespace {

using tavro::recomp::a32::GuestState;
using TavroA32Window::NativeWidescreenProjectionState;
using tavro_test::DispatchMemory;

// GoogleTest builds a new fixture for each test, so each one starts from a default observer and
// zeroed registers. Within a test both persist from one Enter to the next, which the multi-step
// tests below rely on.
struct Observer : ::testing::Test {
    DispatchMemory guest;
    NativeWidescreenProjectionState observer;
    GuestState state{};

    // The policy takes the pc both as an argument and inside the register file, so r15 is written
    // first to keep the two in agreement.
    void Enter(std::uint32_t pc) {
        state.r[15] = pc;
        TavroA32Window::ApplyNativeWidescreenProjectionPolicy(pc, state, guest.Memory(), &observer);
    }
};

TEST_F(Observer, WithNothingSetNoHookAddressChangesTheGuest) {
    // Several of these addresses, such as 0x41E988, 0x2FBC50 and 0x41EC50, do act in later tests
    // once their state is set. Silence here therefore comes from the missing state, not from a
    // wrong address.
    const std::uint32_t pcs[] = {0x2D2504, 0x2D2674, 0x41E988, 0x419830, 0x30055C, 0x2E2CD0, 0x1E1B54,
                                 0x2FBC50, 0x2E6CD4, 0x300588, 0x311364, 0x2FEABC, 0x41EC50, 0x3FD27C,
                                 0x417014, 0x3FD3B8, 0x3FD3A8, 0x2D84C4, 0x23A930, 0x42B9F4, 0x123450};
    for (std::uint32_t pc : pcs) {
        // Sixteen different non-zero values, 0x1000 up to 0x10000, so a cleared, overwritten or
        // swapped register shows in the comparison.
        for (std::uint32_t i = 0; i < 16; ++i) state.r[i] = 0x1000 * (i + 1);
        // This is the return address under which 0x2FBC50 counts a pause projection, so the caller
        // check cannot be what keeps that hook quiet.
        state.r[14] = 0x41EB2C;
        state.r[15] = pc;
        // The copy is taken after r15 is set; otherwise Enter's own write of the pc would count as
        // a difference.
        const GuestState before = state;
        Enter(pc);
        // Only the first kHashedBytes bytes are compared, so a change to anything stored after
        // them would not fail here.
        EXPECT_EQ(std::memcmp(&before, &state, GuestState::kHashedBytes), 0) << std::hex << pc;
    }
    // The counters accumulate across the loop, so one check afterwards covers all 21 addresses.
    EXPECT_EQ(observer.pauseTargetCommands + observer.pauseProjectionCalls + observer.pauseChildSuppressions, 0u);
}

TEST_F(Observer, ObservableExitGates) {
    TavroNativeGame::TopScreenExtendedInputFrame frame;
    // topScreen and zoom are written into the observer, module is passed as the gate's last
    // argument, and open is the expected answer.
    struct Case {
        const char* what;
        std::uint32_t pc;
        bool topScreen;
        std::uint8_t zoom;
        bool module;
        bool open;
    };
    // Taking the first entry of each runtime's own list keeps the rows valid when hook addresses
    // move. It needs both lists to be non-empty.
    const std::uint32_t gameplayPc = TavroNativeGame::TopScreenGameplayRuntime::HookPcs().front();
    const std::uint32_t objectBankPc = TavroNativeGame::ObjectBankExtension::HookPcs().front();
    // Rows that share a pc differ in one input, so the flip has one cause: the profile for
    // 0x2D84C4, zoom 100 against 110 for 0x23A930, and the module flag for 0x41DDC8.
    const Case cases[] = {
        {"camera update outside the profile", 0x2D84C4, false, 100, true, false},
        {"camera update in the profile", 0x2D84C4, true, 100, true, true},
        {"camera normal at zoom 100", 0x23A930, true, 100, true, false},
        {"camera normal at zoom 110", 0x23A930, true, 110, true, true},
        {"gameplay hook without its runtime", gameplayPc, true, 100, true, false},
        {"object bank hook without its runtime", objectBankPc, true, 100, true, false},
        {"title module not executing", 0x41DDC8, true, 100, false, false},
        {"a pc in no hook list", 0x41DDC8, true, 100, true, true},
    };
    for (const Case& c : cases) {
        // One observer serves all rows, so both fields are written every time and no row inherits
        // a setting from the one before.
        observer.topScreenActive = c.topScreen;
        observer.topScreenConfig.camera_zoom_percent = c.zoom;
        EXPECT_EQ(TavroA32Window::ObservableExitGatesOpen(observer, c.pc, state, c.module), c.open) << c.what;
    }
    // The item-dispatch gate wants the input frame, the runtime and memory.
    TavroNativeGame::TopScreenItemDispatchRuntime items;
    // The frame and the memory are supplied and the runtime is left null, so the closed gate below
    // can be put down to the missing runtime.
    observer.extendedInputFrame = &frame;
    observer.itemDispatch = nullptr;
    observer.memory = &guest.Memory();
    bool anyEntry = false;
    // The entry is searched for rather than hard-coded. The step of 4 follows the width of A32
    // instructions, and the scan stops at the first hit, so one entry is tested, not the whole
    // list.
    for (std::uint32_t pc = 0x100000; pc < 0x4C0000 && !anyEntry; pc += 4) {
        if (!TavroNativeGame::IsTopScreenItemDispatchEntry(pc)) continue;
        anyEntry = true;
        EXPECT_FALSE(TavroA32Window::ObservableExitGatesOpen(observer, pc, state, true)) << "null runtime";
    }
    // Without this check the test would pass with nothing tested if the range held no dispatch
    // entry.
    EXPECT_TRUE(anyEntry);
}

TEST_F(Observer, AnExitNeedsItsListAndTheWorkOfItsPc) {
    const std::uint32_t exits[] = {0x300520, 0x419830, 0x41E988};
    // The list is handed over as an array and a separate count, so the count has to be changed
    // together with the array.
    observer.observableExitPcs = exits;
    observer.observableExitCount = 3;
    // All three listed addresses pass the list check, but only this one is wanted on that alone.
    // The other two also need pending work, which this observer does not have.
    EXPECT_TRUE(TavroA32Window::ObservableExitWanted(observer, 0x300520));
    EXPECT_FALSE(TavroA32Window::ObservableExitWanted(observer, 0x300524)) << "not listed";
    EXPECT_FALSE(TavroA32Window::ObservableExitWanted(observer, 0x41E988)) << "no song text, no transaction";
    EXPECT_FALSE(TavroA32Window::ObservableExitWanted(observer, 0x419830)) << "no item description";
    // Without a compiled module the exit gates never open, so the call runs to its end.
    observer.extendedDiagnostics = true;
    // The one recorded lifecycle event is the evidence that the policy went on past the exit check
    // instead of returning early.
    Enter(0x41E968);
    EXPECT_EQ(observer.uiLifecycleEvents.Size(), 1u);
}

TEST_F(Observer, AFailedTimeScaleEndsTheRunBeforeTheGameStateIsTraced) {
    TavroNativeGame::NativeFrameRatePolicy policy(
        TavroNativeGame::ResolveNativeFrameRateContract(TavroNativeGame::GameplayTimingMode::Enhanced60, 0));
    observer.framePacing = &policy;
    observer.extendedDiagnostics = true;
    // Nothing is written to this bus, and r0 is zero, which gives the time-scale step nothing to
    // work with. The policy is called directly because Enter would pass the fixture's own memory.
    tavro_test::SparseMemoryBus bus;
    state.r[0] = 0;
    try {
        TavroA32Window::ApplyNativeWidescreenProjectionPolicy(0x417014, state, bus, &observer);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        // The message is a fixed prefix plus the policy's last error. The second check matters
        // because an empty error would still satisfy the equality.
        EXPECT_EQ(std::string(error.what()), "native frame-rate policy failed: " + policy.LastError());
        EXPECT_FALSE(policy.LastError().empty());
    }
    // Diagnostics are on, so an empty trace means that the exception came before the tracing step,
    // not that tracing was disabled.
    EXPECT_EQ(observer.gameStateEvents.Size(), 0u);
    EXPECT_EQ(observer.gameStateUpdateCalls, 0u);
}

// Adds the three things the copy point works with: the active profile, a latch to take from and a
// frame to fill. The observer holds plain pointers to the last two, which live as long as the
// fixture.
struct Latch : Observer {
    TavroA32Window::TopScreenInputLatch latch;
    TavroNativeGame::TopScreenExtendedInputFrame frame;

    void SetUp() override {
        observer.topScreenActive = true;
        observer.topScreenInputLatch = &latch;
        observer.extendedInputFrame = &frame;
        // Each prepared byte carries its own index, 0x10 for byte 0 up to 0x1F for byte 15, so a
        // byte copied to the wrong place is visible.
        for (std::uint8_t i = 0; i < 16; ++i) latch.preparedBytes[i] = static_cast<std::uint8_t>(0x10 + i);
    }
    // Compares the frame as raw bytes, which ties these tests to the layout of its first 16 bytes:
    // moving a field there changes the expected arrays.
    std::array<std::uint8_t, 16> Frame() const {
        std::array<std::uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), &frame, 16);
        return bytes;
    }
};

TEST_F(Latch, TheCopyPointHandsOverPressesOnceAndTheHeldBytesAsPrepared) {
    // Two ZR presses between two entries: the latch keeps a bit, not a count.
    latch.pressedButtons |= 1u << 15;
    latch.pressedButtons |= 1u << 15;
    // Four different bits are now set: 15, 10, 6 and 4. They come out as the four ones at bytes 0,
    // 6, 13 and 15. Bytes 1, 7 and 12 are press flags without a press and become 0, and the other
    // nine keep their prepared value, such as 0x1E at byte 14.
    latch.pressedButtons |= (1u << 10) | (1u << 4) | (1u << 6);
    Enter(0x41E988);
    EXPECT_EQ(Frame(), (std::array<std::uint8_t, 16>{1, 0, 0x12, 0x13, 0x14, 0x15, 1, 0, 0x18, 0x19, 0x1A, 0x1B, 0, 1,
                                                     0x1E, 1}));
    EXPECT_EQ(latch.pressedButtons, 0u);
    EXPECT_EQ(latch.latchUpdates, 1u);
    EXPECT_EQ(latch.zrPressUpdates, 1u);
    EXPECT_EQ(latch.zlPressUpdates, 0u);

    // Bit 14 lands in byte 1 while byte 0 falls back to 0: press flags are rewritten on each
    // handover, so a press lasts for one frame only.
    latch.pressedButtons = 1u << 14;
    Enter(0x41E988);
    EXPECT_EQ(Frame()[0], 0);
    EXPECT_EQ(Frame()[1], 1);
    EXPECT_EQ(latch.zlPressUpdates, 1u);
    EXPECT_EQ(latch.latchUpdates, 2u);

    // Outside the profile the copy point consumes nothing.
    observer.topScreenActive = false;
    // The press must stay in the latch here, since clearing it without filling a frame would lose
    // it.
    latch.pressedButtons = 1u << 15;
    Enter(0x41E988);
    EXPECT_EQ(latch.pressedButtons, 1u << 15);
    EXPECT_EQ(latch.latchUpdates, 2u);
}

// A fallback that finds no texture. It resets the output before returning false, so a caller
// cannot pick up pixels left from an earlier lookup.
class NoTextures final : public tavro::ui::UiTextureProvider {
public:
    bool Resolve(const tavro::ui::UiTextureIdentity&, tavro::ui::UiTexturePixels& pixels, std::string*) const override {
        pixels.Reset();
        return false;
    }
};

TEST(LatchDuringSongText, ABuildInFlightLeavesThePressesLatchedForTheNextEntry) {
    // A song text whose build has made its first guest call.
    tavro_test::GuestHookMemory guest;
    constexpr std::uint32_t kMessageSystem = tavro_test::GuestHookMemory::kHeapBase + 0x100;
    guest.Put32(0x3448C8, kMessageSystem);
    guest.Put32(kMessageSystem + 0xF3C, 1);
    // Entry 3 of a table of words, at 0x4D548C. The index has to match the song number given in
    // the geometry below.
    guest.Put32(0x4D5480 + 4 * 3, 0x10);
    NoTextures fallback;
    TavroNativeGame::TopScreenVellunaTextRuntime songText(guest.Memory(), fallback);
    TavroNativeGame::TopScreenVellunaGeometry geometry;
    geometry.valid = geometry.full = geometry.learned = true;
    geometry.song = 3;
    std::string error;
    ASSERT_TRUE(songText.Prepare(geometry, &error)) << error;
    GuestState hook{};
    hook.r[13] = tavro_test::GuestHookMemory::kStackTop - 0x100;
    hook.r[15] = 0x41E988;
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    // A single Execute starts the build and leaves it waiting on the guest. Busy is asserted
    // because the rest of the test means nothing if the build has already finished.
    ASSERT_TRUE(songText.Execute(hook, &result, &blocks));
    ASSERT_TRUE(songText.Busy());

    NativeWidescreenProjectionState observer;
    TavroA32Window::TopScreenInputLatch latch;
    TavroNativeGame::TopScreenExtendedInputFrame frame;
    observer.topScreenActive = true;
    observer.topScreenInputLatch = &latch;
    observer.extendedInputFrame = &frame;
    observer.songText = &songText;
    latch.pressedButtons = 1u << 15;
    // A separate register file from the one used to start the build, so the policy learns of the
    // build through the observer's songText pointer alone.
    GuestState state{};
    TavroA32Window::ApplyNativeWidescreenProjectionPolicy(0x41E988, state, guest.Memory(), &observer);
    EXPECT_EQ(latch.pressedButtons, 1u << 15);
    EXPECT_EQ(latch.latchUpdates, 0u);
    EXPECT_EQ(frame.zr_pressed, 0u);

    // Once the runtime is idle again the next entry hands the press over.
    songText.Reset();
    TavroA32Window::ApplyNativeWidescreenProjectionPolicy(0x41E988, state, guest.Memory(), &observer);
    EXPECT_EQ(latch.pressedButtons, 0u);
    EXPECT_EQ(latch.zrPressUpdates, 1u);
    EXPECT_EQ(frame.zr_pressed, 1u);
}

TEST_F(Latch, TheNativeSceneMustBeReadableOnceABridgeIsSet) {
    // No region is mapped here, so reads through it fail. Enter still passes the fixture's working
    // memory as the bus, which places the failure in the memory held by the observer and the
    // bridge.
    TavroNativeGame::NativeA32Memory nothing;
    TavroNativeGame::TavroNativeUiLifecycleBridge bridge(nothing);
    observer.uiBridge = &bridge;
    observer.memory = &nothing;
    try {
        Enter(0x41E988);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen copy latch: cannot read the native scene");
    }
}

// Sets what the pause hooks share. The bridge is left out, and the projection tests add their own.
struct PauseHooks : Observer {
    TavroNativeGame::TopScreenPauseRouteState route;

    void SetUp() override {
        observer.topScreenActive = true;
        observer.memory = &guest.Memory();
        observer.pauseRoute = &route;
    }
};

TEST_F(PauseHooks, AStoredPlanRewritesTheWordReadAndTheViewportOnce) {
    // The plan is filled in by hand, so the two consuming hooks are tested without the planning at
    // 0x300588. The four values differ in order to show the register order: y, x, height, width in
    // r0 to r3.
    observer.pauseTarget.field_offset = 56;
    observer.pauseTarget.viewport_y = 1;
    observer.pauseTarget.viewport_x = 2;
    observer.pauseTarget.viewport_height = 3;
    observer.pauseTarget.viewport_width = 4;
    observer.pauseTargetPending = true;
    observer.pauseTargetBase = DispatchMemory::kHeap + 0x100;
    guest.Put<std::uint32_t>(DispatchMemory::kHeap + 0x100 + 56, 0x401);

    state.r[1] = 7;
    // The first hook replaces the 7 with the word at base + 56 and must leave the plan pending,
    // because the viewport hook still needs it. The viewport hook then ends the plan, and the pair
    // counts as one rewrite.
    Enter(0x311364);
    EXPECT_EQ(state.r[1], 0x401u);
    Enter(0x2FEABC);
    EXPECT_EQ((std::array<std::uint32_t, 4>{state.r[0], state.r[1], state.r[2], state.r[3]}),
              (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_FALSE(observer.pauseTargetPending);
    EXPECT_EQ(observer.pauseTargetRewrites, 1u);
    state.r[0] = 9;
    Enter(0x2FEABC);
    EXPECT_EQ(state.r[0], 9u) << "a plan is applied once";

    // A draw entry that finds a stale plan clears it before planning again.
    observer.pauseTargetPending = true;
    // A null object gives no new plan, so what remains afterwards shows the clearing alone.
    state.r[0] = 0;
    Enter(0x300588);
    EXPECT_FALSE(observer.pauseTargetPending);
    EXPECT_EQ(observer.pauseTargetBase, 0u);
}

TEST_F(PauseHooks, ASuppressionBegunAtTheDrawPassEndsAtTheNextChildEnd) {
    guest.Put<std::uint32_t>(0x50A530, 1);  // the System page is open
    guest.Put<std::uint32_t>(0x5C4344, 0xFFFFFFFFu);  // no native transition
    // The draw pass counts as the pause's only with this return address. The same address is
    // entered below as the point where the suppression ends.
    state.r[14] = 0x419830;
    Enter(0x41EC50);
    ASSERT_TRUE(observer.childSuppressionActive);
    EXPECT_TRUE(observer.pauseChildrenSuppressed);
    EXPECT_EQ(observer.pauseChildSuppressions, 1u);
    EXPECT_EQ(observer.pausePageRedrawSkips, 1u);
    EXPECT_EQ(guest.Get32(0x50A530), 0u);

    // A second pass while the suppression stands begins nothing.
    Enter(0x41EC50);
    EXPECT_EQ(observer.pauseChildSuppressions, 1u);

    Enter(0x419830);
    EXPECT_FALSE(observer.childSuppressionActive);
    EXPECT_EQ(guest.Get32(0x50A530), 1u);

    // Called from elsewhere, the draw pass is not the pause's.
    state.r[14] = 0x400000;
    // The page word is back at 1, as it was for the first pass, so the different return address is
    // what prevents a suppression.
    Enter(0x41EC50);
    EXPECT_FALSE(observer.childSuppressionActive);
}

TEST_F(PauseHooks, TheSixtyFifthProjectionIsAppliedAndCountedButNotRecorded) {
    TavroNativeGame::TavroNativeUiLifecycleBridge bridge(guest.Memory());
    observer.uiBridge = &bridge;
    observer.extendedDiagnostics = true;
    state.r[14] = 0x41EB2C;
    // The call counter keeps running while the event log stops growing at 64, so long sessions
    // must be judged by the counter and not by the log size.
    for (int i = 0; i < 65; ++i) Enter(0x2FBC50);
    EXPECT_EQ(observer.pauseProjectionCalls, 65u);
    EXPECT_EQ(observer.pauseProjectionEvents.Size(), 64u);
    const nlohmann::json& first = observer.pauseProjectionEvents.At(0);
    EXPECT_EQ(first["return_address"], 0x41EB2Cu);
    EXPECT_EQ(first["before"].size(), 10u);
    EXPECT_EQ(first["after"].size(), 10u);
    // The test does not fix whether the projection succeeds on this memory. It only requires the
    // record and the failure counter to tell the same story.
    EXPECT_EQ(first["applied"].get<bool>(), observer.pauseProjectionFailures == 0);

    // Only the pause's own caller projects.
    state.r[14] = 0x41EB30;
    Enter(0x2FBC50);
    EXPECT_EQ(observer.pauseProjectionCalls, 65u);
}

TEST_F(PauseHooks, TheProjectionSnapshotReadsOffsetAndPairsOnlyBehindAFullyReadOwner) {
    TavroNativeGame::TavroNativeUiLifecycleBridge bridge(guest.Memory());
    observer.uiBridge = &bridge;
    observer.extendedDiagnostics = true;
    state.r[14] = 0x41EB2C;
    constexpr std::uint32_t kMaterialized = DispatchMemory::kHeap + 0x100;
    constexpr std::uint32_t kOffset = DispatchMemory::kHeap + 0x200;
    // The snapshot reads the pair behind extents and materialized at +0 and +36, and the offset
    // pair at +0 and +4.
    guest.Put<std::uint32_t>(kMaterialized, 0x11);
    guest.Put<std::uint32_t>(kMaterialized + 36, 0x12);
    guest.Put<std::uint32_t>(kOffset, 0x21);
    guest.Put<std::uint32_t>(kOffset + 4, 0x22);
    struct Case {
        const char* name;
        std::uint32_t owner;
        nlohmann::json expected;
    };
    // The second owner lies 16 bytes before the heap: its extents word is unmapped, the rest reads.
    const Case cases[] = {
        {"every word readable", DispatchMemory::kHeap + 0x40,
         {{"owner", DispatchMemory::kHeap + 0x40}, {"extents", kMaterialized}, {"materialized", kMaterialized},
          {"offset", kOffset}, {"extent_a_bits", 0x11}, {"extent_b_bits", 0x12}, {"materialized_a_bits", 0x11},
          {"materialized_b_bits", 0x12}, {"offset_x_bits", 0x21}, {"offset_y_bits", 0x22}}},
        {"extents unreadable", DispatchMemory::kHeap - 16,
         {{"owner", DispatchMemory::kHeap - 16}, {"extents", 0}, {"materialized", kMaterialized}, {"offset", 0},
          {"extent_a_bits", 0}, {"extent_b_bits", 0}, {"materialized_a_bits", 0}, {"materialized_b_bits", 0},
          {"offset_x_bits", 0}, {"offset_y_bits", 0}}},
    };
    for (const Case& c : cases) {
        const std::uint32_t owner = c.owner;
        // For the owner below the heap, owner + 12 is the heap start minus 4 and cannot be
        // written, so only the two words that fall inside the heap are set.
        if (owner >= DispatchMemory::kHeap) {
            guest.Put<std::uint32_t>(owner + 12, kMaterialized);
            guest.Put<std::uint32_t>(owner + 16, kMaterialized);
            guest.Put<std::uint32_t>(owner + 28, kOffset);
        } else {
            guest.Put<std::uint32_t>(owner + 16, kMaterialized);  // the heap's first word
            guest.Put<std::uint32_t>(owner + 28, kOffset);
        }
        // The snapshot finds its owner through this word, so it is pointed at the new owner before
        // each entry.
        guest.Put<std::uint32_t>(0x4FDA84, owner);
        // The size before the entry is also the index of the record it adds. The assertion on
        // growth keeps At from being called with an index that does not exist.
        const std::size_t before = observer.pauseProjectionEvents.Size();
        Enter(0x2FBC50);
        ASSERT_EQ(observer.pauseProjectionEvents.Size(), before + 1) << c.name;
        EXPECT_EQ(observer.pauseProjectionEvents.At(before)["before"], c.expected) << c.name;
    }
}

TEST(PauseHooksFrontend, TheNativeFrontendPlacesBothPauseTargetsOnTheMainScreen) {
    // The interface-state image with the version selector shown: the native frontend is presented.
    TavroNativeGame::test::LifecycleBridgeImage image(TAVRO_UI_STATE_DIR);
    TavroNativeGame::NativeA32Memory& memory = image.Memory();
    TavroNativeGame::TavroNativeUiLifecycleBridge bridge(memory);
    image.Put<std::uint32_t>(0x00587958 + 0x14E4, 0);
    // The host frame is opened before the guest entry is reported. The assertion below stops the
    // test if the frontend is not presented, since the viewports would then be checked in the
    // wrong state.
    bridge.BeginHostFrame(0);
    bridge.ObserveGuestEntry(0x0042D0E4);
    ASSERT_TRUE(bridge.NativeFrontendPresentationActive());

    NativeWidescreenProjectionState observer;
    TavroNativeGame::TopScreenPauseRouteState route;
    observer.topScreenActive = true;
    observer.memory = &memory;
    observer.uiBridge = &bridge;
    observer.pauseRoute = &route;
    // The pause object in a heap of its own.
    std::string error;
    // The furthest byte used is the object's +0x75, at 0x0F000175, well inside the 0x1000 bytes
    // mapped.
    ASSERT_TRUE(memory.MapRegion({"pause_heap", 0x0F000000, 0x1000, true, false, {}}, &error)) << error;
    const std::uint32_t object = 0x0F000100;
    struct Case {
        std::uint32_t command;
        std::uint8_t b;
        std::array<std::uint32_t, 4> viewport;
    };
    // Viewports are in register order: y, x, height, width. Command 0x401 gives a width of 320
    // starting at 40, which leaves 40 on each side of 400, and 0x400 takes the full 400. The b
    // flag halves the height from 480 to 240.
    const Case cases[] = {
        {0x401, 1, {0, 40, 240, 320}},
        {0x400, 0, {0, 0, 480, 400}},
        {0x401, 0, {0, 40, 480, 320}},
        {0x400, 1, {0, 0, 240, 400}},
    };
    for (const Case& c : cases) {
        image.Put<std::uint8_t>(object + 4, 1);
        image.Put<std::uint8_t>(object + 0x75, c.b);
        GuestState state{};
        state.r[0] = object;
        state.r[1] = c.command;
        TavroA32Window::ApplyNativeWidescreenProjectionPolicy(0x300588, state, memory, &observer);
        ASSERT_TRUE(observer.pauseTargetPending) << std::hex << c.command;
        EXPECT_EQ(observer.pauseTarget.field_offset, 56u);
        EXPECT_EQ(observer.pauseTargetBase, object);
        // The registers are wiped between the two entries, so the viewport can only come from the
        // plan kept in the observer.
        state = {};
        TavroA32Window::ApplyNativeWidescreenProjectionPolicy(0x2FEABC, state, memory, &observer);
        EXPECT_EQ((std::array<std::uint32_t, 4>{state.r[0], state.r[1], state.r[2], state.r[3]}), c.viewport)
            << std::hex << c.command << " b=" << int(c.b);
    }
    EXPECT_EQ(observer.pauseTargetCommands, 4u);
    EXPECT_EQ(observer.pauseTargetRewrites, 4u);
    // An object whose first flag is clear keeps the title's own target.
    image.Put<std::uint8_t>(object + 4, 0);
    GuestState state{};
    state.r[0] = object;
    state.r[1] = 0x401;
    TavroA32Window::ApplyNativeWidescreenProjectionPolicy(0x300588, state, memory, &observer);
    EXPECT_FALSE(observer.pauseTargetPending);
}

}  // namespace
