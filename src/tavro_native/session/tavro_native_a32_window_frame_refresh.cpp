// One guest refresh before its own guest run: the guest input frame of the refresh, then the OS
// services advanced step by step, the guest running until it waits after each step that woke it.

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/window/fast3d_window.h"
#include "tavro_native/guest/process/native_a32_run_until_wait.h"
#include "tavro_native/input/quarrow_hid_projection.h"
#include "tavro_native/launcher/harness/frontend_settings.h"
#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/session/tavro_native_a32_guest_addresses.h"
#include "tavro_native/session/tavro_native_a32_window.h"
#include "tavro_native/session/tavro_native_a32_window_input.h"
#include "tavro_native/ui/topscreen_dpad_actions.h"
#include "tavro_native/ui/topscreen_gameplay_actions.h"
#include "tavro_native/ui/topscreen_item_description.h"
#include "tavro_native/ui/topscreen_item_dispatch.h"
#include "tavro_native/ui/topscreen_pause_draw_inputs.h"
#include "tavro_native/ui/topscreen_pause_routing.h"
#include "tavro_native/ui/topscreen_velluna_state.h"
#include "vorn/audio/AudioPlayer.h"

namespace TavroA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using TavroNativeGame::NativeA32InputFrame;

using guest_addresses::kGameplayGateWord;
constexpr std::uint32_t kGameStateWord = 0x50AF68;
// One DSP audio frame: 160 stereo samples.
constexpr std::size_t kDspFrameValues = 320;

double RefreshSecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The enumerators serve directly as masks on the buttons word, so they can be combined with | and
// removed with & ~.
constexpr std::uint32_t Bit(Quarrow::Input::Button button) { return static_cast<std::uint32_t>(button); }

// Guest calls made from the refresh return here, outside guest code.
constexpr std::uint32_t kRefreshCallReturn = 0x60000000;
constexpr std::uint32_t kItemDescriptionSound = 0x1000498;

// Being noreturn, it lets callers carry on after a failed check without a return of their own.
[[noreturn]] void Throw(const char* prefix, const std::string& error) { throw std::runtime_error(prefix + error); }

// A sound that cannot be played is treated as a failed guest call and ends the refresh by
// exception.
void PlayRefreshSound(TavroNativeGame::NativeA32Process& process, std::uint32_t sound, const char* prefix) {
    std::string error;
    if (!TavroNativeGame::PlayTopScreenUiSound(process, sound, kRefreshCallReturn, &error)) Throw(prefix, error);
}

// Turns the two button words into a press and a held flag for each direction, adds the age read
// from guest memory, and lets the configuration decide which actions result. The caller must pass
// the buttons of the refresh before, so this has to run before previousGuestButtons is updated.
TavroNativeGame::TopScreenDpadActionState ResolveRefreshDpadActions(TavroNativeGame::NativeA32Memory& memory,
                                                                    const TavroNativeGame::TopScreenUiConfig& config,
                                                                    std::uint32_t entryButtons,
                                                                    std::uint32_t previousButtons) {
    using Quarrow::Input::Button;
    bool child = false;
    std::string error;
    // A failed read throws instead of falling back to adult, as the age is part of what the
    // actions are resolved from.
    if (!TavroNativeGame::ReadTopScreenChildJorv(memory, &child, &error)) {
        Throw("TopScreen Jorv age decode failed: ", error);
    }
    // Keeps only the bits that are new: with Up held before and Up and Left down now, Left alone
    // is pressed while both count as held.
    const std::uint32_t pressed = entryButtons & ~previousButtons;
    TavroNativeGame::TopScreenDpadPhysicalState physical;
    physical.up_pressed = (pressed & Bit(Button::Up)) != 0;
    physical.down_pressed = (pressed & Bit(Button::Down)) != 0;
    physical.left_pressed = (pressed & Bit(Button::Left)) != 0;
    physical.right_pressed = (pressed & Bit(Button::Right)) != 0;
    physical.up_held = (entryButtons & Bit(Button::Up)) != 0;
    physical.down_held = (entryButtons & Bit(Button::Down)) != 0;
    physical.left_held = (entryButtons & Bit(Button::Left)) != 0;
    physical.right_held = (entryButtons & Bit(Button::Right)) != 0;
    physical.child = child ? 1 : 0;
    return TavroNativeGame::ResolveTopScreenDpadActions(config, physical);
}

}  // namespace

// Rebuilds the latch from this refresh's buttons. A D-pad action mapped to ZR or ZL counts as that
// button being down, so an item button works the same whichever way it was reached.
void LatchTopScreenButtons(std::uint32_t entryButtons, const NativeA32InputFrame& frame,
                           const TavroNativeGame::TopScreenUiConfig& config, TopScreenInputLatch& latch,
                           const TavroNativeGame::TopScreenDpadActionState& actions) {
    using Quarrow::Input::Button;
    using TavroNativeGame::TopScreenDpadAction;
    const std::uint32_t buttons = frame.buttons;
    const bool zr = (buttons & Bit(Button::ZR)) != 0 || actions.IsHeld(TopScreenDpadAction::ItemZr);
    const bool zl = (buttons & Bit(Button::ZL)) != 0 || actions.IsHeld(TopScreenDpadAction::ItemZl);
    const bool left = (buttons & Bit(Button::Left)) != 0;
    const bool right = (buttons & Bit(Button::Right)) != 0;
    const bool up = (buttons & Bit(Button::Up)) != 0;
    const bool x = (entryButtons & Bit(Button::X)) != 0;
    const bool y = (entryButtons & Bit(Button::Y)) != 0;
    const bool restoration = config.hud_layout == TavroNativeGame::TopScreenHudLayout::Restoration;
    // Positions matter in these 16 bytes: ZR and ZL sit at 2 and 3, Left and Right at 4 and 5, X
    // and Y at 8 and 9, the layout flag at 10, a constant 1 at 11 and Up at 14. Down is not
    // recorded.
    latch.preparedBytes = {0, 0, zr, zl, left, right, 0, 0, x, y, restoration, 1, 0, 0, up, 0};
    const std::uint32_t held = (zr ? Bit(Button::ZR) : 0) | (zl ? Bit(Button::ZL) : 0) | (y ? Bit(Button::Y) : 0) |
                               (x ? Bit(Button::X) : 0) | (up ? Bit(Button::Up) : 0) |
                               (left ? Bit(Button::Left) : 0) | (right ? Bit(Button::Right) : 0);
    // Presses are added, not replaced, so one made in an earlier refresh stays until the latch is
    // cleared elsewhere. The edge needs the old heldButtons, so the assignment below must come
    // second: X held before and X and Y held now adds Y only.
    latch.pressedButtons |= held & ~latch.heldButtons;
    latch.heldButtons = held;
}

// Runs the guest up to its next wait and keeps the result in lastRunResult. Pass timed as false
// when the caller measures the surrounding step itself, otherwise the run would enter the Guest
// phase twice.
void NativeA32WindowSession::RunGuestUntilWait(bool timed) {
    const Clock::time_point start = Clock::now();
    lastRunResult = TavroNativeGame::RunUntilGuestWait(*process, launch.wholeAotBlockBudget);
    if (timed) {
        lastRunStart = start;
        phaseTimes[HostFramePhase::Guest] += RefreshSecondsSince(start);
    }
    // Checked last, so the result and the time of a run that fails this check are already stored.
    TavroNativeGame::RequireRunnableGuest(lastRunResult);
}

// Produces the input frame of one refresh and returns false when the session is to close. The
// touch, gate and gameplay arguments are inputs as well as outputs: at index 0 the caller's values
// are used as they are, at later indices they are read again because the guest has run in between.
bool NativeA32WindowSession::SampleGuestRefreshInput(const std::uint32_t& refreshIndex, bool& touchEnabled,
                                                     std::uint32_t& gateWord, bool& gameplayActive,
                                                     NativeA32InputFrame& polledFrame,
                                                     NativeA32InputFrame& refreshFrame) {
    TavroNativeGame::NativeA32Memory& memory = process->Memory();
    const bool topScreen = dispatchState.topScreenUiEnabled;
    if (refreshIndex != 0) {
        // The first refresh of a host frame reuses what the host frame computed the same way.
        touchEnabled = ResolveNativeA32TouchInputEnabled(memory, *uiBridge, topScreen);
        // Starts outside 0 and 1, the two values the tests below act on.
        gateWord = 0xFFFFFFFFu;
        if (memory.Read32(kGameplayGateWord, &gateWord)) {
            // Gate values 0 and 1 both mark the composition as Scene, but only 0 allows gameplay.
            // A value of 1 therefore gives Scene with gameplayActive false.
            compositionMarker = gateWord < 2 ? TavroNativeGame::TavroPicaCompositionDomain::Scene
                                             : TavroNativeGame::TavroPicaCompositionDomain::Unknown;
            gameplayActive = gateWord == 0 && uiBridge->NativeGameplayPresentationActive();
        } else {
            // An unreadable gate word is treated as no gameplay, which also keeps the D-pad
            // actions off for this refresh.
            compositionMarker = TavroNativeGame::TavroPicaCompositionDomain::Unknown;
            gameplayActive = false;
        }
    }
    // Re-armed every refresh, whatever cleared it.
    if (!guestRangeWatch.empty() && !memory.range_watch_active) memory.SetRangeWatch(guestRangeWatch);

    refreshFrame = ResolveNativeA32GuestInput(polledFrame, inputTimeline, refreshCount, framesPresented, touchEnabled,
                                              gameplayActive, topScreen, dispatchState.startLatch,
                                              dispatchState.startRouting, controlPolling.tapRefreshes);
    // Works on the frame resolved just above, so it must follow that call. The bridge is told to
    // reveal the choice only when the helper reports it.
    if (topScreen && TavroNativeGame::ApplyTopScreenVersionChoiceReveal(
                         refreshFrame, uiBridge->NativeVersionChoiceAwaitingReveal(),
                         uiBridge->NativeVersionChoicePrompting(), dispatchState.versionChoiceReveal)) {
        uiBridge->RevealNativeVersionChoice();
    }
    // Observed before UpdateGuestServicesForRefresh takes buttons away, so the diagnostics still
    // show presses that the guest never receives.
    inputDiagnostics.Observe(refreshFrame);
    if (refreshFrame.close_requested) {
        if (window != nullptr) window->Close();
        return false;
    }
    return true;
}

// The order of the steps is the contract: steps 3 to 5 take buttons out of refreshFrame, and step
// 10 projects what is left to the guest, so a button must be claimed before then. Returns false
// when the scenario ends the session, in which case the clock, HID, audio and VBlank of this
// refresh do not run.
bool NativeA32WindowSession::UpdateGuestServicesForRefresh(bool& gameplayActive, NativeA32InputFrame& refreshFrame) {
    using Quarrow::Input::Button;
    using TavroNativeGame::TopScreenDpadAction;
    TavroNativeGame::NativeA32Memory& memory = process->Memory();
    auto& host = *hostServices;
    const bool topScreen = dispatchState.topScreenUiEnabled;
    // Kept apart from refreshFrame.buttons, which the steps below edit, so D-pad actions and the
    // latch work on the buttons as they arrived.
    const std::uint32_t entryButtons = refreshFrame.buttons;

    // 1. Preparation: the song screen and the game state word.
    TavroNativeGame::TopScreenVellunaState velluna;
    const bool vellunaActive = topScreen && TavroNativeGame::ReadTopScreenVellunaState(memory, &velluna) &&
                               velluna.active;
    std::uint32_t gameState = 0;
    const bool gameStateRead = memory.Read32(kGameStateWord, &gameState);

    // 2. D-pad actions, only in gameplay with the song screen down.
    TavroNativeGame::TopScreenDpadActionState actions;
    // In every other case actions stays as constructed, and the steps below still query it without
    // a separate test.
    if (topScreen && gameStateRead && gameState == 2 && gameplayActive && !vellunaActive) {
        actions = ResolveRefreshDpadActions(memory, topScreenConfig, entryButtons, dispatchState.previousGuestButtons);
    }

    // 3. Top-screen buttons, every profile. The song screen keeps Left and Right, and Up while its list
    // is browsed; the latch still sees them as held.
    LatchTopScreenButtons(entryButtons, refreshFrame, topScreenConfig, topScreenInputLatch, actions);
    if (vellunaActive) {
        refreshFrame.buttons &= ~(Bit(Button::Right) | Bit(Button::Left));
        if (velluna.mode == 12) refreshFrame.buttons &= ~Bit(Button::Up);
    }

    // 4. Free-camera axes.
    const Quarrow::Input::AxisInputSample cStick{refreshFrame.c_stick_x, refreshFrame.c_stick_y,
                                                  refreshFrame.c_stick_relative};
    // A relative sample is used only while the free camera is on and the mouse is active;
    // otherwise it resets the axes so that no stale motion remains. Absolute stick samples are
    // observed in either case.
    if (topScreen && topScreenConfig.free_camera_enabled && controlPolling.mouseActive) {
        dispatchState.freeCameraAxes.Observe(cStick);
    } else if (cStick.relative) {
        dispatchState.freeCameraAxes.Reset();
    } else {
        dispatchState.freeCameraAxes.Observe(cStick);
    }

    // 5. Top-screen actions.
    if (topScreen) {
        // Taken after the song screen's buttons were removed but before SELECT is claimed. This
        // copy becomes previousGuestButtons at 5.6, so a held SELECT counts as one press here even
        // when it was hidden from the guest.
        const std::uint32_t buttons = refreshFrame.buttons;
        const std::uint32_t pressed = buttons & ~dispatchState.previousGuestButtons;
        bool selectPressed = (pressed & Bit(Button::Select)) != 0;

        // 5.1 Item description.
        TavroNativeGame::TopScreenItemDescriptionInputs descriptionInputs;
        // Without a description object or readable inputs, SELECT goes on to 5.2 untouched.
        if (itemDescription && TavroNativeGame::ReadTopScreenItemDescriptionInputs(memory, &descriptionInputs)) {
            if (TavroNativeGame::UpdateTopScreenItemDescription(descriptionInputs, selectPressed,
                                                                itemDescription->shown)) {
                ++itemDescription->toggles;
                PlayRefreshSound(*process, kItemDescriptionSound, "TopScreen description sound failed: ");
            }
            // Claiming SELECT also clears selectPressed, or the same press would go on to toggle
            // the minimap or open the save screen.
            if (selectPressed && TavroNativeGame::TopScreenItemDescriptionOwnsSelect(descriptionInputs)) {
                refreshFrame.buttons &= ~Bit(Button::Select);
                selectPressed = false;
            }
        }

        // 5.2 Minimap and SELECT.
        bool minimapToggled = false;
        if (actions.WasPressed(TopScreenDpadAction::MinimapToggle)) {
            SetTopScreenSessionMinimapVisible(!topScreenConfig.minimap_visible);
            minimapToggled = true;
        }
        if (selectPressed) {
            if (topScreenConfig.select_action == TavroNativeGame::TopScreenSelectAction::MinimapToggle) {
                // Skipped when the D-pad has already toggled the map in this refresh. Two toggles
                // would cancel out: visible becomes hidden, then visible again.
                if (!minimapToggled) SetTopScreenSessionMinimapVisible(!topScreenConfig.minimap_visible);
                refreshFrame.buttons &= ~Bit(Button::Select);
            } else if (topScreenConfig.select_action == TavroNativeGame::TopScreenSelectAction::SaveScreen) {
                // Only files a request with the pause transactions. The description is hidden at
                // the same time so it does not stay marked as shown behind the save screen.
                if (pauseTransactions) pauseTransactions->RequestSelectSave();
                if (itemDescription) itemDescription->shown = false;
                refreshFrame.buttons &= ~Bit(Button::Select);
            }
        }

        // 5.3 Gameplay D-pad: the companion view and the instrument.
        const bool viewPressed = actions.WasPressed(TopScreenDpadAction::View);
        const bool vellunaPressed = actions.WasPressed(TopScreenDpadAction::Velluna);
        // Runs in stages: prepare decides from guest memory what the press may do, the guest
        // routine is called only if the instrument is ready, and commit applies that routine's
        // answer.
        if (viewPressed || vellunaPressed) {
            ++dispatchState.gameplayDpadAttempts;
            TavroNativeGame::TopScreenGameplayDpadResult result;
            std::string error;
            const TavroNativeGame::TopScreenGameplayDpadInput input{viewPressed, vellunaPressed,
                                                                    (buttons & Bit(Button::L)) != 0,
                                                                    (buttons & Bit(Button::R)) != 0};
            if (!TavroNativeGame::PrepareTopScreenGameplayDpadGuest(memory, input, &result, &error)) {
                Throw("TopScreen gameplay D-pad prepare failed: ", error);
            }
            if (result.view_started) ++dispatchState.gameplayViewActivations;
            if (result.velluna_ready) {
                ++dispatchState.gameplayVellunaQueries;
                std::uint32_t routineResult = 0;
                // The commit is evaluated only if the guest call succeeded, so it never sees a
                // routineResult that was not produced. Either failure throws with the shared error
                // text.
                if (!process->InvokeFunctionWithResult(TavroNativeGame::kTopScreenVellunaRoutine, {},
                                                       kRefreshCallReturn, &routineResult, &error,
                                                       TavroNativeGame::kTopScreenGuestCallBlockBudget,
                                                       TavroNativeGame::kTopScreenGuestCallRounds) ||
                    !TavroNativeGame::CommitTopScreenGameplayVellunaGuest(memory, routineResult, &result, &error)) {
                    Throw("TopScreen velluna D-pad route failed: ", error);
                }
                // Queries are counted before the guest call and activations only after a commit,
                // so the difference between them is the number of presses the guest turned down.
                if (result.velluna_committed) ++dispatchState.gameplayVellunaActivations;
            }
        }

        // 5.4 The song guide's sound.
        if (uiBridge) PlayPendingVellunaGuideSound();

        // 5.5 Gameplay actions; a ZR or ZL press this refresh holds the direct items back.
        {
            const bool itemButtonPressed =
                dispatchState.extendedInput.zr_pressed != 0 || dispatchState.extendedInput.zl_pressed != 0;
            std::string error;
            // Runs whether or not an action was pressed, because the consumer keeps state from one
            // refresh to the next.
            if (!TavroNativeGame::ConsumeTopScreenGameplayActions(
                    *process, actions, itemButtonPressed, kRefreshCallReturn, &dispatchState.gameplayActionConsumer,
                    &dispatchState.gameplayActionStats, &error)) {
                Throw("TopScreen gameplay action failed: ", error);
            }
        }

        // 5.6
        dispatchState.previousGuestButtons = buttons;
        // Copied after the consumer has run, so item dispatch sees the item active in this refresh
        // and not the one before.
        dispatchState.itemDispatch.direct_slot_item = dispatchState.gameplayActionConsumer.activeItem;
        // Comes before the routing below, so requests filed there are first aged in the next
        // refresh.
        if (pauseTransactions) pauseTransactions->AgeUndelivered();
        // 5.7
        RoutePauseForRefresh(memory, pressed, refreshFrame);
    }
    // 6.
    dispatchState.startRouting.open_requested = false;

    // 7. Scenario progress.
    if (scenarioBootstrap && !scenarioBootstrap->Finished()) {
        // The address is passed as 0 while there is no scene view probe.
        const std::uint32_t playState =
            projectionState.sceneViewProbe != nullptr ? projectionState.sceneViewProbe->PlayStateAddress() : 0;
        std::string error;
        if (!scenarioBootstrap->Advance(*process, playState, refreshCount, &error)) {
            std::fprintf(stderr, "tavro_native_game: structural scenario failed: %s\n", error.c_str());
            // Only strict mode ends the session on a failed scenario step; otherwise the failure
            // is printed and the refresh continues.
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
    // The clock step gets the untimed run because its whole duration is added to Guest below. If 2
    // ms of a 3 ms step were spent in the guest, timed runs would make that 5 ms. The later steps
    // are not measured as a whole, so they get the timed run.
    const NativeGuestRefreshServices clockServices{host, *process, lastRunResult, untimedRun};
    const NativeGuestRefreshServices services{host, *process, lastRunResult, timedRun};
    const Clock::time_point clockStart = Clock::now();
    AdvanceNativeGuestClock(clockServices, guestClock);
    const double clockSeconds = RefreshSecondsSince(clockStart);
    phaseTimes[HostFramePhase::GuestClock] += clockSeconds;
    phaseTimes[HostFramePhase::Guest] += clockSeconds;

    // 9. C-stick and frontend settings.
    if (launch.uiProfile == TavroNativeGame::TavroUiProfile::Halvoric) {
        // This profile receives the stick together with the buttons that are left after the steps
        // above, and a failed write ends the refresh. The other profiles have their frontend
        // settings applied instead.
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
    // Room for every pending frame is reserved up front, so mixing need not reallocate: 3 pending
    // frames need 960 values.
    refreshSamples.reserve(std::size_t{pendingFrames} * kDspFrameValues);
    ServeNativeDspAudioFrames(services, pendingFrames, [&] { MixDspAudioFrame(memory); });

    // 12. Sample statistics.
    pcmStatistics = AccumulatePcmStatistics(pcmStatistics, refreshSamples);

    // 13. Dump and output.
    if (!launch.audioPcmDump.empty()) {
        // The dump takes the samples even when audio output is disabled or no player exists.
        pcmDumpSamples.insert(pcmDumpSamples.end(), refreshSamples.begin(), refreshSamples.end());
    }
    if (!launch.audioDisabled && audioPlayer != nullptr && audioPlayer->IsInitialized() &&
        !refreshSamples.empty()) {
        const Clock::time_point outputStart = Clock::now();
        // The fill level is read on both sides of Play so the diagnostics can compare what was
        // queued with the player's target.
        const int before = audioPlayer->Buffered();
        // Play takes a length in bytes: one frame of 320 values is 640 bytes. The diagnostics
        // below get stereo samples instead, 160 for the same frame.
        audioPlayer->Play(reinterpret_cast<const std::uint8_t*>(refreshSamples.data()),
                          refreshSamples.size() * sizeof(std::int16_t));
        const int after = audioPlayer->Buffered();
        audioOutputDiagnostics.Observe(refreshCount, before, after, refreshSamples.size() / 2,
                                       audioPlayer->GetDesiredBuffered());
        phaseTimes[HostFramePhase::AudioOutput] += RefreshSecondsSince(outputStart);
    }

    // 14. VBlank; the refresh's own guest run follows.
    SignalNativeGuestVBlank(host, memory);
    ++vblanksSignalled;
    return true;
}

// Needs a UI bridge, which the caller tests for.
void NativeA32WindowSession::PlayPendingVellunaGuideSound() {
    TavroNativeGame::TopScreenVellunaBrowser& browser = uiBridge->VellunaBrowser();
    // Taken and cleared in one step, so a sound plays once and a failure cannot leave it pending.
    // Zero means that no sound is waiting.
    const std::uint32_t sound = std::exchange(browser.pending_sound, 0u);
    if (sound != 0) PlayRefreshSound(*process, sound, "TopScreen velluna guide sound failed: ");
}

// Files at most one kind of pause request per refresh, in a fixed order: closing with START comes
// first, then a requested opening of the last page, then leaving the items with B. It ends by
// recording whether a pause route is active.
void NativeA32WindowSession::RoutePauseForRefresh(TavroNativeGame::NativeA32Memory& memory, std::uint32_t pressed,
                                                  NativeA32InputFrame& refreshFrame) {
    using Quarrow::Input::Button;
    TavroNativeGame::TopScreenPauseDrawInputs inputs;
    if (!TavroNativeGame::ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr)) {
        // If the pause inputs cannot be read, the route is assumed active and no request is filed.
        dispatchState.refreshPauseRouteActive = true;
        return;
    }
    auto& routing = dispatchState.startRouting;
    // Comes before the choice below, which reads last_page from the same routing state.
    TavroNativeGame::ObserveTopScreenStartRoutingPage(inputs.items_state != 0, inputs.gear_state != 0,
                                                      inputs.dungeon_map_state != 0, routing);
    const TavroNativeGame::TopScreenPauseSystemOpenPlan close =
        TavroNativeGame::ResolveTopScreenPauseStartClose(inputs, (pressed & Bit(Button::Start)) != 0);
    // A tab of 0 means that no close applies. Otherwise START is used up here: the gesture is
    // marked as consumed and the button is taken from the guest, so one press cannot both close
    // the menu and act in the game.
    if (close.tab != 0) {
        if (pauseTransactions) pauseTransactions->RequestStartClose();
        TavroNativeGame::MarkTopScreenStartCloseGestureConsumed(routing);
        refreshFrame.buttons &= ~Bit(Button::Start);
        // Forgets any B press being followed, so it cannot open the save screen after the menu was
        // closed.
        dispatchState.systemOpenState = {};
    } else if (routing.open_requested) {
        // The request lasts for this refresh only, as the caller clears open_requested at step 6
        // whether or not it was used.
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
    // A title scene counts as active without asking the resolver, and refreshPauseRoute then keeps
    // its earlier value.
    dispatchState.refreshPauseRouteActive =
        titleScene || TavroNativeGame::ResolveTopScreenPauseRouteActive(inputs, &dispatchState.refreshPauseRoute);
}

// Appends one mixed frame to refreshSamples, which the caller empties at the start of the audio
// step.
void NativeA32WindowSession::MixDspAudioFrame(TavroNativeGame::NativeA32Memory& memory) {
    // Marks where the new frame begins: with one 320-value frame already in place it is 320, and
    // the continuity check below sees only the values after it.
    const std::size_t first = refreshSamples.size();
    const Clock::time_point start = Clock::now();
    std::string error;
    // Tested here and not at the start of the refresh, so a session without DSP emulation fails
    // only when a frame is due.
    if (!dsp) throw std::runtime_error("native DSP HLE mix failed: DSP emulation is not set up");
    if (!dsp->ProcessFrame(memory, refreshSamples, &error)) {
        throw std::runtime_error("native DSP HLE mix failed: " + error);
    }
    phaseTimes[HostFramePhase::DspMix] += RefreshSecondsSince(start);
    // The counter is passed before it is raised, so the first frame is observed as number 0.
    pcmContinuity.ObserveFrame(pcmStatistics.framesMixed, std::span<const std::int16_t>(refreshSamples).subspan(first));
    ++pcmStatistics.framesMixed;
    // Suppressed frames are still mixed and counted above, so this number is a part of framesMixed
    // and not an addition to it.
    if (launch.audioDisabled) ++pcmStatistics.framesSuppressed;
}

}  // namespace TavroA32Window
