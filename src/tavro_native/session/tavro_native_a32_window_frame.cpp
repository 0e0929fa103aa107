// One host frame on the main thread: the window step, the pacing policy, the refresh schedule, the
// interface and GUI frame start, savestate hotkeys and input, scripted settings, the framebuffer
// begin, then either a hold or the due guest refreshes with one presentation, the interface
// primitives, the end of the frame and its accounting.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/rendering/pica_program_preparation_backend.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/host_notice.h"
#include "fast/tavro/settings/unified_settings_requests.h"
#include "fast/window/fast3d_window.h"
#include "fast/window/tavro_gui_events.h"
#include "fast/window/window_key_hold.h"
#include "tavro_native/input/native_a32_polled_button_latch.h"
#include "tavro_native/input/quarrow_host_binding_capture.h"
#include "tavro_native/input/top_screen_start_routing.h"
#include "tavro_native/launcher/harness/tavro_demo_host_clock.h"
#include "tavro_native/session/native_presentation_timing.h"
#include "tavro_native/session/tavro_native_a32_guest_addresses.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "vorn/frontend/Frontend.h"
#include "vorn/window/MouseStateManager.h"
#include "vorn/window/gui/Gui.h"

namespace TavroA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using TavroNativeGame::NativeA32InputFrame;

using guest_addresses::kGameplayGateWord;
// Sleep for a hold after a synchronous framebuffer begin that left the frame unstarted. The start
// screen and the preparation screen use the longer kHeldFrameSleep instead. Without a sleep, a
// held frame would return at once and the caller could spin.
constexpr std::chrono::milliseconds kNoBackendFrameSleep{10};
constexpr std::chrono::milliseconds kHeldFrameSleep{15};

// The frame's scheduling time (refresh schedule, holds): the host clock, which tests script. The
// preparation screen and the phase times read the steady clock itself.
Clock::time_point FrameNow() {
    // The result has the steady clock's type but the host clock's value, so it may only be
    // compared with other FrameNow results. lastFrameTime holds such values, while frameStart and
    // lastFrameEnd come from Clock::now(). Mixing the two would give meaningless intervals under a
    // scripted clock.
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(ActiveDemoHostClock().steadyNanoseconds())));
}

// Sleeps on the same clock that FrameNow reads, so a scripted clock controls both the wait and the
// time seen after it.
void FrameSleep(std::chrono::milliseconds duration) { ActiveDemoHostClock().sleep(duration); }

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Phase times are measured with the steady clock itself.
double SecondsSince(Clock::time_point start) { return Seconds(Clock::now() - start); }

// Used when the session has no preparation backend: everything reads as ready, so the preparation
// screen can be asked and drawn without a special case for the missing backend.
Fast::Renderer3ds::PicaPreparationStatus CompletePreparationStatus() {
    Fast::Renderer3ds::PicaPreparationStatus status;
    status.programs_ready = true;
    status.upscaler_ready = true;
    return status;
}

// The frontend's start screen shows only while the frontend is enabled.
bool StartScreenVisible() { return SondrelFrontend::NativeFrontendEnabled.load() && SondrelFrontend::StartupVisible; }

// What the frame computed before its refreshes, handed to the first refresh.
struct FrameInput {
    bool touchEnabled = false;
    // All ones means the gate word could not be read. It fails the "less than 2" test in
    // PollInput, so an unreadable gate counts as closed.
    std::uint32_t gateWord = 0xFFFFFFFFu;
    bool gameplayActive = false;
    NativeA32InputFrame polled;
    // START as the player holds it, before the settings button took it out of the frame.
    bool startPolled = false;
};

// Lives for a single RunFrame call. Its fields carry results between steps: ScheduleRefreshes
// fills elapsed, schedulerState, refreshes and factor, and StartInterfaceFrame fills width and
// height. Later steps read them without checking, so the order in Run matters. Whatever must last
// beyond the frame belongs in the session.
class HostFrame {
public:
    explicit HostFrame(NativeA32WindowSession& session) : s(session) {}

    // Returns false only when the poll reports a close request. A skipped or held frame returns
    // true and leaves hostFrameNumber and framesPresented as they were, because only EndFrame
    // raises them.
    bool Run() {
        s.frameCommandLog.clear();
        // The phase times are running totals. This copy lets AccountHostFrame compare the totals
        // before and after the frame.
        s.frameStartPhaseTimes = s.phaseTimes;
        s.projectionState.hostFrame = static_cast<std::uint32_t>(s.hostFrameNumber);

        // Before this frame's window events: while a binding capture waits, every key is the capture's.
        Fast::HoldWindowKeys(s.controlConfigRuntime && s.controlConfigRuntime->BindingCaptureStatus().Active());

        WindowDemoFrameTiming timing;
        if (!PrepareNextWindowDemoFrame(s.args, *s.window, s.windowTiming, timing)) return true;

        FollowSettings();
        const Clock::time_point t = FrameNow();
        s.QueueFrameCommand(HostFrameCommand::ObservePresentation, s.ObservePresentationCommand(t), false);
        ScheduleRefreshes(t);
        StartInterfaceFrame();
        StartGuiFrame();

        const Clock::time_point inputStart = Clock::now();
        HandleSavestateHotkeys();
        FrameInput input = PollInput();
        if (input.polled.close_requested) {
            s.window->Close();
            return false;
        }
        // Steps are keyed to framesPresented, which held frames do not raise, so time spent on the
        // start or preparation screen brings no later step closer.
        if (s.graphicsSchedule.Due(s.framesPresented)) {
            // The render thread may still be recording the last frame, which reads the settings: a step
            // takes effect from this frame on only once that frame is recorded.
            s.renderCommands.Drain();
            ApplyDueGraphicsScheduleSteps(s.graphicsSchedule, s.framesPresented,
                                          RuntimeGraphicsScheduleOperations(s.openGlSettingsReport));
        }
        RouteStartButton(input);
        s.phaseTimes[HostFramePhase::InputPoll] += SecondsSince(inputStart);

        const Clock::time_point beginStart = Clock::now();
        const bool synchronousBegin = BeginFramebuffer();
        // frameNotStarted is looked at only after a synchronous begin. A queued begin may still be
        // waiting here, so the flag could not yet speak for this frame.
        if (synchronousBegin && s.frameNotStarted) {
            Hold("cannot restore suspended presentation clock: ", kNoBackendFrameSleep, false, nullptr);
            return true;
        }
        if (StartScreenVisible()) {
            Hold("cannot hold startup presentation clock: ", kHeldFrameSleep, true, nullptr);
            return true;
        }
        // One snapshot serves both the decision to hold the guest and the drawing of the
        // preparation screen, here or in EndFrame, so the two cannot disagree within a frame.
        const Fast::Renderer3ds::PicaPreparationStatus preparation =
            s.preparationBackend != nullptr ? s.preparationBackend->PreparationStatus() : CompletePreparationStatus();
        if (s.preparationScreen && s.preparationScreen->HoldsGuest(preparation, Clock::now())) {
            Hold("cannot restore the presentation clock during preparation: ", kHeldFrameSleep, true, &preparation);
            return true;
        }
        // Phases overlap: FrameStart runs from the frameStart taken in StartInterfaceFrame and so
        // contains HostFrameStart, InputPoll and RendererFrameStart. Adding all four would count
        // time twice. Held frames return earlier and add only HostFrameStart and InputPoll.
        s.phaseTimes[HostFramePhase::RendererFrameStart] += SecondsSince(beginStart);
        s.phaseTimes[HostFramePhase::FrameStart] += SecondsSince(s.frameStart);

        RunRefreshesAndPresent(input);
        if (s.uiBridge) s.PlayPendingVellunaGuideSound();
        if (s.launch.extendedDiagnostics) s.inputConsumerDiagnostics.Observe(s.process->Memory(), s.refreshCount);
        BuildInterface();
        // Restarts the phase clock, so that the Present phase measured in EndFrame leaves out the
        // guest refreshes and the building of the interface.
        s.frameStart = Clock::now();
        EndFrame(preparation);
        ObservePreparation();
        // Runs after EndFrame and ObservePreparation, so framesPresented already includes this
        // frame and Done() reflects its observation. A session without a preparation screen counts
        // as prepared from the start.
        TavroNativeGame::AccountHostFrame(s.benchmark, s.frameStartPhaseTimes, s.phaseTimes, s.framesPresented,
                                          s.args.benchmarkWarmupFrames,
                                          !s.preparationScreen || s.preparationScreen->Done(), Clock::now());
        s.RunSavestateFrameSteps();
        ApplyWindowDemoFrameLimit(s.args, *s.window, s.framesPresented);
        return true;
    }

private:
    void FollowSettings() {
        const Fast::Tavro::GraphicsSettings settings = Fast::Tavro::GraphicsSettingsRuntime::Instance().Snapshot();
        FollowPacingPolicy(settings);
        ReportUnusedTexturePacks(settings.TexturePacks.Razizi);
    }

    // Only the Vulkan renderer asks the texture-pack runtime: under OpenGL packs turned on (at start
    // or by a later change) are said to be unused, once.
    void ReportUnusedTexturePacks(const Fast::Tavro::RaziziTexturePackSettings& packs) {
        if (s.texturePackLimitReported || s.launch.args.renderer != "opengl") return;
        if (!packs.LoadCustomTextures && !packs.DumpTextures) return;
        s.texturePackLimitReported = true;
        Fast::ReportOpenGlLimit(
            "texture packs are turned on (TexturePacks.Razizi) but the OpenGL renderer does not use them: no "
            "custom textures, dumps or materials; run with --renderer vulkan for them");
    }

    void FollowPacingPolicy(const Fast::Tavro::GraphicsSettings& settings) {
        const Fast::Tavro::PresentationPacingPolicy policy =
            ResolvePresentationPacingPolicy(static_cast<std::uint8_t>(settings.FrameRate.Mode));
        // Most of the work is skipped while the policy stands: composition and interpolation are
        // resolved again, and a command queued, only when the frame rate setting leads to a
        // different pacing policy.
        if (!PacingPolicyDiffers(policy, s.pacingPolicy)) return;
        const Fast::Renderer3ds::PicaFrameCompositionPolicy composition = s.ResolveFrameCompositionPolicy(policy);
        const bool interpolation =
            TavroNativeGame::ShouldUseNativeVisualInterpolation(s.frameRateContract, composition.mode != 0);
        // Must be compared before the cached policy is overwritten below; afterwards it would be
        // compared with itself and never show a change.
        const bool compositionChanged = CompositionPolicyDiffers(composition, s.cachedCompositionPolicy);
        s.pacingPolicy = policy;
        s.cachedCompositionPolicy = composition;
        s.cachedVisualInterpolation = interpolation;
        s.QueueFrameCommand(HostFrameCommand::ApplyPacingPolicy,
                            s.ApplyPacingPolicyCommand(policy, composition, interpolation, compositionChanged), false);
    }

    void ScheduleRefreshes(Clock::time_point t) {
        // With a fixed step of 0.02 s every frame advances by 0.02 s whatever the clock says.
        // Without one, a last frame time of 2.000 s and a t of 2.033 s give 0.033 s.
        elapsed = s.args.fixedDeltaSeconds > 0.0 ? s.args.fixedDeltaSeconds : Seconds(t - s.lastFrameTime);
        s.lastFrameTime = t;
        // Captured before Advance changes the scheduler, because whether the frame will be held is
        // known only later. Hold restores this state, which takes back the refreshes granted here.
        schedulerState = s.refreshScheduler->CaptureState();
        const TavroNativeGame::NativePresentationAdvance advance = s.refreshScheduler->Advance(elapsed);
        refreshes = advance.guest_refreshes;
        factor = ClampInterpolationFactor(advance.interpolation_alpha);
    }

    void StartInterfaceFrame() {
        s.ApplyTopScreenConfigSnapshot();
        s.uiBridge->BeginHostFrame(static_cast<std::uint32_t>(s.hostFrameNumber));
        if (s.textureOverrideRuntime) s.textureOverrideRuntime->Observe(*s.uiBridge);
        // A window that reports a size of zero is treated as 1 by 1, so the framebuffer and
        // interface code that receives these values never gets a zero dimension.
        width = std::max<std::uint32_t>(1, s.window->GetWidth());
        height = std::max<std::uint32_t>(1, s.window->GetHeight());
        s.windowHeight = height;
        s.hdFonts.outputHeight = height;
        s.UpdateScenePresentation();
        s.frameStart = Clock::now();
    }

    void StartGuiFrame() {
        Fast::Renderer3ds::SlowStepTrace trace("host_frame_start");
        if (const std::shared_ptr<Vorn::MouseStateManager> mouse = s.window->GetMouseStateManager()) mouse->StartFrame();
        trace.Mark("mouse");
        s.gui->StartDraw();
        trace.Mark("gui_start_draw");
        s.QueueFrameCommand(HostFrameCommand::WindowFrameStart, s.WindowFrameStartCommand(), false);
        trace.Mark("render_start_frame");
        s.phaseTimes[HostFramePhase::HostFrameStart] += SecondsSince(s.frameStart);
    }

    // Every press acts once or says why not; the input poll clears the presses after this.
    void HandleSavestateHotkeys() {
        const std::vector<TavroNativeGame::SavestateRequest> requests =
            ResolveSavestateHotkeys(s.window->KeyPresses(), Fast::WindowKeysHeld());
        if (!s.savestateLibrary) return;
        // guestHeld still describes an earlier frame here, since this frame has neither held nor
        // refreshed yet. Each refusal goes to standard output and to the player as a notice.
        for (const std::string& refusal : s.savestateHotkeys.Follow(requests, s.guestHeld, *s.savestateLibrary)) {
            std::printf("tavro_native_game: savestate key: %s\n", refusal.c_str());
            std::fflush(stdout);
            Fast::Tavro::PostHostNotice(refusal, false);
        }
    }

    // Needs ScheduleRefreshes to have run, because the poll receives elapsed and refreshes, and
    // StartGuiFrame, because GUI visibility decides who gets the input.
    FrameInput PollInput() {
        FrameInput input;
        TavroNativeGame::NativeA32Memory& memory = s.process->Memory();
        const bool topScreen = s.dispatchState.topScreenUiEnabled;
        input.touchEnabled = ResolveNativeA32TouchInputEnabled(memory, *s.uiBridge, topScreen);
        const bool read = memory.Read32(kGameplayGateWord, &input.gateWord);
        if (!read) input.gateWord = 0xFFFFFFFFu;
        // Gate 0 gives the Scene marker and gameplay, if the interface bridge agrees. Gate 1 gives
        // Scene without gameplay. Gate 2 or more, or a failed read, gives Unknown and no gameplay.
        const bool gateOpen = read && input.gateWord < 2;
        s.compositionMarker = gateOpen ? TavroNativeGame::TavroPicaCompositionDomain::Scene
                                       : TavroNativeGame::TavroPicaCompositionDomain::Unknown;
        input.gameplayActive = gateOpen && input.gateWord == 0 && s.uiBridge->NativeGameplayPresentationActive();

        // The top-screen aim policy belongs to the top-screen interface, which this build lacks: the
        // aim stays neutral in every profile.
        const TavroNativeGame::NativeAimProfileTransform aim;
        const bool guiCaptures =
            s.gui->GetMenuOrMenubarVisible() || s.gui->GetAnyGuiWindowVisible() || StartScreenVisible();
        input.polled = PollNativeA32Input(*s.window, input.touchEnabled, guiCaptures, topScreen,
                                          s.topScreenConfig.free_camera_enabled, *s.controlConfigRuntime, aim, elapsed,
                                          refreshes, s.controlPolling);

        const Quarrow::Input::HostBindingCaptureState capture = s.controlConfigRuntime->BindingCaptureStatus().state;
        // A cancelled capture counts as idle, so the settings button works again after a capture
        // is abandoned; in any other state it is reported as not idle.
        const bool captureIdle = capture == Quarrow::Input::HostBindingCaptureState::Idle ||
                                 capture == Quarrow::Input::HostBindingCaptureState::Cancelled;
        input.startPolled = s.controlPolling.startSeen;
        if (TakeSettingsButton(input.polled, input.startPolled,
                               s.launch.uiProfile == TavroNativeGame::TavroUiProfile::Halvoric, captureIdle,
                               s.settingsButtonHeld)) {
            Fast::Tavro::RequestUnifiedSettingsToggle();
        }
        return input;
    }

    // The run counts every START press the poll saw, the settings button's too; the guest's latch
    // and routing get only what the frame still holds.
    void RouteStartButton(const FrameInput& input) {
        // With an input timeline enabled, the polled START does not touch the latch or the
        // routing. Otherwise, a press taken as the settings button arrives as startPolled true and
        // start false: seen by the run, but not held for the guest.
        if (s.inputTimeline.Enabled()) return;
        const bool start = (input.polled.buttons & kSettingsButton) != 0;
        TavroNativeGame::ObserveNativeA32PolledButton(input.startPolled, start, s.dispatchState.startLatch);
        TavroNativeGame::ReleaseTopScreenStartRoutingLatch(start, s.dispatchState.startRouting);
    }

    // True when the begin ran as a synchronous command.
    bool BeginFramebuffer() {
        Fast::Tavro::GraphicsSettingsRuntime& settings = Fast::Tavro::GraphicsSettingsRuntime::Instance();
        const FramebufferBeginKey key{width, height, settings.SnapshotWithRevision().Revision,
                                      settings.NativePresentationOverrideActive()};
        const bool pending =
            settings.PresentationStatus().State != Fast::Tavro::PresentationTransactionState::Idle;
        // Reads and clears the request in one step, so one request serves one begin and a request
        // made just afterwards stays for the next frame.
        const bool forced = s.forceSynchronousFrameBegin.exchange(false);
        const bool synchronous =
            RequiresSynchronousFrameBegin(!s.workerPresentation, pending, forced, key, s.cachedFramebufferBegin);
        // Stored only after the decision above, which needs the key of the previous begin beside
        // the current one. It is stored for queued and synchronous begins alike.
        s.cachedFramebufferBegin = key;
        std::function<void()> begin = s.FramebufferBeginCommand(width, height, s.hostFrameNumber);
        if (synchronous) {
            s.RunFrameCommand(HostFrameCommand::FramebufferBegin, std::move(begin));
        } else {
            s.QueueFrameCommand(HostFrameCommand::FramebufferBegin, std::move(begin), false);
        }
        return synchronous;
    }

    // The guest does not run and the refresh clock goes back to where it was before this frame.
    void Hold(const char* restoreFailure, std::chrono::milliseconds sleep, bool endsFrame,
              const Fast::Renderer3ds::PicaPreparationStatus* preparation) {
        std::string error;
        if (!s.refreshScheduler->Restore(schedulerState, &error)) throw std::runtime_error(restoreFailure + error);
        if (preparation != nullptr) s.preparationScreen->Draw(*preparation);
        s.gui->EndDraw();
        s.QueueFrameCommand(HostFrameCommand::WindowEndFrame, s.WindowEndFrameCommand(), true);
        FrameSleep(sleep);
        s.QueueFrameCommand(HostFrameCommand::ResetPacerDeadline, s.ResetPacerDeadlineCommand(), false);
        // Taken again after the sleep, so the next frame's elapsed leaves out the hold. Otherwise
        // a 15 ms sleep would be handed to the scheduler as time the guest has to catch up.
        s.lastFrameTime = FrameNow();
        if (endsFrame) s.lastFrameEnd = Clock::now();
        s.guestHeld = true;
    }

    void RunRefreshesAndPresent(FrameInput& input) {
        bool present = true;
        for (std::uint32_t i = 0; i < refreshes; ++i) {
            NativeA32InputFrame refreshFrame;
            if (!s.SampleGuestRefreshInput(i, input.touchEnabled, input.gateWord, input.gameplayActive, input.polled,
                                           refreshFrame) ||
                !s.UpdateGuestServicesForRefresh(input.gameplayActive, refreshFrame)) {
                present = false;
                break;
            }
            s.RunGuestRefresh();
            // The last refresh is counted only after the presentation, which reads refreshCount.
            // Starting at 100 with three refreshes, they run at 100, 101 and 102, the picture is
            // presented with 102, and the count ends at 103.
            if (i + 1 < refreshes) ++s.refreshCount;
        }
        if (refreshes != 0) s.guestHeld = false;
        // When input sampling or the guest services stop the loop, no new visual frame is
        // presented, but Run still builds the interface and ends the frame.
        if (!present) return;
        s.PresentVisualFrame(elapsed, factor);
        if (refreshes != 0) ++s.refreshCount;
    }

    void BuildInterface() {
        const bool topScreen = s.launch.uiProfile == TavroNativeGame::TavroUiProfile::TopScreen;
        if (s.uiRenderer) s.uiRenderer->BeginFrame();
        for (std::size_t index = 0; index < kUiSubsystemCount; ++index) {
            std::vector<tavro::ui::UiPrimitive>& list = s.uiPrimitives[index];
            if (topScreen) {
                // The top-screen profile uses just the first and the last subsystem; with a count
                // of 5, those would be 0 and 4. Song text joins the last list, before its textures
                // are prepared.
                if (index != 0 && index != kUiSubsystemCount - 1) continue;
                list = s.uiBridge->BuildTopScreenPresentation(index);
                if (index == kUiSubsystemCount - 1 && s.songText) s.songText->Append(list);
            } else {
                if (!s.uiBridge->Runtime().PlanFrame(static_cast<tavro::ui::UiSubsystem>(index)).nativePresentation) continue;
                list = s.uiBridge->BuildShadowPresentation(index);
            }
            tavro::ui::UiPreparedTextures prepared =
                s.uiRenderer ? s.uiRenderer->PrepareTextures(list) : tavro::ui::UiPreparedTextures{};
            // Adds the size of the primitives and of the prepared object itself. Memory that
            // either of them points to is not counted.
            s.interfaceBytesQueued += list.size() * sizeof(tavro::ui::UiPrimitive) + sizeof(prepared);
            s.QueueFrameCommand(HostFrameCommand::InterfaceSubsystem,
                                s.InterfaceSubsystemCommand(list, std::move(prepared), width, height), false);
        }
    }

    void EndFrame(const Fast::Renderer3ds::PicaPreparationStatus& preparation) {
        Fast::Renderer3ds::SlowStepTrace trace("present");
        // The preparation screen must draw before EndDraw closes the GUI frame opened in
        // StartGuiFrame.
        if (s.preparationScreen) s.preparationScreen->Draw(preparation);
        s.gui->EndDraw();
        trace.Mark("gui_end_draw");
        // The window's picture of this frame is what shows until the loaded game shows its own.
        if (s.LoadFollowsThisFrame()) {
            s.renderCommands.Submit([&session = s] { session.PresentationRenderer().KeepPictureOverLoad(); }, false);
        }
        // The exchange takes the screenshot path and leaves an empty one, so a request is handed
        // to one frame only. The host frame number is raised further down, so this command gets
        // the same number as the framebuffer begin.
        s.QueueFrameCommand(HostFrameCommand::EndOfFrame,
                            s.EndOfFrameCommand(width, height, s.hostFrameNumber,
                                                std::exchange(s.pendingScreenshotPath, {})),
                            true);
        trace.Mark("render_end_frame");
        s.semanticTrace.RecordFrameBoundary(s.hostFrameNumber, s.refreshCount, refreshes != 0);
        s.phaseTimes[HostFramePhase::Present] += SecondsSince(s.frameStart);
        ++s.hostFrameNumber;
        ++s.framesPresented;
    }

    void ObservePreparation() {
        const Clock::time_point now = Clock::now();
        if (s.preparationScreen && !s.preparationScreen->Done()) {
            // Passes the milliseconds since the previous frame end, and the report is printed on
            // the frame whose observation completes the preparation. lastFrameEnd is updated below
            // even without a screen, so the interval stays current.
            s.preparationScreen->ObserveFrame(std::chrono::duration<double, std::milli>(now - s.lastFrameEnd).count(),
                                              now);
            if (s.preparationScreen->Done()) std::fputs(s.preparationScreen->ReportLine().c_str(), stderr);
        }
        s.lastFrameEnd = now;
    }

    NativeA32WindowSession& s;
    double elapsed = 0.0;
    TavroNativeGame::NativePresentationSchedulerState schedulerState;
    std::uint32_t refreshes = 0;
    float factor = 0.0f;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

}  // namespace

bool NativeA32WindowSession::RunFrame() { return HostFrame(*this).Run(); }

// Collects what the presentation needs from the session and passes it to the overload that takes
// the inputs. The frame calls it before counting its last refresh. The copies stay in a named
// local so that they outlive that call, and a play state address of 0 means there is no scene view
// probe.
double NativeA32WindowSession::PresentVisualFrame(const double& frameSeconds, const float& alpha) {
    const std::vector<Fast::Renderer3ds::PicaTextureCopyReference> copies = CollectGuestCopyReferences();
    VisualPresentationInputs inputs;
    inputs.displayTransfers = &latestDisplayTransfers;
    inputs.screens = ReadVisualPresentationScreens(*hostServices);
    inputs.hostFrameNumber = hostFrameNumber;
    inputs.refreshCount = refreshCount;
    inputs.playStateAddress = projectionState.sceneViewProbe != nullptr ? projectionState.sceneViewProbe->PlayStateAddress() : 0;
    inputs.frontendPresentationActive = uiBridge->NativeFrontendPresentationActive();
    inputs.guestCopyReferences = copies;
    return PresentVisualFrame(inputs, frameSeconds, alpha);
}

}  // namespace TavroA32Window
