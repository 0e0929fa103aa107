// The refresh's top-screen actions: D-pad actions, the item description on SELECT, the SELECT action,
// the instrument route and the song guide sound, with the title's routines scripted.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_native/guest/auxiliary/tavro_native_a32_registry.h"
#include "tavro_native/guest/process/process_test_support.h"
#include "tavro_native/session/tavro_native_a32_window.h"

namespace {

using TavroA32Window::NativeA32WindowSession;
using TavroNativeGame::NativeA32InputFrame;
using TavroNativeGame::TopScreenPauseTransactionRuntime;
namespace pt = process_test;

constexpr std::uint32_t kSelect = 0x4;
constexpr std::uint32_t kUp = 0x40;
constexpr std::uint32_t kDown = 0x80;
// Scripted routines end by jumping here. The address lies outside the four regions that SetUp
// maps, so it cannot collide with either scripted routine.
constexpr std::uint32_t kReturn = 0x60000000;
constexpr std::uint32_t kSound = 0x37547C;
constexpr std::uint32_t kVellunaRoutine = 0x2EFFF8;
constexpr std::uint32_t kPlay = 0x1000000;

// Each test drives one real session through Refresh, while the two guest routines it may call are
// replaced by script steps. The steps write into sounds and routineCalls, so a test can check
// which guest calls a refresh made as well as the guest words and counters it changed. The session
// is kept between Refresh calls, which is why tests send 0 to release a button before pressing it
// again.
class SessionRefreshActions : public testing::Test {
protected:
    void SetUp() override {
        session.hostServices.emplace(TavroNativeGame::NativeA32CtrHostConfig{});
        session.process.emplace(TavroNativeGame::TavroNativeA32Registry(), *session.hostServices);
        auto& process = *session.process;
        std::string error;
        // Covers 0x2E0000 up to 0x380000, which holds the entrypoint and both scripted routines. A
        // routine constant outside this range would need a larger region.
        ASSERT_TRUE(process.MapRegion(pt::Config("code", 0x2E0000, 0xA0000, false, true), &error)) << error;
        // Covers 0x4C0000 up to 0x5D0000, so every fixed address the tests pass to Put or Word
        // falls inside it.
        ASSERT_TRUE(process.MapRegion(pt::Config("title_data", 0x4C0000, 0x110000), &error)) << error;
        ASSERT_TRUE(process.MapRegion(pt::Config("heap", kPlay, 0x10000), &error)) << error;
        ASSERT_TRUE(process.MapRegion(pt::Config("ctr_dsp", 0x1FF00000, 0x80000), &error)) << error;
        TavroNativeGame::NativeA32PrimaryThreadConfig config = pt::PrimaryConfig();
        config.entrypoint = 0x2E0000;
        ASSERT_TRUE(process.CreatePrimaryThread(config, &error)) << error;
        process.PrimaryThreadState().r[13] = pt::kStackBase + 0x8000;
        process.SetNativeBlockCallback(&pt::Script::Callback, &script);
        script.steps[kSound] = pt::Jump(kReturn);
        // r0 carries the sound id, so sounds lists the ids in the order they were played.
        script.steps[kSound].effect = [this](pt::GuestState& s) { sounds.push_back(s.r[0]); };
        script.steps[kVellunaRoutine] = pt::Jump(kReturn);
        // The step captures the fixture and reads routineAnswer when it runs, so a test can change
        // the answer between two presses.
        script.steps[kVellunaRoutine].effect = [this](pt::GuestState& s) {
            ++routineCalls;
            s.r[0] = routineAnswer;
        };

        session.uiBridge.emplace(process.Memory());
        session.dsp.emplace(std::vector<TavroNativeGame::NativeA32DspPhysicalRegion>{});
        session.dispatchState.topScreenUiEnabled = true;
        session.pauseTransactions.emplace(process.Memory());
        session.itemDescription.emplace(process.Memory());
        // Tests start in gameplay; those that need another state overwrite this word.
        Put(0x50AF68, 2);  // gameplay
    }

    // A failed ASSERT here returns from Put only. The test is marked as failed but carries on with
    // its next line.
    void Put(std::uint32_t address, std::uint32_t value) {
        ASSERT_TRUE(session.process->Memory().Write32(address, value)) << std::hex << address;
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed read
    // reports itself and yields 0.
    std::uint32_t Word(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_TRUE(session.process->Memory().Read32(address, &value)) << std::hex << address;
        return value;
    }

    // Returns the buttons left after the refresh, which edits the frame in place. A result of 0
    // for a pressed button means the refresh consumed it.
    std::uint32_t Refresh(std::uint32_t buttons, bool gameplay = true) {
        NativeA32InputFrame frame;
        frame.buttons = buttons;
        EXPECT_TRUE(session.UpdateGuestServicesForRefresh(gameplay, frame));
        return frame.buttons;
    }

    TavroNativeGameLaunch launch;
    NativeA32WindowSession session{launch};
    pt::Script script;
    std::vector<std::uint32_t> sounds;
    std::uint32_t routineCalls = 0;
    std::uint32_t routineAnswer = 1;
};

TEST_F(SessionRefreshActions, UpMappedToViewRunsTheGameplayStepOncePerPress) {
    // The default adult mapping has "view" on Up.
    const std::uint32_t timeline[] = {kUp, kUp, kUp, 0, kUp, 0, 0, kUp};
    for (const std::uint32_t buttons : timeline) (void)Refresh(buttons);
    // Presses are counted on the change from released to held: entries 0, 4 and 7 of the timeline
    // count, while the repeats at 1 and 2 do not.
    EXPECT_EQ(session.dispatchState.gameplayDpadAttempts, 3u);

    // Outside gameplay, or with the game state elsewhere, the D-pad carries no action.
    (void)Refresh(0, false);
    (void)Refresh(kUp, false);
    Put(0x50AF68, 1);
    (void)Refresh(0);
    (void)Refresh(kUp);
    EXPECT_EQ(session.dispatchState.gameplayDpadAttempts, 3u);
}

TEST_F(SessionRefreshActions, TheViewTransitionStartsInAGameplayScene) {
    Put(0x5043E0, kPlay);
    ASSERT_TRUE(session.process->Memory().Write16(kPlay + 0x100, 0x0203));  // mode 3, variant 2
    ASSERT_TRUE(session.process->Memory().Write16(kPlay + 0x2DD4, 4));
    (void)Refresh(kUp);
    EXPECT_EQ(session.dispatchState.gameplayViewActivations, 1u);
    EXPECT_EQ(Word(0x50AF6C), 5u);
    // The word leaves 2, the gameplay value, for 1, the value at which the previous test shows Up
    // having no effect.
    EXPECT_EQ(Word(0x50AF68), 1u);
}

TEST_F(SessionRefreshActions, DownMappedToVellunaCallsTheRoutineAndCommitsOnItsYes) {
    Put(0x5043E0, kPlay);
    ASSERT_TRUE(session.process->Memory().Write16(kPlay + 0x100, 0x0203));
    routineAnswer = 0;
    (void)Refresh(kDown);
    // A no still costs one routine call and one query, but no activation and no change to the
    // guest word.
    EXPECT_EQ(routineCalls, 1u);
    EXPECT_EQ(session.dispatchState.gameplayVellunaQueries, 1u);
    EXPECT_EQ(session.dispatchState.gameplayVellunaActivations, 0u);
    EXPECT_EQ(Word(0x50AF94), 0u);

    // The second press works only because the no left the game state at 2 and the empty refresh
    // released Down.
    routineAnswer = 1;
    (void)Refresh(0);
    (void)Refresh(kDown);
    EXPECT_EQ(routineCalls, 2u);
    EXPECT_EQ(session.dispatchState.gameplayVellunaActivations, 1u);
    EXPECT_EQ(Word(0x50AF94), 1u);
    EXPECT_EQ(Word(0x50AF68), 1u);
}

TEST_F(SessionRefreshActions, SelectOnTheItemsPageTogglesTheDescriptionWithItsSound) {
    Put(0x50672C, 2);  // the items page is up, so the game is paused
    Put(0x50AF68, 0);
    EXPECT_EQ(Refresh(kSelect), 0u) << "the description takes SELECT";
    EXPECT_TRUE(session.itemDescription->shown);
    EXPECT_EQ(session.itemDescription->toggles, 1u);
    EXPECT_EQ(sounds, (std::vector<std::uint32_t>{0x1000498}));
    // The same press must not also request the save screen.
    EXPECT_EQ(session.pauseTransactions->RequestedKind(), 0);

    (void)Refresh(kSelect);  // held
    (void)Refresh(0);
    (void)Refresh(kSelect);
    EXPECT_FALSE(session.itemDescription->shown);
    EXPECT_EQ(sounds.size(), 2u);
    // Two visits match the two sounds, so the held refresh and the release ran no scripted
    // routine.
    EXPECT_EQ(script.visited.size(), 2u);
}

TEST_F(SessionRefreshActions, SelectRaisesTheSaveScreenOrTogglesTheMinimap) {
    // The items page is not up here, so SELECT falls through to its configured action, and the
    // stale description is dropped without a sound.
    session.itemDescription->shown = true;
    EXPECT_EQ(Refresh(kSelect), 0u);
    EXPECT_EQ(session.pauseTransactions->RequestedKind(), TopScreenPauseTransactionRuntime::kSelectSave);
    EXPECT_FALSE(session.itemDescription->shown);
    EXPECT_TRUE(sounds.empty());

    // Clears the save request, so the later check for 0 proves that the minimap press raised none.
    session.pauseTransactions->Reset();
    session.topScreenConfig.select_action = TavroNativeGame::TopScreenSelectAction::MinimapToggle;
    const bool visible = session.topScreenConfig.minimap_visible;
    (void)Refresh(0);
    EXPECT_EQ(Refresh(kSelect), 0u);
    EXPECT_EQ(session.topScreenConfig.minimap_visible, !visible);
    // The toggle has to reach the bridge's configuration as well as the session's.
    EXPECT_EQ(session.uiBridge->TopScreenConfig().minimap_visible, !visible);
    EXPECT_EQ(session.pauseTransactions->RequestedKind(), 0);

    // The D-pad toggle and SELECT in the same refresh toggle once.
    session.topScreenConfig.dpad_adult[0] = TavroNativeGame::TopScreenDpadAction::MinimapToggle;
    (void)Refresh(0);
    (void)Refresh(kSelect | kUp);
    // The previous press left the value at !visible. One toggle brings it back to visible; two
    // would leave it at !visible.
    EXPECT_EQ(session.topScreenConfig.minimap_visible, visible);
}

TEST_F(SessionRefreshActions, ThePendingGuideSoundIsPlayedOnce) {
    session.uiBridge->VellunaBrowser().pending_sound = 0x1000499;
    (void)Refresh(0);
    EXPECT_EQ(sounds, (std::vector<std::uint32_t>{0x1000499}));
    EXPECT_EQ(session.uiBridge->VellunaBrowser().pending_sound, 0u);
    (void)Refresh(0);
    // With the pending id back at 0, a direct call plays nothing either.
    session.PlayPendingVellunaGuideSound();
    EXPECT_EQ(sounds.size(), 1u);
}

TEST_F(SessionRefreshActions, AFailedGuestCallEndsTheRunWithItsPrefix) {
    session.uiBridge->VellunaBrowser().pending_sound = 0x1000499;
    session.process->PrimaryThreadState().r[13] = 4;  // no room for the sound's arguments
    NativeA32InputFrame frame;
    bool gameplay = true;
    try {
        session.UpdateGuestServicesForRefresh(gameplay, frame);
        // Reached only if nothing was thrown. ADD_FAILURE records a failure without throwing
        // std::runtime_error, so the catch below does not hide it.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // Position 0 means the message starts with this prefix; the detail after it is left open.
        EXPECT_EQ(std::string(error.what()).rfind("TopScreen velluna guide sound failed: ", 0), 0u) << error.what();
    }

    Put(0x58795C, 0);
    // Restores the stack so that the next error comes from the D-pad step and not from the sound
    // call.
    session.process->PrimaryThreadState().r[13] = pt::kStackBase + 0x8000;
    // No region is mapped here, so reading the scene mode at offset 0x100 fails.
    Put(0x5043E0, 0x7000000);  // an unreadable play state
    frame.buttons = kUp;
    try {
        session.UpdateGuestServicesForRefresh(gameplay, frame);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen gameplay D-pad prepare failed: cannot read TopScreen gameplay scene mode");
    }
}

}  // namespace
