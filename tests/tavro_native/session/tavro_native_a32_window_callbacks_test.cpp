/*
 * Calls a window session's callbacks directly, without running guest code, and checks what they
 * leave in guest memory and in the session's copies of the configuration. Memory tests go from a
 * PICA physical address through the view to a mapped guest page, covering refused writes, write
 * observation and deferred copies. Configuration tests publish a change with Preview on the
 * runtime, then let the session compare revisions and pass the snapshot on to the projection
 * state, UI bridge, rain adapter and items page. Aspect correction and the block hook are tested
 * as free functions.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tavro_native/guest/auxiliary/tavro_native_a32_registry.h"
#include "tavro_native/session/tavro_native_a32_window.h"

namespace {

using TavroA32Window::NativeA32WindowSession;
using Fast::Renderer3ds::PicaPhysicalMemoryWrite;
using TavroNativeGame::NativeRenderCommandStream;

constexpr std::uint32_t kWritableGuest = 0x14000000;
constexpr std::uint32_t kReadOnlyGuest = 0x15000000;
// The two physical pages lie next to each other, while the guest pages behind them are far apart,
// so a physical address has to be looked up by region; one fixed offset would not fit both.
constexpr std::uint32_t kWritablePhysical = 0x20000000;
constexpr std::uint32_t kReadOnlyPhysical = 0x20001000;

// A session with just a guest process, a writable and a read-only page behind the PICA view, and
// the top-screen configuration runtime: what the callbacks reach.
class SessionCallbacks : public testing::Test {
protected:
    SessionCallbacks() : session(launch) {
        // The host services come before the process, which is built on them, and the process comes
        // before the view and the UI bridge, which take its memory.
        session.hostServices.emplace(TavroNativeGame::NativeA32CtrHostConfig{});
        session.process.emplace(TavroNativeGame::TavroNativeA32Registry(), *session.hostServices);
        auto& memory = session.process->Memory();
        // The first flag makes the page writable. The ROM page below differs from it in that flag,
        // its name and its address.
        EXPECT_TRUE(memory.MapRegion({"linear_heap", kWritableGuest, 0x1000, true, false, {}}, nullptr));
        EXPECT_TRUE(memory.MapRegion({"rom", kReadOnlyGuest, 0x1000, false, false, {}}, nullptr));
        session.physicalMemoryView.emplace(
            memory, std::vector<TavroNativeGame::TavroPicaPhysicalMemoryRegion>{
                        {kWritablePhysical, kWritableGuest, 0x1000}, {kReadOnlyPhysical, kReadOnlyGuest, 0x1000}});
        session.topScreenConfigRuntime =
            std::make_shared<TavroNativeGame::TopScreenUiConfigRuntime>(std::filesystem::path{}, launch.topscreenUi);
        // Marks the starting revision as already applied, so ApplyTopScreenConfigSnapshot does
        // nothing until a test previews a change.
        session.dispatchState.appliedTopScreenConfigRevision = session.topScreenConfigRuntime->Snapshot().revision;
        session.uiBridge.emplace(memory);
    }

    // Reads through the guest memory itself and not through the PICA view under test. A read that
    // fails is reported as a test failure and gives 0.
    std::uint32_t GuestWord(std::uint32_t address) {
        std::uint32_t value = 0;
        EXPECT_TRUE(session.process->Memory().Read32(address, &value));
        return value;
    }

    // Declared before the session because members are built in declaration order and the session's
    // constructor takes it.
    TavroNativeGameLaunch launch;
    NativeA32WindowSession session;
};

TEST(SceneAspectCorrection, MatchesSinglePrecisionReferenceValues) {
    // Bits computed with python3 in float32 (struct pack/unpack of each step).
    struct Case {
        std::uint32_t width, height;
        std::uint8_t mode;
        std::uint32_t aspectBits, horizontalBits, verticalBits;
    };
    // The reference aspect is 400 / 240 = 1.6666666 (0x3FD55555). A wider output gets mode 1 and a
    // horizontal factor: 1.7777778 / 1.6666666 = 1.0666667. A narrower one gets mode 2 and the
    // inverse ratio as vertical factor: 1.6666666 / 1.3333334 = 1.2499999, one float step below
    // 1.25. An equal aspect gets mode 0 and both factors 1.
    const Case cases[] = {
        {1920, 1080, 1, 0x3FE38E39, 0x3F888889, 0x3F800000},  // horizontal 1.0666667
        {640, 480, 2, 0x3FAAAAAB, 0x3F800000, 0x3F9FFFFF},    // vertical 1.2499999
        {800, 480, 0, 0x3FD55555, 0x3F800000, 0x3F800000},
        {400, 240, 0, 0x3FD55555, 0x3F800000, 0x3F800000},
        {0, 0, 2, 0x3F800000, 0x3F800000, 0x3FD55555},  // zeros count as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto correction = TavroA32Window::ResolveSceneAspectCorrection(c.width, c.height);
        EXPECT_TRUE(correction.valid);
        EXPECT_EQ(correction.mode, c.mode);
        // Comparing bits pins the exact float result, so even a rounding difference of one step,
        // such as 1.25 in place of 1.2499999, fails.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(correction.aspect), c.aspectBits);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(correction.horizontalFactor), c.horizontalBits);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(correction.verticalFactor), c.verticalBits);
    }
}

TEST_F(SessionCallbacks, ScenePresentationFillsTheSceneAndActorVisibilityRecords) {
    session.UpdateScenePresentation(1920, 1080);
    const auto& scene = session.projectionState.scene;
    const auto& visibility = session.projectionState.actorVisibility;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(scene.nativeAspect), 0x3FD55555u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(scene.horizontalExpansion), 0x3F888889u);
    EXPECT_EQ(scene.aspectExtension, 1);
    EXPECT_EQ(scene.outputAspectValid, 1);
    EXPECT_EQ(visibility.outputAspect, scene.outputAspect);
    EXPECT_EQ(visibility.horizontalExpansion, scene.horizontalExpansion);
    EXPECT_EQ(visibility.aspectExtension, 1);
    EXPECT_EQ(visibility.fovMultiplier, scene.fovMultiplier);

    // Going from a wide to a narrow output on the same session shows that the horizontal expansion
    // returns to 1 and does not keep the value of the earlier call.
    session.UpdateScenePresentation(640, 480);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(scene.verticalExpansion), 0x3F9FFFFFu);
    EXPECT_EQ(scene.horizontalExpansion, 1.0f);
    EXPECT_EQ(visibility.aspectExtension, 2);
}

TEST_F(SessionCallbacks, AWriteWithAReadOnlyRecordWritesNothing) {
    const std::vector<std::uint8_t> first{1, 2, 3, 4};
    const std::vector<std::uint8_t> second{5, 6, 7, 8};
    // The valid record comes first on purpose: code that wrote each record as it checked it would
    // already have changed the guest word before meeting the read-only one.
    const std::array<PicaPhysicalMemoryWrite, 2> writes{PicaPhysicalMemoryWrite{kWritablePhysical + 0x10, first},
                                                        PicaPhysicalMemoryWrite{kReadOnlyPhysical + 0x10, second}};
    auto& memory = session.process->Memory();
    memory.suppressWriteObservation = false;
    EXPECT_FALSE(session.WritePicaPhysicalMemory(writes));
    EXPECT_EQ(GuestWord(kWritableGuest + 0x10), 0u);
    EXPECT_FALSE(memory.suppressWriteObservation);

    EXPECT_TRUE(session.WritePicaPhysicalMemory(std::span(writes).first(1)));
    // Guest words are little-endian, so the bytes 1, 2, 3, 4 read back as 0x04030201.
    EXPECT_EQ(GuestWord(kWritableGuest + 0x10), 0x04030201u);
    EXPECT_TRUE(session.WritePicaPhysicalMemory({}));
    // A write outside every region fails too.
    const PicaPhysicalMemoryWrite outside{0x30000000, first};
    EXPECT_FALSE(session.WritePicaPhysicalMemory(std::span(&outside, 1)));
}

TEST_F(SessionCallbacks, TheWriteRestoresTheCallersSuppressionFlag) {
    auto& memory = session.process->Memory();
    // Starts with the flag already set, so a write that simply cleared it at the end would be
    // noticed. The second half of the test repeats the check with the flag clear.
    memory.suppressWriteObservation = true;
    const std::array<std::uint8_t, 4> bytes{9, 9, 9, 9};
    const PicaPhysicalMemoryWrite write{kWritablePhysical, {bytes.begin(), bytes.end()}};
    EXPECT_TRUE(session.WritePicaPhysicalMemory(std::span(&write, 1)));
    EXPECT_TRUE(memory.suppressWriteObservation);

    // The renderer's own write does not reach the guest-write observer.
    int observed = 0;
    memory.SetWriteObserver([&](std::uint32_t, std::uint64_t) { ++observed; });
    memory.suppressWriteObservation = false;
    EXPECT_TRUE(memory.ObserveWrites(kWritableGuest, 0x1000));
    EXPECT_TRUE(memory.WriteBytes(kWritableGuest + 0x20, bytes));
    // Proves that the observer works for an ordinary write. Without this, the unchanged count
    // after the renderer's write would show nothing.
    ASSERT_EQ(observed, 1);
    EXPECT_TRUE(session.WritePicaPhysicalMemory(std::span(&write, 1)));
    EXPECT_EQ(observed, 1);
    EXPECT_FALSE(memory.suppressWriteObservation);
    // The observer refers to a local counter, while the memory belongs to the fixture and lives
    // longer, so the observer is taken off before the counter goes away.
    memory.SetWriteObserver({});
}

TEST_F(SessionCallbacks, ARawCopyOutsideEveryRegionDefersNothing) {
    auto& memory = session.process->Memory();
    std::vector<std::uint32_t> copied;
    // Stands in for the renderer's readback: it notes which physical address was asked for and
    // fills the bytes with a value that is easy to recognise.
    auto copy = [&](std::uint32_t physical, std::span<std::uint8_t> bytes) {
        copied.push_back(physical);
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0xAB});
        return true;
    };
    // Again the valid span comes first, so the zero pending count below shows that the whole list
    // is checked before anything is deferred.
    const std::array<Fast::Renderer3ds::PicaRawCopySpan, 2> spans{
        Fast::Renderer3ds::PicaRawCopySpan{0, kWritablePhysical + 0x100, 0x10},
        Fast::Renderer3ds::PicaRawCopySpan{0, 0x30000000, 0x10}};
    EXPECT_FALSE(session.RegisterPicaRawCopies(spans, copy));
    EXPECT_EQ(memory.PendingDeferredWriteCount(), 0u);

    EXPECT_TRUE(session.RegisterPicaRawCopies(std::span(spans).first(1), copy));
    EXPECT_GT(memory.PendingDeferredWriteCount(), 0u);
    // Registering only notes the write; the copy callback supplies the bytes by the time of the
    // flush. The single noted address also shows that the refused registration left nothing
    // behind.
    EXPECT_TRUE(session.FlushPicaDeferredWrites());
    EXPECT_EQ(copied, (std::vector<std::uint32_t>{kWritablePhysical + 0x100}));
    EXPECT_EQ(GuestWord(kWritableGuest + 0x100), 0xABABABABu);
}

TEST_F(SessionCallbacks, GuestAccessIsRefusedInAWorkerCommandAndAllowedWhileTheGuestIsStopped) {
    EXPECT_NO_THROW(session.RequireStoppedGuest("memory read"));
    session.renderCommands.SetMode(NativeRenderCommandStream::Mode::Worker);
    std::string refused;
    session.renderCommands.Submit(
        [&] {
            // The exception is caught inside the command, on the worker, and its text carried out,
            // so that the test itself can compare it.
            try {
                session.RequireStoppedGuest("memory read");
            } catch (const std::runtime_error& error) {
                refused = error.what();
            }
        },
        false);
    // The worker fills the string, so the queue has to be empty before the test reads it.
    session.renderCommands.Drain();
    EXPECT_EQ(refused, "renderer reached guest state while the guest was running (memory read)");

    std::array<std::uint8_t, 4> out{};
    bool read = false;
    // Unlike Submit, Run is used here without a drain: the caller waits for the command, so the
    // guest stands still and the same kind of access is allowed.
    session.renderCommands.Run([&] { read = session.ReadPicaPhysicalMemory(kWritablePhysical, out); });
    EXPECT_TRUE(read);
    session.renderCommands.SetMode(NativeRenderCommandStream::Mode::Inline);
    session.renderCommands.Submit([&] { EXPECT_NO_THROW(session.RequireStoppedGuest("raw copy")); }, false);
}

TEST_F(SessionCallbacks, AConfigurationSnapshotIsAppliedOncePerRevision) {
    TavroNativeGame::TopScreenRainAdapter rain(session.process->Memory());
    session.dispatchState.rainAdapter = &rain;
    session.dispatchState.topScreenUiEnabled = true;

    TavroNativeGame::TopScreenUiConfig changed = session.topScreenConfigRuntime->Snapshot().config;
    // The adapter packs the percentage from bit 16 upwards: 40 is 0x28, which gives 0x280001 with
    // the lowest bit set.
    changed.rain_3d_density_percent = 40;
    session.topScreenConfigRuntime->Preview(changed);
    session.ApplyTopScreenConfigSnapshot();
    EXPECT_EQ(session.topScreenConfig, changed);
    EXPECT_EQ(session.projectionState.topScreenConfig, changed);
    EXPECT_EQ(session.uiBridge->TopScreenConfig(), changed);
    EXPECT_EQ(rain.Config(), 0x280001u);

    // Unchanged revision: nothing is pushed again.
    session.projectionState.topScreenConfig.camera_zoom_percent = 7;
    session.ApplyTopScreenConfigSnapshot();
    EXPECT_EQ(session.projectionState.topScreenConfig.camera_zoom_percent, 7);

    session.dispatchState.topScreenUiEnabled = false;
    // Called directly because the revision has not changed and the snapshot path would skip it.
    // With the UI disabled the adapter gets 0x640000, that is 100 percent with the low bit clear,
    // whatever the configured 40 says.
    session.ApplyTopScreenRainConfig();
    EXPECT_EQ(rain.Config(), 0x640000u);
}

TEST_F(SessionCallbacks, AChangedSnapshotReachesTheWideItemsPage) {
    using Action = TavroNativeGame::TopScreenDpadAction;
    session.wideItems.emplace(session.process->Memory());
    TavroNativeGame::TopScreenUiConfig changed = session.topScreenConfigRuntime->Snapshot().config;
    // The child and adult lists differ in each slot, so swapping the two on the way to the page
    // would be caught.
    changed.items_shortcut_order = {2, 0, 3, 1};
    changed.dpad_child = {Action::Slingshot, Action::None, Action::View, Action::ItemZl};
    changed.dpad_adult = {Action::TunicToggle, Action::View, Action::None, Action::IronBoots};
    session.topScreenConfigRuntime->Preview(changed);
    session.ApplyTopScreenConfigSnapshot();
    EXPECT_EQ(session.wideItems->ShortcutOrder(), changed.items_shortcut_order);
    EXPECT_EQ(session.wideItems->DpadChild(), changed.dpad_child);
    EXPECT_EQ(session.wideItems->DpadAdult(), changed.dpad_adult);
}

TEST_F(SessionCallbacks, TheSessionMinimapChoiceLastsUntilTheNextChangedSnapshot) {
    // Changes the three copies the session feeds and leaves the runtime's own configuration as it
    // was, which is why the choice can be undone by a later snapshot.
    session.SetTopScreenSessionMinimapVisible(false);
    EXPECT_FALSE(session.topScreenConfig.minimap_visible);
    EXPECT_FALSE(session.projectionState.topScreenConfig.minimap_visible);
    EXPECT_FALSE(session.uiBridge->TopScreenConfig().minimap_visible);
    EXPECT_TRUE(session.topScreenConfigRuntime->Snapshot().config.minimap_visible);

    session.ApplyTopScreenConfigSnapshot();  // same revision
    EXPECT_FALSE(session.topScreenConfig.minimap_visible);

    TavroNativeGame::TopScreenUiConfig changed = session.topScreenConfigRuntime->Snapshot().config;
    // Any other field will do: the new revision brings the runtime's whole configuration with it,
    // including the minimap setting that is still true there.
    changed.hud_scale = 0.9f;
    session.topScreenConfigRuntime->Preview(changed);
    session.ApplyTopScreenConfigSnapshot();
    EXPECT_TRUE(session.topScreenConfig.minimap_visible);
    EXPECT_TRUE(session.uiBridge->TopScreenConfig().minimap_visible);
}

TEST_F(SessionCallbacks, TheItemsPageListenersPreviewOneFieldEach) {
    using Action = TavroNativeGame::TopScreenDpadAction;
    const TavroNativeGame::TopScreenUiConfig before = session.topScreenConfigRuntime->Snapshot().config;

    session.PreviewItemsShortcutOrder({3, 2, 1, 0});
    auto snapshot = session.topScreenConfigRuntime->Snapshot();
    // The runtime starts at revision 1 and each preview adds one, so this is 2 and the two D-pad
    // previews below lead to 4.
    EXPECT_EQ(snapshot.revision, 2u);
    EXPECT_EQ(snapshot.config.items_shortcut_order, (std::array<std::uint8_t, 4>{3, 2, 1, 0}));

    const std::array<Action, 4> actions{Action::Boomerang, Action::Slingshot, Action::None, Action::MinimapToggle};
    session.PreviewDpadAssignments(true, actions);
    snapshot = session.topScreenConfigRuntime->Snapshot();
    EXPECT_EQ(snapshot.config.dpad_child, actions);
    // Assigning the child's actions must start from the current configuration and change that one
    // field; the adult's list is compared with the copy taken before.
    EXPECT_EQ(snapshot.config.dpad_adult, before.dpad_adult);
    session.PreviewDpadAssignments(false, actions);
    snapshot = session.topScreenConfigRuntime->Snapshot();
    EXPECT_EQ(snapshot.config.dpad_adult, actions);
    EXPECT_EQ(snapshot.revision, 4u);

    // The session picks the previews up as any other change.
    session.ApplyTopScreenConfigSnapshot();
    EXPECT_EQ(session.topScreenConfig.dpad_adult, actions);
}

// Neither the memory nor the dispatch state has been set up, so the hook has to decline by
// returning false for each of these addresses instead of reading through something that is absent.
TEST(NativeBlockCallback, TakesNoBlockWithoutGuestMemory) {
    tavro::recomp::a32::GuestState state{};
    tavro::recomp::a32::ExecutionResult result{};
    TavroNativeGame::NativeA32Memory memory;
    TavroA32Window::NativeCandidateDispatchState dispatch;
    for (std::uint32_t pc : {0x427A3Cu, 0x2E278Cu, 0x41E988u}) {
        EXPECT_FALSE(TavroA32Window::ExecuteProductTopScreenHook(pc, state, memory, &result, 100, nullptr, &dispatch));
    }
}

}  // namespace
