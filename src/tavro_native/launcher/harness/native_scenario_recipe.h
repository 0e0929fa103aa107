#pragma once

// One structural scenario: the entrance a run is taken to, the descriptive data reported with it,
// what the scene is known to contain and the frame budgets of the run. Loaded from the scenario
// catalog and copied into the scenario bootstrap.

#include <cstdint>
#include <string>

namespace TavroNativeGame {

struct NativeScenarioRecipe {
    std::string id;
    std::string category;
    std::uint16_t entrance_index = 0;
    std::uint8_t scene_id = 0;
    std::uint8_t local_entrance_index = 0;
    std::uint16_t field = 0;
    std::string scene_path;
    std::string scene_source_basename;
    std::string scene_index_symbol;
    std::string semantic_scene;
    std::string validation_status;
    std::string reference_kinds;
    std::uint32_t reference_use_count = 0;
    // Coverage counts.
    std::uint32_t setup_count = 0;
    std::uint32_t gameplay_setup_count = 0;
    std::uint32_t cutscene_setup_count = 0;
    std::uint32_t spawn_count = 0;
    std::uint32_t transition_actor_count = 0;
    std::uint32_t light_setting_count = 0;
    std::uint32_t cutscene_reference_count = 0;
    std::uint32_t actor_placement_count = 0;
    std::uint32_t decoded_light_record_count = 0;
    std::uint32_t cutscene_source_count = 0;
    std::uint32_t unresolved_command_count = 0;
    // Frame budgets, none of them 0.
    std::uint32_t settle_frames = 0;
    std::uint32_t capture_frames = 0;
    std::uint32_t ready_timeout_guest_frames = 0;
};

}  // namespace TavroNativeGame
