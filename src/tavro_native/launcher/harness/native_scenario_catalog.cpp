/*
 * Turns the JSON scenario catalog into typed structures and throws at the first thing that doesn't
 * fit, so a caller gets a complete catalog or none. The loader checks the format, reads the
 * runtime contract and the summary, then reads the recipes one by one, and last compares the
 * totals and the contract's values with what the harness supports. The field readers check
 * presence, type and range only; rules about zero values and about several fields together are in
 * the loader.
 */
#include "tavro_native/launcher/harness/native_scenario_catalog.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace TavroNativeGame {

namespace {

using nlohmann::json;

// Also used for members of the wrong type, empty strings and negative numbers, so the message can
// name a field that is present. As it never returns, callers may use the member pointer right
// after the check.
[[noreturn]] void ThrowMissing(const char* name) {
    throw std::runtime_error(std::string("scenario catalog field is missing: ") + name);
}

// Gives null for a non-object as well, so a lookup in a number or array reads as a missing field.
// The pointer refers into the parsed document and is valid only while that lives unchanged.
const json* FindMember(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Only existence is checked here: a member of another type has no members of its own.
const json& RequiredMember(const json& object, const char* name) {
    // A "coverage" member holding the number 5 passes here and then fails at the first field read
    // from it.
    const json* member = FindMember(object, name);
    if (member == nullptr) ThrowMissing(name);
    return *member;
}

// Zeros and unknown policy texts pass through here; the loader rejects them after the recipes are
// read.
NativeScenarioRuntimeContract ReadRuntimeContract(const json& contract) {
    NativeScenarioRuntimeContract result;
    result.request_transition_function = RequiredUnsigned<std::uint32_t>(contract, "request_transition_function");
    result.prepare_transition_effect_function =
        RequiredUnsigned<std::uint32_t>(contract, "prepare_transition_effect_function");
    result.direct_call_return_address = RequiredUnsigned<std::uint32_t>(contract, "direct_call_return_address");
    result.current_entrance_address = RequiredUnsigned<std::uint32_t>(contract, "current_entrance_address");
    result.play_scene_id_offset = RequiredUnsigned<std::uint32_t>(contract, "play_scene_id_offset");
    result.pending_entrance_offset = RequiredUnsigned<std::uint32_t>(contract, "pending_entrance_offset");
    result.pending_trigger_offset = RequiredUnsigned<std::uint32_t>(contract, "pending_trigger_offset");
    result.transition_effect_offset = RequiredUnsigned<std::uint32_t>(contract, "transition_effect_offset");
    // Read as 8 bits, so 256 is rejected although the value is later passed to the title as a
    // 32-bit argument.
    result.transition_trigger = RequiredUnsigned<std::uint8_t>(contract, "transition_trigger");
    result.accepted_transition_identity = RequiredString(contract, "accepted_transition_identity");
    result.native_departure_completion = RequiredString(contract, "native_departure_completion");
    return result;
}

NativeScenarioRecipe ReadRecipe(const json& element) {
    if (!element.is_object()) throw std::runtime_error("scenario recipe is not an object");
    const json& coverage = RequiredMember(element, "coverage");
    const json& execution = RequiredMember(element, "execution");

    NativeScenarioRecipe recipe;
    recipe.id = RequiredString(element, "id");
    recipe.category = RequiredString(element, "category");
    recipe.entrance_index = RequiredUnsigned<std::uint16_t>(element, "entrance_index");
    // Limited to 255 here, while the bootstrap compares it with a 16-bit value read from the
    // title.
    recipe.scene_id = RequiredUnsigned<std::uint8_t>(element, "scene_id");
    recipe.local_entrance_index = RequiredUnsigned<std::uint8_t>(element, "local_entrance_index");
    recipe.field = RequiredUnsigned<std::uint16_t>(element, "field");
    recipe.scene_path = RequiredString(element, "scene_path");
    recipe.scene_source_basename = RequiredString(element, "scene_source_basename");
    recipe.scene_index_symbol = RequiredString(element, "scene_index_symbol");
    recipe.semantic_scene = RequiredString(element, "semantic_scene");
    recipe.validation_status = RequiredString(element, "validation_status");
    recipe.reference_kinds = RequiredString(element, "reference_kinds");
    recipe.reference_use_count = RequiredUnsigned<std::uint32_t>(element, "reference_use_count");

    // Zero is valid for these counts, and they are not compared with each other; the bootstrap
    // copies them into its report.
    recipe.setup_count = RequiredUnsigned<std::uint32_t>(coverage, "setup_count");
    recipe.gameplay_setup_count = RequiredUnsigned<std::uint32_t>(coverage, "gameplay_setup_count");
    recipe.cutscene_setup_count = RequiredUnsigned<std::uint32_t>(coverage, "cutscene_setup_count");
    recipe.spawn_count = RequiredUnsigned<std::uint32_t>(coverage, "spawn_count");
    recipe.transition_actor_count = RequiredUnsigned<std::uint32_t>(coverage, "transition_actor_count");
    recipe.light_setting_count = RequiredUnsigned<std::uint32_t>(coverage, "light_setting_count");
    recipe.cutscene_reference_count = RequiredUnsigned<std::uint32_t>(coverage, "cutscene_reference_count");
    recipe.actor_placement_count = RequiredUnsigned<std::uint32_t>(coverage, "actor_placement_count");
    recipe.decoded_light_record_count = RequiredUnsigned<std::uint32_t>(coverage, "decoded_light_record_count");
    recipe.cutscene_source_count = RequiredUnsigned<std::uint32_t>(coverage, "cutscene_source_count");
    recipe.unresolved_command_count = RequiredUnsigned<std::uint32_t>(coverage, "unresolved_command_count");

    // Zero gets through here and is rejected by the loader.
    recipe.settle_frames = RequiredUnsigned<std::uint32_t>(execution, "settle_frames");
    recipe.capture_frames = RequiredUnsigned<std::uint32_t>(execution, "capture_frames");
    recipe.ready_timeout_guest_frames = RequiredUnsigned<std::uint32_t>(execution, "ready_timeout_guest_frames");
    return recipe;
}

}  // namespace

// An empty string counts as missing, so the result always holds at least one character.
std::string RequiredString(const json& object, const char* name) {
    const json* member = FindMember(object, name);
    if (member == nullptr || !member->is_string() || member->get_ref<const std::string&>().empty()) {
        ThrowMissing(name);
    }
    return member->get<std::string>();
}

// Accepts integers from 0 to the maximum of T. For an 8-bit field 255 is accepted, 256 is too
// large, -1 is reported as missing, and so is 5.0, because a floating-point number is not an
// integer to the JSON library.
template <typename T>
T RequiredUnsigned(const json& object, const char* name) {
    const json* member = FindMember(object, name);
    // Documents built in code hold non-negative integers as signed numbers.
    if (member == nullptr || !member->is_number_integer() ||
        (!member->is_number_unsigned() && member->get<std::int64_t>() < 0)) {
        ThrowMissing(name);
    }
    // Negative values must be gone by now, as -1 would turn into a huge unsigned number and be
    // reported as too large.
    const auto value = member->get<std::uint64_t>();
    if (value > std::numeric_limits<T>::max()) {
        throw std::runtime_error(std::string("scenario catalog field is too large: ") + name);
    }
    return static_cast<T>(value);
}

// The template's body is in this file, so other files can link only against the types instantiated
// here; a further type needs its own line.
template std::uint8_t RequiredUnsigned<std::uint8_t>(const json&, const char*);
template std::uint16_t RequiredUnsigned<std::uint16_t>(const json&, const char*);
template std::uint32_t RequiredUnsigned<std::uint32_t>(const json&, const char*);

NativeScenarioCatalog LoadNativeScenarioCatalog(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open structural scenario catalog: " + path.string());
    // Malformed JSON makes parse throw its own exception, which passes through to the caller.
    const json document = json::parse(in);

    // Checked first, because the meaning of the remaining fields depends on the format.
    if (RequiredString(document, "format") != kNativeScenarioCatalogFormat) {
        throw std::runtime_error("unsupported structural scenario catalog: " + path.string());
    }
    const json& contract = RequiredMember(document, "runtime_contract");
    const json& summary = RequiredMember(document, "summary");

    NativeScenarioCatalog catalog;
    // Made absolute so that a later change of the working directory doesn't matter. The
    // normalization works on the text alone and doesn't resolve symbolic links.
    catalog.path = std::filesystem::absolute(path).lexically_normal();
    catalog.source_policy = RequiredString(document, "source_policy");
    catalog.runtime_contract = ReadRuntimeContract(contract);
    catalog.recipe_count = RequiredUnsigned<std::uint32_t>(summary, "recipe_count");
    catalog.unique_scene_count = RequiredUnsigned<std::uint32_t>(summary, "unique_scene_count");

    const json* recipes = FindMember(document, "recipes");
    if (recipes == nullptr || !recipes->is_array()) {
        throw std::runtime_error("scenario catalog recipes are not an array");
    }
    std::unordered_set<std::string> ids;
    std::set<std::uint8_t> scenes;
    for (const json& element : *recipes) {
        NativeScenarioRecipe recipe = ReadRecipe(element);
        // A zero capture budget would complete as soon as settling ends, and a zero timeout would
        // fail a scenario one frame after its first.
        if (recipe.settle_frames == 0 || recipe.capture_frames == 0 || recipe.ready_timeout_guest_frames == 0) {
            throw std::runtime_error("scenario recipe has a zero frame budget");
        }
        // Ids must be unique because the lookup by id returns the first match and would never
        // reach a second one.
        if (!ids.insert(recipe.id).second) {
            throw std::runtime_error("duplicate structural scenario: " + recipe.id);
        }
        // Recipes may share a scene; the set counts each scene once. The recipe is moved away only
        // after its id and scene have been used.
        scenes.insert(recipe.scene_id);
        catalog.recipes.push_back(std::move(recipe));
    }

    // Recipes on scenes 4, 4 and 9 need a recipe_count of 3 and a unique_scene_count of 2. A
    // catalog cut short or edited without its summary is caught here.
    if (catalog.recipes.size() != catalog.recipe_count || scenes.size() != catalog.unique_scene_count) {
        throw std::runtime_error("structural scenario catalog summary mismatch");
    }
    const NativeScenarioRuntimeContract& c = catalog.runtime_contract;
    if (c.request_transition_function == 0 || c.prepare_transition_effect_function == 0 ||
        c.direct_call_return_address == 0 || c.current_entrance_address == 0 || c.play_scene_id_offset == 0 ||
        c.transition_trigger == 0) {
        throw std::runtime_error("structural scenario runtime contract is incomplete");
    }
    // The bootstrap has just this behaviour built in: it accepts a changed entrance number after
    // the observed sequence and completes on a departure after settling. A catalog asking for
    // another policy is therefore refused.
    if (c.accepted_transition_identity != "requested_entrance_observed_before_target_scene" ||
        c.native_departure_completion != "complete_after_settle") {
        throw std::runtime_error("unsupported structural scenario transition policy");
    }
    return catalog;
}

// Compares ids exactly, in catalog order, and gives null when none matches. The pointer refers
// into catalog.recipes, so it must not outlive the catalog or a change to that vector.
const NativeScenarioRecipe* FindNativeScenarioRecipe(const NativeScenarioCatalog& catalog, const std::string& id) {
    for (const NativeScenarioRecipe& recipe : catalog.recipes) {
        if (recipe.id == id) return &recipe;
    }
    return nullptr;
}

}  // namespace TavroNativeGame
