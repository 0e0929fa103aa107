/*
 * Builds the JSON form of a lighting profile and turns such a document into file text. The scene
 * encoder does the main work, and the group encoder calls it and then replaces the fields that
 * identify the document. Encoding and formatting are separate steps, so a caller can embed the
 * document in a larger one instead of writing it out. The JSON library sorts object keys by name,
 * so the order of the assignments does not affect the text.
 */
#include "tavro_native/scene/scene_environment_document.h"

#include <cstddef>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/scene_environment_number_text.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::KeyLightDirectionMode;
using Fast::Renderer3ds::PicaRimLightScope;
using Fast::Renderer3ds::PicaRimLightSource;
using Fast::Renderer3ds::ShadowCasterFaces;

// Float fields go through this helper rather than being assigned directly, because plain widening
// to double would make 0.1f print as 0.10000000149011612.
nlohmann::json Float(float value) { return ShortestFloatAsDouble(value); }

// A value without a case of its own is written as "authored", so a new mode needs a case here or
// its name is lost on writing.
const char* KeyLightDirectionName(KeyLightDirectionMode mode) {
    switch (mode) {
        case KeyLightDirectionMode::SceneMain: return "scene_main";
        case KeyLightDirectionMode::SceneAmbient: return "scene_ambient";
        default: return "authored";
    }
}

// As with the direction mode, anything not listed falls back to a valid name, here
// "interiorShells", instead of failing.
const char* ShadowCasterFacesName(ShadowCasterFaces faces) {
    switch (faces) {
        case ShadowCasterFaces::Native: return "native";
        case ShadowCasterFaces::Both: return "both";
        default: return "interiorShells";
    }
}

// Writes the full set of fields whatever the light's type, so a point light keeps its beam angle
// and size in the document as well. The type and shape names are looked up with at(), which throws
// std::out_of_range for an enum value outside the table.
nlohmann::json EncodePlacedLight(const PlacedLight& light) {
    nlohmann::json out = nlohmann::json::object();
    out["id"] = light.id;
    out["name"] = light.name;
    out["type"] = std::string(kPlacedLightTypeNames.at(static_cast<std::size_t>(light.type)));
    out["visible"] = light.visible;
    out["color"] = Triple(light.color);
    out["intensity"] = Float(light.intensity);
    out["position"] = Triple(light.position);
    out["rotation"] = Triple(light.rotation);
    out["castShadows"] = light.castShadows;
    out["radius"] = Float(light.radius);
    out["width"] = Float(light.width);
    out["height"] = Float(light.height);
    out["shape"] = std::string(kPlacedLightShapeNames.at(static_cast<std::size_t>(light.shape)));
    out["twoSided"] = light.twoSided;
    out["spread"] = Float(light.spread);
    out["beamAngle"] = Float(light.beamAngle);
    out["beamSoftness"] = Float(light.beamSoftness);
    out["range"] = Float(light.range);
    return out;
}

}  // namespace

// Kept outside the unnamed namespace because the explanation writer uses it too, which gives
// vectors the same number form in both outputs.
nlohmann::json Triple(const std::array<float, 3>& values) {
    return nlohmann::json::array({Float(values[0]), Float(values[1]), Float(values[2])});
}

nlohmann::json EncodeSceneEnvironment(const SceneEnvironmentProfile& profile, std::uint16_t sceneId, bool night) {
    nlohmann::json doc = nlohmann::json::object();
    doc["schema"] = kSceneEnvironmentSchema;
    doc["version"] = 5;
    doc["sceneId"] = static_cast<unsigned>(sceneId);
    doc["enabled"] = profile.enabled;
    doc["preserveSceneBrightness"] = profile.preserveSceneBrightness;
    doc["nativeDirectStrength"] = Float(profile.nativeDirectStrength);
    doc["nativeLocalStrength"] = Float(profile.nativeLocalStrength);
    doc["nativeAmbientStrength"] = Float(profile.nativeAmbientStrength);
    doc["ambientColor"] = Triple(profile.ambientColor);
    doc["ambientIntensity"] = Float(profile.ambientIntensity);
    doc["fogStrength"] = Float(profile.fogStrength);

    const auto& rim = profile.rimLight;
    nlohmann::json rimJson = nlohmann::json::object();
    rimJson["enabled"] = rim.enabled;
    rimJson["intensity"] = Float(rim.intensity);
    rimJson["sharpness"] = Float(rim.sharpness);
    rimJson["color"] = Triple(rim.color);
    rimJson["azimuth"] = Float(rim.azimuth);
    rimJson["coverage"] = Float(rim.coverage);
    // Both rim settings are two-way choices: a value other than the one tested is written as the
    // second name.
    rimJson["source"] = rim.source == PicaRimLightSource::SceneLights ? "sceneLights" : "independent";
    rimJson["scope"] = rim.scope == PicaRimLightScope::ActorsAndWorld ? "actorsAndWorld" : "actors";
    doc["rimLight"] = std::move(rimJson);

    nlohmann::json groups = nlohmann::json::array();
    // A braced list whose items are all pairs starting with a string becomes a JSON object, so
    // each push adds one object. The position in the array is the only thing that identifies a
    // group.
    for (const auto& group : profile.pointLights) {
        groups.push_back({{"enabled", group.enabled},
                          {"intensity", Float(group.intensity)},
                          {"radiusScale", Float(group.radiusScale)},
                          {"colorTint", Triple(group.colorTint)}});
    }
    doc["pointLights"] = std::move(groups);

    nlohmann::json lights = nlohmann::json::array();
    for (const auto& light : profile.directionalLights) {
        lights.push_back({{"azimuth", Float(light.azimuth)},
                          {"elevation", Float(light.elevation)},
                          {"color", Triple(light.color)},
                          {"intensity", Float(light.intensity)}});
    }
    doc["directionalLights"] = std::move(lights);

    doc["keyLightDirection"] = KeyLightDirectionName(profile.keyLightDirection);
    doc["keyLightAzimuthOffset"] = Float(profile.keyLightAzimuthOffset);
    doc["keyLightElevationOffset"] = Float(profile.keyLightElevationOffset);
    doc["shadowCasterFaces"] = ShadowCasterFacesName(profile.shadowCasterFaces);
    // Day is expressed by leaving the key out, so a day document has no "timeOfDay" at all.
    if (night) doc["timeOfDay"] = "night";
    // An empty list is left out as well, so a profile without placed lights has no "placedLights"
    // key.
    if (!profile.placedLights.empty()) {
        nlohmann::json placed = nlohmann::json::array();
        for (const auto& light : profile.placedLights) placed.push_back(EncodePlacedLight(light));
        doc["placedLights"] = std::move(placed);
    }
    return doc;
}

nlohmann::json EncodeGroupEnvironment(const SceneEnvironmentProfile& profile, SceneEnvironmentGroup group,
                                      bool night) {
    const std::size_t index = static_cast<std::size_t>(group);
    // Checked before any encoding, because operator[] below does no range check of its own.
    if (index >= kEnvironmentGroupIds.size()) throw std::out_of_range("unknown environment group");
    // The scene id 0 passed here does not reach the result: its key is erased on the next line,
    // and the version is overwritten after that.
    nlohmann::json doc = EncodeSceneEnvironment(profile, 0, night);
    doc.erase("sceneId");
    doc["version"] = 6;
    doc["groupId"] = std::string(kEnvironmentGroupIds[index]);
    return doc;
}

std::string FormatSceneEnvironment(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
}

}  // namespace TavroNativeGame
