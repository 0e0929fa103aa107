/*
 * Drives the UI lifecycle bridge over a guest memory image loaded from a fixture directory and
 * checks its observations, presentations and counters. Tests write single guest words into the
 * image and then call the bridge, which reads them on its next capture, hook call or presentation
 * build. Captured state follows a fixed order: BeginHostFrame opens a frame, the first contracted
 * guest entry in it takes the capture, and queries answer from that capture until the next one.
 * The top-screen presentation instead reads guest memory when it is built, so a changed word shows
 * without a new capture. The last tests dirty the bridge's state and check what a state load
 * resets and what it keeps.
 */
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lifecycle_bridge_fixture.h"
#include "tavro_native/ui/ui_function_contracts.h"

namespace TavroNativeGame {
namespace {

using tavro::ui::UiPauseSharedTextureSlot;
using tavro::ui::UiPrimitive;
using tavro::ui::UiPrimitiveRole;
using tavro::ui::UiSubsystem;
using Image = test::LifecycleBridgeImage;

constexpr std::uint32_t kSave = 0x00587958;
constexpr std::uint32_t kPausePage = 0x0050A530;
constexpr std::uint32_t kSelectorOwnerWord = 0x0050BB50;
constexpr std::uint32_t kTouchQuadRenderer = 0x0050AF38;
constexpr std::uint32_t kQuestModelOwner = 0x004FC688;
constexpr std::uint32_t kHudGameplayPc = 0x004596D0;  // gameplay_hud composite with a presentation effect
constexpr std::uint32_t kHudFramePc = 0x0045ACCC;     // gameplay_hud composite without one
constexpr std::uint32_t kMapUpdatePc = 0x0042D0E4;    // map update

// Each call loads a fresh image, so writes made by one test cannot reach another.
Image Load() { return Image(TAVRO_UI_STATE_DIR); }

// Counts what the bridge asks of the wide Items page.
class FakeWideItems final : public TopScreenWideItemsView {
public:
    // Returns a plain flag that tests flip. The two counters below let them tell an observed frame
    // from one that reset the picker observation.
    bool ItemsPageOpen() const override { return itemsOpen; }
    void ObserveDpadPickerPage() override { ++observed; }
    void ResetDpadPickerObservation() override { ++resets; }
    bool itemsOpen = false;
    int observed = 0;
    int resets = 0;
};

// Counts primitives by role, for checks that must hold whichever atlas a part is drawn from.
// CountTexture does the opposite and ignores the role.
std::size_t CountRole(const std::vector<UiPrimitive>& list, UiPrimitiveRole role) {
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [&](const UiPrimitive& p) { return p.role == role; }));
}

std::size_t CountTexture(const std::vector<UiPrimitive>& list, const std::string& semantic) {
    return static_cast<std::size_t>(std::count_if(
        list.begin(), list.end(), [&](const UiPrimitive& p) { return p.texture.semantic.str() == semantic; }));
}

TEST(TavroNativeUiLifecycleBridge, EntryPointsAreEveryContractSortedOnce) {
    const std::span<const std::uint32_t> pcs = TavroNativeUiLifecycleBridge::GuestEntryPoints();
    ASSERT_FALSE(pcs.empty());
    EXPECT_TRUE(std::is_sorted(pcs.begin(), pcs.end()));
    // adjacent_find sees only neighbouring duplicates, so it proves uniqueness because the list
    // was shown to be sorted just before.
    EXPECT_EQ(std::adjacent_find(pcs.begin(), pcs.end()), pcs.end());
    for (const auto& contract : tavro::ui::TavroNativeUiFunctionContracts()) {
        EXPECT_TRUE(std::binary_search(pcs.begin(), pcs.end(), contract.guestPc)) << std::hex << contract.guestPc;
    }
    // The same data pointer from a second call shows that the list is kept and not rebuilt per
    // call.
    EXPECT_EQ(pcs.data(), TavroNativeUiLifecycleBridge::GuestEntryPoints().data());
}

TEST(TavroNativeUiLifecycleBridge, NonContractEntryChangesNothingAndLetsTheGuestRun) {
    Image image = Load();
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    bridge.BeginHostFrame(1);
    bridge.ObserveGuestEntry(kHudGameplayPc);
    // A copy, since the bridge keeps counting in the original. It is compared after the unknown
    // entries to show that they are not counted at all.
    const TavroNativeUiLifecycleStats before = bridge.Stats();
    bridge.BeginHostFrame(2);
    // Zero, an address just past a real contract and the highest address: a lookup that picked the
    // nearest entry would wrongly accept the second.
    for (const std::uint32_t pc : {0u, kHudGameplayPc + 4, 0xFFFFFFFFu}) {
        const NativeUiLifecycleObservation o = bridge.ObserveGuestEntry(pc);
        EXPECT_FALSE(o.observed);
        EXPECT_TRUE(o.guestExecutes);
        EXPECT_EQ(o.contract, nullptr);
        EXPECT_FALSE(BeginsNativeGameplayUiPresentation(o));
    }
    EXPECT_EQ(bridge.Stats(), before);
    // The previous frame's flags still stand: only a contracted entry starts the new observation frame.
    EXPECT_TRUE(bridge.NativeGameplayPresentationActive());
}

TEST(TavroNativeUiLifecycleBridge, CapturesOncePerHostFrameAndClearsFlagsLazily) {
    Image image = Load();
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    EXPECT_FALSE(bridge.NativeGameplayPresentationActive());
    bridge.BeginHostFrame(10);
    // This entry opens the frame's observation and takes the capture. The two entries after it set
    // more flags but share that capture, so state_captures stays at 1.
    const NativeUiLifecycleObservation hud = bridge.ObserveGuestEntry(kHudGameplayPc);
    ASSERT_TRUE(hud.observed);
    EXPECT_TRUE(BeginsNativeGameplayUiPresentation(hud));
    // Both addresses belong to the gameplay HUD, but only the first carries a presentation effect,
    // so a subsystem match alone does not begin a presentation.
    EXPECT_FALSE(BeginsNativeGameplayUiPresentation(bridge.ObserveGuestEntry(kHudFramePc)));
    bridge.ObserveGuestEntry(kMapUpdatePc);
    EXPECT_EQ(bridge.Stats().state_captures, 1u);
    EXPECT_GT(bridge.Stats().fields_read, 0u);
    EXPECT_TRUE(bridge.StateCaptured());
    EXPECT_TRUE(bridge.NativeGameplayPresentationActive());
    EXPECT_TRUE(bridge.SubsystemObserved(UiSubsystem::Map));

    bridge.BeginHostFrame(11);
    EXPECT_TRUE(bridge.NativeGameplayPresentationActive());  // until the first entry of the new frame
    // The first entry of frame 11 clears the flags of frame 10 before it sets its own. That is why
    // the HUD flag drops here while the map flag is set.
    bridge.ObserveGuestEntry(kMapUpdatePc);
    EXPECT_FALSE(bridge.NativeGameplayPresentationActive());
    EXPECT_TRUE(bridge.SubsystemObserved(UiSubsystem::Map));
    bridge.ObserveGuestEntry(kMapUpdatePc);
    EXPECT_EQ(bridge.Stats().state_captures, 2u);
    // Each capture advances the items hint and lets the wide Items page watch its picker.
    EXPECT_EQ(bridge.ItemsHintState().frameCounter, 2u);

    // The gameplay composition marks the HUD observed and opens a frame the same way.
    bridge.BeginHostFrame(12);
    // This opens the frame like a contracted entry, so the map flag from frame 11 is cleared, but
    // it takes no capture and state_captures stays at 2.
    bridge.ObserveGameplayComposition();
    EXPECT_TRUE(bridge.NativeGameplayPresentationActive());
    EXPECT_FALSE(bridge.SubsystemObserved(UiSubsystem::Map));
    EXPECT_EQ(bridge.Stats().state_captures, 2u);
}

TEST(TavroNativeUiLifecycleBridge, CountsEntriesBySubsystemAndPhase) {
    Image image = Load();
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    const auto& contracts = tavro::ui::TavroNativeUiFunctionContracts();
    // An entry whose disposition is not Replaceable; the assertion stops the test if a change in
    // the table moves another kind to this index.
    const tavro::ui::UiNativeFunctionContract& retaining = contracts[51];
    ASSERT_NE(retaining.disposition, tavro::ui::UiNativeDisposition::Replaceable);
    bridge.BeginHostFrame(1);
    const NativeUiLifecycleObservation o = bridge.ObserveGuestEntry(retaining.guestPc);
    EXPECT_TRUE(o.observed);
    // Compares addresses: the observation points into the contract table and does not carry a
    // copy.
    EXPECT_EQ(o.contract, &retaining);
    EXPECT_TRUE(o.guestExecutes);
    // Visits each contract once, so with the single entry above one contract is seen twice. The
    // expected totals are therefore contracts.size() + 1, and the same extra one is added to its
    // subsystem and phase.
    for (const auto& contract : contracts) bridge.ObserveGuestEntry(contract.guestPc);

    const TavroNativeUiLifecycleStats& stats = bridge.Stats();
    EXPECT_EQ(stats.matched_entries, contracts.size() + 1);
    EXPECT_EQ(stats.guest_routed_entries, contracts.size() + 1);
    // The count includes contracts that are marked replaceable; observing them here still leaves
    // the guest to run.
    EXPECT_EQ(stats.host_routed_entries, 0u);
    EXPECT_EQ(stats.last_guest_entry, contracts.back().guestPc);
    std::array<std::uint64_t, 10> bySubsystem{}, byPhase{};
    for (const auto& contract : contracts) {
        ++bySubsystem[static_cast<std::size_t>(contract.subsystem)];
        ++byPhase[static_cast<std::size_t>(contract.phase)];
    }
    ++bySubsystem[static_cast<std::size_t>(retaining.subsystem)];
    ++byPhase[static_cast<std::size_t>(retaining.phase)];
    EXPECT_EQ(stats.calls_by_subsystem, bySubsystem);
    EXPECT_EQ(stats.calls_by_phase, byPhase);
}

TEST(TavroNativeUiLifecycleBridge, OnlyTheThreeQuestPageAddressesAreHooks) {
    Image image = Load();
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    for (const auto& contract : tavro::ui::TavroNativeUiFunctionContracts()) {
        // This address is a hook, the one for drawing the quest page, so it is left out of the
        // loop that expects no hook.
        if (contract.guestPc == 0x0042B9F4) continue;
        EXPECT_FALSE(bridge.ApplyTopScreenGuestHook(contract.guestPc, 0)) << std::hex << contract.guestPc;
    }
    // Lies between the hooks at 0x0042B86C and 0x0042B884 and must not match either. The unchanged
    // stats show that a call for another address is not counted.
    EXPECT_FALSE(bridge.ApplyTopScreenGuestHook(0x0042B870, 0));
    EXPECT_EQ(bridge.Stats(), TavroNativeUiLifecycleStats{});
}

TEST(TavroNativeUiLifecycleBridge, QuestGeometryHookFailsSucceedsAndIsSuppressed) {
    Image image = Load();
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    const auto& stats = bridge.Stats();
    // The fixture's play state has no player extension: the context read fails.
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B884, 0));
    EXPECT_EQ(stats.topscreen_quest_hook_calls, 1u);
    EXPECT_EQ(stats.topscreen_quest_hook_failures, 1u);

    // Supplies the player extension so that the context read passes and the next step, the render
    // buffer pointer, is the one that fails.
    image.Put<std::uint32_t>(image.Name("playContext") + 0x20AC, image.Name("heap") + 0xB000);
    image.Put<std::uint32_t>(0x004FC660, 0);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B884, 0));
    EXPECT_EQ(stats.topscreen_quest_hook_failures, 2u);  // no render buffer

    image.Put<std::uint32_t>(0x004FC660, image.Name("heap") + 0xA000);
    // An open pause page suppresses the transform: the call is counted, but it is neither a
    // failure nor a transform.
    image.Put<std::uint32_t>(kPausePage, 1);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B884, 0));
    EXPECT_EQ(stats.topscreen_quest_hook_calls, 3u);
    EXPECT_EQ(stats.topscreen_quest_hook_failures, 2u);
    EXPECT_EQ(stats.topscreen_quest_transforms, 0u);

    // The page closed, the fixture's buffer header does not match: a failed transform.
    image.Put<std::uint32_t>(kPausePage, 0);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B884, 0));
    EXPECT_EQ(stats.topscreen_quest_hook_failures, 3u);
    // An eight-quad buffer over a zero stream and no timer counter: one transform.
    const std::uint32_t buffer = image.Name("heap") + 0xA000;
    // The quad count goes at the start of the buffer and the stream pointer at +16. The stream
    // starts 0x100 bytes later, clear of the header.
    image.Put<std::uint32_t>(buffer, 8);
    image.Put<std::uint32_t>(buffer + 16, buffer + 0x100);
    // A timer pointer of 0 means that there is no counter to handle and is accepted, while the
    // unreadable pointer written below is a failure.
    image.Put<std::uint32_t>(0x004FC674, 0);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B884, 0));
    EXPECT_EQ(stats.topscreen_quest_hook_calls, 5u);
    EXPECT_EQ(stats.topscreen_quest_hook_failures, 3u);
    EXPECT_EQ(stats.topscreen_quest_transforms, 1u);
    // A timer counter that cannot be read fails after the transform.
    image.Put<std::uint32_t>(0x004FC674, 0x0F000000);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B884, 0));
    EXPECT_EQ(stats.topscreen_quest_hook_failures, 4u);
    // Still 1, so a call that fails at the timer is not added to the transforms.
    EXPECT_EQ(stats.topscreen_quest_transforms, 1u);
}

TEST(TavroNativeUiLifecycleBridge, QuestSubmitHookClearsTheCopiesAndCountsItsOutcome) {
    Image image = Load();
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    // Set by hand so that the test can see the hook clear it. It is cleared even though the owner
    // read fails in the same call.
    bridge.TopScreenPauseProjection().model_adjusted = true;
    image.Put<std::uint32_t>(kQuestModelOwner, 0x0F000000);  // unreadable owner
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B86C, 0));
    EXPECT_FALSE(bridge.TopScreenPauseProjection().model_adjusted);
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_failures, 1u);
    // An owner of 0 means there is no model, which is no error; the call count rises and the
    // failure count does not.
    image.Put<std::uint32_t>(kQuestModelOwner, 0);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B86C, 0));
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_failures, 1u);
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_calls, 2u);
}

TEST(TavroNativeUiLifecycleBridge, QuestDrawHookCopiesOnlyWithTheHudShown) {
    Image image = Load();
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    // An owner without a main renderer.
    image.Put<std::uint32_t>(kQuestModelOwner, image.Name("heap") + 0xB000);
    // No draw context: the transform has nothing to do; the open gate then asks for the B copies,
    // which fail without the renderer.
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B9F4, 0));
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_failures, 1u);
    // Turning the HUD off closes the gate for the copies, so the same owner without a renderer no
    // longer causes a failure.
    TopScreenUiConfig config;
    config.render_hud = false;
    bridge.SetTopScreenConfig(config);
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B9F4, 0));
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_failures, 1u);
    // A context whose scene cannot be read fails the transform.
    EXPECT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B9F4, 0x0F000000));
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_failures, 2u);
    EXPECT_EQ(bridge.Stats().topscreen_quest_hook_calls, 3u);
}

TEST(TavroNativeUiLifecycleBridge, PauseSharedTextureIdentities) {
    Image image = Load();
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    const std::uint32_t objects = image.Name("textureObjects");
    const auto top = bridge.NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::PauseTopPage);
    ASSERT_TRUE(top);
    // Slots index a table of object pointers at 0x0055B490, four bytes each. The fixture's objects
    // lie 0x100 apart, so the pause top page in slot 2 has its object at +0x200, and its surface
    // is the third one at 0x10000 spacing.
    EXPECT_EQ(top->sourceGuestAddress, objects + 0x200);
    EXPECT_EQ(top->surfaceGuestAddress, image.Name("surfaces") + 0x20000);
    EXPECT_EQ(top->semantic.str(), "tavro/native/pause_shared/pause_top_page");
    EXPECT_EQ(bridge.NativePauseSharedTextureGuestAddress(UiPauseSharedTextureSlot::CommonBackground00),
              image.Name("surfaces"));
    EXPECT_EQ(bridge.NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::ItemIcons)->semantic.str(),
              "tavro/native/pause_shared/item_icons");
    EXPECT_FALSE(bridge.NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::None));
    // A value beyond the enum has to give no identity, not a pointer read from past the table.
    EXPECT_FALSE(bridge.NativePauseSharedTextureIdentity(static_cast<UiPauseSharedTextureSlot>(200)));

    // 0x4C is the offset of the surface word in a texture object, the same field the provider
    // tests write at 76. A surface of 0 counts as not loaded.
    image.Put<std::uint32_t>(objects + 0x100 * 9 + 0x4C, 0);  // a surface of 0
    EXPECT_FALSE(bridge.NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::NumberGlyphs));
    image.Put<std::uint32_t>(0x0055B490 + 4 * 10, 0);  // no object
    EXPECT_FALSE(bridge.NativePauseSharedTextureGuestAddress(UiPauseSharedTextureSlot::ItemIcons));
    // An object whose surface word would wrap past the top of the address space is unreadable, even
    // with memory mapped where the wrapped address lands.
    image.MapZeroed("low", 0, 0x1000);
    image.Put<std::uint32_t>(0x0C, 0x12345678);
    // 0xFFFFFFC0 + 0x4C is 0x10000000C, which as a 32-bit address would be 0x0C. That word is
    // mapped and holds a non-zero value, so a wrapped read would return an identity here.
    image.Put<std::uint32_t>(0x0055B490, 0xFFFFFFC0);
    EXPECT_FALSE(bridge.NativePauseSharedTextureIdentity(UiPauseSharedTextureSlot::CommonBackground00));

    const auto file = bridge.NativeActiveFileSelectTextureIdentity();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->sourceGuestAddress, image.Name("fileSelectTexture"));
    EXPECT_EQ(file->surfaceGuestAddress, image.Name("fileSelectSurface"));
    EXPECT_EQ(file->semantic.str(), "tavro/native/localized/file_select_active");
    image.Put<std::uint32_t>(0x00504FA0, 0);
    EXPECT_FALSE(bridge.NativeActiveFileSelectTextureIdentity());
}

// The fixture's selector is shown in phase 3 with selection 1; the frontend words are cleared so the
// selector alone decides.
struct VersionChoice : ::testing::Test {
    // Runs after the image member has been loaded. With this save word at 0 the file-select and
    // name-entry words do not make the frontend active.
    void SetUp() override { image.Put<std::uint32_t>(kSave + 0x14E4, 0); }
    // Changes guest memory only. The bridge goes on using the phase it captured last until Capture
    // runs again.
    void Phase(std::uint8_t phase) { image.Put<std::uint8_t>(image.Name("selector") + 4, phase); }
    void Capture(TavroNativeUiLifecycleBridge& bridge) {
        // The frame number is 0 every time; a repeated number still opens a new frame, so each
        // call leads to a new capture.
        bridge.BeginHostFrame(0);
        bridge.ObserveGuestEntry(kMapUpdatePc);
    }
    Image image = Load();
};

TEST_F(VersionChoice, HeldBackUntilRevealedWithTheTopScreenProfile) {
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    bridge.SetTopScreenActive(true);
    EXPECT_FALSE(bridge.NativeVersionChoiceAwaitingReveal());  // nothing captured yet
    // A reveal is ignored unless a captured choice is waiting for it. This keeps an early request
    // from showing a selector that appears later.
    bridge.RevealNativeVersionChoice();
    EXPECT_FALSE(bridge.VersionChoiceRevealed());

    Phase(1);
    Capture(bridge);
    // Phase 1 counts as prompting, though there is nothing to reveal yet and no selection is
    // recorded.
    EXPECT_TRUE(bridge.NativeVersionChoicePrompting());
    EXPECT_FALSE(bridge.NativeVersionChoiceAwaitingReveal());
    EXPECT_EQ(bridge.Stats().version_choice_captures, 0u);

    Phase(3);
    Capture(bridge);
    // While the choice waits, it is hidden from the frontend and the backdrop query. Both become
    // available with the reveal below, without another capture.
    EXPECT_TRUE(bridge.NativeVersionChoiceAwaitingReveal());
    EXPECT_FALSE(bridge.NativeFrontendPresentationActive());
    EXPECT_FALSE(bridge.NativeVersionChoiceBackdropGuestAddress());
    EXPECT_EQ(bridge.Stats().version_choice_captures, 1u);
    EXPECT_EQ(bridge.Stats().version_choice_last_selection, 1);

    bridge.RevealNativeVersionChoice();
    EXPECT_TRUE(bridge.VersionChoiceRevealed());
    EXPECT_EQ(bridge.Stats().version_choice_reveals, 1u);
    // The second reveal has no effect: nothing is waiting any more, so the counter stays at 1.
    bridge.RevealNativeVersionChoice();
    EXPECT_EQ(bridge.Stats().version_choice_reveals, 1u);
    EXPECT_FALSE(bridge.NativeVersionChoiceAwaitingReveal());
    EXPECT_FALSE(bridge.NativeVersionChoicePrompting());
    EXPECT_TRUE(bridge.NativeFrontendPresentationActive());
    EXPECT_EQ(bridge.NativeVersionChoiceBackdropGuestAddress(), image.Name("selectorBackdrop"));

    // Phases 1 and 2 keep the reveal; any other shown phase clears it.
    Phase(2);
    Capture(bridge);
    EXPECT_TRUE(bridge.VersionChoiceRevealed());
    EXPECT_FALSE(bridge.NativeVersionChoiceBackdropGuestAddress());  // not shown in phase 2
    Phase(9);
    Capture(bridge);
    EXPECT_FALSE(bridge.VersionChoiceRevealed());
}

TEST_F(VersionChoice, WithoutTheProfileAShownSelectorIsPresentedAtOnce) {
    // SetTopScreenActive is not called, so the fixture's phase 3 selector needs no reveal, and the
    // reveal request at the end is not counted.
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    Capture(bridge);
    EXPECT_FALSE(bridge.NativeVersionChoiceAwaitingReveal());
    EXPECT_FALSE(bridge.NativeVersionChoicePrompting());
    EXPECT_TRUE(bridge.NativeFrontendPresentationActive());
    EXPECT_EQ(bridge.NativeVersionChoiceBackdropGuestAddress(), image.Name("selectorBackdrop"));
    bridge.RevealNativeVersionChoice();
    EXPECT_EQ(bridge.Stats().version_choice_reveals, 0u);
}

TEST_F(VersionChoice, AFailedOrHiddenSelectorReadClearsTheReveal) {
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    bridge.SetTopScreenActive(true);
    Capture(bridge);
    bridge.RevealNativeVersionChoice();
    ASSERT_TRUE(bridge.VersionChoiceRevealed());
    // The owner pointer itself can be read, but what it points to cannot. The selector is then
    // emptied rather than left at its last good values, so both the active flag and the owner
    // address go.
    image.Put<std::uint32_t>(kSelectorOwnerWord, 0x0F000000);  // owner bytes unreadable
    Capture(bridge);
    EXPECT_FALSE(bridge.VersionChoiceRevealed());
    EXPECT_FALSE(bridge.VersionSelector().active);
    EXPECT_EQ(bridge.VersionSelector().owner, 0u);
    EXPECT_FALSE(bridge.NativeFrontendPresentationActive());

    // With the owner readable again the choice waits for a new reveal; the earlier one is not
    // remembered.
    image.Put<std::uint32_t>(kSelectorOwnerWord, image.Name("selector"));
    Capture(bridge);
    bridge.RevealNativeVersionChoice();
    ASSERT_TRUE(bridge.VersionChoiceRevealed());
    image.Put<std::uint8_t>(image.Name("selector") + 6, 0);  // not visible
    Capture(bridge);
    EXPECT_FALSE(bridge.VersionChoiceRevealed());
}

TEST_F(VersionChoice, FrontendAndTouchFollowTheCapturedWords) {
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    image.Put<std::uint8_t>(image.Name("selector") + 6, 0);  // selector hidden
    EXPECT_FALSE(bridge.NativeTouchPresentationActive());
    // The fixture's file-select and name-entry controller words are non-zero.
    image.Put<std::uint32_t>(0x005043D4 + 0x14, 0);  // pause A closed
    Capture(bridge);
    EXPECT_TRUE(bridge.NativePresentationActive(UiSubsystem::FileSelect));
    EXPECT_TRUE(bridge.NativePresentationActive(UiSubsystem::NameEntry));
    // Capture enters through the map update address, so the gameplay HUD was not observed in this
    // frame. File select and name entry are active because of their captured controller words.
    EXPECT_FALSE(bridge.NativePresentationActive(UiSubsystem::GameplayHud));
    EXPECT_FALSE(bridge.NativeFrontendPresentationActive());  // the save word is 0
    EXPECT_FALSE(bridge.NativeTouchPresentationActive());
    image.Put<std::uint32_t>(kSave + 0x14E4, 2);
    Capture(bridge);
    EXPECT_TRUE(bridge.NativeFrontendPresentationActive());
    EXPECT_TRUE(bridge.NativeTouchPresentationActive());
    // Clears the file-select and name-entry controller words. The save word is still 2, so this
    // shows that it is not sufficient on its own.
    image.Put<std::uint32_t>(0x00504FA0 + 0x10, 0);
    image.Put<std::uint32_t>(0x005077F0 + 0x04, 0);
    Capture(bridge);
    EXPECT_FALSE(bridge.NativeFrontendPresentationActive());
    // An open pause page is a separate reason for touch to be active, since the frontend is
    // inactive at this point.
    image.Put<std::uint32_t>(0x005043D4 + 0x14, 7);  // pause A open
    Capture(bridge);
    EXPECT_TRUE(bridge.NativeTouchPresentationActive());
}

struct Presentation : ::testing::Test {
    std::vector<UiPrimitive> Hud(TavroNativeUiLifecycleBridge& bridge) {
        // Needs no host frame or capture: the top-screen build reads what it needs from guest
        // memory itself. Several tests below call it on a bridge that has observed nothing.
        return bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    }
    Image image = Load();
    FakeWideItems wide;
};

TEST_F(Presentation, GameplayHudFromTheFixture) {
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    bridge.SetWideItems(&wide);
    bridge.BeginHostFrame(1);
    bridge.ObserveGuestEntry(kMapUpdatePc);
    EXPECT_EQ(wide.observed, 1);  // the capture
    // Reset so that the next check counts the build alone. The capture and the build each observe
    // the picker once.
    wide.observed = 0;
    const std::vector<UiPrimitive> list = Hud(bridge);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(CountRole(list, UiPrimitiveRole::Heart), 3u);
    EXPECT_EQ(wide.observed, 1);
    EXPECT_EQ(wide.resets, 0);
    EXPECT_EQ(bridge.Stats().shadow_presentation_frames, 1u);
    EXPECT_EQ(bridge.Stats().shadow_presentation_primitives, list.size());
    // The canvas clips every rectangle to the main screen.
    for (const UiPrimitive& p : list) {
        // Primitives with their own quad are skipped; the check is on the plain rectangles. The
        // small tolerance covers rounding in the clipped edge.
        if (p.quad) continue;
        EXPECT_GE(p.destination.x, 0.0f);
        EXPECT_LE(p.destination.x + p.destination.width, 400.0f + 1e-3f);
    }
    for (const UiSubsystem other : {UiSubsystem::PauseShell, UiSubsystem::Items, UiSubsystem::Map,
                                    UiSubsystem::FileSelect, UiSubsystem::NameEntry}) {
        EXPECT_TRUE(bridge.BuildTopScreenPresentation(other).empty());
    }
    // An index beyond the subsystems gives an empty list as well and must not reach a table
    // lookup.
    EXPECT_TRUE(bridge.BuildTopScreenPresentation(std::size_t{42}).empty());
}

TEST_F(Presentation, WithoutThePauseTopPageNothingIsDrawnOrCounted) {
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    bridge.SetWideItems(&wide);
    // Slot 2 is the pause top page. The build gives up without it and leaves all stats untouched,
    // but the wide Items page has still been observed once and the hold cursors are back at their
    // defaults.
    image.Put<std::uint32_t>(0x0055B490 + 4 * 2, 0);
    EXPECT_TRUE(Hud(bridge).empty());
    EXPECT_EQ(bridge.Stats(), TavroNativeUiLifecycleStats{});
    EXPECT_EQ(wide.observed, 1);
    EXPECT_EQ(bridge.DpadPickerHoldCursor().count, 0u);
    EXPECT_EQ(bridge.ItemsShortcutHoldCursor().count, 0u);
    EXPECT_EQ(bridge.ItemsShortcutHoldCursor().scale, 1.0f);
}

TEST_F(Presentation, HudOffKeepsTheOtherLayers) {
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    const std::vector<UiPrimitive> on = Hud(bridge);
    TopScreenUiConfig config;
    config.render_hud = false;
    bridge.SetTopScreenConfig(config);
    // An edge of 20 x 240 on both sides at full fade. It is drawn from the item page texture,
    // which makes it easy to find once the hearts and the other HUD parts are gone.
    TopScreenPauseEdgeGeometry edge;
    edge.sizes = {{{20.0f, 240.0f}, {20.0f, 240.0f}}};
    edge.texel_sizes = {{{8.0f, 64.0f}, {8.0f, 64.0f}}};
    edge.fade = 1.0f;
    bridge.SetTopScreenPauseEdgePresentation(edge);
    const std::vector<UiPrimitive> off = Hud(bridge);
    EXPECT_EQ(CountRole(off, UiPrimitiveRole::Heart), 0u);
    EXPECT_GT(CountRole(on, UiPrimitiveRole::Heart), 0u);
    const std::string itemPage = "tavro/native/pause_shared/item_page";
    EXPECT_GT(CountTexture(off, itemPage), 0u);
    EXPECT_EQ(CountTexture(off, "tavro/native/pause_shared/pause_top_page"), 0u);
    EXPECT_EQ(bridge.Stats().topscreen_native_touch_copy_frames, 0u);

    // A non-zero pause page word drops the edge and resets the picker observation every frame.
    bridge.SetWideItems(&wide);
    // The build reads this word itself, so the edge disappears in the next list without a capture.
    // The edge data stays stored in the bridge and is drawn again as soon as the word is back at
    // 0.
    image.Put<std::uint32_t>(kPausePage, 3);
    EXPECT_EQ(CountTexture(Hud(bridge), itemPage), 0u);
    Hud(bridge);
    EXPECT_EQ(wide.resets, 2);
    image.Put<std::uint32_t>(kPausePage, 0);
    EXPECT_GT(CountTexture(Hud(bridge), itemPage), 0u);
    EXPECT_EQ(wide.resets, 2);
}

TEST_F(Presentation, AFailedTouchStateReadKeepsOnlyTheCopiesAndTheMagicMeter) {
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    const std::vector<UiPrimitive> full = Hud(bridge);
    // With this pointer at 0 the touch state cannot be read. The parts that depend on it, from the
    // profile atlas, the digits and the item icons, are left out, while hearts and magic frame
    // keep their full counts.
    image.Put<std::uint32_t>(kTouchQuadRenderer, 0);
    const std::vector<UiPrimitive> reduced = Hud(bridge);
    const std::string atlas = "tavro/topscreen/3.0/ui_atlas";
    EXPECT_EQ(CountTexture(reduced, atlas), 0u);
    EXPECT_EQ(CountTexture(reduced, "tavro/native/pause_shared/number_glyphs"), 0u);
    EXPECT_EQ(CountTexture(reduced, "tavro/native/pause_shared/item_icons"), 0u);
    EXPECT_EQ(CountRole(reduced, UiPrimitiveRole::Heart), CountRole(full, UiPrimitiveRole::Heart));
    EXPECT_EQ(CountRole(reduced, UiPrimitiveRole::MagicFrame), CountRole(full, UiPrimitiveRole::MagicFrame));
}

TEST_F(Presentation, ItemsPageOpenDrawsTheViewModelControls) {
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    bridge.SetWideItems(&wide);
    const std::size_t closed = CountTexture(Hud(bridge), "tavro/topscreen/3.0/ui_atlas");
    // An open Items page adds controls from the profile atlas, so their count must rise above the
    // closed one.
    wide.itemsOpen = true;
    EXPECT_GT(CountTexture(Hud(bridge), "tavro/topscreen/3.0/ui_atlas"), closed);
    // The page word outranks the flag: itemsOpen is still true, yet the picker observation is
    // reset as on any pause page.
    image.Put<std::uint32_t>(kPausePage, 1);  // a pause page: the items page is not active
    Hud(bridge);
    EXPECT_EQ(wide.resets, 1);
}

// The quest page hook copies one B-button quad at the HUD's button anchor; the HUD draws it after
// the HUD scale, so it keeps its size, and the canvas clips it at the screen's right edge.
TEST_F(Presentation, QuestBButtonCopiesSkipTheHudScaleButNotTheCanvas) {
    const std::uint32_t heap = image.Name("heap");
    const std::uint32_t owner = heap + 0xB000, renderer = heap + 0xC000;
    // Arrays for one quad packed one after another: four positions of 12 bytes, four texture
    // coordinates of 8 and four colours of 16, then the offsets.
    const std::uint32_t positions = renderer + 0x40, texcoords = positions + 48, colors = texcoords + 32,
                        offsets = colors + 64;
    image.Put<std::uint32_t>(kQuestModelOwner, owner);
    image.Put<std::uint32_t>(owner + 0x10C, renderer);
    // The renderer starts with its quad count, followed by two floats; the array pointers sit at
    // +12, +20, +24 and +28.
    image.Put<std::uint32_t>(renderer, 1);
    image.Put(renderer + 4, 512.0f);
    image.Put(renderer + 8, 512.0f);
    image.Put<std::uint32_t>(renderer + 12, positions);
    image.Put<std::uint32_t>(renderer + 20, texcoords);
    image.Put<std::uint32_t>(renderer + 24, colors);
    image.Put<std::uint32_t>(renderer + 28, offsets);
    TopScreenUiConfig config;
    config.hud_margin_x = -100;  // anchor x = -152 * 0.7 + 400 + 100 = 393.6
    // The hook selects quads by position, so the quad has to be centred on the button anchor
    // computed from the same scale and margin as the configuration. At a scale of 0.7 that is x =
    // 393.6 and y = 1 + 16.8 = 17.8.
    const float cx = -152.0f * config.hud_scale + 400.0f + 100.0f, cy = 1.0f + 24.0f * config.hud_scale;
    const float corners[4][2] = {{-10, -10}, {10, -10}, {-10, 10}, {10, 10}};
    for (std::uint32_t v = 0; v < 4; ++v) {
        image.Put(positions + 12 * v, cx + corners[v][0]);
        image.Put(positions + 12 * v + 4, cy + corners[v][1]);
        image.Put(texcoords + 8 * v, corners[v][0] > 0 ? 0.5f : 0.0f);
        image.Put(texcoords + 8 * v + 4, corners[v][1] > 0 ? 0.5f : 0.0f);
        for (std::uint32_t c = 0; c < 4; ++c) image.Put(colors + 16 * v + 4 * c, 1.0f);
    }
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    // The configuration must be set before the hook runs, because the anchor that the quad is
    // compared with depends on it.
    bridge.SetTopScreenConfig(config);
    ASSERT_TRUE(bridge.ApplyTopScreenGuestHook(0x0042B9F4, 0));
    ASSERT_EQ(bridge.Stats().topscreen_quest_hook_failures, 0u);
    ASSERT_EQ(bridge.QuestBButtonCopies().size(), 1u);

    const std::vector<UiPrimitive> list = Hud(bridge);
    std::vector<UiPrimitive> copies;
    for (const UiPrimitive& p : list) {
        // The copies carry the hook's address as their owner, which sets them apart from the HUD's
        // own primitives that use the same atlas.
        if (p.ownerGuestAddress == 0x0042B9F4) copies.push_back(p);
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].texture.semantic.str(), "tavro/native/pause_shared/item_icons");
    EXPECT_NEAR(copies[0].destination.x, cx - 10.0f, 1e-3f);
    EXPECT_NEAR(copies[0].destination.y, cy - 10.0f, 1e-3f);
    // At a scale of 0.7 the quad spans 383.6 to 403.6 and is cut at 400, which leaves 16.4. The
    // height stays 20, where applying the HUD scale would have made it 14.
    EXPECT_NEAR(copies[0].destination.width, 400.0f - (cx - 10.0f), 1e-3f);
    EXPECT_NEAR(copies[0].destination.height, 20.0f, 1e-3f);

    // The submit hook drops the copies.
    image.Put<std::uint32_t>(kQuestModelOwner, 0);
    // The owner is set to 0 first, so the hook has no model to handle and what remains to be seen
    // is that it empties the list.
    bridge.ApplyTopScreenGuestHook(0x0042B86C, 0);
    EXPECT_TRUE(bridge.QuestBButtonCopies().empty());
}

// The title's touch quad renderer with every quad a 10 x 8 rectangle, in a dungeon scene: the ten
// touch copies, six of them the horse stamina gauge. The fixture's touch word hides the first two
// rows; the gauge is placed to stay on the canvas, the other two drawn rows are too.
TEST_F(Presentation, CountsTheTouchCopiesAndTheVisibleStaminaGauge) {
    const std::uint32_t heap = image.Name("heap");
    // The arrays are spaced for 92 quads. Positions take 92 x 48 = 0x1140 bytes and end at 0xD180,
    // texture coordinates end at 0xDD80, and colours take 0x1700 bytes and end exactly at 0xF500,
    // where the translations begin. With more quads the colours would run into the translations.
    const std::uint32_t renderer = heap + 0xC000, positions = renderer + 0x40, texcoords = heap + 0xD200,
                        colors = heap + 0xDE00, translations = heap + 0xF500;
    image.Put<std::uint32_t>(kTouchQuadRenderer, renderer);
    image.Put<std::uint32_t>(renderer + 0xC, positions);
    image.Put<std::uint32_t>(renderer + 0x14, texcoords);
    image.Put<std::uint32_t>(renderer + 0x18, colors);
    image.Put<std::uint32_t>(renderer + 0x1C, translations);
    for (std::uint32_t q = 0; q < 92; ++q) {
        for (std::uint32_t v = 0; v < 4; ++v) {
            // Bit 0 of the vertex number picks the right side and bit 1 the lower side, so the
            // four corners are those of x 100 to 110 and a height of 8. Quads 86 to 91, the six of
            // the gauge, start at y 20 and the others at 50.
            image.Put<float>(positions + 48 * q + 12 * v, 100.0f + 10.0f * (v & 1));
            image.Put<float>(positions + 48 * q + 12 * v + 4, (q >= 86 ? 20.0f : 50.0f) + 8.0f * (v >> 1));
            image.Put<float>(texcoords + 32 * q + 8 * v, 0.25f + 0.25f * (v & 1));
            image.Put<float>(texcoords + 32 * q + 8 * v + 4, 0.75f - 0.25f * (v >> 1));
            for (std::uint32_t c = 0; c < 4; ++c) image.Put<float>(colors + 64 * q + 16 * v + 4 * c, 0.5f);
        }
        image.Put<float>(translations + 8 * q, 2.0f);
        image.Put<float>(translations + 8 * q + 4, 3.0f);
    }
    image.Put<std::uint16_t>(image.Name("playContext") + 0x104, 4);
    image.Put<std::uint16_t>(0x588EEA, 2);
    image.Put<std::uint8_t>(0x587A2C + 2, 1);

    TavroNativeUiLifecycleBridge bridge(image.Memory());
    TopScreenUiConfig unscaled;
    // Scale 1 and no margins leave the copies where the renderer data puts them, so the visible
    // counts do not depend on the default configuration.
    unscaled.hud_scale = 1.0f;
    unscaled.hud_margin_x = 0;
    unscaled.hud_margin_y = 0;
    bridge.SetTopScreenConfig(unscaled);
    const std::vector<UiPrimitive> list = Hud(bridge);
    const auto& stats = bridge.Stats();
    EXPECT_EQ(stats.topscreen_native_touch_copy_frames, 1u);
    EXPECT_EQ(stats.topscreen_native_touch_copy_primitives, 10u);
    // Ten copies are made: six for the gauge and four rows. Two of the rows are hidden, so 6 + 2 =
    // 8 remain visible; the copy count includes the hidden ones.
    EXPECT_EQ(stats.topscreen_native_touch_visible_primitives, 8u);
    EXPECT_EQ(stats.topscreen_horse_stamina_visible_frames, 1u);
    EXPECT_EQ(stats.topscreen_horse_stamina_visible_primitives, 6u);
    EXPECT_EQ(CountRole(list, UiPrimitiveRole::HorseStaminaGauge), 6u);

    // Every frame counts again.
    Hud(bridge);
    EXPECT_EQ(stats.topscreen_native_touch_copy_frames, 2u);
    // Running totals over frames: 6 + 6. `stats` is a reference, so it shows the new values
    // without being fetched again.
    EXPECT_EQ(stats.topscreen_horse_stamina_visible_primitives, 12u);
    // With the HUD off nothing is copied or counted.
    TopScreenUiConfig config;
    config.render_hud = false;
    bridge.SetTopScreenConfig(config);
    Hud(bridge);
    EXPECT_EQ(stats.topscreen_native_touch_copy_frames, 2u);
    EXPECT_EQ(stats.topscreen_horse_stamina_visible_frames, 2u);
}

TEST_F(Presentation, TheSongPageNeedsItsTextureAndCountsAFailedRead) {
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    // Slot 5 holds the song page's texture. Without it the build stops before reading any state,
    // so no failure is counted.
    image.Put<std::uint32_t>(0x0055B490 + 4 * 5, 0);
    EXPECT_TRUE(bridge.BuildTopScreenPresentation(UiSubsystem::TouchControls).empty());
    EXPECT_EQ(bridge.Stats(), TavroNativeUiLifecycleStats{});
    image.Put<std::uint32_t>(0x0055B490 + 4 * 5, image.Name("textureObjects") + 0x500);
    // An unreadable play state is a failure with a message, unlike the missing texture above. The
    // frame is not counted as presented.
    image.Put<std::uint32_t>(0x005043E0, 0x0F000000);  // the play state cannot be read
    EXPECT_TRUE(bridge.BuildTopScreenPresentation(UiSubsystem::TouchControls).empty());
    const auto& stats = bridge.Stats();
    EXPECT_EQ(stats.topscreen_velluna_failures, 1u);
    EXPECT_EQ(stats.topscreen_velluna_error, "cannot read native velluna owner state");
    EXPECT_EQ(stats.shadow_presentation_frames, 0u);
    // No song screen up: an empty list and no failure.
    image.Put<std::uint32_t>(0x005043E0, image.Name("playContext"));
    // A song state of 0 means there is nothing to show: the list is empty, but neither a failure
    // nor a frame is counted.
    image.Put<std::uint32_t>(0x005093F8, 0);
    EXPECT_TRUE(bridge.BuildTopScreenPresentation(UiSubsystem::TouchControls).empty());
    EXPECT_EQ(stats.topscreen_velluna_failures, 1u);
    EXPECT_EQ(stats.topscreen_velluna_frames, 0u);
}

TEST_F(Presentation, ShadowPresentationNeedsACaptureAndAnObservedSubsystem) {
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    EXPECT_TRUE(bridge.BuildShadowPresentation(UiSubsystem::GameplayHud).empty());
    bridge.BeginHostFrame(1);
    bridge.ObserveGuestEntry(kHudGameplayPc);
    // Called for its side effect, so the returned list is not used. The build hands the HUD's
    // texture identities to the runtime, which are read back below; the HUD atlas there is the
    // pause top page.
    bridge.BuildShadowPresentation(UiSubsystem::GameplayHud);
    const auto& sources = bridge.Runtime().HudTextureSources();
    EXPECT_EQ(sources.hudAtlas.semantic.str(), "tavro/native/pause_shared/pause_top_page");
    EXPECT_EQ(sources.itemIconAtlas.semantic.str(), "tavro/native/pause_shared/item_icons");
    EXPECT_EQ(sources.digitAtlas.semantic.str(), "tavro/native/pause_shared/number_glyphs");
    // A capture exists by now, but the map was not observed in this frame, so its list stays
    // empty. The index 10 after it is one past the last of the ten subsystems counted elsewhere.
    EXPECT_TRUE(bridge.BuildShadowPresentation(UiSubsystem::Map).empty());
    EXPECT_TRUE(bridge.BuildShadowPresentation(std::size_t{10}).empty());
}

// The song list browsed in a gameplay scene: the input frame's toggle byte drives the song browser.
TEST(TavroNativeUiLifecycleBridge, TheInputFrameAdvancesTheSongBrowser) {
    Image image = Load();
    const std::uint32_t context = image.Name("playContext");
    image.Put<std::uint32_t>(0x005093F8, 12);  // browsing the song list
    image.Put<std::uint32_t>(0x0050941C, 0);
    image.Put<std::uint32_t>(0x005093FC, 1);
    image.Put<std::uint32_t>(0x00509400, 0);
    image.Put<std::uint16_t>(context + 0x2B82, 255);
    image.Put<std::uint16_t>(context + 0x2B80, 0);
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    TopScreenExtendedInputFrame toggle;
    toggle.song_guide_toggle_pressed = 1;
    // Setting the frame is what advances the browser; no host frame or guest entry is needed. One
    // press hides the guide and queues the hide sound.
    bridge.SetTopScreenInputFrame(toggle);
    EXPECT_EQ(bridge.InputFrame().song_guide_toggle_pressed, 1);
    EXPECT_TRUE(bridge.VellunaBrowser().guide_hidden);
    EXPECT_EQ(bridge.VellunaBrowser().pending_sound, kTopScreenVellunaHideSound);

    // An unreadable song state stores the frame and leaves the browser alone.
    image.Put<std::uint32_t>(0x005043E0, 0x0F000000);
    TopScreenExtendedInputFrame next;
    next.song_guide_toggle_pressed = 1;
    next.zr_held = 1;
    bridge.SetTopScreenInputFrame(next);
    EXPECT_EQ(bridge.InputFrame().zr_held, 1);
    EXPECT_TRUE(bridge.VellunaBrowser().guide_hidden);
}

TEST(TavroNativeUiLifecycleBridgeReset, ReturnsToAFreshBridgeKeepingTheRunsSettings) {
    Image image = Load();
    image.Put<std::uint32_t>(kSave + 0x14E4, 0);
    FakeWideItems wide;
    TopScreenUiConfig config;
    // Values that differ from the defaults, so the checks after the reset can tell a kept
    // configuration from a default one.
    config.minimap_visible = false;
    config.hud_scale = 0.9f;
    TopScreenExtendedInputFrame input;
    input.zr_held = 1;

    TavroNativeUiLifecycleBridge bridge(image.Memory());
    bridge.SetTopScreenConfig(config);
    bridge.SetTopScreenActive(true);
    bridge.SetWideItems(&wide);
    bridge.SetTopScreenInputFrame(input);
    bridge.BeginHostFrame(5);
    bridge.ObserveGuestEntry(kHudGameplayPc);
    bridge.RevealNativeVersionChoice();
    // The reveal depends on the order above: the profile is active, then a capture finds the
    // selector in phase 3. The assertion makes sure that there is a reveal for the reset to clear.
    ASSERT_TRUE(bridge.VersionChoiceRevealed());
    bridge.ApplyTopScreenGuestHook(0x0042B884, 0);
    bridge.SetTopScreenPauseEdgePresentation(TopScreenPauseEdgeGeometry{});
    bridge.SetTopScreenPausePageRedrawEdgePresentation(TopScreenPauseEdgeGeometry{});
    bridge.BuildTopScreenPresentation(UiSubsystem::GameplayHud);
    bridge.BuildShadowPresentation(UiSubsystem::GameplayHud);
    // Makes sure that the sources have been filled, otherwise the comparison with a fresh bridge
    // below would hold without a reset.
    ASSERT_NE(bridge.Runtime().HudTextureSources(), tavro::ui::TavroHudTextureSources{});
    // These accessors return references into the bridge, so the assignments change its state
    // directly and each of them has to be undone by the reset.
    bridge.TopScreenPauseProjection().offset_x = 12.0f;
    bridge.TopScreenPauseProjection().model_adjusted = true;
    bridge.TouchCopyState().copies_visible = true;
    bridge.VellunaBrowser().selection = 4;
    bridge.TopScreenViewAlpha() = 0.75f;
    bridge.SetTopScreenSystemPageOpen(true);
    const int resetsBefore = wide.resets;

    bridge.ResetAfterStateLoad(99);

    // The reference for the reset state. It gets the same configuration, because parts of the
    // fresh state depend on it, such as the projection's visibility.
    TavroNativeUiLifecycleBridge fresh(image.Memory());
    fresh.SetTopScreenConfig(config);
    EXPECT_EQ(bridge.Stats(), fresh.Stats());
    // No selection seen yet; 0 would be a valid one.
    EXPECT_EQ(bridge.Stats().version_choice_last_selection, -1);
    // The 99 passed to the reset does not become the host frame counter.
    EXPECT_EQ(bridge.HostFrameCounter(), 0u);
    EXPECT_FALSE(bridge.StateCaptured());
    EXPECT_FALSE(bridge.VersionChoiceRevealed());
    EXPECT_FALSE(bridge.VersionSelector().active);
    EXPECT_EQ(bridge.VersionSelector().owner, 0u);
    EXPECT_FALSE(bridge.NativeGameplayPresentationActive());
    EXPECT_EQ(bridge.TopScreenPauseProjection(), fresh.TopScreenPauseProjection());
    // False because the kept configuration has the minimap turned off. The last test shows the
    // same field true with the default configuration.
    EXPECT_FALSE(bridge.TopScreenPauseProjection().visible);
    EXPECT_FALSE(bridge.PauseEdge());
    EXPECT_FALSE(bridge.PageRedrawEdge());
    EXPECT_EQ(bridge.ItemsHintState().frameCounter, fresh.ItemsHintState().frameCounter);
    EXPECT_EQ(bridge.ItemsHintState().stableFrames, fresh.ItemsHintState().stableFrames);
    EXPECT_EQ(bridge.ItemsHintState().valid, fresh.ItemsHintState().valid);
    EXPECT_EQ(bridge.DpadPickerHoldCursor().count, 0u);
    EXPECT_FALSE(bridge.TouchCopyState().copies_visible);
    EXPECT_EQ(bridge.VellunaBrowser().selection, fresh.VellunaBrowser().selection);
    EXPECT_EQ(bridge.TopScreenViewAlpha(), 0.0f);
    EXPECT_FALSE(bridge.TopScreenSystemPageOpen());
    EXPECT_EQ(bridge.Runtime().Stats().observed_states, 0u);
    EXPECT_EQ(bridge.Runtime().HudTextureSources(), fresh.Runtime().HudTextureSources());
    EXPECT_EQ(bridge.Runtime().HudAssetCatalogBuilds(), fresh.Runtime().HudAssetCatalogBuilds());
    // Compared with the count from before, because earlier calls may have reset the observation
    // too. The reset passes it on to the wide Items page exactly once.
    EXPECT_EQ(wide.resets, resetsBefore + 1);
    // Kept: the configuration, the profile, the runtime pointer and the input frame.
    EXPECT_EQ(bridge.TopScreenConfig().hud_scale, 0.9f);
    EXPECT_TRUE(bridge.TopScreenActive());
    EXPECT_EQ(bridge.WideItems(), &wide);
    EXPECT_EQ(bridge.InputFrame().zr_held, 1);

    // The choice has to be revealed again, and the counters restart.
    bridge.BeginHostFrame(100);
    bridge.ObserveGuestEntry(kMapUpdatePc);
    // The guest memory still shows the selector in phase 3, so the first capture after the reset
    // finds the choice waiting again.
    EXPECT_TRUE(bridge.NativeVersionChoiceAwaitingReveal());
    EXPECT_EQ(bridge.Stats().state_captures, 1u);
    EXPECT_EQ(bridge.Stats().matched_entries, 1u);
}

TEST(TavroNativeUiLifecycleBridgeReset, WithoutAWideItemsRuntime) {
    Image image = Load();
    // No wide Items page is set, so the reset has to cope with a null pointer and still restore
    // the rest.
    TavroNativeUiLifecycleBridge bridge(image.Memory());
    bridge.BeginHostFrame(1);
    bridge.ObserveGuestEntry(kHudGameplayPc);
    bridge.ResetAfterStateLoad(1);
    EXPECT_EQ(bridge.Stats(), TavroNativeUiLifecycleStats{});
    EXPECT_TRUE(bridge.TopScreenPauseProjection().visible);  // the default configuration shows the map
}

}  // namespace
}  // namespace TavroNativeGame
