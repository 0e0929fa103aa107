// The "Graphics" settings document of the configuration file, user presets, savestates and
// settings schedules.

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_graphics_settings_document {

// A configuration root loaded with normalisation (or migrated), and its "Graphics" member read as
// recorded. Whatever was read must write a document that reads back to itself without an issue.
TAVRO_FUZZ_TARGET(graphics_settings_document) {
    const nlohmann::json root = nlohmann::json::parse(data, data + size, nullptr, false);
    if (root.is_discarded()) return;
    using namespace Fast::Tavro;
    const GraphicsSettingsLoadResult loaded = LoadGraphicsSettingsConfig(root, GraphicsSettings{});
    // The general line of the normalisation comes with the key of each value it replaced.
    for (std::size_t i = 0; i < loaded.Issues.size(); ++i) {
        if (loaded.Issues[i].Path != "Graphics" || loaded.Issues[i].Message != "out-of-range settings normalized") {
            continue;
        }
        if (i + 1 == loaded.Issues.size() || loaded.Issues[i + 1].Path == "Graphics") std::abort();
    }
    const nlohmann::json* block = root.is_object() && root.contains("Graphics") ? &root["Graphics"] : &root;
    const GraphicsSettingsLoadResult fields = DeserializeGraphicsSettingsFields(*block, GraphicsSettings{});
    for (const GraphicsSettings* settings : {&loaded.Settings, &fields.Settings}) {
        const nlohmann::json written = SerializeGraphicsSettings(*settings);
        const GraphicsSettingsLoadResult again = DeserializeGraphicsSettingsFields(written, GraphicsSettings{});
        if (!again.Issues.empty() || again.Changed || SerializeGraphicsSettings(again.Settings) != written) {
            std::abort();
        }
    }
}

}  // namespace tavro_fuzz_graphics_settings_document
