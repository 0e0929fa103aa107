/*
 * Builds a valid scenario catalog as JSON, writes it to a temporary directory and checks what the
 * loader makes of it. Most tests start from the same valid document and change one part, so that a
 * particular rule decides the outcome. The fixture's write helpers reuse one file name, and
 * LoadError turns a loader exception into text that can be compared with the expected message.
 * Lookup by id is tested on the loaded result.
 */
#include "tavro_native/launcher/harness/native_scenario_catalog.h"

#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

using nlohmann::json;

// The library turns a brace list of pairs into an object when each pair starts with a string,
// which is how the nested coverage and execution objects arise. Coverage values run from 1 to 11
// in the order the load test reads them back.
json RecipeJson(const std::string& id, int entrance, int scene) {
    return {
        {"id", id},
        {"category", "dungeon"},
        {"entrance_index", entrance},
        {"scene_id", scene},
        {"local_entrance_index", 1},
        {"field", 0x1234},
        {"scene_path", "scenes/" + id},
        {"scene_source_basename", id + ".c"},
        {"scene_index_symbol", "SCENE_" + id},
        {"semantic_scene", "room"},
        {"validation_status", "validated"},
        {"reference_kinds", "entrance"},
        {"reference_use_count", 4},
        {"coverage",
         {{"setup_count", 1}, {"gameplay_setup_count", 2}, {"cutscene_setup_count", 3}, {"spawn_count", 4},
          {"transition_actor_count", 5}, {"light_setting_count", 6}, {"cutscene_reference_count", 7},
          {"actor_placement_count", 8}, {"decoded_light_record_count", 9}, {"cutscene_source_count", 10},
          {"unresolved_command_count", 11}}},
        {"execution", {{"settle_frames", 30}, {"capture_frames", 60}, {"ready_timeout_guest_frames", 600}}},
    };
}

// Three recipes in two scenes.
json Catalog() {
    // The summary must agree with the list: three recipes, with scenes 0, 0 and 16 making two
    // unique ones. A change to the recipes needs a matching change here. The first recipe has both
    // entrance 0 and scene 0, so zero is covered as a valid index.
    return {
        {"format", "tavro_structural_scenario_catalog_v2"},
        {"source_policy", "decompiled-scene-tables"},
        {"runtime_contract",
         {{"request_transition_function", 0x1000},
          {"prepare_transition_effect_function", 0x2000},
          {"direct_call_return_address", 0xFFFF0000u},
          {"current_entrance_address", 0x30000},
          {"play_scene_id_offset", 0xA4},
          {"pending_entrance_offset", 0x11E18},
          {"pending_trigger_offset", 0x11E15},
          {"transition_effect_offset", 0x11E5E},
          {"transition_trigger", 0x14},
          {"accepted_transition_identity", "requested_entrance_observed_before_target_scene"},
          {"native_departure_completion", "complete_after_settle"}}},
        {"summary", {{"recipe_count", 3}, {"unique_scene_count", 2}}},
        {"recipes", {RecipeJson("deku_tree", 0x0000, 0), RecipeJson("deku_tree_boss", 0x040F, 0), RecipeJson("market", 0x00B1, 16)}},
    };
}

class ScenarioCatalog : public ::testing::Test {
protected:
    std::filesystem::path Write(const json& document) { return WriteText(document.dump()); }
    std::filesystem::path WriteText(const std::string& text) {
        const auto path = dir_.Path() / "catalog.json";
        // The stream is a temporary that closes at the end of this statement, so the text is
        // flushed before the path is handed to the loader. Binary mode keeps line endings as
        // given.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Returns the exception's message, or a plain word when loading succeeds, so a missing error
    // appears as a text mismatch.
    std::string LoadError(const json& document) {
        try {
            LoadNativeScenarioCatalog(Write(document));
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "loaded";
    }

    // Belongs to the fixture, so each test gets its own directory object and does not see another
    // test's catalog file.
    tavro_test::TempDir dir_;
};

TEST_F(ScenarioCatalog, LoadsEveryMemberInOrder) {
    const auto path = Write(Catalog());
    // The extra "." component checks that the stored path is made absolute and normalised, not
    // kept as it was passed.
    const NativeScenarioCatalog catalog = LoadNativeScenarioCatalog(dir_.Path() / "." / "catalog.json");
    EXPECT_EQ(catalog.path, std::filesystem::absolute(path).lexically_normal());
    EXPECT_EQ(catalog.source_policy, "decompiled-scene-tables");
    EXPECT_EQ(catalog.recipe_count, 3u);
    EXPECT_EQ(catalog.unique_scene_count, 2u);

    const NativeScenarioRuntimeContract& c = catalog.runtime_contract;
    EXPECT_EQ(c.request_transition_function, 0x1000u);
    EXPECT_EQ(c.prepare_transition_effect_function, 0x2000u);
    EXPECT_EQ(c.direct_call_return_address, 0xFFFF0000u);
    EXPECT_EQ(c.current_entrance_address, 0x30000u);
    EXPECT_EQ(c.play_scene_id_offset, 0xA4u);
    EXPECT_EQ(c.pending_entrance_offset, 0x11E18u);
    EXPECT_EQ(c.pending_trigger_offset, 0x11E15u);
    EXPECT_EQ(c.transition_effect_offset, 0x11E5Eu);
    EXPECT_EQ(c.transition_trigger, 0x14u);

    ASSERT_EQ(catalog.recipes.size(), 3u);
    EXPECT_EQ(catalog.recipes[0].id, "deku_tree");
    EXPECT_EQ(catalog.recipes[2].id, "market");
    // The middle recipe is checked in full. Its scene of 0 and its entrance of 0x040F, which needs
    // more than eight bits, are the useful values here.
    const NativeScenarioRecipe& r = catalog.recipes[1];
    EXPECT_EQ(r.category, "dungeon");
    EXPECT_EQ(r.entrance_index, 0x040Fu);
    EXPECT_EQ(r.scene_id, 0u);
    EXPECT_EQ(r.local_entrance_index, 1u);
    EXPECT_EQ(r.field, 0x1234u);
    EXPECT_EQ(r.scene_path, "scenes/deku_tree_boss");
    EXPECT_EQ(r.scene_source_basename, "deku_tree_boss.c");
    EXPECT_EQ(r.scene_index_symbol, "SCENE_deku_tree_boss");
    EXPECT_EQ(r.semantic_scene, "room");
    EXPECT_EQ(r.validation_status, "validated");
    EXPECT_EQ(r.reference_kinds, "entrance");
    EXPECT_EQ(r.reference_use_count, 4u);
    const std::uint32_t coverage[] = {r.setup_count, r.gameplay_setup_count, r.cutscene_setup_count,
                                      r.spawn_count, r.transition_actor_count, r.light_setting_count,
                                      r.cutscene_reference_count, r.actor_placement_count,
                                      r.decoded_light_record_count, r.cutscene_source_count,
                                      r.unresolved_command_count};
    // Each position holds its own number, so a member loaded from the wrong key gives a value
    // other than i + 1.
    for (std::uint32_t i = 0; i < 11; ++i) EXPECT_EQ(coverage[i], i + 1) << i;
    EXPECT_EQ(r.settle_frames, 30u);
    EXPECT_EQ(r.capture_frames, 60u);
    EXPECT_EQ(r.ready_timeout_guest_frames, 600u);

    // The result points into the catalog's own recipe list, so it is usable only while that list
    // exists and is not reallocated. Matching is exact: another letter case or a mere prefix finds
    // nothing.
    EXPECT_EQ(FindNativeScenarioRecipe(catalog, "market"), &catalog.recipes[2]);
    EXPECT_EQ(FindNativeScenarioRecipe(catalog, "Market"), nullptr);
    EXPECT_EQ(FindNativeScenarioRecipe(catalog, "mark"), nullptr);
}

TEST_F(ScenarioCatalog, EmptyRecipeListLoadsAndFindsNothing) {
    json document = Catalog();
    document["recipes"] = json::array();
    // Both counts must drop to 0 together with the list, or the summary check would reject the
    // document before the empty lookup could be tried.
    document["summary"] = {{"recipe_count", 0}, {"unique_scene_count", 0}};
    const NativeScenarioCatalog catalog = LoadNativeScenarioCatalog(Write(document));
    EXPECT_TRUE(catalog.recipes.empty());
    EXPECT_EQ(FindNativeScenarioRecipe(catalog, "deku_tree"), nullptr);
    EXPECT_EQ(FindNativeScenarioRecipe(catalog, ""), nullptr);
}

// Applies one change per case to a valid catalog and expects one exact message, so both the rule
// and its wording are fixed here.
TEST_F(ScenarioCatalog, MutationsGiveTheirMessage) {
    struct Case {
        const char* what;
        std::function<void(json&)> mutate;
        std::string message;
    };
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // changes made through it would not reach the document.
    const auto recipe1 = [](json& d) -> json& { return d["recipes"][1]; };
    // The unsupported-format message contains the file path, so this must name the same file as
    // WriteText.
    const std::string path = (dir_.Path() / "catalog.json").string();
    // Numbers must be non-negative integers: -1, 3.0 and the text "3" are reported as missing, not
    // as malformed. Values past the field's width are too large: 256 for scene and trigger, 65536
    // for an entrance, 2^32 for an address. Empty text also counts as missing. A contract given as
    // an array is reported through its first absent member, while the wrong types for recipes have
    // messages of their own.
    const Case cases[] = {
        {"older format", [](json& d) { d["format"] = "tavro_structural_scenario_catalog_v1"; },
         "unsupported structural scenario catalog: " + path},
        {"format missing", [](json& d) { d.erase("format"); }, "scenario catalog field is missing: format"},
        {"scene 256", [&](json& d) { recipe1(d)["scene_id"] = 256; }, "scenario catalog field is too large: scene_id"},
        {"scene -1", [&](json& d) { recipe1(d)["scene_id"] = -1; }, "scenario catalog field is missing: scene_id"},
        {"scene 3.0", [&](json& d) { recipe1(d)["scene_id"] = 3.0; }, "scenario catalog field is missing: scene_id"},
        {"scene as text", [&](json& d) { recipe1(d)["scene_id"] = "3"; }, "scenario catalog field is missing: scene_id"},
        {"entrance 65536", [&](json& d) { recipe1(d)["entrance_index"] = 65536; },
         "scenario catalog field is too large: entrance_index"},
        {"trigger 256", [](json& d) { d["runtime_contract"]["transition_trigger"] = 256; },
         "scenario catalog field is too large: transition_trigger"},
        {"address 2^32", [](json& d) { d["runtime_contract"]["current_entrance_address"] = 4294967296ull; },
         "scenario catalog field is too large: current_entrance_address"},
        {"empty category", [&](json& d) { recipe1(d)["category"] = ""; },
         "scenario catalog field is missing: category"},
        {"policy missing", [](json& d) { d.erase("source_policy"); },
         "scenario catalog field is missing: source_policy"},
        {"duplicate id", [&](json& d) { d["recipes"][2]["id"] = "deku_tree"; },
         "duplicate structural scenario: deku_tree"},
        {"three scenes claimed", [](json& d) { d["summary"]["unique_scene_count"] = 3; },
         "structural scenario catalog summary mismatch"},
        {"two recipes claimed", [](json& d) { d["summary"]["recipe_count"] = 2; },
         "structural scenario catalog summary mismatch"},
        {"zero settle", [&](json& d) { recipe1(d)["execution"]["settle_frames"] = 0; },
         "scenario recipe has a zero frame budget"},
        {"zero timeout", [&](json& d) { recipe1(d)["execution"]["ready_timeout_guest_frames"] = 0; },
         "scenario recipe has a zero frame budget"},
        {"scene offset 0", [](json& d) { d["runtime_contract"]["play_scene_id_offset"] = 0; },
         "structural scenario runtime contract is incomplete"},
        {"no request function", [](json& d) { d["runtime_contract"]["request_transition_function"] = 0; },
         "structural scenario runtime contract is incomplete"},
        {"trigger 0", [](json& d) { d["runtime_contract"]["transition_trigger"] = 0; },
         "structural scenario runtime contract is incomplete"},
        {"identity policy", [](json& d) { d["runtime_contract"]["accepted_transition_identity"] = "exact_entrance_and_scene"; },
         "unsupported structural scenario transition policy"},
        {"departure policy", [](json& d) { d["runtime_contract"]["native_departure_completion"] = "fail_on_departure"; },
         "unsupported structural scenario transition policy"},
        {"recipes an object", [](json& d) { d["recipes"] = json::object(); }, "scenario catalog recipes are not an array"},
        {"recipes missing", [](json& d) { d.erase("recipes"); }, "scenario catalog recipes are not an array"},
        {"recipe a number", [](json& d) { d["recipes"][0] = 7; }, "scenario recipe is not an object"},
        {"contract missing", [](json& d) { d.erase("runtime_contract"); },
         "scenario catalog field is missing: runtime_contract"},
        {"summary missing", [](json& d) { d.erase("summary"); }, "scenario catalog field is missing: summary"},
        {"coverage missing", [&](json& d) { recipe1(d).erase("coverage"); }, "scenario catalog field is missing: coverage"},
        {"execution missing", [&](json& d) { recipe1(d).erase("execution"); },
         "scenario catalog field is missing: execution"},
        {"contract an array", [](json& d) { d["runtime_contract"] = json::array(); },
         "scenario catalog field is missing: request_transition_function"},
        {"coverage member missing", [&](json& d) { recipe1(d)["coverage"].erase("spawn_count"); },
         "scenario catalog field is missing: spawn_count"},
    };
    for (const Case& c : cases) {
        // A new document for each case keeps an earlier mutation from deciding a later result.
        json document = Catalog();
        c.mutate(document);
        EXPECT_EQ(LoadError(document), c.message) << c.what;
    }
}

// Marks the limit of the completeness check: these three offsets may be 0, while a scene offset,
// request function or trigger of 0 is refused as incomplete.
TEST_F(ScenarioCatalog, PendingEntranceOffsetZeroIsAccepted) {
    json document = Catalog();
    document["runtime_contract"]["pending_entrance_offset"] = 0;
    document["runtime_contract"]["pending_trigger_offset"] = 0;
    document["runtime_contract"]["transition_effect_offset"] = 0;
    EXPECT_EQ(LoadNativeScenarioCatalog(Write(document)).runtime_contract.pending_entrance_offset, 0u);
}

TEST_F(ScenarioCatalog, UnreadableFilesAndSyntaxErrors) {
    const auto missing = dir_.Path() / "absent.json";
    try {
        LoadNativeScenarioCatalog(missing);
        // Reached only when nothing was thrown. Without it, a loader that accepted the missing
        // file would let the test pass.
        ADD_FAILURE() << "loaded a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open structural scenario catalog: " + missing.string());
    }
    try {
        // The text stops where a value is expected, so parsing fails before any catalog field can
        // be checked.
        LoadNativeScenarioCatalog(WriteText("{\"format\": "));
        ADD_FAILURE() << "loaded a truncated document";
    } catch (const json::parse_error& e) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. The rest of the message is the library's wording and is left open.
        EXPECT_EQ(std::string(e.what()).rfind("[json.exception.parse_error.", 0), 0u) << e.what();
    }
}

}  // namespace
}  // namespace TavroNativeGame
