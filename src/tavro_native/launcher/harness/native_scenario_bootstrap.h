#pragma once

// Drives one structural scenario inside the running title: waits for a play state, asks the title's
// own code for the transition to the recipe's entrance, watches guest memory until the target
// entrance and scene are in place, counts the settle and capture frames and ends complete or
// failed, keeping a trace of the observed transition state for the run summary.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/launcher/harness/native_scenario_catalog.h"
#include "tavro_native/launcher/harness/native_scenario_guest_access.h"
#include "tavro_native/launcher/harness/native_scenario_recipe.h"

namespace TavroNativeGame {

class NativeA32Process;

enum class NativeScenarioBootstrapStatus : std::uint8_t {
    WaitingForPlayState = 0,
    WaitingForTransitionSlot = 1,  // a transition is pending in the title, or the request was refused
    Requested = 2,
    Settling = 3,
    Capturing = 4,
    Complete = 5,
    Failed = 6,
};

// "unknown" for a value outside the enumeration.
const char* NativeScenarioBootstrapStatusName(NativeScenarioBootstrapStatus status);

struct NativeScenarioStateObservation {
    std::uint64_t guest_frame = 0;
    std::uint32_t current_entrance = 0;
    std::uint16_t pending_entrance = 0;
    std::uint16_t scene_id = 0;
};

struct NativeScenarioBootstrapStats {
    NativeScenarioBootstrapStatus status = NativeScenarioBootstrapStatus::WaitingForPlayState;
    std::uint64_t first_observed_guest_frame = 0;
    std::uint64_t request_guest_frame = 0;
    std::uint64_t ready_guest_frame = 0;
    std::uint64_t complete_guest_frame = 0;
    std::uint32_t play_state_address = 0;  // last non-zero play state given
    std::uint32_t current_entrance = 0;
    std::uint16_t pending_entrance = 0xFFFF;  // an i16 in the title: negative means none pending
    std::uint16_t observed_scene_id = 0xFFFF;
    std::uint8_t transition_effect = 0;
    std::uint32_t settle_frames_observed = 0;
    std::uint32_t capture_frames_observed = 0;
    std::uint64_t play_state_wait_frames = 0;
    std::uint64_t transition_slot_wait_frames = 0;
    std::uint64_t transition_helper_calls = 0;
    std::uint64_t transition_effect_preparation_calls = 0;
    std::uint64_t transition_helper_rejections = 0;
    bool transition_request_accepted = false;
    std::uint64_t requested_entrance_first_observed_guest_frame = 0;
    std::uint64_t target_scene_after_entrance_guest_frame = 0;
    bool requested_entrance_observed_after_request = false;
    bool target_scene_observed_after_entrance = false;
    std::uint32_t resolved_entrance = 0;  // current entrance at arrival
    std::uint16_t native_departure_entrance = 0xFFFF;
    bool target_identity_validated = false;
    bool entrance_normalized_by_native_loader = false;  // arrived at another entrance number
    bool already_at_target = false;                     // arrived without any request
    std::string identity_validation;
    std::string completion_reason;
    std::string error;
    bool arrived = false;
};

class NativeScenarioBootstrap {
public:
    // Guest call limits of the transition helpers.
    static constexpr std::uint32_t kCallBlockBudget = 1'000'000;
    static constexpr std::uint32_t kCallHostTransitionLimit = 1024;

    NativeScenarioBootstrap(NativeScenarioRuntimeContract contract, NativeScenarioRecipe recipe);

    // Once per guest refresh until Finished(); play_state is 0 while none is known. false on failure
    // with the reason in *error (which may be null); nothing throws.
    bool Advance(NativeA32Process& process, std::uint32_t play_state, std::uint64_t guest_frame, std::string* error);
    bool Advance(NativeScenarioGuestAccess& guest, std::uint32_t play_state, std::uint64_t guest_frame,
                 std::string* error);

    // Reads the current entrance, pending entrance and scene and records them; any output may be null.
    bool ReadState(NativeA32Process& process, std::uint32_t play_state, std::uint32_t* entrance,
                   std::uint16_t* pending_entrance, std::uint16_t* scene, std::string* error);
    bool ReadState(NativeScenarioGuestAccess& guest, std::uint32_t play_state, std::uint32_t* entrance,
                   std::uint16_t* pending_entrance, std::uint16_t* scene, std::string* error);

    // Ends the scenario as failed; always false.
    bool Fail(std::string message, std::string* error);

    bool Finished() const {
        return stats_.status == NativeScenarioBootstrapStatus::Complete ||
               stats_.status == NativeScenarioBootstrapStatus::Failed;
    }
    bool Ready() const { return stats_.arrived && stats_.status != NativeScenarioBootstrapStatus::Failed; }
    bool Complete() const { return stats_.status == NativeScenarioBootstrapStatus::Complete; }
    const NativeScenarioRecipe& Recipe() const { return recipe_; }
    const NativeScenarioBootstrapStats& Stats() const { return stats_; }
    const std::vector<NativeScenarioStateObservation>& Trace() const { return trace_; }

    // The scenario report of the run summary; its members keep their documented order.
    nlohmann::ordered_json ToJson() const;

private:
    bool Arrive(std::uint32_t entrance, bool exact, std::uint64_t guest_frame);
    bool RequestTransition(NativeScenarioGuestAccess& guest, std::uint32_t play_state, std::uint64_t guest_frame,
                           std::string* error);
    bool AdvanceArrived(std::uint32_t entrance, std::uint16_t pending, std::uint16_t scene,
                        std::uint64_t guest_frame, std::string* error);
    void Record(std::uint64_t guest_frame, std::uint32_t entrance, std::uint16_t pending, std::uint16_t scene);
    void Observe(std::uint64_t guest_frame, std::uint32_t entrance, std::uint16_t scene);

    NativeScenarioRuntimeContract contract_;
    NativeScenarioRecipe recipe_;
    NativeScenarioBootstrapStats stats_;
    std::vector<NativeScenarioStateObservation> trace_;
    bool first_frame_recorded_ = false;
};

}  // namespace TavroNativeGame
