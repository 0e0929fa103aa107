// The session's side of savestates: the request service, the save with its busy test and runtime
// record, the settings block of a loaded state, and the host frame's scripted and automatic saves.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "fast/tavro/settings/host_notice.h"
#include "tavro_native/savestate/native_a32_savestate_io.h"
#include "tavro_native/savestate/savestate_settings.h"
#include "tavro_native/session/tavro_native_a32_window.h"

namespace TavroA32Window {

namespace {

using Clock = std::chrono::steady_clock;
using TavroNativeGame::NativeA32SavestateRuntimeState;

// Counts whole nanoseconds on the steady clock, so a change of the system time cannot bend the
// result: 1,500,000,000 ns gives 1.5.
double SecondsSince(Clock::time_point start) {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) /
           1'000'000'000.0;
}

// Goes through the UTF-8 form, so the text does not depend on the platform's narrow encoding. The
// folder is dropped: "saves/a.state" gives "a.state".
std::string FileNameText(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

}  // namespace

// Says whether some host-side sequence is half done. SaveState itself records none of these steps
// and LoadState resets them, so a state taken in the middle would come back with nothing left to
// finish the work. A part that was not created counts as idle. A new runtime whose work spans
// frames needs a test here and a reset in LoadState.
bool NativeA32WindowSession::SavestateHookWorkInFlight() const {
    // Each runtime with a sequence spanning host frames answers through its own query.
    if (songText && songText->RunningBuild() != 0) return true;
    if (pauseTransactions && pauseTransactions->Busy()) return true;
    if (projectionState.childSuppressionActive) return true;
    if (systemPage && systemPage->Step() != 0) return true;
    if (itemDescription && itemDescription->PendingSteps() != 0) return true;
    if (TavroNativeGame::NativeActorVisibilityHasPendingRestore(projectionState.actorVisibility)) return true;
    if (objectBank && objectBank->Pending()) return true;
    if (rainAdapter && rainAdapter->BetweenPhases()) return true;
    if (gameplayRuntime && gameplayRuntime->GuestCallOutstanding()) return true;
    return false;
}

// Used for both capturing and applying settings, so the two sides reach the same owners. The
// top-screen owner is left out under other UI profiles, and its settings then take no part in
// either direction.
TavroNativeGame::SavestateSettingsOwners NativeA32WindowSession::SavestateSettingsOwners() const {
    TavroNativeGame::SavestateSettingsOwners owners;
    if (launch.uiProfile == TavroNativeGame::TavroUiProfile::TopScreen) owners.topScreen = topScreenConfigRuntime;
    owners.controls = controlConfigRuntime;
    owners.language = languageSettings;
    return owners;
}

// Shared end of a failed save: it prints, counts, and leaves the text in savestateStatus, where
// the request report and the automatic save pick it up. The message is printed before it is moved
// away. It returns Failed so that a caller can pass the result straight on.
SaveStateOutcome NativeA32WindowSession::FailSave(std::string message) {
    std::fprintf(stderr, "tavro_native_game: savestate save failed: %s\n", message.c_str());
    ++savestateStats.save_failure_count;
    savestateStatus = std::move(message);
    return SaveStateOutcome::Failed;
}

// Saves in the order drain, busy test, record, framebuffers, settings, file. Deferred means that
// nothing was captured, written or counted, and the caller decides whether to try again. The
// process, host services, submission queue and DSP are dereferenced without a test, so they must
// exist by now.
SaveStateOutcome NativeA32WindowSession::SaveState(const std::filesystem::path& path, bool withSettings,
                                                   const std::string* settingsText) {
    // Queued render work has to be finished before the busy test and before the framebuffers are
    // captured, or the record could mix two moments.
    renderCommands.Drain();
    if (SavestateHookWorkInFlight()) return SaveStateOutcome::Deferred;

    const Clock::time_point start = Clock::now();
    NativeA32SavestateRuntimeState record;
    // This is the guest refresh count, not the number of presented frames; LoadState puts it back
    // into refreshCount.
    record.frame_count = refreshCount;
    record.refresh_tick_remainder = guestClock.vblankTickRemainder;
    record.next_vblank_tick = guestClock.nextVblankTick;
    record.process_run_kind = lastRunResult.status;
    // The leading true in each of these records marks the part as present; without a policy the
    // record keeps its defaults. The values are positional, so their order must follow the fields
    // of the record types.
    if (frameRatePolicy) {
        const TavroNativeGame::NativeGameplayClockState clock = frameRatePolicy->GameplayClock().CaptureState();
        record.gameplay_clock = {true, static_cast<std::uint8_t>(frameRateContract.mode), clock.simulation_tick,
                                 clock.previous_logical_frame, clock.current_logical_frame};
        const TavroNativeGame::NativeFrameRatePolicyTemporalState temporal = frameRatePolicy->CaptureTemporalState();
        record.frame_rate_policy_temporal_state = {true, temporal.frame_pacing_state_address,
                                                   temporal.pacing_decision_pending};
    }
    if (refreshScheduler) {
        const TavroNativeGame::NativePresentationSchedulerState scheduler = refreshScheduler->CaptureState();
        record.presentation_scheduler = {true, scheduler.guest_refresh_phase, scheduler.visual_phase,
                                         scheduler.started};
    }
    auto& topScreen = record.topscreen_temporal_state;
    topScreen.available = true;
    // The top-screen block is written under each UI profile, and this flag tells whether the
    // profile was the active one.
    topScreen.profile_active = launch.uiProfile == TavroNativeGame::TavroUiProfile::TopScreen;
    topScreen.pause_page_redraw_active = projectionState.pageRedrawActive;
    topScreen.pause_page_redraw_delay_calls = static_cast<std::uint16_t>(projectionState.pageRedrawState.delay_calls);
    topScreen.pause_draw_native_transition_latched = projectionState.pauseDrawRouting.native_transition_latched != 0;
    topScreen.pause_draw_suppression_delay_armed = projectionState.pauseDrawRouting.suppression_delay_armed != 0;
    topScreen.pause_draw_suppression_delay_commands = projectionState.pauseDrawRouting.suppression_delay_commands;
    // Two pause routes are kept apart: this one from pauseRoute, and the aot fields below from
    // refreshPauseRoute. Mixing them would restore one route with the other's phase and remaining
    // calls.
    topScreen.pause_route_previous_runtime_mode = dispatchState.pauseRoute.previous_runtime_mode;
    topScreen.pause_route_transition_phase = dispatchState.pauseRoute.transition_phase;
    topScreen.pause_route_remaining_calls = dispatchState.pauseRoute.remaining_calls;
    topScreen.touch_coordinate_runtime_scene_latch = dispatchState.touchCoordinateRoute.runtime_scene_latch != 0;
    topScreen.aot_pause_route_previous_runtime_mode = dispatchState.refreshPauseRoute.previous_runtime_mode;
    topScreen.aot_pause_route_transition_phase = dispatchState.refreshPauseRoute.transition_phase;
    topScreen.aot_pause_route_remaining_calls = dispatchState.refreshPauseRoute.remaining_calls;
    if (uiBridge) {
        topScreen.has_projection = true;
        topScreen.projection = uiBridge->TopScreenPauseProjection();
    }

    if (!CaptureSavestateGuestFramebuffers(record)) return SaveStateOutcome::Failed;
    // Marked available only once the capture has succeeded.
    record.native_pica_guest_framebuffers.available = true;
    savestateStats.pica_color_targets_captured += record.native_pica_guest_framebuffers.targets.size();

    // A given text wins over withSettings and is stored as it is. A conversion relies on this: it
    // passes false together with the block its state carried, so the live settings do not replace
    // the old ones. With no text and false, the state gets no settings block.
    if (settingsText != nullptr) {
        record.has_host_settings = true;
        record.host_settings = *settingsText;
    } else if (withSettings) {
        record.has_host_settings = true;
        record.host_settings = TavroNativeGame::CaptureSavestateSettings(SavestateSettingsOwners());
    }

    TavroNativeGame::NativeA32SavestateIoResult io;
    if (!TavroNativeGame::SaveNativeA32State(path, savestateCompatibility, record, *process, *hostServices,
                                             picaFrontend, *submissionQueue, *dsp, &io, &errorText)) {
        return FailSave(errorText);
    }
    // Successful saves are counted only from here on, after the file was written; a failure above
    // raises just the failure count. The total time runs from after the busy test, so it leaves
    // out the wait for the drain.
    ++savestateStats.save_count;
    savestateStats.save_bytes += io.file_bytes;
    savestateStats.last_semantic_fingerprint = io.semantic_fingerprint;
    savestateStats.save_seconds += SecondsSince(start);
    savestateStats.capture_seconds += io.capture_seconds;
    savestateStats.encode_seconds += io.encode_seconds;
    savestateStats.write_seconds += io.file_seconds;
    std::printf("tavro_native_game: saved state at frame %u to %s\n", refreshCount, path.string().c_str());
    std::fflush(stdout);
    // The state is whole in its file: a folder that could not be synced is said beside the save.
    savestateStatus = std::move(io.warning);
    if (!savestateStatus.empty()) {
        std::fprintf(stderr, "tavro_native_game: savestate warning: %s\n", savestateStatus.c_str());
    }
    return SaveStateOutcome::Saved;
}

// LoadState calls this once the guest already holds the new state, so problems with settings
// become text in savestateStatus and do not undo the load.
void NativeA32WindowSession::ApplyLoadedSavestateSettings(const NativeA32SavestateRuntimeState& state,
                                                          bool withSettings) {
    // Cleared first, so that the message of an earlier save or load is not reported as a detail of
    // this one.
    savestateStatus.clear();
    if (!withSettings) return;
    if (!state.has_host_settings) {
        savestateStatus = "this state has no saved settings; current settings kept";
        std::printf("tavro_native_game: savestate settings: %s\n", savestateStatus.c_str());
        std::fflush(stdout);
        return;
    }
    // The outcome lines name any part that failed; the load stands either way.
    const TavroNativeGame::SavestateSettingsApplyResult applied =
        TavroNativeGame::ApplySavestateSettings(state.host_settings, SavestateSettingsOwners());
    for (const std::string& line : applied.lines) {
        std::printf("tavro_native_game: savestate settings: %s\n", line.c_str());
        // The break goes only between lines: "a" and "b" become two lines with no empty one before
        // or after.
        if (!savestateStatus.empty()) savestateStatus += '\n';
        savestateStatus += line;
    }
    std::fflush(stdout);
    // Runs whatever the lines said, since an apply that failed in one part may have changed
    // another.
    if (topScreenConfigRuntime) ApplyTopScreenConfigSnapshot();
}

// Handles at most one request per call. A request that is taken ends in one report, except for a
// deferred save, which goes back to the library without one.
void NativeA32WindowSession::ServiceSavestateRequests() {
    if (!savestateLibrary) return;
    const std::optional<TavroNativeGame::SavestateRequest> request = savestateLibrary->TakeRequest();
    if (!request) return;
    // The details (settings lines, warnings) were said on their own lines when they happened: the
    // request's line names the outcome, the notice and the page carry both.
    const auto report = [this](bool succeeded, const std::string& headline, const std::string& details = {}) {
        std::printf("tavro_native_game: savestate request %s: %s\n", succeeded ? "succeeded" : "failed",
                    headline.c_str());
        std::fflush(stdout);
        const std::string message = details.empty() ? headline : headline + "\n" + details;
        // The notice takes a failure flag, so the result is inverted here but not in the library's
        // report.
        Fast::Tavro::PostHostNotice(message, !succeeded);
        savestateLibrary->Report(succeeded, message);
    };

    if (request->kind == TavroNativeGame::SavestateRequestKind::Load) {
        // Every refused load leaves the run as it was; the summary counts them.
        const auto refuse = [&](const std::string& message) {
            ++savestateStats.load_failure_count;
            report(false, message);
        };
        std::filesystem::path path = request->path;
        // An empty path asks for the last state, which is the one most recently saved or loaded
        // with success through this function.
        if (path.empty()) {
            const std::optional<std::filesystem::path> last = savestateLibrary->LastState();
            if (!last || last->empty()) return refuse("No save state to load yet");
            path = *last;
        }
        std::error_code status;
        // The error-code form does not throw: a path that cannot be examined is answered like a
        // missing file.
        if (!std::filesystem::is_regular_file(path, status)) {
            return refuse("Save state not found: " + FileNameText(path));
        }
        if (!LoadState(path, request->withSettings)) {
            return refuse("Load failed: " + FileNameText(path) + ": " + savestateStatus);
        }
        // Set only after the load succeeded, so a refused file never becomes the default for the
        // next request without a path.
        savestateLibrary->SetLastState(path);
        return report(true, (request->withSettings ? "State and settings loaded: " : "State loaded: ") + FileNameText(path),
                      savestateStatus);
    }

    // Every failed save, before the write or in it, is counted and said alike.
    const auto reportFailedSave = [&] { report(false, "Save state failed: " + savestateStatus); };
    // A save to a named file writes that file (the quick-state file too); without one it takes a new
    // name in the savestate folder, which no other copy of the program can take as well.
    const bool named = !request->path.empty() || !savestateLibrary->QuickStatePath().empty();
    const std::filesystem::path folder =
        !request->path.empty() ? request->path.parent_path() : savestateLibrary->Directory();
    std::error_code created;
    // An empty folder, as from a bare file name, means the current directory and needs no
    // creating. A folder that already exists is not an error.
    if (!folder.empty()) std::filesystem::create_directories(folder, created);
    if (created) {
        FailSave("cannot create the folder " + folder.string() + " (" + created.message() + ")");
        return reportFailedSave();
    }
    std::string claimError;
    const std::filesystem::path path =
        !request->path.empty()
            ? request->path
            : savestateLibrary->ClaimNewStatePath(request->withSettings,
                                                  std::chrono::time_point_cast<std::chrono::microseconds>(
                                                      std::chrono::system_clock::now()),
                                                  &claimError);
    // An empty path means that no name could be claimed, with the reason in claimError. FailSave
    // runs first because the report reads its text from savestateStatus.
    if (path.empty()) {
        FailSave(claimError);
        return reportFailedSave();
    }
    // The empty file that holds a new name is let go when no state replaces it.
    const auto releaseName = [&] {
        // A file the request named may hold an earlier state, so it must not be removed when the
        // save fails or waits.
        if (named) return;
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    };
    switch (SaveState(path, request->withSettings, nullptr)) {
    case SaveStateOutcome::Saved: {
        savestateLibrary->SetLastState(path);
        return report(true, (request->withSettings ? "State and settings saved: " : "State saved: ") + FileNameText(path),
                      savestateStatus);
    }
    // The request goes back unchanged for a later call. A claimed name is given up first, because
    // the next try claims a new one and the empty file would otherwise stay behind.
    case SaveStateOutcome::Deferred:
        releaseName();
        ++savestateStats.save_deferral_count;
        savestateLibrary->Request(*request);
        return;
    case SaveStateOutcome::Failed:
        releaseName();
        return reportFailedSave();
    }
}

// Answers ahead of time whether a load is due, either waiting in the library or scripted for this
// frame, without taking the request.
bool NativeA32WindowSession::LoadFollowsThisFrame() const {
    if (!savestateLibrary) return false;
    if (savestateLibrary->WaitingRequestKind() == TavroNativeGame::SavestateRequestKind::Load) return true;
    // Before this frame counts as presented.
    return std::any_of(launch.savestateActions.begin(), launch.savestateActions.end(),
                       [this](const auto& action) { return action.load && action.frame == framesPresented; });
}

// Scripted actions are requested first and serviced in the same call, then the automatic save gets
// its turn. That save goes straight to SaveState, so it needs no library.
void NativeA32WindowSession::RunSavestateFrameSteps() {
    if (savestateLibrary) {
        for (const auto& action : launch.savestateActions) {
            // The frame has been counted by now, hence the plus one: an action for frame 10 is
            // requested when framesPresented is 11, while LoadFollowsThisFrame matches it at 10.
            if (action.frame + 1 != framesPresented) continue;
            savestateLibrary->Request({action.load ? TavroNativeGame::SavestateRequestKind::Load
                                                   : TavroNativeGame::SavestateRequestKind::Save,
                                       action.withSettings, action.path});
        }
    }
    ServiceSavestateRequests();

    // One success or one failure settles the automatic save for the whole run.
    if (launch.saveState.empty() || !launch.saveStateFrameSet || autoSaveDone || autoSaveFailure) return;
    if (framesPresented <= launch.saveStateFrame) return;
    switch (SaveState(launch.saveState, launch.saveStateWithSettings, nullptr)) {
    case SaveStateOutcome::Saved:
        autoSaveDone = true;
        // Names the frame actually saved, which can be later than the one asked for: for frame 100
        // the first try comes at 101 presented and records 100, but after two deferrals it records
        // 102.
        autoSaveFrame = framesPresented - 1;
        autoSaveRefresh = refreshCount;
        break;
    case SaveStateOutcome::Failed:
        // Copied, because later requests overwrite savestateStatus while Run reads this text at
        // the end.
        autoSaveFailure = savestateStatus;
        break;
    // Neither flag is set, so the next call tries again; if the run ends first, Run throws for the
    // missing save.
    case SaveStateOutcome::Deferred:
        break;
    }
}

}  // namespace TavroA32Window
