/*
 * Turns a parsed JSON document into a lighting profile, collecting every problem it meets instead
 * of stopping at the first. DecodeSceneEnvironment checks the header first, because the version
 * decides which fields are read, then passes one shared Reader through the section functions. A
 * bad field records a diagnostic and yields a fallback, so reading goes on. The finished profile
 * is then validated, and it is handed out only if neither step found anything.
 */
#include "tavro_native/scene/scene_environment_reader.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "tavro_native/scene/scene_environment_document.h"
#include "tavro_native/scene/scene_environment_number_text.h"
#include "tavro_native/scene/scene_environment_validation.h"

namespace TavroNativeGame {

using Fast::Renderer3ds::KeyLightDirectionMode;
using Fast::Renderer3ds::PicaRimLightScope;
using Fast::Renderer3ds::PicaRimLightSource;
using Fast::Renderer3ds::ShadowCasterFaces;
using Json = nlohmann::json;

// Builds diagnostic paths one step at a time: Join("/pointLights", "enabled") gives
// "/pointLights/enabled". A top-level key is joined to an empty path. CoveredBy relies on the
// slash between steps.
std::string Join(std::string_view path, std::string_view key) {
    std::string out(path);
    out += '/';
    out += key;
    return out;
}

std::string Join(std::string_view path, std::size_t index) { return Join(path, std::to_string(index)); }

// Accepts a whole number in any JSON spelling, so 3 and 3.0 both give 3, while 2.5, a string or a
// value outside min..max gives nullopt. It records nothing itself; the caller words the
// diagnostic.
std::optional<std::int64_t> WholeNumber(const Json& value, std::int64_t min, std::int64_t max) {
    // Must come before the signed branch, because is_number_integer() is also true for unsigned
    // values. Anything above the int64 maximum is refused before the cast, which would otherwise
    // turn it negative and could bring it below max.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        const auto s = static_cast<std::int64_t>(v);
        if (s < min || s > max) return std::nullopt;
        return s;
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v < min || v > max) return std::nullopt;
        return v;
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        if (!std::isfinite(v) || v != std::trunc(v)) return std::nullopt;
        // Compared as doubles first, so that no out-of-range value is converted.
        if (v < static_cast<double>(min) || v > static_cast<double>(max)) return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    return std::nullopt;
}

// Typed access to JSON members that shares one diagnostics list. Each accessor returns a usable
// value even on failure, so callers need no error checks, but a returned fallback looks like real
// data: the list must be empty before the results are used.
class Reader {
public:
    std::vector<SceneEnvironmentDiagnostic> diagnostics;

    void Error(std::string path, std::string message) {
        diagnostics.push_back({std::move(path), std::move(message)});
    }

    // Looks up a required member and records its absence. Optional members are therefore tested
    // with contains() or find() before an accessor is called. A non-object yields null without a
    // diagnostic, so callers check for that themselves. The pointer refers into the document and
    // lasts no longer than it does.
    const Json* Member(const Json& object, std::string_view path, std::string_view key) {
        if (!object.is_object()) return nullptr;
        const auto it = object.find(key);
        if (it == object.end()) {
            Error(Join(path, key), "is required");
            return nullptr;
        }
        return &*it;
    }

    std::string String(const Json& object, std::string_view path, std::string_view key) {
        const Json* value = Member(object, path, key);
        if (value == nullptr) return {};
        if (!value->is_string()) {
            Error(Join(path, key), "must be a string");
            return {};
        }
        return value->get<std::string>();
    }

    bool Boolean(const Json& object, std::string_view path, std::string_view key) {
        const Json* value = Member(object, path, key);
        if (value == nullptr) return false;
        if (!value->is_boolean()) {
            Error(Join(path, key), "must be true or false");
            return false;
        }
        return value->get<bool>();
    }

    // Narrows to float before comparing with the float bounds. A JSON 0.1 becomes the same 0.1f as
    // a minimum of 0.1f and passes, whereas comparing as doubles would refuse it, since 0.1f is
    // slightly larger than 0.1. The narrowing also means that 1.00000001 rounds to 1 and passes a
    // maximum of 1.
    float Number(const Json& value, const std::string& path, float min, float max, float fallback) {
        if (!value.is_number()) {
            Error(path, "must be " + NumberRangeText(min, max));
            return fallback;
        }
        float v = 0.0f;
        if (value.is_number_float()) {
            const double d = value.get<double>();
            // Out of single range is infinite; converting it directly would be undefined.
            v = std::isfinite(d) && std::fabs(d) > static_cast<double>(FLT_MAX)
                    ? (d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity())
                    : static_cast<float>(d);
        } else if (value.is_number_unsigned()) {
            v = static_cast<float>(value.get<std::uint64_t>());
        } else {
            v = static_cast<float>(value.get<std::int64_t>());
        }
        // The isfinite test is needed for NaN, which compares false with both bounds and would
        // otherwise be accepted.
        if (!std::isfinite(v) || v < min || v > max) {
            Error(path, "is " + value.dump() + "; must be " + NumberRangeText(min, max));
            return fallback;
        }
        return v;
    }

    float Scalar(const Json& object, std::string_view path, std::string_view key, float min, float max,
                 float fallback) {
        const Json* value = Member(object, path, key);
        if (value == nullptr) return fallback;
        return Number(*value, Join(path, key), min, max, fallback);
    }

    // A missing member or wrong shape gives three zeros and one diagnostic at the array. With the
    // right shape, each element is checked on its own, so a bad second entry is reported at index
    // 1 and becomes 0 while the other two keep their values.
    std::array<float, 3> Triple(const Json& object, std::string_view path, std::string_view key, float min,
                                float max) {
        std::array<float, 3> out{0.0f, 0.0f, 0.0f};
        const Json* value = Member(object, path, key);
        if (value == nullptr) return out;
        const std::string p = Join(path, key);
        if (!value->is_array() || value->size() != 3) {
            Error(p, "must be an array of three numbers within " + FormatGeneralNumber(min) + ".." +
                         FormatGeneralNumber(max));
            return out;
        }
        for (std::size_t i = 0; i < 3; ++i) out[i] = Number((*value)[i], Join(p, i), min, max, 0.0f);
        return out;
    }
};

namespace {

template <std::size_t N>
std::string EnumerationMessage(const std::string& value, const std::array<std::string_view, N>& names) {
    std::string out = "is \"" + value + "\"; must be one of ";
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) out += ", ";
        out += '"';
        out += names[i];
        out += '"';
    }
    return out;
}

// The index of value in names, or N. The enumeration message is recorded only for a string.
template <std::size_t N>
std::size_t ReadEnumeration(Reader& reader, const Json& object, std::string_view path, std::string_view key,
                            const std::array<std::string_view, N>& names) {
    // Noted before String() runs, because String() already records a missing or non-string member.
    // Without this flag such a member would get a second message listing the allowed names.
    const auto it = object.find(key);
    const bool isString = it != object.end() && it->is_string();
    const std::string value = reader.String(object, path, key);
    for (std::size_t i = 0; i < N; ++i) {
        if (value == names[i]) return i;
    }
    if (isString) reader.Error(Join(path, key), EnumerationMessage(value, names));
    return N;
}

// In these tables the position carries the meaning. Key light directions and shadow caster faces
// are cast from index to enum, so their order has to follow the enumerators' values; for the rim
// tables, index 1 is compared explicitly. Reordering names changes what documents mean without any
// compile error.
constexpr std::array<std::string_view, 3> kKeyLightDirectionNames = {"authored", "scene_main", "scene_ambient"};
constexpr std::array<std::string_view, 2> kRimSourceNames = {"independent", "sceneLights"};
constexpr std::array<std::string_view, 2> kRimScopeNames = {"actors", "actorsAndWorld"};
constexpr std::array<std::string_view, 3> kShadowCasterFacesNames = {"native", "both", "interiorShells"};

void ReadDirectionalLights(Reader& reader, const Json& doc, SceneEnvironmentProfile& profile) {
    const Json* lights = reader.Member(doc, "", "directionalLights");
    if (lights == nullptr) return;
    if (!lights->is_array() || lights->size() != 2) {
        reader.Error("/directionalLights", "must be an array of two lights: the key light and the fill light");
        return;
    }
    // Index 0 is the key light and index 1 the fill light. A non-object entry is reported and
    // skipped, leaving that light at the profile's default, and the other one is still read.
    for (std::size_t i = 0; i < 2; ++i) {
        const Json& element = (*lights)[i];
        const std::string p = Join("/directionalLights", i);
        if (!element.is_object()) {
            reader.Error(p, "must be an object");
            continue;
        }
        auto& light = profile.directionalLights[i];
        light.azimuth = reader.Scalar(element, p, "azimuth", -180.0f, 180.0f, 0.0f);
        light.elevation = reader.Scalar(element, p, "elevation", -90.0f, 90.0f, 0.0f);
        light.intensity = reader.Scalar(element, p, "intensity", 0.0f, 4.0f, 0.0f);
        light.color = reader.Triple(element, p, "color", 0.0f, 1.0f);
    }
}

void ReadPointLights(Reader& reader, const Json& doc, SceneEnvironmentProfile& profile) {
    const Json* groups = reader.Member(doc, "", "pointLights");
    if (groups == nullptr) return;
    if (!groups->is_array() || groups->size() < 2 || groups->size() > 4) {
        reader.Error("/pointLights", "must be an array of 2 or 4 point-light groups (Yelm, fairies, flames, architecture)");
        return;
    }
    // Entries map to groups by position. With a two-entry array, the third and fourth groups keep
    // their struct defaults.
    for (std::size_t i = 0; i < groups->size(); ++i) {
        const Json& element = (*groups)[i];
        const std::string p = Join("/pointLights", i);
        if (!element.is_object()) {
            reader.Error(p, "must be an object");
            continue;
        }
        auto& group = profile.pointLights[i];
        group.enabled = reader.Boolean(element, p, "enabled");
        group.intensity = reader.Scalar(element, p, "intensity", 0.0f, 8.0f, 0.0f);
        group.radiusScale = reader.Scalar(element, p, "radiusScale", 0.1f, 8.0f, 1.0f);
        group.colorTint = reader.Triple(element, p, "colorTint", 0.0f, 1.0f);
    }
}

// The whole section is optional, and without it the rim light keeps its defaults. Once present,
// enabled, intensity, sharpness and scope are required, while the members guarded by contains()
// keep their defaults when absent.
void ReadRimLight(Reader& reader, const Json& doc, SceneEnvironmentProfile& profile) {
    const auto it = doc.find("rimLight");
    if (it == doc.end()) return;
    if (!it->is_object()) {
        reader.Error("/rimLight", "must be an object");
        return;
    }
    const Json& rimJson = *it;
    const std::string p = "/rimLight";
    auto& rim = profile.rimLight;
    rim.enabled = reader.Boolean(rimJson, p, "enabled");
    rim.intensity = reader.Scalar(rimJson, p, "intensity", 0.0f, 8.0f, 0.0f);
    rim.sharpness = reader.Scalar(rimJson, p, "sharpness", 1.0f, 16.0f, 4.0f);
    // Checked for type and range, then dropped: the key remains legal in a document but has no
    // effect on the profile.
    if (rimJson.contains("ambient")) (void)reader.Scalar(rimJson, p, "ambient", 0.0f, 0.25f, 0.0f);
    if (rimJson.contains("source")) {
        const std::size_t source = ReadEnumeration(reader, rimJson, p, "source", kRimSourceNames);
        // Any result other than 1 selects Independent, including the out-of-table index of a
        // failed read; the diagnostic already recorded then keeps the profile from being handed
        // out.
        rim.source = source == 1 ? PicaRimLightSource::SceneLights : PicaRimLightSource::Independent;
    }
    if (rimJson.contains("color")) rim.color = reader.Triple(rimJson, p, "color", 0.0f, 1.0f);
    if (rimJson.contains("azimuth")) rim.azimuth = reader.Scalar(rimJson, p, "azimuth", -180.0f, 180.0f, 0.0f);
    if (rimJson.contains("coverage")) rim.coverage = reader.Scalar(rimJson, p, "coverage", 0.0f, 1.0f, 0.0f);
    const std::size_t scope = ReadEnumeration(reader, rimJson, p, "scope", kRimScopeNames);
    rim.scope = scope == 1 ? PicaRimLightScope::ActorsAndWorld : PicaRimLightScope::Actors;
    static constexpr std::array<std::string_view, 9> kKnown = {"enabled", "intensity", "sharpness",
                                                               "ambient", "color",     "source",
                                                               "scope",   "azimuth",   "coverage"};
    // This section rejects keys it does not know, which the other sections do not. A new rim light
    // member must therefore be added to kKnown as well as read above, or documents using it fail
    // with "is unknown".
    for (const auto& [key, value] : rimJson.items()) {
        bool known = false;
        for (const auto name : kKnown) known = known || key == name;
        if (!known) reader.Error(Join(p, key), "is unknown");
    }
}

// Reads every field whatever the light's type, so a point light must still supply width, beamAngle
// and the rest. Only spread may be left out, and it then keeps its default of 180. The fallbacks
// passed here lie within their own ranges.
PlacedLight ReadPlacedLight(Reader& reader, const Json& element, const std::string& p) {
    PlacedLight light;
    if (const Json* id = reader.Member(element, p, "id")) {
        // On failure the id stays 0, which lies outside the accepted range. A validation message
        // about that same path is later hidden by CoveredBy.
        if (const auto value = WholeNumber(*id, 1, 4294967295LL)) {
            light.id = static_cast<std::uint32_t>(*value);
        } else {
            reader.Error(Join(p, "id"), "must be a whole number within 1..4294967295");
        }
    }
    light.name = reader.String(element, p, "name");
    const std::size_t type = ReadEnumeration(reader, element, p, "type", kPlacedLightTypeNames);
    // The size test matters because a failed read returns 5, which is no PlacedLightType value.
    light.type = type < kPlacedLightTypeNames.size() ? static_cast<PlacedLightType>(type) : PlacedLightType::Sun;
    light.visible = reader.Boolean(element, p, "visible");
    light.color = reader.Triple(element, p, "color", 0.0f, 1.0f);
    light.intensity = reader.Scalar(element, p, "intensity", 0.0f, 16.0f, 0.0f);
    light.position = reader.Triple(element, p, "position", -100000.0f, 100000.0f);
    light.rotation = reader.Triple(element, p, "rotation", -180.0f, 180.0f);
    light.castShadows = reader.Boolean(element, p, "castShadows");
    light.radius = reader.Scalar(element, p, "radius", 1.0f, 20000.0f, 1.0f);
    light.width = reader.Scalar(element, p, "width", 1.0f, 20000.0f, 1.0f);
    light.height = reader.Scalar(element, p, "height", 1.0f, 20000.0f, 1.0f);
    const std::size_t shape = ReadEnumeration(reader, element, p, "shape", kPlacedLightShapeNames);
    light.shape = shape == 1 ? PlacedLightShape::Disc : PlacedLightShape::Rectangle;
    light.twoSided = reader.Boolean(element, p, "twoSided");
    if (element.contains("spread")) light.spread = reader.Scalar(element, p, "spread", 1.0f, 180.0f, 180.0f);
    light.beamAngle = reader.Scalar(element, p, "beamAngle", 1.0f, 179.0f, 1.0f);
    light.beamSoftness = reader.Scalar(element, p, "beamSoftness", 0.0f, 1.0f, 0.0f);
    light.range = reader.Scalar(element, p, "range", 1.0f, 20000.0f, 1.0f);
    return light;
}

// The section is optional and may be an empty array; both leave the profile without placed lights.
// Entries that are not objects are reported and not added.
void ReadPlacedLights(Reader& reader, const Json& doc, SceneEnvironmentProfile& profile) {
    const auto it = doc.find("placedLights");
    if (it == doc.end()) return;
    if (!it->is_array()) {
        reader.Error("/placedLights", "must be an array");
        return;
    }
    for (std::size_t i = 0; i < it->size(); ++i) {
        const Json& element = (*it)[i];
        const std::string p = Join("/placedLights", i);
        if (!element.is_object()) {
            reader.Error(p, "must be an object");
            continue;
        }
        profile.placedLights.push_back(ReadPlacedLight(reader, element, p));
    }
}

// True if a reader diagnostic names this path or a parent of it, since a validation message there
// would concern a fallback rather than what the document says. The slash test keeps siblings
// apart: "/placedLights/1" covers "/placedLights/1/id" but not "/placedLights/10", whose next
// character is 0.
bool CoveredBy(const std::string& path, const std::vector<SceneEnvironmentDiagnostic>& readerDiagnostics) {
    for (const auto& d : readerDiagnostics) {
        if (path == d.path) return true;
        if (path.size() > d.path.size() && path.compare(0, d.path.size(), d.path) == 0 && path[d.path.size()] == '/')
            return true;
    }
    return false;
}

}  // namespace

// The expected values come from the caller and are checked only when set. The scene id, time of
// day and group are filled in as they are read, so they can be present in a result that has no
// profile.
SceneEnvironmentDocument DecodeSceneEnvironment(const Json& doc, std::optional<std::uint16_t> expectedScene,
                                                std::optional<bool> expectedNight,
                                                std::optional<SceneEnvironmentGroup> expectedGroup) {
    SceneEnvironmentDocument out;
    if (!doc.is_object()) {
        out.diagnostics.push_back({"", "must be a JSON object"});
        return out;
    }
    Reader reader;

    const bool hasSchema = doc.contains("schema");
    // The hasSchema test keeps a missing schema to the single "is required" message that String()
    // has already recorded.
    if (reader.String(doc, "", "schema") != kSceneEnvironmentSchema && hasSchema)
        reader.Error("/schema", "must be \"corvane.scene-environment\"");

    // Stays 0 if the version is missing or invalid, so every version test below fails. The
    // document then gets the version error without further complaints about fields that only some
    // versions require.
    std::int64_t version = 0;
    if (const Json* value = reader.Member(doc, "", "version")) {
        if (const auto whole = WholeNumber(*value, 1, 6)) {
            version = *whole;
        } else {
            reader.Error("/version", "must be a whole number within 1..6");
        }
    }

    // A document belongs either to a group or to a scene. The presence of groupId decides, even
    // when its value is invalid, and sceneId is then an error instead of being read.
    if (doc.contains("groupId")) {
        const std::string id = reader.String(doc, "", "groupId");
        for (std::size_t i = 0; i < kEnvironmentGroupIds.size(); ++i) {
            if (id == kEnvironmentGroupIds[i]) out.group = static_cast<SceneEnvironmentGroup>(i);
        }
        if (!out.group) reader.Error("/groupId", "must name a supported environment group");
        if (version != 6) reader.Error("/version", "group profiles require version 6");
        if (doc.contains("sceneId")) reader.Error("/sceneId", "group profiles must not name a scene");
        if (expectedScene) reader.Error("/groupId", "a scene file cannot contain a group standard");
    } else if (const Json* value = reader.Member(doc, "", "sceneId")) {
        if (const auto whole = WholeNumber(*value, 0, 65535)) {
            out.sceneId = static_cast<std::uint16_t>(*whole);
        } else {
            reader.Error("/sceneId", "must be a whole number within 0..65535");
        }
    }
    // Compares only if an id was read; a missing or invalid one has its own diagnostic already.
    if (expectedScene && out.sceneId && *out.sceneId != *expectedScene) {
        reader.Error("/sceneId", "names scene " + std::to_string(*out.sceneId) + "; the file is scene " +
                                     std::to_string(*expectedScene) + "'s");
    }
    // Compares optionals, so a document without a valid groupId also fails when a group is
    // expected.
    if (expectedGroup && out.group != expectedGroup)
        reader.Error("/groupId", "must match the group named by the file");

    // An absent timeOfDay means day. A night profile must therefore state "night" explicitly, or
    // the check below reports it.
    if (const auto it = doc.find("timeOfDay"); it != doc.end()) {
        if (it->is_string() && it->get_ref<const std::string&>() == "day") {
            out.night = false;
        } else if (it->is_string() && it->get_ref<const std::string&>() == "night") {
            out.night = true;
        } else {
            reader.Error("/timeOfDay", "must be \"day\" or \"night\"");
        }
    }
    if (expectedNight && *expectedNight != out.night) {
        reader.Error("/timeOfDay", *expectedNight ? "must be \"night\" in a night profile"
                                                  : "must be \"day\" (or absent) in a scene's own profile");
    }

    SceneEnvironmentProfile profile;
    profile.enabled = reader.Boolean(doc, "", "enabled");
    // Below version 4 the key is ignored and the value set to false. Leaving the assignment out
    // would let the struct default of true through and change how such documents look.
    profile.preserveSceneBrightness = version >= 4 ? reader.Boolean(doc, "", "preserveSceneBrightness") : false;
    profile.nativeDirectStrength = reader.Scalar(doc, "", "nativeDirectStrength", 0.0f, 2.0f, 0.0f);
    // Below version 3 one strength serves both: a version 2 document with nativeDirectStrength 0.5
    // also gets a local strength of 0.5. The direct strength must be read first.
    profile.nativeLocalStrength = version >= 3 ? reader.Scalar(doc, "", "nativeLocalStrength", 0.0f, 2.0f, 0.0f)
                                               : profile.nativeDirectStrength;
    profile.nativeAmbientStrength = reader.Scalar(doc, "", "nativeAmbientStrength", 0.0f, 2.0f, 0.0f);
    profile.ambientColor = reader.Triple(doc, "", "ambientColor", 0.0f, 1.0f);
    profile.ambientIntensity = reader.Scalar(doc, "", "ambientIntensity", 0.0f, 2.0f, 0.0f);
    profile.fogStrength = reader.Scalar(doc, "", "fogStrength", 0.0f, 1.0f, 0.0f);
    ReadDirectionalLights(reader, doc, profile);
    if (version >= 5) {
        const std::size_t mode = ReadEnumeration(reader, doc, "", "keyLightDirection", kKeyLightDirectionNames);
        profile.keyLightDirection =
            mode < kKeyLightDirectionNames.size() ? static_cast<KeyLightDirectionMode>(mode) : KeyLightDirectionMode::Authored;
        profile.keyLightAzimuthOffset = reader.Scalar(doc, "", "keyLightAzimuthOffset", -180.0f, 180.0f, 0.0f);
        profile.keyLightElevationOffset = reader.Scalar(doc, "", "keyLightElevationOffset", -90.0f, 90.0f, 0.0f);
    }
    // shadowCasterFaces wins if both keys are present, and shadowCasterCulling is then not even
    // checked. The boolean maps true to Native and false to Both, so it cannot express
    // interiorShells. With neither key the default, Native, stays.
    if (doc.contains("shadowCasterFaces")) {
        const std::string faces = reader.String(doc, "", "shadowCasterFaces");
        std::size_t index = kShadowCasterFacesNames.size();
        for (std::size_t i = 0; i < kShadowCasterFacesNames.size(); ++i) {
            if (faces == kShadowCasterFacesNames[i]) index = i;
        }
        if (index < kShadowCasterFacesNames.size()) {
            profile.shadowCasterFaces = static_cast<ShadowCasterFaces>(index);
        } else {
            reader.Error("/shadowCasterFaces", "must be native, both or interiorShells");
        }
    } else if (doc.contains("shadowCasterCulling")) {
        profile.shadowCasterFaces =
            reader.Boolean(doc, "", "shadowCasterCulling") ? ShadowCasterFaces::Native : ShadowCasterFaces::Both;
    }
    if (version >= 2) ReadPointLights(reader, doc, profile);
    ReadRimLight(reader, doc, profile);
    ReadPlacedLights(reader, doc, profile);

    out.diagnostics = std::move(reader.diagnostics);
    // Runs even after reader errors, so that one pass reports the problems of both steps.
    std::vector<SceneEnvironmentDiagnostic> validation = ValidateSceneEnvironment(profile);
    if (!out.diagnostics.empty()) {
        // Only the reader's own diagnostics hide a validation one, so test them before appending any.
        std::vector<SceneEnvironmentDiagnostic> appended;
        for (auto& d : validation) {
            if (!CoveredBy(d.path, out.diagnostics)) appended.push_back(std::move(d));
        }
        out.diagnostics.insert(out.diagnostics.end(), std::make_move_iterator(appended.begin()),
                               std::make_move_iterator(appended.end()));
        return out;
    }
    out.diagnostics = std::move(validation);
    // The one place a profile is handed out, which keeps the promise that it exists only without
    // diagnostics.
    if (out.diagnostics.empty()) out.profile = std::move(profile);
    return out;
}

// Condenses a list to one line: three diagnostics starting with a missing version give "/version:
// is required (and 2 more)". An empty list gives an empty string, and an empty path is shown as
// "document".
std::string DescribeSceneEnvironmentErrors(const std::vector<SceneEnvironmentDiagnostic>& diagnostics) {
    if (diagnostics.empty()) return {};
    const auto& first = diagnostics.front();
    std::string out = (first.path.empty() ? std::string("document") : first.path) + ": " + first.message;
    if (diagnostics.size() > 1) out += " (and " + std::to_string(diagnostics.size() - 1) + " more)";
    return out;
}

}  // namespace TavroNativeGame
