/*
 * Stores effect settings inside a complete graphics settings document and takes them back only if
 * they survive a round trip. Decoding reads the document, serializes the result again and compares
 * the two "Effects" parts, so a setting that this build would drop, add or change causes a refusal
 * instead of a silent alteration.
 */
#include "fast/tavro/shaders/recording/pica_variant_effects_codec.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fast/tavro/settings/graphics_settings_document.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

constexpr std::size_t kPatchTextLimit = 600;

bool FailEffects(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// The result points into the document and is valid only while that document lives and stays
// unmodified.
const json* EffectsOf(const json& document) {
    if (!document.is_object()) return nullptr;
    const auto found = document.find("Effects");
    return found == document.end() ? nullptr : &*found;
}

}  // namespace

json EncodePicaVariantEffects(const EffectsSettings& effects, const GraphicsSettings& graphics) {
    GraphicsSettings recorded = graphics;
    recorded.Preset = GraphicsPreset::Custom;
    recorded.Effects = effects;
    return SerializeGraphicsSettings(recorded);
}

bool DecodePicaVariantEffects(const json& graphics, EffectsSettings& out, std::string* error) {
    (void)graphics.get_ref<const json::object_t&>();
    GraphicsSettingsLoadResult loaded;
    json rewritten;
    try {
        loaded = DeserializeGraphicsSettingsFields(graphics, GraphicsSettings{});
        if (loaded.PreservedNewerSchema) return FailEffects(error, "recorded effects use a future settings schema");
        rewritten = SerializeGraphicsSettings(loaded.Settings);
    } catch (const std::runtime_error& exception) {
        // JSON library exceptions do not derive from std::runtime_error, so they pass this handler
        // and reach the caller.
        return FailEffects(error, exception.what());
    }
    const json* recordedEffects = EffectsOf(graphics);
    const json* rewrittenEffects = EffectsOf(rewritten);
    if (recordedEffects != nullptr && rewrittenEffects != nullptr && *recordedEffects == *rewrittenEffects) {
        out = loaded.Settings.Effects;
        return true;
    }
    // A missing part is compared as null. If both are missing the call still fails, with an empty
    // patch in the message.
    const json patch = json::diff(recordedEffects != nullptr ? *recordedEffects : json(nullptr),
                                  rewrittenEffects != nullptr ? *rewrittenEffects : json(nullptr));
    return FailEffects(error, "recorded effects do not decode exactly with this build: " +
                                  patch.dump().substr(0, kPatchTextLimit));
}

}  // namespace Fast::Tavro
