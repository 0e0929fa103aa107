// One guest refresh before its own guest run: the guest input frame of the refresh, then the OS
// services advanced step by step, the guest running until it waits after each step that woke it.

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "fast/window/fast3d_window.h"
#include "tavro_native/guest/process/native_a32_run_until_wait.h"
#include "tavro_native/input/quarrow_hid_projection.h"
#include "tavro_native/launcher/harness/frontend_settings.h"
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_input.h"
#include "tavro_native/ui/topscreen_pause_draw_inputs.h"
#include "tavro_native/ui/topscreen_pause_routing.h"
#include "vorn/audio/AudioPlayer.h"

namespace TavroA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using TavroNativeGame::NativeA32InputFrame;

constexpr std::uint32_t kGameplayGateWord = 0x588E3C;
constexpr std::uint32_t kGameStateWord = 0x50AF68;
// One DSP audio frame: 160 stereo samples.
constexpr std::size_t kDspFrameValues = 320;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr std::uint32_t Bit(Quarrow::Input::Button button) { return static_cast<std::uint32_t>(button); }

}  // namespace

void LatchTopScreenButtons(std::uint32_t entryButtons, const NativeA32InputFrame& frame,
                           const TavroNativeGame::TopScreenUiConfig& config, TopScreenInputLatch& latch) {
    using Quarrow::Input::Button;
    const std::uint32_t buttons = frame.buttons;
    const bool zr = (buttons & Bit(Button::ZR)) != 0;
    const bool zl = (buttons & Bit(Button::ZL)) != 0;
    const bool left = (buttons & Bit(Button::Left)) != 0;
    const bool right = (buttons & Bit(Button::Right)) != 0;
    const bool up = (buttons & Bit(Button::Up)) != 0;
    const bool x = (entryButtons & Bit(Button::X)) != 0;
    const bool y = (entryButtons & Bit(Button::Y)) != 0;
    const bool restoration = config.hud_layout == TavroNativeGame::TopScreenHudLayout::Restoration;
    latch.preparedBytes = {0, 0, zr, zl, left, right, 0, 0, x, y, restoration, 1, 0, 0, up, 0};
    const std::uint32_t held = (zr ? Bit(Button::ZR) : 0) | (zl ? Bit(Button::ZL) : 0) | (y ? Bit(Button::Y) : 0) |
                               (x ? Bit(Button::X) : 0) | (up ? Bit(Button::Up) : 0) |
                               (left ? Bit(Button::Left) : 0) | (right ? Bit(Button::Right) : 0);
    latch.pressedButtons |= held & ~latch.heldButtons;
    latch.heldButtons = held;
}

void NativeA32WindowSession::RunGuestUntilWait(bool timed) {
    const Clock::time_point start = Clock::now();
    lastRunResult = TavroNativeGame::RunUntilGuestWait(*process, launch.wholeAotBlockBudget);
    if (timed) {
        lastRunStart = start;
        phaseTimes[HostFramePhase::Guest] += SecondsSince(start);
    }
    TavroNativeGame::RequireRunnableGuest(lastRunResult);
}

bool NativeA32WindowSession::SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled,
                                                     std::uint32_t& gateWord, bool& gameplayActive,
                                                     NativeA32InputFrame& polledFrame,
                                                     NativeA32InputFrame& refreshFrame) {
    TavroNativeGame::NativeA32Memory& memory = process->Memory();
    const bool topScreen = dispatchState.topScreenUiEnabled;
    if (refreshIndex != 0) {
        // The first refresh of a host frame reuses what the host frame computed the same way.
        touchEnabled = ResolveNativeA32TouchInputEnabled(memory, *uiBridge, topScreen);
        gateWord = 0xFFFFFFFFu;
        if (memory.Read32(kGameplayGateWord, &gateWord)) {
            compositionMarker = gateWord < 2 ? TavroNativeGame::TavroPicaCompositionDomain::Scene
                                             : TavroNativeGame::TavroPicaCompositionDomain::Unknown;
            gameplayActive = gateWord == 0 && uiBridge->NativeGameplayPresentationActive();
        } else {
            compositionMarker = TavroNativeGame::TavroPicaCompositionDomain::Unknown;
            gameplayActive = false;
        }
    }
    // Re-armed every refresh, whatever cleared it.
    if (!guestRangeWatch.empty() && !memory.range_watch_active) memory.SetRangeWatch(guestRangeWatch);

    refreshFrame = ResolveNativeA32GuestInput(polledFrame, inputTimeline, refreshCount, framesPresented, touchEnabled,
                                              gameplayActive, topScreen, dispatchState.startLatch,
                                              dispatchState.startRouting);
    if (topScreen && TavroNativeGame::ApplyTopScreenVersionChoiceReveal(
                         refreshFrame, uiBridge->NativeVersionChoiceAwaitingReveal(),
                         uiBridge->NativeVersionChoicePrompting(), dispatchState.versionChoiceReveal)) {
        uiBridge->RevealNativeVersionChoice();
    }
    inputDiagnostics.Observe(refreshFrame);
    if (refreshFrame.close_requested) {
        if (window != nullptr) window->Close();
        return false;
    }
    return true;
}

bool NativeA32WindowSession::UpdateGuestServicesForRefresh(bool& gameplayActive, NativeA32InputFrame& refreshFrame) {
    (void)gameplayActive;  // read by the top-screen D-pad actions
    TavroNativeGame::NativeA32Memory& memory = process->Memory();
    auto& host = *hostServices;
    const bool topScreen = dispatchState.topScreenUiEnabled;
    const std::uint32_t entryButtons = refreshFrame.buttons;

    // 1. The game state word is read in every profile.
    std::uint32_t gameState = 0;
    const bool gameStateRead = memory.Read32(kGameStateWord, &gameState);
    (void)gameStateRead;

    // 3. Top-screen buttons, every profile. The D-pad actions (`item_zr`, `item_zl`) and the song
    // interface's removals belong to the top-screen runtimes, which hold nothing in this build.
    LatchTopScreenButtons(entryButtons, refreshFrame, topScreenConfig, topScreenInputLatch);

    // 4. Free-camera axes.
    const Quarrow::Input::AxisInputSample cStick{refreshFrame.c_stick_x, refreshFrame.c_stick_y,
                                                  refreshFrame.c_stick_relative};
    if (topScreen && topScreenConfig.free_camera_enabled && controlPolling.mouseActive) {
        dispatchState.freeCameraAxes.Observe(cStick);
    } else if (cStick.relative) {
        dispatchState.freeCameraAxes.Reset();
    } else {
        dispatchState.freeCameraAxes.Observe(cStick);
    }

    // 5. Top-screen actions. Of them this build keeps the press edges, the ageing of pause requests and
    // the pause routing.
    if (topScreen) {
        const std::uint32_t pressed = refreshFrame.buttons & ~dispatchState.previousGuestButtons;
        // 5.6
        dispatchState.previousGuestButtons = refreshFrame.buttons;
        if (pauseTransactions) pauseTransactions->AgeUndelivered();
        // 5.7
        RoutePauseForRefresh(memory, pressed, refreshFrame);
    }
    // 6.
    dispatchState.startRouting.open_requested = false;

    // 7. Scenario progress.
    if (scenarioBootstrap && !scenarioBootstrap->Finished()) {
        const std::uint32_t playState =
            projectionState.sceneViewProbe != nullptr ? projectionState.sceneViewProbe->PlayStateAddress() : 0;
        std::string error;
        if (!scenarioBootstrap->Advance(*process, playState, refreshCount, &error)) {
            std::fprintf(stderr, "tavro_native_game: structural scenario failed: %s\n", error.c_str());
            if (launch.scenarioStrict) {
                if (window != nullptr) window->Close();
                return false;
            }
        }
        if (launch.scenarioAutoExit && scenarioBootstrap->Complete()) {
            if (window != nullptr) window->Close();
            return false;
        }
    }

    // 8. Guest clock: its runs count as guest time through the step's own stopwatch.
    const std::function<void()> untimedRun = [this] { RunGuestUntilWait(false); };
    const std::function<void()> timedRun = [this] { RunGuestUntilWait(true); };
    const NativeGuestRefreshServices clockServices{host, *process, lastRunResult, untimedRun};
    const NativeGuestRefreshServices services{host, *process, lastRunResult, timedRun};
    const Clock::time_point clockStart = Clock::now();
    AdvanceNativeGuestClock(clockServices, guestClock);
    const double clockSeconds = SecondsSince(clockStart);
    phaseTimes[HostFramePhase::GuestClock] += clockSeconds;
    phaseTimes[HostFramePhase::Guest] += clockSeconds;

    // 9. C-stick and frontend settings.
    if (launch.uiProfile == TavroNativeGame::TavroUiProfile::Halvoric) {
        if (!host.WriteIrstSample(memory, refreshFrame.c_stick_x, refreshFrame.c_stick_y, refreshFrame.buttons)) {
            throw std::runtime_error("Cannot publish Halvoric C-stick input");
        }
        SondrelFrontend::Current().Apply(*process);
    }

    // 10. HID.
    AdvanceNativeGuestHid(services, Quarrow::Input::ProjectStandardHid(refreshFrame));

    // 11. DSP audio frames.
    const std::uint32_t pendingFrames = host.TakePendingDspAudioFrames();
    refreshSamples.clear();
    refreshSamples.reserve(std::size_t{pendingFrames} * kDspFrameValues);
    ServeNativeDspAudioFrames(services, pendingFrames, [&] { MixDspAudioFrame(memory); });

    // 12. Sample statistics.
    pcmStatistics = AccumulatePcmStatistics(pcmStatistics, refreshSamples);

    // 13. Dump and output.
    if (!launch.audioPcmDump.empty()) {
        pcmDumpSamples.insert(pcmDumpSamples.end(), refreshSamples.begin(), refreshSamples.end());
    }
    if (!launch.audioDisabled && audioPlayer != nullptr && audioPlayer->IsInitialized() &&
        !refreshSamples.empty()) {
        const Clock::time_point outputStart = Clock::now();
        const int before = audioPlayer->Buffered();
        audioPlayer->Play(reinterpret_cast<const std::uint8_t*>(refreshSamples.data()),
                          refreshSamples.size() * sizeof(std::int16_t));
        const int after = audioPlayer->Buffered();
        audioOutputDiagnostics.Observe(refreshCount, before, after, refreshSamples.size() / 2,
                                       audioPlayer->GetDesiredBuffered());
        phaseTimes[HostFramePhase::AudioOutput] += SecondsSince(outputStart);
    }

    // 14. VBlank; the refresh's own guest run follows.
    SignalNativeGuestVBlank(host, memory);
    ++vblanksSignalled;
    return true;
}

void NativeA32WindowSession::RoutePauseForRefresh(TavroNativeGame::NativeA32Memory& memory, std::uint32_t pressed,
                                                  NativeA32InputFrame& refreshFrame) {
    using Quarrow::Input::Button;
    TavroNativeGame::TopScreenPauseDrawInputs inputs;
    if (!TavroNativeGame::ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr)) {
        dispatchState.refreshPauseRouteActive = true;
        return;
    }
    auto& routing = dispatchState.startRouting;
    TavroNativeGame::ObserveTopScreenStartRoutingPage(inputs.items_state != 0, inputs.gear_state != 0,
                                                      inputs.dungeon_map_state != 0, routing);
    const TavroNativeGame::TopScreenPauseSystemOpenPlan close =
        TavroNativeGame::ResolveTopScreenPauseStartClose(inputs, (pressed & Bit(Button::Start)) != 0);
    if (close.tab != 0) {
        if (pauseTransactions) pauseTransactions->RequestStartClose();
        TavroNativeGame::MarkTopScreenStartCloseGestureConsumed(routing);
        refreshFrame.buttons &= ~Bit(Button::Start);
        dispatchState.systemOpenState = {};
    } else if (routing.open_requested) {
        if (pauseTransactions) pauseTransactions->RequestOpenLastPage(routing.last_page);
    } else if (topScreenConfig.exit_items_to_save_screen) {
        const TavroNativeGame::TopScreenPauseSystemOpenPlan plan = TavroNativeGame::ResolveTopScreenPauseBSystemOpen(
            inputs, (pressed & Bit(Button::B)) != 0, dispatchState.systemOpenState);
        if (plan.tab != 0) {
            if (pauseTransactions) pauseTransactions->RequestSystemOpen(plan);
            if (itemDescription) itemDescription->shown = false;
        }
    }
    const bool titleScene =
        inputs.has_scene && inputs.scene_mode == 3 && (inputs.runtime_mode == 1 || inputs.runtime_mode == 2);
    dispatchState.refreshPauseRouteActive =
        titleScene || TavroNativeGame::ResolveTopScreenPauseRouteActive(inputs, &dispatchState.refreshPauseRoute);
}

void NativeA32WindowSession::MixDspAudioFrame(TavroNativeGame::NativeA32Memory& memory) {
    const std::size_t first = refreshSamples.size();
    const Clock::time_point start = Clock::now();
    std::string error;
    if (!dsp) throw std::runtime_error("native DSP HLE mix failed: DSP emulation is not set up");
    if (!dsp->ProcessFrame(memory, refreshSamples, &error)) {
        throw std::runtime_error("native DSP HLE mix failed: " + error);
    }
    phaseTimes[HostFramePhase::DspMix] += SecondsSince(start);
    pcmContinuity.ObserveFrame(dspFramesMixed, std::span<const std::int16_t>(refreshSamples).subspan(first));
    ++dspFramesMixed;
    if (launch.audioDisabled) ++dspFramesSuppressed;
}

}  // namespace TavroA32Window
