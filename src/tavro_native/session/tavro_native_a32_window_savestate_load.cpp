// Loading a savestate into the running session: the loader restores the guest parts, then the
// session resets what the restored memory no longer matches and applies the state's own record.

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "fast/rendering/pica_render_backend.h"
#include "fast/rendering/title_render_backend.h"
#include "fast/tavro/grass/grass_interaction_bridge.h"
#include "tavro_native/guest/gameplay/typed_gameplay_routines.h"
#include "tavro_native/launcher/harness/tavro_demo_host_window_timing.h"
#include "tavro_native/savestate/native_a32_savestate_io.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "vorn/audio/AudioPlayer.h"

namespace TavroA32Window {

namespace {

using Clock = std::chrono::steady_clock;

double LoadSecondsSince(Clock::time_point start) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           1'000'000'000.0;
}

}  // namespace

bool NativeA32WindowSession::LoadState(const std::filesystem::path& path, bool withSettings) {
    renderCommands.Drain();
    const Clock::time_point start = Clock::now();

    TavroNativeGame::NativeA32SavestateRuntimeState record;
    TavroNativeGame::NativeA32SavestateIoResult io;
    if (!TavroNativeGame::LoadNativeA32State(path, savestateCompatibility, record, *process, *hostServices,
                                             picaFrontend, *submissionQueue, *dsp, &io, &errorText,
                                             SavestateAdmission(withSettings))) {
        std::fprintf(stderr, "tavro_native_game: savestate load failed: %s\n", errorText.c_str());
        savestateStatus = errorText;
        return false;
    }
    // From here the guest holds the state: every failure is fatal.
    ApplyLoadedSavestateSettings(record, withSettings);

    TavroNativeGame::ResetTavroTypedGameplayTransientState();
    TavroNativeGame::ResetNativeActorVisibilityAfterStateLoad(projectionState.actorVisibility);
    compositionTracker.Reset();

    const std::array<std::int16_t, 3> accelerometer = hostServices->HidRuntimeProfile().last_accelerometer;
    controlPolling.virtualMotion.RestoreGravity(
        {static_cast<float>(accelerometer[0]), static_cast<float>(accelerometer[1]), static_cast<float>(accelerometer[2])});
    controlPolling.mouseAccumX = 0;
    controlPolling.mouseAccumY = 0;
    controlPolling.inputPeriodAccumulator = 0.0;

    ApplySelectedUiProfile();

    // On the thread holding the renderer's context: an OpenGL one follows the presentation worker.
    renderCommands.Run([this, &record] {
        if (!PresentationRenderer().ResetPicaState(&errorText)) {
            throw std::runtime_error("native PICA reset after savestate load failed: " + errorText);
        }
        if (titleRenderer != nullptr && !titleRenderer->ResetTitleState(&errorText)) {
            throw std::runtime_error("TAVRO renderer reset after savestate load failed: " + errorText);
        }
        RestoreSavestatePicaTextureCache(record);
        RestoreSavestatePicaColorTargets(record);
        RestoreSavestatePicaPresentationState(record);
    });

    if (audioPlayer != nullptr && audioPlayer->IsInitialized()) audioPlayer->Flush();

    refreshCount = record.frame_count;
    guestClock.vblankTickRemainder = record.refresh_tick_remainder;
    guestClock.nextVblankTick = record.next_vblank_tick;
    lastRunResult = {};
    lastRunResult.status = static_cast<std::uint8_t>(record.process_run_kind);

    RestoreSavestateTiming(record);
    picaFrontend.SetPacketSink(&*submissionQueue);
    if (uiBridge) uiBridge->ResetAfterStateLoad(refreshCount);
    hdFonts.Reset();

    if (songText) songText->Reset();
    if (pauseTransactions) pauseTransactions->Reset();
    if (systemPage) systemPage->Reset();
    if (itemDescription) itemDescription->Reset();
    if (wideItems) wideItems->Reset();
    if (gameplayRuntime) gameplayRuntime->Reset();
    if (objectBank) objectBank->Reset();
    if (rainAdapter) rainAdapter->Reset();
    if (uiBridge) uiBridge->SetTopScreenConfig(topScreenConfig);

    // The per-frame top-screen state goes back to its construction values; the refresh's pause
    // route is left to the temporal restore below.
    projectionState.pageRedrawState = {};
    projectionState.pageRedrawActive = false;
    projectionState.pausePageCompositionCalls = 0;
    projectionState.pausePageRedraws = 0;
    projectionState.pausePageRedrawSkips = 0;
    projectionState.pauseDrawRouting = {};
    // A suppression in force is dropped; the loaded guest words are left as they are.
    projectionState.childSuppressionActive = false;
    dispatchState.pauseRoute = {};
    dispatchState.touchCoordinateRoute.runtime_scene_latch = 0;
    dispatchState.rendererVisibilityRoute = {};
    dispatchState.gameOverStep = 0;
    dispatchState.alternateViewportStep = 0;
    dispatchState.alternateViewportSavedR0 = 0;
    dispatchState.pauseEdgeStep = 0;
    dispatchState.touchCoordinateStep = 0;
    dispatchState.pauseController = {};
    dispatchState.pauseControllerStep = 0;
    dispatchState.alternateRenderers = {};
    dispatchState.alternateRendererActive = false;
    dispatchState.freeCamera = {};
    TavroNativeGame::ApplyTopScreenFreeCameraConfig(dispatchState.freeCamera.state, topScreenConfig);
    dispatchState.freeCameraApplied = 0;
    dispatchState.extendedInput = {};
    topScreenInputLatch = {};
    dispatchState.previousGuestButtons = 0;
    TavroNativeGame::ForgetNativeA32PolledButtonPress(dispatchState.startLatch);
    dispatchState.systemOpenState = {};
    dispatchState.startRouting = {};
    dispatchState.gameplayActionConsumer = {};
    // The item dispatch keeps its requested item and its counters; a selection or button edge half
    // way through belongs to the frame that was left.
    dispatchState.itemDispatch.pending_items_selection = 0;
    dispatchState.itemDispatch.previous_held_mask = 0;
    dispatchState.itemDispatch.previous_pressed_mask = 0;
    dispatchState.freeCameraAxes.Reset();

    RestoreSavestateTopScreenTemporalState(record);

    sceneViewProbe.Reset();
    // The environment keeps its scene and drafts until the title shows the loaded game's view; "no scene"
    // meanwhile would light its first pictures without the scene's profile.
    if (sceneEnvironment) sceneEnvironment->ObserveStateLoad();
    sceneAwaitedAfterLoad = true;
    Fast::Tavro::GrassInteractionBridge::Instance().Reset();
    temporalLedger.Reset();
    lastPublishedSceneView = 0;
    if (uiRenderer) renderCommands.Run([this] { uiRenderer->Release(); });

    presentationScheduler.Reset();
    continuityTracker = TavroNativeGame::TavroPicaVisualContinuityTracker{};
    visualTransition.Reset();
    previousVisualFrame.reset();
    latestVisualFrame.reset();
    lastTransitionContinuous = false;
    viewSample = {};
    latestDisplayTransfers.clear();
    pendingDraws.clear();
    lastDrawSubmissionId = 0;
    lastPresentedTopTransfer = 0;
    ++historyEpoch;
    RestoreSavestatePicaVisualReplayState(record);

    pcmContinuity = {};
    if (refreshPacer) refreshPacer->ResetDeadline();
    // On the host frame's own clock, which a scripted run replaces.
    lastFrameTime = Clock::time_point(
        std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(WindowDemoSteadyNanoseconds())));

    ++savestateStats.load_count;
    savestateStats.load_bytes += io.file_bytes;
    savestateStats.load_seconds += LoadSecondsSince(start);
    savestateStats.read_seconds += io.file_seconds;
    savestateStats.decode_seconds += io.decode_seconds;
    savestateStats.restore_seconds += io.restore_seconds;
    std::printf("tavro_native_game: loaded state at frame %u from %s\n", refreshCount, path.string().c_str());
    std::fflush(stdout);
    return true;
}

}  // namespace TavroA32Window
