// The session's savestates over the recording renderer and the mini-title: guest framebuffers travel
// as guest bytes and come back as renderer targets, a save during a guest-hook operation waits,
// a state file's framebuffer claim is checked against guest memory, and the settings outcome.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/pica/pica_framebuffer_codec.h"
#include "recording_session_fixture.h"
#include "session_title_launch.h"
#include "tavro_native/hooks/topscreen_velluna_text_runtime.h"
#include "tavro_native/savestate/savestate_container.h"
#include "tavro_native/savestate/savestate_settings.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_test/guest_hook_memory.h"
#include "tavro_test/opengl_libraries.h"
#include "tavro_test/recording_session_framework.h"
#include "tavro_test/scripted_guest_dispatcher.h"

// Drives saves and loads of a whole session and checks the state file, the guest memory, the
// renderer calls and the counters they leave. Each test constructs a session and calls Start,
// which sets it up and scripts the renderer's answers; without those answers a save has no colour
// targets to capture. Some tests then call SaveState and LoadState directly and read the returned
// outcome. Others queue a request on the library and let ServiceSavestateRequests carry it out,
// where a refusal becomes an outcome message.
[[maybe_unused]] static const bool kOpenGlLibrariesPinned = tavro_test::PinOpenGlLibraries();

namespace {

namespace fs = std::filesystem;
using Fast::Renderer3ds::PicaRenderTargetColorSnapshot;
using nlohmann::json;
using TavroA32Window::NativeA32WindowSession;
using TavroA32Window::SaveStateOutcome;

// The address of the one captured target that counts as a guest framebuffer. Start gives it to the
// target in namespace 1, and the tests look up the same address in guest memory.
constexpr std::uint32_t kVideoPhysical = 0x18000000;
constexpr std::uint16_t kWidth = 16;
constexpr std::uint16_t kHeight = 8;

// The result depends only on the two arguments, so a test can call this again with the same values
// to get the expected pixels instead of keeping a copy.
PicaRenderTargetColorSnapshot Target(std::uint64_t space, std::uint32_t address) {
    PicaRenderTargetColorSnapshot target;
    target.render_target_namespace = space;
    target.color_physical_address = address;
    // The colour data takes 4 * 16 * 8 = 512 bytes (0x200), so a depth address 0x1000 further on
    // doesn't overlap it.
    target.depth_physical_address = address + 0x1000;
    target.framebuffer_width = kWidth;
    target.framebuffer_height = kHeight;
    target.framebuffer_color_format = 0;  // RGBA8: the guest bytes decode back exactly
    target.framebuffer_depth_format = 1;  // no depth data
    target.image_width = kWidth;
    target.image_height = kHeight;
    target.sample_count = 1;
    // Adding the namespace makes the targets differ: namespace 1 starts 1, 8, 15 and namespace 2
    // starts 2, 9, 16. The cast wraps the values at 256.
    for (std::uint32_t i = 0; i < 4u * kWidth * kHeight; ++i) target.color_rgba8.push_back(static_cast<std::uint8_t>(i * 7 + space));
    // The depth is 0.25 so that it can be told apart from the flat 1.0 that a load fills in.
    target.depth_float32_le.assign(kWidth * kHeight, 0.25f);
    return target;
}

class SessionSavestate : public session_test::RecordingSessionTest {
protected:
    void SetUp() override {
        RecordingSessionTest::SetUp();
        setenv("CORVANE_PARALLEL_PRESENTATION", "0", 1);
        launch = session_test::SessionTitleLaunch(Dir(), true);
        // The file that a save request without a path of its own ends up in.
        launch.quickState = Dir() / "quick" / "quick.tavrosav";
    }

    // Set-up, then the renderer's answers: two captured targets, of which only the first is a guest
    // framebuffer, and a PICA reset and colour restore that succeed.
    void Start(NativeA32WindowSession& session) {
        session.Setup();
        // The renderer is fetched after Setup, and the script below is applied to that instance. A
        // test must therefore call Start before it uses api.
        api = tavro_test::RecordingSessionFrameworkPair().api;
        ASSERT_NE(api, nullptr);
        api->Accept("CapturePicaColorTargets");
        api->Accept("ResetPicaState");
        api->Accept("RestorePicaColorTargets");
        // The second target differs in both namespace and address. It is captured along with the
        // first but must not reach the state file.
        api->capturedColorTargets = std::vector{Target(1, kVideoPhysical), Target(2, kVideoPhysical + 0x8000)};
    }

    // A load request for the file fails with the message, the guest and its frame count stay as they
    // were, and the summary counts the refused load.
    static void ExpectTheLoadRequestRefused(NativeA32WindowSession& session, const fs::path& path,
                                            const std::string& message) {
        // The whole guest state is taken before the request and compared afterwards, so a load
        // that changed part of the guest and then failed would be noticed.
        const json before = session.process->CaptureState();
        const std::uint32_t refreshes = session.refreshCount;
        // Request only queues the load; the work happens in ServiceSavestateRequests, and its
        // result is read back through LastOutcome.
        session.savestateLibrary->Request({TavroNativeGame::SavestateRequestKind::Load, false, path});
        session.ServiceSavestateRequests();
        const auto outcome = session.savestateLibrary->LastOutcome();
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->succeeded);
        EXPECT_EQ(outcome->message, message);
        EXPECT_TRUE(session.process->CaptureState() == before);
        EXPECT_EQ(session.refreshCount, refreshes);
        EXPECT_EQ(session.savestateStats.load_count, 0u);
        // The counters are compared with fixed totals, so this helper fits a session that has not
        // loaded anything yet, and only one call per session.
        EXPECT_EQ(session.savestateStats.load_failure_count, 1u);
    }

    TavroNativeGameLaunch launch;
    tavro_test::RecordingGfxRenderingAPI* api = nullptr;
};

TEST_F(SessionSavestate, GuestFramebuffersTravelAsGuestBytesAndComeBackAsTargetsWithFlatDepth) {
    NativeA32WindowSession session(launch);
    Start(session);
    // Translates the physical address into the address the process memory uses, for the full 512
    // bytes. The result is optional, so it is checked before it is dereferenced.
    const auto guest = TavroNativeGame::NativeA32DspGuestAddress(session.dsp->PhysicalRegions(), kVideoPhysical,
                                                                 4u * kWidth * kHeight);
    ASSERT_TRUE(guest.has_value());
    std::vector<std::uint8_t> live(4u * kWidth * kHeight);
    // The live bytes are read before the save, so the comparison afterwards shows whether saving
    // wrote the captured pixels into the running guest.
    ASSERT_TRUE(session.process->Memory().ReadBytes(*guest, live));

    const fs::path path = Dir() / "a.tavrosav";
    ASSERT_EQ(session.SaveState(path, false, nullptr), SaveStateOutcome::Saved) << session.savestateStatus;
    std::vector<std::uint8_t> after(live.size());
    ASSERT_TRUE(session.process->Memory().ReadBytes(*guest, after));
    EXPECT_EQ(after, live) << "the overlay went into the stored image only";
    EXPECT_EQ(session.savestateStats.pica_color_targets_captured, 1u);

    json document;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::ReadNativeA32StateDocument(path, document, nullptr, &error)) << error;
    const json& targets = document["runtime"]["native_pica_guest_framebuffers"]["targets"];
    ASSERT_EQ(targets.size(), 1u) << "only the guest framebuffer family is kept";
    EXPECT_EQ(targets[0]["render_target_namespace"], 1);
    // The expected bytes are made by encoding the same target again in format 0, the colour format
    // that Target sets.
    const std::vector<std::uint8_t> encoded =
        Fast::Renderer3ds::EncodePicaFramebuffer(Target(1, kVideoPhysical).color_rgba8, kWidth, kHeight, kWidth, kHeight, 0);
    bool found = false;
    for (const json& region : document["process"]["memory"]["regions"]) {
        const std::uint32_t base = region["base_address"];
        const auto& bytes = region["bytes"].get_binary();
        // Skips a region that starts above the framebuffer or ends before the framebuffer does.
        // The first test must come first, because the unsigned subtraction would wrap for a higher
        // base. For example, a region of 0x200 bytes starting 0x100 below the address is skipped,
        // since 0x100 + 0x200 exceeds its size.
        if (base > *guest || *guest - base + encoded.size() > bytes.size()) continue;
        found = std::equal(encoded.begin(), encoded.end(), bytes.begin() + (*guest - base));
        break;
    }
    EXPECT_TRUE(found) << "the stored guest memory holds the re-encoded framebuffer";

    ASSERT_TRUE(session.LoadState(path, false)) << session.savestateStatus;
    // Two targets were captured but one was stored, so the renderer is asked to restore exactly
    // one.
    ASSERT_EQ(api->restoredColorTargets.size(), 1u);
    const PicaRenderTargetColorSnapshot& restored = api->restoredColorTargets[0];
    EXPECT_EQ(restored.color_rgba8, Target(1, kVideoPhysical).color_rgba8);
    EXPECT_EQ(restored.depth_float32_le, std::vector<float>(kWidth * kHeight, 1.0f)) << "depth format 1 has no data";
    EXPECT_EQ(restored.image_width, kWidth);
    EXPECT_EQ(restored.sample_count, 1);
    const auto& stats = session.savestateStats;
    EXPECT_EQ(stats.load_count, 1u);
    EXPECT_EQ(stats.pica_color_targets_restored, 1u);
    // The count is in encoded guest bytes, here 512 for the 16 by 8 RGBA8 target.
    EXPECT_EQ(stats.pica_color_target_bytes_restored, encoded.size());
    // A current save has no renderer sections: those parts are reset, the colour targets rebuilt.
    EXPECT_EQ(stats.legacy_pica_texture_cache_restores, 1u);
    EXPECT_EQ(stats.legacy_pica_presentation_restores, 1u);
    EXPECT_EQ(stats.legacy_pica_visual_replay_restores, 1u);
    EXPECT_EQ(stats.legacy_pica_color_target_restores, 0u);
    EXPECT_EQ(stats.legacy_gameplay_clock_restores, 0u);
}

TEST_F(SessionSavestate, ASaveDuringAPauseTransactionWaitsAndIsReportedOnceAfterIt) {
    NativeA32WindowSession session(launch);
    Start(session);
    // Setup may or may not have created the transactions, so they are created here only when
    // absent.
    if (!session.pauseTransactions) session.pauseTransactions.emplace(session.process->Memory());
    session.pauseTransactions->RequestStartClose();
    // The path is left empty, which makes the save go to launch.quickState; the outcome message
    // below names quick.tavrosav.
    session.savestateLibrary->Request({TavroNativeGame::SavestateRequestKind::Save, false, {}});
    // One request is serviced three times and deferred each time. It stays pending, counts three
    // deferrals and no failure, and gives no outcome yet.
    for (int frame = 0; frame < 3; ++frame) session.ServiceSavestateRequests();
    EXPECT_EQ(session.savestateStats.save_deferral_count, 3u);
    EXPECT_EQ(session.savestateStats.save_failure_count, 0u);
    EXPECT_FALSE(session.savestateLibrary->LastOutcome().has_value());
    EXPECT_FALSE(fs::exists(launch.quickState));

    session.pauseTransactions->Reset();
    session.ServiceSavestateRequests();
    // The second call shows that the finished request was taken off the queue: save_count stays at
    // 1 instead of reaching 2.
    session.ServiceSavestateRequests();
    const auto outcome = session.savestateLibrary->LastOutcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->succeeded);
    EXPECT_EQ(outcome->message, "State saved: quick.tavrosav");
    EXPECT_EQ(session.savestateStats.save_count, 1u);
    EXPECT_TRUE(fs::is_regular_file(launch.quickState));
}

TEST_F(SessionSavestate, ASaveWaitsWhileTheSongTextIsBeingBuilt) {
    NativeA32WindowSession session(launch);
    Start(session);
    // The song text's guest object lives in memory of its own: the session only asks whether a build
    // is between its guest calls.
    tavro_test::GuestHookMemory guest;
    constexpr std::uint32_t kMessageSystem = tavro_test::GuestHookMemory::kHeapBase + 0x100;
    guest.Put32(0x3448C8, kMessageSystem);
    guest.Put32(kMessageSystem + 0xF3C, 1);
    // The index 3 in this address is the same number as geometry.song below; the two have to
    // change together.
    guest.Put32(0x4D5480 + 4 * 3, 0x10);
    // Answers false for every texture, so the text build gets no pixels from it. This test needs
    // only a build that has started.
    struct NoTextures : tavro::ui::UiTextureProvider {
        bool Resolve(const tavro::ui::UiTextureIdentity&, tavro::ui::UiTexturePixels&, std::string*) const override {
            return false;
        }
    } noTextures;
    session.songText.emplace(guest.Memory(), noTextures);
    TavroNativeGame::TopScreenVellunaGeometry geometry;
    geometry.valid = geometry.full = geometry.learned = true;
    geometry.song = 3;
    std::string error;
    ASSERT_TRUE(session.songText->Prepare(geometry, &error)) << error;
    auto state = tavro_test::DistinctGuestState(TavroNativeGame::kTopScreenVellunaTextHookPc,
                                                tavro_test::GuestHookMemory::kStackTop - 0x100);
    tavro::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    // Execute issues the first guest call and returns before the build is complete. That leaves
    // the build between two calls, the moment at which a save has to wait.
    ASSERT_TRUE(session.songText->Execute(state, &result, &blocks)) << "the first guest call is issued";
    ASSERT_NE(session.songText->RunningBuild(), 0u);

    const fs::path path = Dir() / "song.tavrosav";
    // Called directly, the save reports the wait as its return value, and no file may appear.
    // After Reset the same call with the same path succeeds, so the running build was the only
    // obstacle.
    EXPECT_EQ(session.SaveState(path, false, nullptr), SaveStateOutcome::Deferred);
    EXPECT_FALSE(fs::exists(path));
    session.songText->Reset();
    EXPECT_EQ(session.SaveState(path, false, nullptr), SaveStateOutcome::Saved) << session.savestateStatus;
    // guest and noTextures were declared after the session and are destroyed before it. The song
    // text built from them is removed here so that it doesn't outlive them inside the session.
    session.songText.reset();
}

TEST_F(SessionSavestate, AFramebufferClaimBeyondGuestMemoryEndsTheLoadWithoutReadingIt) {
    NativeA32WindowSession session(launch);
    Start(session);
    const fs::path path = Dir() / "a.tavrosav";
    ASSERT_EQ(session.SaveState(path, false, nullptr), SaveStateOutcome::Saved) << session.savestateStatus;
    json document;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::ReadNativeA32StateDocument(path, document, nullptr, &error)) << error;
    json& target = document["runtime"]["native_pica_guest_framebuffers"]["targets"][0];
    // 65528 by 65528 pixels at 4 bytes each come to 17,175,675,136 bytes, more than a 32-bit
    // address space can hold, so no guest memory range can contain the claimed framebuffer.
    target["framebuffer_width"] = 65528;
    target["framebuffer_height"] = 65528;
    const fs::path huge = Dir() / "huge.tavrosav";
    // The changed document goes through the regular writer, so the file itself reads correctly and
    // the load gets as far as the framebuffer check.
    ASSERT_TRUE(TavroNativeGame::WriteNativeA32StateDocument(document, huge, 0.0, nullptr, &error)) << error;
    try {
        // This failure leaves LoadState as an exception and not as a false return, so a direct
        // caller has to be ready for both.
        session.LoadState(huge, false);
        FAIL() << "the load went on";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "savestate guest framebuffer lies outside emulated memory");
    }
}

// A state file of 100,000 nested one-element arrays, stored without compression.
std::vector<std::uint8_t> NestingBomb() {
    // In MessagePack 0x91 opens an array of one element, so each byte adds a nesting level. The
    // final 0xc0 is nil, the innermost element, which makes the payload complete at 100,001 bytes.
    std::vector<std::uint8_t> payload(100'000, 0x91);
    payload.push_back(0xc0);
    // The 64-bit FNV-1a hash of the payload: each byte is XORed in first and the result multiplied
    // after. It has to match the payload so that the load is refused for its nesting and not for a
    // damaged file.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const std::uint8_t byte : payload) hash = (hash ^ byte) * 0x100000001B3ull;
    std::vector<std::uint8_t> file(std::begin(TavroNativeGame::kStateMagic), std::end(TavroNativeGame::kStateMagic));
    // Appends the lowest byte first. For example, append(0x0102, 4) writes 02 01 00 00.
    const auto append = [&file](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // After the magic come 32 bytes in a fixed order: encoding, header size, payload size, hash
    // and payload size again. The two sizes are equal because the payload is stored uncompressed.
    append(TavroNativeGame::kStateEncodingMessagePack, 4);
    append(TavroNativeGame::kStateHeaderSize, 4);
    append(payload.size(), 8);
    append(hash, 8);
    append(payload.size(), 8);
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

TEST_F(SessionSavestate, ALoadRequestForANestingBombIsRefusedAndChangesNothing) {
    NativeA32WindowSession session(launch);
    Start(session);
    const fs::path bomb = Dir() / "bomb.tavrosav";
    const std::vector<std::uint8_t> bytes = NestingBomb();
    // The string is built from a pair of iterators, so the zero bytes in the header are kept and
    // don't end it early.
    vorn_test::WriteFile(bomb, std::string(bytes.begin(), bytes.end()));
    ExpectTheLoadRequestRefused(session, bomb,
                                "Load failed: bomb.tavrosav: savestate read failed: MessagePack nesting exceeds 64 levels");
}

// A renderer that cannot restore the state's colour targets refuses the load before the guest or the
// renderer changes: the request fails with its reason and the refusal is counted.
TEST_F(SessionSavestate, ALoadTheRendererCannotRestoreIsRefusedBeforeAnythingChanges) {
    NativeA32WindowSession session(launch);
    Start(session);
    const fs::path path = Dir() / "a.tavrosav";
    ASSERT_EQ(session.SaveState(path, false, nullptr), SaveStateOutcome::Saved) << session.savestateStatus;
    // The run goes on past the save: the guest's framebuffer and its frame count move away from it.
    const auto guest = TavroNativeGame::NativeA32DspGuestAddress(session.dsp->PhysicalRegions(), kVideoPhysical,
                                                                 4u * kWidth * kHeight);
    ASSERT_TRUE(guest.has_value());
    // Without this write and the changed refreshCount, the guest would still equal the saved
    // state, and a load that had wrongly gone ahead could pass the comparison.
    ASSERT_TRUE(session.process->Memory().Write32(*guest, 0x12345678u));
    session.refreshCount += 5;
    // The refusal is set only after the save has succeeded, and it replaces the acceptance that
    // Start gave for the same call.
    api->Refuse("RestorePicaColorTargets", "rendering backend does not restore native PICA color targets");
    // The number of recorded calls is taken just before the request; an equal number afterwards
    // means that the refused load made no recorded renderer call.
    const std::size_t calls = api->Calls().size();
    ExpectTheLoadRequestRefused(session, path,
                                "Load failed: a.tavrosav: rendering backend does not restore native PICA color targets");
    EXPECT_EQ(api->Calls().size(), calls) << "the renderer was neither reset nor restored";
}

TEST_F(SessionSavestate, SettingsOutcomesOfALoadAndASaveThatAsksForSettings) {
    NativeA32WindowSession session(launch);
    Start(session);
    const fs::path plain = Dir() / "plain.tavrosav";
    ASSERT_EQ(session.SaveState(plain, false, nullptr), SaveStateOutcome::Saved) << session.savestateStatus;
    // The second argument asks for the state's settings. A state without any still loads, and
    // savestateStatus only explains that the current ones stay.
    ASSERT_TRUE(session.LoadState(plain, true));
    EXPECT_EQ(session.savestateStatus, "this state has no saved settings; current settings kept");
    // Loading the same file without asking for settings must leave the status empty, so the
    // message of the previous load has to be cleared.
    ASSERT_TRUE(session.LoadState(plain, false));
    EXPECT_EQ(session.savestateStatus, "");

    // A given block is stored as it is; one without a schema applies nothing.
    const std::string block = R"({"controls": {}})";
    const fs::path carried = Dir() / "carried.tavrosav";
    // The third argument hands over a ready settings block. It is stored unchecked, and the
    // missing schema shows up only when a load asks for settings; even then the load itself
    // succeeds.
    ASSERT_EQ(session.SaveState(carried, false, &block), SaveStateOutcome::Saved) << session.savestateStatus;
    ASSERT_TRUE(session.LoadState(carried, true));
    EXPECT_EQ(session.savestateStatus, "Settings: unsupported or damaged settings block");

    // A save with settings captures the block; loading it applies each part with its own line.
    const fs::path settings = Dir() / "settings.tavrosav";
    ASSERT_EQ(session.SaveState(settings, true, nullptr), SaveStateOutcome::Saved) << session.savestateStatus;
    // Captures the settings block straight from the session's owners to check its form: schema 1
    // and no topscreen part.
    const json stored = json::parse(TavroNativeGame::CaptureSavestateSettings(session.SavestateSettingsOwners()));
    EXPECT_EQ(stored["schema"], 1);
    EXPECT_FALSE(stored.contains("topscreen"));
    ASSERT_TRUE(session.LoadState(settings, true));
    // This launch keeps its controls in memory only, so they cannot be applied from the state.
    EXPECT_EQ(session.savestateStatus,
              "Graphics: applied (display mode kept)\nControls: no native control config path is selected\n"
              "Language: unchanged");
    EXPECT_EQ(session.savestateStats.save_failure_count, 0u);
}

TEST_F(SessionSavestate, AChildSuppressionDefersTheSaveAndALoadDropsThePauseSteps) {
    NativeA32WindowSession session(launch);
    Start(session);
    const fs::path path = Dir() / "pause.tavrosav";
    // This flag alone is enough to defer a save. Clearing it lets the same save through, which
    // gives the file loaded further down.
    session.projectionState.childSuppressionActive = true;
    EXPECT_EQ(session.SaveState(path, false, nullptr), SaveStateOutcome::Deferred);
    EXPECT_FALSE(fs::exists(path));
    session.projectionState.childSuppressionActive = false;
    ASSERT_EQ(session.SaveState(path, false, nullptr), SaveStateOutcome::Saved) << session.savestateStatus;

    // Mid-sequence state of every pause hook, which a load must not carry into the loaded frame.
    auto& observer = session.projectionState;
    auto& dispatch = session.dispatchState;
    // The flag that deferred the save is set again before the load. It doesn't hold the load back;
    // the load clears it.
    observer.childSuppressionActive = true;
    observer.pageRedrawActive = true;
    observer.pageRedrawState.delay_calls = 9;
    observer.pausePageCompositionCalls = 4;
    observer.pausePageRedraws = 3;
    observer.pausePageRedrawSkips = 2;
    // Every value from here on differs from what the load should leave, so a field that the load
    // forgets to reset shows up in the checks below.
    observer.pauseDrawRouting = {1, 1, 90, 1};
    dispatch.pauseRoute = {5, 2, 33};
    dispatch.touchCoordinateRoute.runtime_scene_latch = 1;
    dispatch.rendererVisibilityRoute = {24, 60, true};
    dispatch.gameOverStep = 3;
    dispatch.alternateViewportStep = 1;
    dispatch.alternateViewportSavedR0 = 7;
    dispatch.pauseEdgeStep = 2;
    dispatch.touchCoordinateStep = 1;
    dispatch.pauseController.fade_count = 5;
    dispatch.pauseControllerStep = 4;
    dispatch.alternateRenderers = {1, 2};
    dispatch.alternateRendererActive = true;
    dispatch.freeCamera.phase = 3;
    dispatch.freeCamera.scratch = 0x100;
    dispatch.freeCameraApplied = 1;
    dispatch.extendedInput.zr_pressed = 1;
    dispatch.gameplayActionConsumer = {14, true, 6};
    dispatch.itemDispatch.direct_slot_item = 6;
    dispatch.itemDispatch.pending_items_selection = 23;
    dispatch.itemDispatch.items_selection_begins = 2;
    dispatch.itemDispatch.previous_held_mask = 1;
    dispatch.itemDispatch.previous_pressed_mask = 2;
    ASSERT_TRUE(session.LoadState(path, false)) << session.savestateStatus;

    EXPECT_FALSE(observer.childSuppressionActive);
    EXPECT_FALSE(observer.pageRedrawActive);
    EXPECT_EQ(observer.pageRedrawState.delay_calls, 0);
    // The counters were set to 4, 3 and 2, so a sum of 0 means that all three were cleared.
    EXPECT_EQ(observer.pausePageCompositionCalls + observer.pausePageRedraws + observer.pausePageRedrawSkips, 0u);
    EXPECT_EQ(observer.pauseDrawRouting.suppression_delay_commands, 0u);
    EXPECT_EQ(observer.pauseDrawRouting.native_transition_latched, 0u);
    EXPECT_EQ(dispatch.pauseRoute.remaining_calls, 0u);
    EXPECT_EQ(dispatch.touchCoordinateRoute.runtime_scene_latch, 0u);
    EXPECT_EQ(dispatch.rendererVisibilityRoute.fade_step, 0);
    EXPECT_EQ(dispatch.gameOverStep, 0u);
    EXPECT_EQ(dispatch.alternateViewportStep + dispatch.pauseEdgeStep + dispatch.touchCoordinateStep +
                  dispatch.pauseControllerStep,
              0u);
    EXPECT_EQ(dispatch.alternateViewportSavedR0, 0u);
    EXPECT_EQ(dispatch.pauseController.fade_count, 0);
    EXPECT_EQ(dispatch.alternateRenderers, (std::array<std::uint32_t, 2>{0, 0}));
    EXPECT_FALSE(dispatch.alternateRendererActive);
    EXPECT_EQ(dispatch.freeCamera.phase, 0u);
    EXPECT_EQ(dispatch.freeCamera.scratch, 0u);
    // The camera state is not left at zero: its zoom comes from the session's configuration again
    // after the reset.
    EXPECT_EQ(dispatch.freeCamera.state.zoom_percent, session.topScreenConfig.camera_zoom_percent) << "filled again";
    EXPECT_EQ(dispatch.freeCameraApplied, 0u);
    EXPECT_EQ(dispatch.extendedInput.zr_pressed, 0u);
    EXPECT_EQ(dispatch.gameplayActionConsumer.activeItem, 0u);
    EXPECT_FALSE(dispatch.gameplayActionConsumer.confirmed);
    EXPECT_EQ(dispatch.gameplayActionConsumer.count, 0u);
    EXPECT_EQ(dispatch.itemDispatch.pending_items_selection, 0u);
    EXPECT_EQ(dispatch.itemDispatch.previous_held_mask + dispatch.itemDispatch.previous_pressed_mask, 0u);
    // The load clears itemDispatch only in part. The pending selection and the previous input
    // masks go, while the directly requested item and the counter keep the values set above.
    EXPECT_EQ(dispatch.itemDispatch.direct_slot_item, 6u) << "the requested item stays";
    EXPECT_EQ(dispatch.itemDispatch.items_selection_begins, 2u) << "counters stay";
}

}  // namespace
