/*
 * Moves one scenario through its states, one Advance call per guest refresh. Before arrival, each
 * call with a play state reads the title's entrance, pending entrance and scene, adds changes to
 * the trace, updates the observation flags and then arrives, waits or calls the title's transition
 * helpers. Arrive fixes the entrance and frame that AdvanceArrived later measures against, so the
 * two must agree on those fields. Everything learned goes into stats_, which steers the next call
 * and is also what ToJson reports. Complete and Failed are final for Advance.
 */
#include "tavro_native/launcher/harness/native_scenario_bootstrap.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

namespace TavroNativeGame {

namespace {

// Reported when entrance number and scene both match the recipe at arrival; the second text is
// reported when only the observed sequence of entrance, then scene, identifies the target.
constexpr const char* kExactIdentity = "exact_entrance_and_scene";
constexpr const char* kObservedIdentity = "requested_entrance_observed_before_target_scene";

// Flushes after each line, so progress is visible at once even when stdout is a pipe or the
// process ends abruptly.
void PrintLine(const std::string& text) {
    std::fputs(("tavro_native_game: " + text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// A frame count that went backwards (the refresh count restarted, a savestate was loaded) means no
// time has passed, never a wrapped span.
std::uint64_t FramesSince(std::uint64_t guest_frame, std::uint64_t origin) {
    // With origin 100, frame 130 gives 30, while frames 100 and 90 both give 0.
    return guest_frame > origin ? guest_frame - origin : 0;
}

// The sign bit decides: 0xFFFF is -1 and means nothing is pending, but 0 is a valid pending
// entrance, so a test against zero would be wrong.
bool NothingPending(std::uint16_t pending_entrance) { return static_cast<std::int16_t>(pending_entrance) < 0; }

}  // namespace

const char* NativeScenarioBootstrapStatusName(NativeScenarioBootstrapStatus status) {
    switch (status) {
        case NativeScenarioBootstrapStatus::WaitingForPlayState: return "waiting_for_play_state";
        case NativeScenarioBootstrapStatus::WaitingForTransitionSlot: return "waiting_for_transition_slot";
        case NativeScenarioBootstrapStatus::Requested: return "requested";
        case NativeScenarioBootstrapStatus::Settling: return "settling";
        case NativeScenarioBootstrapStatus::Capturing: return "capturing";
        case NativeScenarioBootstrapStatus::Complete: return "complete";
        case NativeScenarioBootstrapStatus::Failed: return "failed";
    }
    return "unknown";
}

NativeScenarioBootstrap::NativeScenarioBootstrap(NativeScenarioRuntimeContract contract, NativeScenarioRecipe recipe)
    : contract_(std::move(contract)), recipe_(std::move(recipe)) {}

// Keeps the message in stats_ for the report and for later Advance calls, and returns false so
// that callers can return its result directly. It leaves stats_.arrived as it is, which is why
// Ready() also looks at the status.
bool NativeScenarioBootstrap::Fail(std::string message, std::string* error) {
    stats_.status = NativeScenarioBootstrapStatus::Failed;
    stats_.error = std::move(message);
    if (error != nullptr) *error = stats_.error;
    return false;
}

bool NativeScenarioBootstrap::ReadState(NativeA32Process& process, std::uint32_t play_state, std::uint32_t* entrance,
                                        std::uint16_t* pending_entrance, std::uint16_t* scene, std::string* error) {
    NativeScenarioProcessAccess guest(process);
    return ReadState(guest, play_state, entrance, pending_entrance, scene, error);
}

bool NativeScenarioBootstrap::ReadState(NativeScenarioGuestAccess& guest, std::uint32_t play_state,
                                        std::uint32_t* entrance, std::uint16_t* pending_entrance,
                                        std::uint16_t* scene, std::string* error) {
    // Read into locals first: if one of the three reads fails, neither stats_ nor the caller's
    // outputs receive a partly updated state. The entrance sits at a fixed address, the other two
    // values at offsets from the play state.
    std::uint32_t current = 0;
    std::uint16_t pending = 0;
    std::uint16_t scene_id = 0;
    if (!guest.Read32(contract_.current_entrance_address, &current) ||
        !guest.Read16(play_state + contract_.pending_entrance_offset, &pending) ||
        !guest.Read16(play_state + contract_.play_scene_id_offset, &scene_id)) {
        // A failed read is not retried; it ends the scenario.
        return Fail("cannot read the native scene-transition state", error);
    }
    stats_.current_entrance = current;
    stats_.pending_entrance = pending;
    stats_.observed_scene_id = scene_id;
    if (entrance != nullptr) *entrance = current;
    if (pending_entrance != nullptr) *pending_entrance = pending;
    if (scene != nullptr) *scene = scene_id;
    return true;
}

bool NativeScenarioBootstrap::Advance(NativeA32Process& process, std::uint32_t play_state, std::uint64_t guest_frame,
                                      std::string* error) {
    NativeScenarioProcessAccess guest(process);
    return Advance(guest, play_state, guest_frame, error);
}

// The order of the steps matters: the timeout comes before the play state test, and Observe comes
// before the arrival test that uses its flags. True means the scenario is still running or
// complete, so callers need Finished() to tell when to stop.
bool NativeScenarioBootstrap::Advance(NativeScenarioGuestAccess& guest, std::uint32_t play_state,
                                      std::uint64_t guest_frame, std::string* error) {
    // Calls after the end change nothing and repeat the outcome: true after Complete, false with
    // the stored reason after Failed.
    if (Finished()) {
        if (error != nullptr) *error = stats_.error;
        return Complete();
    }
    // A separate flag is needed because 0 is a valid guest frame and can't mark an unset origin.
    if (!first_frame_recorded_) {
        stats_.first_observed_guest_frame = guest_frame;
        first_frame_recorded_ = true;
    }
    // Tested before the play state, so a title that never provides one still runs out of time.
    // With a first frame of 100 and a budget of 600, frame 700 is still accepted and frame 701
    // fails. After arrival this limit no longer applies.
    if (!stats_.arrived &&
        FramesSince(guest_frame, stats_.first_observed_guest_frame) > recipe_.ready_timeout_guest_frames) {
        return Fail("native scenario did not become ready within its frame budget", error);
    }
    // Waiting is not a failure. After arrival such a gap doesn't pause the settle and capture
    // counts, because they are derived from frame differences and not from the number of calls.
    if (play_state == 0) {
        ++stats_.play_state_wait_frames;
        // Once a transition was requested or reached, a lost play state does not undo it.
        if (stats_.status == NativeScenarioBootstrapStatus::WaitingForTransitionSlot) {
            stats_.status = NativeScenarioBootstrapStatus::WaitingForPlayState;
        }
        return true;
    }
    stats_.play_state_address = play_state;
    std::uint32_t entrance = 0;
    std::uint16_t pending = 0;
    std::uint16_t scene = 0;
    if (!ReadState(guest, play_state, &entrance, &pending, &scene, error)) return false;
    Record(guest_frame, entrance, pending, scene);
    // Must run before the arrival test below, which can then use a flag set in this same call.
    Observe(guest_frame, entrance, scene);

    if (stats_.arrived) return AdvanceArrived(entrance, pending, scene, guest_frame, error);

    const bool at_scene = scene == recipe_.scene_id;
    // Needs no earlier request, so a title already standing at the target arrives without one.
    const bool exact = entrance == recipe_.entrance_index && at_scene;
    // Covers a loader that replaces the entrance number. If entrance 256 and scene 40 are wanted,
    // the title may show 256 while still in scene 12, then scene 40 with entrance 257. Exact is
    // false there, but both flags are set, and the scenario arrives with 257.
    const bool observed = stats_.transition_request_accepted && stats_.requested_entrance_observed_after_request &&
                          stats_.target_scene_observed_after_entrance && at_scene;
    // With a transition pending the title is about to leave its present state, so a match does not
    // count yet.
    if (NothingPending(pending) && (exact || observed)) return Arrive(entrance, exact, guest_frame);
    // An accepted request is only waited for, within the frame budget. This must precede the
    // pending test: falling back to WaitingForTransitionSlot would lead to a second request once
    // the slot is free.
    if (stats_.status == NativeScenarioBootstrapStatus::Requested) return true;
    if (!NothingPending(pending)) {
        ++stats_.transition_slot_wait_frames;
        stats_.status = NativeScenarioBootstrapStatus::WaitingForTransitionSlot;
        return true;
    }
    // Reached only with an empty slot, away from the target and with no accepted request
    // outstanding.
    return RequestTransition(guest, play_state, guest_frame, error);
}

// Adds an entry only when one of the three values differs from the last entry, so guest_frame is
// the first frame at which that state was seen. A long unchanged stretch costs one entry, while A,
// B, A gives three.
void NativeScenarioBootstrap::Record(std::uint64_t guest_frame, std::uint32_t entrance, std::uint16_t pending,
                                     std::uint16_t scene) {
    if (!trace_.empty()) {
        const NativeScenarioStateObservation& last = trace_.back();
        if (last.current_entrance == entrance && last.pending_entrance == pending && last.scene_id == scene) return;
    }
    trace_.push_back({guest_frame, entrance, pending, scene});
}

// Both flags latch and are never cleared here. The scene counts only once the requested entrance
// has been seen, so a target scene seen earlier proves nothing. One call can set both flags, and
// frames below the request frame set neither.
void NativeScenarioBootstrap::Observe(std::uint64_t guest_frame, std::uint32_t entrance, std::uint16_t scene) {
    if (!stats_.requested_entrance_observed_after_request && stats_.transition_request_accepted &&
        guest_frame >= stats_.request_guest_frame && entrance == recipe_.entrance_index) {
        stats_.requested_entrance_observed_after_request = true;
        stats_.requested_entrance_first_observed_guest_frame = guest_frame;
    }
    if (stats_.requested_entrance_observed_after_request && !stats_.target_scene_observed_after_entrance &&
        guest_frame >= stats_.requested_entrance_first_observed_guest_frame && scene == recipe_.scene_id) {
        stats_.target_scene_observed_after_entrance = true;
        stats_.target_scene_after_entrance_guest_frame = guest_frame;
    }
}

bool NativeScenarioBootstrap::Arrive(std::uint32_t entrance, bool exact, std::uint64_t guest_frame) {
    stats_.arrived = true;
    // Refused calls count too: a title that reaches the target after a refusal is not reported as
    // already there.
    stats_.already_at_target = stats_.transition_helper_calls == 0;
    // From here on this value, not the recipe's entrance, is what the title must keep.
    stats_.resolved_entrance = entrance;
    stats_.target_identity_validated = true;
    stats_.entrance_normalized_by_native_loader = !exact;
    stats_.identity_validation = exact ? kExactIdentity : kObservedIdentity;
    // Origin of the settle and capture counts.
    stats_.ready_guest_frame = guest_frame;
    stats_.status = NativeScenarioBootstrapStatus::Settling;
    PrintLine("scenario " + recipe_.id + " reached native entrance " + std::to_string(recipe_.entrance_index) +
              " as resolved entrance " + std::to_string(entrance) + " at guest frame " + std::to_string(guest_frame));
    return true;
}

// Asks the title for the transition, then has it prepare the effect, and reads the effect byte
// only after that. A call that can't be carried out or an unreadable byte fails the scenario,
// while a refusal only leads to another try.
bool NativeScenarioBootstrap::RequestTransition(NativeScenarioGuestAccess& guest, std::uint32_t play_state,
                                                std::uint64_t guest_frame, std::string* error) {
    ++stats_.transition_helper_calls;
    const std::uint32_t request_arguments[] = {play_state, recipe_.entrance_index, contract_.transition_trigger};
    std::uint32_t result = 0;
    std::string call_error;
    if (!guest.Call(contract_.request_transition_function, request_arguments, contract_.direct_call_return_address,
                    kCallBlockBudget, kCallHostTransitionLimit, &result, &call_error)) {
        return Fail("native transition helper failed: " + call_error, error);
    }
    // Zero is a refusal. The next Advance that finds the slot empty and the target not reached
    // calls the helper again, until the frame budget runs out.
    if (result == 0) {
        ++stats_.transition_helper_rejections;
        stats_.status = NativeScenarioBootstrapStatus::WaitingForTransitionSlot;
        return true;
    }
    // Set before the preparation, so the report shows an accepted request even if a later step
    // fails.
    stats_.transition_request_accepted = true;
    ++stats_.transition_effect_preparation_calls;
    const std::uint32_t prepare_arguments[] = {play_state};
    std::uint32_t ignored = 0;
    if (!guest.Call(contract_.prepare_transition_effect_function, prepare_arguments,
                    contract_.direct_call_return_address, kCallBlockBudget, kCallHostTransitionLimit, &ignored,
                    &call_error)) {
        return Fail("native transition-effect preparation failed: " + call_error, error);
    }
    std::uint8_t effect = 0;
    if (!guest.Read8(play_state + contract_.transition_effect_offset, &effect)) {
        return Fail("cannot read the prepared native transition effect", error);
    }
    stats_.transition_effect = effect;
    // Observe has already run in this Advance, so the entrance can be credited to the request from
    // the next call on.
    stats_.request_guest_frame = guest_frame;
    stats_.status = NativeScenarioBootstrapStatus::Requested;
    char address[16];
    // A 32-bit value needs at most eight hex digits and the terminator, which fits.
    std::snprintf(address, sizeof address, "%x", play_state);
    PrintLine("scenario " + recipe_.id + " requested native entrance " + std::to_string(recipe_.entrance_index) +
              " from PlayState 0x" + address + " effect " + std::to_string(effect));
    return true;
}

// Checks that the title stays at the target and derives progress from the frames since arrival.
// With arrival at 1000, settle 60 and capture 300, frame 1059 is settling, 1060 starts the capture
// with t at 0, and 1360 completes it. A frame count that falls below the arrival frame puts the
// scenario back into settling.
bool NativeScenarioBootstrap::AdvanceArrived(std::uint32_t entrance, std::uint16_t pending, std::uint16_t scene,
                                             std::uint64_t guest_frame, std::string* error) {
    const std::uint64_t d = FramesSince(guest_frame, stats_.ready_guest_frame);
    const bool settling = d < recipe_.settle_frames;
    const std::uint64_t t = settling ? 0 : d - recipe_.settle_frames;
    // The minimum is taken in 64 bits before the cast, so a long run stops at the budget and can't
    // wrap. Both counts are stored before the checks below, so a failing run reports its progress
    // as well.
    stats_.settle_frames_observed = static_cast<std::uint32_t>(std::min<std::uint64_t>(d, recipe_.settle_frames));
    stats_.capture_frames_observed = static_cast<std::uint32_t>(std::min<std::uint64_t>(t, recipe_.capture_frames));

    // Checked ahead of the pending slot and in both phases: a scene or entrance that has already
    // changed is a failure even after settling.
    if (scene != recipe_.scene_id || entrance != stats_.resolved_entrance) {
        return Fail("native scenario changed while collecting coverage", error);
    }
    if (NothingPending(pending)) {
        if (settling) {
            stats_.status = NativeScenarioBootstrapStatus::Settling;
        } else if (t >= recipe_.capture_frames) {
            stats_.complete_guest_frame = guest_frame;
            stats_.completion_reason = "full_capture_budget";
            stats_.status = NativeScenarioBootstrapStatus::Complete;
            PrintLine("scenario " + recipe_.id + " completed structural capture at guest frame " +
                      std::to_string(guest_frame));
        } else {
            stats_.status = NativeScenarioBootstrapStatus::Capturing;
        }
        return true;
    }
    // After settling, a departure started by the title is a valid end even when the capture is
    // short. In the example above, one at frame 1100 completes with 40 of 300 capture frames.
    if (settling) return Fail("native scenario departed before its settle budget", error);
    stats_.native_departure_entrance = pending;
    stats_.complete_guest_frame = guest_frame;
    stats_.completion_reason = "native_transition_after_settle";
    stats_.status = NativeScenarioBootstrapStatus::Complete;
    PrintLine("scenario " + recipe_.id + " completed when native gameplay requested entrance " +
              std::to_string(pending) + " after " + std::to_string(d) + " target frames");
    return true;
}

// Can be called in any state; steps not reached yet show their defaults, so a frame of 0 should be
// read together with its flag or status.
nlohmann::ordered_json NativeScenarioBootstrap::ToJson() const {
    const NativeScenarioBootstrapStats& s = stats_;
    nlohmann::ordered_json trace = nlohmann::ordered_json::array();
    for (const NativeScenarioStateObservation& entry : trace_) {
        trace.push_back({{"guest_frame", entry.guest_frame},
                         {"current_entrance", entry.current_entrance},
                         {"pending_entrance", entry.pending_entrance},
                         {"scene_id", entry.scene_id}});
    }
    nlohmann::ordered_json coverage = {
        {"setups", recipe_.setup_count},
        {"gameplay_setups", recipe_.gameplay_setup_count},
        {"cutscene_setups", recipe_.cutscene_setup_count},
        {"spawns", recipe_.spawn_count},
        {"transition_actors", recipe_.transition_actor_count},
        {"light_settings", recipe_.light_setting_count},
        {"cutscene_references", recipe_.cutscene_reference_count},
        {"actor_placements", recipe_.actor_placement_count},
        {"decoded_light_records", recipe_.decoded_light_record_count},
        {"cutscene_sources", recipe_.cutscene_source_count},
        {"unresolved_commands", recipe_.unresolved_command_count},
    };
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // output.
    nlohmann::ordered_json report;
    report["catalog_format"] = kNativeScenarioCatalogFormat;
    report["id"] = recipe_.id;
    report["status"] = NativeScenarioBootstrapStatusName(s.status);
    report["ready"] = Ready();
    report["complete"] = Complete();
    report["entrance_index"] = recipe_.entrance_index;
    report["scene_id"] = recipe_.scene_id;
    report["local_entrance_index"] = recipe_.local_entrance_index;
    report["field"] = recipe_.field;
    report["scene_path"] = recipe_.scene_path;
    report["semantic_scene"] = recipe_.semantic_scene;
    report["validation_status"] = recipe_.validation_status;
    report["first_observed_guest_frame"] = s.first_observed_guest_frame;
    report["request_guest_frame"] = s.request_guest_frame;
    report["ready_guest_frame"] = s.ready_guest_frame;
    report["complete_guest_frame"] = s.complete_guest_frame;
    report["play_state_address"] = s.play_state_address;
    report["current_entrance"] = s.current_entrance;
    // Written as unsigned: the title's -1 for nothing pending appears as 65535.
    report["pending_entrance"] = s.pending_entrance;
    report["observed_scene_id"] = s.observed_scene_id;
    report["transition_effect"] = s.transition_effect;
    report["settle_frames_required"] = recipe_.settle_frames;
    report["settle_frames_observed"] = s.settle_frames_observed;
    report["capture_frames_required"] = recipe_.capture_frames;
    report["capture_frames_observed"] = s.capture_frames_observed;
    report["play_state_wait_frames"] = s.play_state_wait_frames;
    report["transition_slot_wait_frames"] = s.transition_slot_wait_frames;
    report["transition_helper_calls"] = s.transition_helper_calls;
    report["transition_effect_preparation_calls"] = s.transition_effect_preparation_calls;
    report["transition_helper_rejections"] = s.transition_helper_rejections;
    report["transition_request_accepted"] = s.transition_request_accepted;
    report["requested_entrance_observed_after_request"] = s.requested_entrance_observed_after_request;
    report["requested_entrance_first_observed_guest_frame"] = s.requested_entrance_first_observed_guest_frame;
    report["target_scene_observed_after_entrance"] = s.target_scene_observed_after_entrance;
    report["target_scene_after_entrance_guest_frame"] = s.target_scene_after_entrance_guest_frame;
    report["resolved_entrance"] = s.resolved_entrance;
    report["target_identity_validated"] = s.target_identity_validated;
    report["entrance_normalized_by_native_loader"] = s.entrance_normalized_by_native_loader;
    report["identity_validation"] = s.identity_validation;
    report["completion_reason"] = s.completion_reason;
    report["native_departure_entrance"] = s.native_departure_entrance;
    report["already_at_target"] = s.already_at_target;
    report["error"] = s.error;
    report["state_trace"] = std::move(trace);
    report["coverage"] = std::move(coverage);
    return report;
}

}  // namespace TavroNativeGame
