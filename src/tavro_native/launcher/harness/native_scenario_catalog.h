#pragma once

// The structural scenario catalog: the guest-code contract the bootstrap uses to request a scene
// transition inside the title, and the scenarios of the title, read and checked as a whole.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/launcher/harness/native_scenario_recipe.h"

namespace TavroNativeGame {

inline constexpr const char* kNativeScenarioCatalogFormat = "tavro_structural_scenario_catalog_v2";

// Guest addresses and play-state offsets of the title the catalog was made for.
struct NativeScenarioRuntimeContract {
    std::uint32_t request_transition_function = 0;
    std::uint32_t prepare_transition_effect_function = 0;
    std::uint32_t direct_call_return_address = 0;
    std::uint32_t current_entrance_address = 0;  // u32 current entrance
    std::uint32_t play_scene_id_offset = 0;      // u16 current scene
    std::uint32_t pending_entrance_offset = 0;   // i16 pending entrance, negative: none
    std::uint32_t pending_trigger_offset = 0;
    std::uint32_t transition_effect_offset = 0;  // u8 prepared effect
    std::uint8_t transition_trigger = 0;
    std::string accepted_transition_identity;
    std::string native_departure_completion;
};

struct NativeScenarioCatalog {
    std::filesystem::path path;  // absolute, lexically normalised
    std::string source_policy;
    NativeScenarioRuntimeContract runtime_contract;
    std::uint32_t recipe_count = 0;
    std::uint32_t unique_scene_count = 0;
    std::vector<NativeScenarioRecipe> recipes;  // file order
};

// Member readers of the catalog; each throws std::runtime_error naming the member. A parent that is
// not an object has no members.
std::string RequiredString(const nlohmann::json& object, const char* name);
// T is std::uint8_t, std::uint16_t or std::uint32_t.
template <typename T>
T RequiredUnsigned(const nlohmann::json& object, const char* name);

// Throws std::runtime_error on any problem; JSON syntax errors propagate as the library's own.
NativeScenarioCatalog LoadNativeScenarioCatalog(const std::filesystem::path& path);

// The first recipe with exactly this id, or null.
const NativeScenarioRecipe* FindNativeScenarioRecipe(const NativeScenarioCatalog& catalog, const std::string& id);

}  // namespace TavroNativeGame
