/*
 * Builds the product information JSON in two steps, the default graphics block and the document
 * around it, then writes it to a stream. The graphics block passes through both JSON and typed
 * settings, because the grass rules arrive as a JSON patch while the output size is set on the
 * struct.
 */
#include "tavro_native/launcher/corvane_product_info.h"

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "tavro_native/guest/aot/tavro_native_direct_aot.h"
#include "tavro_native/launcher/harness/tavro_native_game_application_id.h"
#include "tavro_native/session/title_grass_rule_defaults.h"

nlohmann::json CorvaneDefaultGraphicsBlock() {
    using namespace Fast::Tavro;
    GraphicsSettings settings = GraphicsSettingsService::Preset(GraphicsPreset::Enhanced);
    nlohmann::json document = SerializeGraphicsSettings(settings);
    document.merge_patch(TavroNativeGame::TavroTitleGrassRuleDocument());
    // Must follow the merge: copied earlier, the saved preset would hold the Enhanced grass
    // without the title's rules.
    document["GrassSavedPreset"] = document["Grass"];
    // Reading the patched JSON back brings the grass changes into the struct, so the final
    // serialization contains them along with the 1280 by 720 output.
    settings = DeserializeGraphicsSettings(document, settings).Settings;
    settings.Output.Width = 1280;
    settings.Output.Height = 720;
    return SerializeGraphicsSettings(settings);
}

nlohmann::json CorvaneProductInfoDocument(const nlohmann::json& graphics) {
    nlohmann::json document = nlohmann::json::object();
    document["format"] = "corvane_product_info_v1";
    document["runtime"] = "tavro_native_game";
    document["application_name"] = "Velluna Sondrel";
    document["application_id"] = std::string(TavroNativeGame::kTavroNativeGameApplicationId);
    document["source_commit"] = std::string(kCorvaneSourceCommit);
    document["whole_aot_plugin_abi"] = 2;
    // Queried on each call, so the value reflects availability at that moment.
    document["private_title_loaded"] = TavroNativeGame::TavroWholeAotPluginV2Available();
    document["capabilities"] = {{"developer_tools", false},
                                {"experimental_global_illumination", false},
                                {"f1", true},
                                {"nri", true},
                                {"topscreen", true}};
    document["default_config"] = nlohmann::json::object();
    document["default_config"]["Graphics"] = graphics;
    document["default_ui_profile"] = "topscreen";
    return document;
}

void WriteCorvaneProductInfo(std::ostream& out) {
    // dump builds the whole string before anything is inserted, so an exception from it leaves the
    // stream unwritten.
    out << CorvaneProductInfoDocument(CorvaneDefaultGraphicsBlock()).dump(2) << '\n';
}
