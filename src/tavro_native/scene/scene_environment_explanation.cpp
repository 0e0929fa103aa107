/*
 * Produces a JSON report that sets a profile as written beside the values the renderer would
 * receive for it. The profile is encoded with the normal document writer and also resolved, and
 * the resolved numbers are listed field by field. Two text lists complete it: one for what depends
 * on the running scene, and one with remarks on this profile's lights plus some general ones.
 * Nothing is drawn or saved here; the result is only returned.
 */
#include "tavro_native/scene/scene_environment_explanation.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_number_text.h"
#include "tavro_native/scene/scene_environment_resolution.h"

namespace TavroNativeGame {
namespace {

using Fast::Renderer3ds::KeyLightDirectionMode;
using Fast::Renderer3ds::PicaPlacedLight;
using Fast::Renderer3ds::PicaPlacedLightKind;
using Fast::Renderer3ds::ShadowCasterFaces;
using Json = nlohmann::json;

constexpr float kExplainedRadiansPerDegree = 0.017453292f;
// This and the next constant only supply numbers for the note texts; they limit nothing in this
// code.
constexpr int kPointShadowCubeMaps = 8;
constexpr int kMaximumExplainedPlacedLights = 16;

// Same conversion as the document writer uses, so a value reads the same in the authored and the
// renderer section.
Json ExplainedFloat(float value) { return ShortestFloatAsDouble(value); }

const char* KindName(PicaPlacedLightKind kind) {
    switch (kind) {
        case PicaPlacedLightKind::Point: return "point";
        case PicaPlacedLightKind::Spot: return "spot";
        case PicaPlacedLightKind::Rectangle: return "rectangle";
        case PicaPlacedLightKind::Disc: return "disc";
        case PicaPlacedLightKind::Sun: return "sun";
        default: return "omni";
    }
}

// These names, and the face names below, must match those of the document writer, since the
// authored and renderer sections appear in one report.
const char* FollowsName(KeyLightDirectionMode mode) {
    switch (mode) {
        case KeyLightDirectionMode::SceneMain: return "scene_main";
        case KeyLightDirectionMode::SceneAmbient: return "scene_ambient";
        default: return "authored";
    }
}

const char* FacesName(ShadowCasterFaces faces) {
    switch (faces) {
        case ShadowCasterFaces::Native: return "native";
        case ShadowCasterFaces::Both: return "both";
        default: return "interiorShells";
    }
}

// The renderer form stores cosines, and this turns them back into degrees: 0.5 gives about 60. The
// clamp keeps a cosine slightly beyond 1 from producing NaN.
Json HalfAngleDegrees(float cosine) {
    const float radians = std::acos(std::clamp(cosine, -1.0f, 1.0f));
    return ExplainedFloat(radians / kExplainedRadiansPerDegree);
}

Json ExplainPlacedLight(const PicaPlacedLight& light) {
    Json out = Json::object();
    // The low 32 bits of the identity are reported as the id: identity 0x0000000500000003 gives id
    // 3.
    out["id"] = static_cast<std::uint32_t>(light.identity & 0xFFFFFFFFu);
    char identity[32];
    // Written as text because many JSON readers hold numbers as doubles, which lose integer
    // precision above 2^53. The result is always 18 characters, well within the buffer.
    std::snprintf(identity, sizeof identity, "0x%016" PRIX64, light.identity);
    out["identity"] = identity;
    out["kind"] = KindName(light.kind);
    out["positionWorld"] = Triple(light.positionWorld);
    out["emissionAxisWorld"] = Triple(light.emissionAxisWorld);
    out["linearColorTimesIntensity"] = Triple(light.linearColorTimesIntensity);
    out["reach"] = ExplainedFloat(light.reach);
    out["castShadows"] = light.castShadows;
    // Cone angles are listed for spots alone, and width axis, extents and spread for surfaces
    // alone, so a field's absence means it does not apply to that kind.
    if (light.kind == PicaPlacedLightKind::Spot) {
        out["beamHalfAngleDegrees"] = HalfAngleDegrees(light.cosBeamHalfAngle);
        out["coreHalfAngleDegrees"] = HalfAngleDegrees(light.cosCoreHalfAngle);
    }
    if (light.kind == PicaPlacedLightKind::Rectangle || light.kind == PicaPlacedLightKind::Disc) {
        out["widthAxisWorld"] = Triple(light.widthAxisWorld);
        out["halfExtents"] = Json::array({ExplainedFloat(light.halfExtents[0]), ExplainedFloat(light.halfExtents[1])});
        out["twoSided"] = light.twoSided;
        out["spreadDegrees"] = ExplainedFloat(light.spreadDegrees);
    }
    return out;
}

}  // namespace

Json ExplainSceneEnvironment(const SceneEnvironmentProfile& profile, std::uint16_t sceneId, bool night) {
    const auto resolved = ResolveSceneEnvironment(profile, sceneId, night);
    // Kept in a local because the rim light is read from it further down, before it is moved into
    // the result.
    Json authored = EncodeSceneEnvironment(profile, sceneId, night);

    Json renderer = Json::object();
    // A string for the same reason as the identity of a placed light, though in decimal.
    renderer["scopeIdentity"] = std::to_string(resolved.scopeIdentity);
    renderer["enabled"] = resolved.enabled;
    renderer["preserveSceneBrightness"] = resolved.preserveSceneBrightness;
    renderer["nativeStrengths"] = {{"direct", ExplainedFloat(resolved.nativeDirectStrength)},
                                   {"local", ExplainedFloat(resolved.nativeLocalStrength)},
                                   {"ambient", ExplainedFloat(resolved.nativeAmbientStrength)}};
    renderer["ambient"] = {{"color", Triple(resolved.ambientColor)},
                           {"intensity", ExplainedFloat(resolved.ambientIntensity)}};
    renderer["fogStrength"] = ExplainedFloat(resolved.fogStrength);
    renderer["shadowCasterFaces"] = FacesName(resolved.shadowCasterFaces);

    // Entry 0 is the key light and entry 1 the fill light.
    const auto& key = resolved.directionalLights[0];
    Json keyLight = Json::object();
    keyLight["follows"] = FollowsName(resolved.keyLightDirection);
    // The offsets are taken from the profile, while the rest of the key light comes from the
    // resolved values.
    keyLight["offsetDegrees"] =
        Json::array({ExplainedFloat(profile.keyLightAzimuthOffset), ExplainedFloat(profile.keyLightElevationOffset)});
    // The key itself says how firm the direction is. In authored mode it is the direction used; in
    // the other modes the scene supplies one at run time, so the value is labelled a fallback.
    keyLight[resolved.keyLightDirection == KeyLightDirectionMode::Authored ? "directionTowardSource"
                                                                           : "fallbackDirectionTowardSource"] =
        Triple(key.directionTowardSource);
    keyLight["color"] = Triple(key.color);
    keyLight["intensity"] = ExplainedFloat(key.intensity);
    renderer["keyLight"] = std::move(keyLight);

    const auto& fill = resolved.directionalLights[1];
    renderer["fillLight"] = {{"directionTowardSource", Triple(fill.directionTowardSource)},
                             {"color", Triple(fill.color)},
                             {"intensity", ExplainedFloat(fill.intensity)}};

    // The fourth name is "group" as the explanation format has it.
    static constexpr const char* kGroupNames[4] = {"yelm", "fairies", "flames", "group"};
    Json groups = Json::array();
    // Names are paired with groups by index, so kGroupNames has to keep the order of the resolved
    // groups.
    for (std::size_t g = 0; g < 4; ++g) {
        const auto& group = resolved.scenePointLightGroups[g];
        groups.push_back({{"group", kGroupNames[g]},
                          {"enabled", group.enabled},
                          {"intensity", ExplainedFloat(group.intensity)},
                          {"radiusScale", ExplainedFloat(group.radiusScale)},
                          {"colorTint", Triple(group.colorTint)}});
    }
    renderer["scenePointLightGroups"] = std::move(groups);
    // Copied from the authored document, not from the resolved values, so it has the spelling of
    // the file.
    renderer["rimLight"] = authored["rimLight"];
    Json placed = Json::array();
    // Goes by the count, not the size of the container, so entries past placedLightCount are not
    // reported.
    for (std::uint32_t i = 0; i < resolved.placedLightCount; ++i) placed.push_back(ExplainPlacedLight(resolved.placedLights[i]));
    renderer["placedLights"] = std::move(placed);

    // Stays an empty array when the key light is authored and scene brightness is not preserved.
    Json depends = Json::array();
    if (profile.keyLightDirection == KeyLightDirectionMode::SceneMain) {
        depends.push_back(
            "keyLight: direction, colour and brightness follow the scene's main directional light at run time "
            "(turned by the offsets; the authored colour tints it); the authored direction applies only while the "
            "scene has none");
    } else if (profile.keyLightDirection == KeyLightDirectionMode::SceneAmbient) {
        depends.push_back(
            "keyLight: direction follows the axis of the scene's other directional light at run time; colour and "
            "brightness follow the scene's main light");
    }
    if (profile.preserveSceneBrightness) {
        depends.push_back(
            "preserveSceneBrightness: the native low-frequency brightness of each draw is kept as a reference "
            "independently of the gains above");
    }

    Json notes = Json::array();
    if (!profile.enabled) {
        notes.push_back(
            "environment disabled: no key, fill, ambient or placed light applies; the scene point-light groups still "
            "apply in the per-pixel lighting modes");
    }
    // Both counters are summed up in one note each after the loop. A hidden lamp, a visible sun
    // and a visible spot, all with castShadows on, give hidden 1 and shadowed 1, plus one note
    // about the sun.
    std::size_t hidden = 0;
    std::size_t shadowed = 0;
    for (const PlacedLight& light : profile.placedLights) {
        // A hidden light is counted and then skipped, so it gets no shadow note and does not add
        // to the shadow count.
        if (!light.visible) {
            ++hidden;
            continue;
        }
        const bool sun = light.type == PlacedLightType::Sun;
        if (sun && light.castShadows) {
            notes.push_back("placed light " + std::to_string(light.id) + " is a sun: suns never cast shadows");
        } else if (!sun && !light.castShadows) {
            // Names the light as well as its id. The name is inserted as it is, so malformed UTF-8
            // in it would show up only when the report is turned into text.
            notes.push_back("placed light " + std::to_string(light.id) + " (" + light.name +
                            ") casts no shadows: it lights through walls within its reach");
        }
        if (!sun && light.castShadows) ++shadowed;
    }
    if (hidden > 0) notes.push_back(std::to_string(hidden) + " placed light(s) hidden: not sent to the renderer");
    if (shadowed > 0) {
        notes.push_back(std::to_string(shadowed) + " placed light(s) compete for " +
                        std::to_string(kPointShadowCubeMaps) +
                        " point-shadow cube maps shared with Yelm and the fairies; a large surface's shadow is "
                        "approximated from its centre");
    }
    // This note and the two after it are added for every profile, so the list is never empty.
    notes.push_back(
        "not resolved offline: the graphics mode and the device's capabilities decide which of these apply (the "
        "Native surface lighting mode uses none of them)");
    notes.push_back("placed lights apply to the whole scene (all rooms), " +
                    std::to_string(kMaximumExplainedPlacedLights) + " at most");
    notes.push_back(
        "units: world units (Jorv is about 50 tall), linear RGB 0..1, angles in degrees; yaw 0 faces +Z, 90 faces "
        "+X; pitch positive up; directional lights give the direction toward their source");

    Json out = Json::object();
    out["schema"] = "corvane.scene-environment-explain";
    // Version of the report format, separate from the profile version inside "authored".
    out["version"] = 1;
    out["sceneId"] = static_cast<unsigned>(sceneId);
    // Written for day as well, unlike in the authored document, where day is the absence of the
    // key.
    out["timeOfDay"] = night ? "night" : "day";
    // The moves come last because they leave the locals without usable contents.
    out["authored"] = std::move(authored);
    out["renderer"] = std::move(renderer);
    out["dependsOnScene"] = std::move(depends);
    out["notes"] = std::move(notes);
    return out;
}

}  // namespace TavroNativeGame
