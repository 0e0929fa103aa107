/*
 * Checks a lighting profile field by field and returns the values out of range as path and message
 * pairs, and separately builds the base profile. ValidateSceneEnvironment owns the result list and
 * lends it to a Checker, whose small helpers append to it. The order of the calls is therefore the
 * order of the diagnostics. Placed lights come last, each through its own function, because their
 * ids must also be compared with one another. Plain on/off fields are not checked, since both
 * values are allowed.
 */
#include "tavro_native/scene/scene_environment_validation.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "tavro_native/scene/scene_environment_number_text.h"

namespace TavroNativeGame {
namespace {

// The limit leads to a diagnostic only; the list is not cut to this length.
constexpr std::size_t kMaximumPlacedLights = 16;
constexpr std::size_t kMaximumNameBytes = 64;

// Holds a borrowed pointer to the result list, so the list must outlive the checker.
class Checker {
public:
    explicit Checker(std::vector<SceneEnvironmentDiagnostic>* out) : out_(out) {}

    void Add(std::string path, std::string message) { out_->push_back({std::move(path), std::move(message)}); }

    void Number(float value, const std::string& path, float min, float max) {
        // Both limits are allowed values. The isfinite test is needed for NaN, which compares
        // false against min and max and would otherwise pass.
        if (!std::isfinite(value) || value < min || value > max) Add(path, "must be " + NumberRangeText(min, max));
    }
    void Triple(const std::array<float, 3>& values, const std::string& path, float min, float max) {
        // The component index is added to the path, so a bad third component of the rim color is
        // reported at /rimLight/color/2.
        for (std::size_t i = 0; i < 3; ++i) Number(values[i], path + "/" + std::to_string(i), min, max);
    }
    template <typename Enum>
    void Enumeration(Enum value, const std::string& path, unsigned count) {
        // The count is one more than the highest valid value, so it must grow with the enum. Going
        // through unsigned turns a negative value into a huge one, which is refused as well.
        if (static_cast<unsigned>(value) >= count) Add(path, "is unknown");
    }

private:
    std::vector<SceneEnvironmentDiagnostic>* out_;
};

void CheckPlacedLight(Checker& check, const SceneEnvironmentProfile& profile, std::size_t i) {
    const PlacedLight& light = profile.placedLights[i];
    const std::string p = "/placedLights/" + std::to_string(i);
    if (light.id == 0) {
        check.Add(p + "/id", "must be a whole number within 1..4294967295");
    } else {
        // Only earlier lights are compared, so the later one of a pair gets the message. If lights
        // 0, 1 and 2 share an id, light 1 gets one message and light 2 gets two. Zero ids are
        // reported as such and not as repeats.
        for (std::size_t j = 0; j < i; ++j) {
            if (profile.placedLights[j].id == light.id)
                check.Add(p + "/id", "repeats the id of /placedLights/" + std::to_string(j));
        }
    }
    // The length is counted in bytes, so a UTF-8 name with characters outside ASCII reaches the
    // limit with fewer than 64 characters.
    if (light.name.size() > kMaximumNameBytes)
        check.Add(p + "/name", "is longer than " + std::to_string(kMaximumNameBytes) + " bytes");
    check.Enumeration(light.type, p + "/type", 5);
    check.Enumeration(light.shape, p + "/shape", 2);
    check.Triple(light.color, p + "/color", 0.0f, 1.0f);
    check.Number(light.intensity, p + "/intensity", 0.0f, 16.0f);
    check.Triple(light.position, p + "/position", -100000.0f, 100000.0f);
    // The middle angle has half the range of the other two, so the three can't share one Triple
    // call.
    check.Number(light.rotation[0], p + "/rotation/0", -180.0f, 180.0f);
    check.Number(light.rotation[1], p + "/rotation/1", -90.0f, 90.0f);
    check.Number(light.rotation[2], p + "/rotation/2", -180.0f, 180.0f);
    // Sizes and angles are checked whatever the type and shape, so a value that the chosen type
    // may not use must still be in range.
    check.Number(light.radius, p + "/radius", 1.0f, 20000.0f);
    check.Number(light.width, p + "/width", 1.0f, 20000.0f);
    check.Number(light.height, p + "/height", 1.0f, 20000.0f);
    check.Number(light.range, p + "/range", 1.0f, 20000.0f);
    check.Number(light.beamAngle, p + "/beamAngle", 1.0f, 179.0f);
    check.Number(light.beamSoftness, p + "/beamSoftness", 0.0f, 1.0f);
    check.Number(light.spread, p + "/spread", 1.0f, 180.0f);
}

}  // namespace

std::vector<SceneEnvironmentDiagnostic> ValidateSceneEnvironment(const SceneEnvironmentProfile& profile) {
    std::vector<SceneEnvironmentDiagnostic> out;
    Checker check(&out);
    check.Number(profile.nativeDirectStrength, "/nativeDirectStrength", 0.0f, 2.0f);
    check.Number(profile.nativeLocalStrength, "/nativeLocalStrength", 0.0f, 2.0f);
    check.Number(profile.nativeAmbientStrength, "/nativeAmbientStrength", 0.0f, 2.0f);
    check.Number(profile.ambientIntensity, "/ambientIntensity", 0.0f, 2.0f);
    check.Number(profile.fogStrength, "/fogStrength", 0.0f, 1.0f);
    const auto& rim = profile.rimLight;
    check.Number(rim.intensity, "/rimLight/intensity", 0.0f, 8.0f);
    check.Number(rim.sharpness, "/rimLight/sharpness", 1.0f, 16.0f);
    check.Number(rim.azimuth, "/rimLight/azimuth", -180.0f, 180.0f);
    check.Number(rim.coverage, "/rimLight/coverage", 0.0f, 1.0f);
    check.Triple(rim.color, "/rimLight/color", 0.0f, 1.0f);
    check.Enumeration(rim.source, "/rimLight/source", 2);
    check.Enumeration(rim.scope, "/rimLight/scope", 2);
    check.Triple(profile.ambientColor, "/ambientColor", 0.0f, 1.0f);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& light = profile.directionalLights[i];
        const std::string p = "/directionalLights/" + std::to_string(i);
        check.Number(light.azimuth, p + "/azimuth", -180.0f, 180.0f);
        check.Number(light.elevation, p + "/elevation", -90.0f, 90.0f);
        check.Number(light.intensity, p + "/intensity", 0.0f, 4.0f);
        check.Triple(light.color, p + "/color", 0.0f, 1.0f);
    }
    check.Number(profile.keyLightAzimuthOffset, "/keyLightAzimuthOffset", -180.0f, 180.0f);
    check.Number(profile.keyLightElevationOffset, "/keyLightElevationOffset", -90.0f, 90.0f);
    check.Enumeration(profile.keyLightDirection, "/keyLightDirection", 3);
    check.Enumeration(profile.shadowCasterFaces, "/shadowCasterFaces", 3);
    for (std::size_t g = 0; g < 4; ++g) {
        const auto& group = profile.pointLights[g];
        const std::string p = "/pointLights/" + std::to_string(g);
        check.Number(group.intensity, p + "/intensity", 0.0f, 8.0f);
        // The lower limit is above zero: a group is dimmed through its intensity, which may be 0,
        // and not by shrinking the radius to nothing.
        check.Number(group.radiusScale, p + "/radiusScale", 0.1f, 8.0f);
        check.Triple(group.colorTint, p + "/colorTint", 0.0f, 1.0f);
    }
    // Too many lights add one message, and the loop still checks each light. A list of 17 good
    // lights with distinct ids gives exactly one diagnostic.
    if (profile.placedLights.size() > kMaximumPlacedLights) {
        check.Add("/placedLights", "has " + std::to_string(profile.placedLights.size()) + " lights; at most " +
                                       std::to_string(kMaximumPlacedLights));
    }
    for (std::size_t i = 0; i < profile.placedLights.size(); ++i) CheckPlacedLight(check, profile, i);
    return out;
}

// Fields not set here keep the defaults of SceneEnvironmentProfile, so a change to those defaults
// also changes the base profile.
SceneEnvironmentProfile BaseSceneEnvironmentProfile() {
    SceneEnvironmentProfile base;
    base.enabled = true;
    base.preserveSceneBrightness = false;
    base.nativeAmbientStrength = 0.6f;
    base.ambientIntensity = 0.0f;
    base.keyLightDirection = Fast::Renderer3ds::KeyLightDirectionMode::SceneMain;
    base.rimLight.enabled = true;
    base.shadowCasterFaces = Fast::Renderer3ds::ShadowCasterFaces::InteriorShells;
    return base;
}

}  // namespace TavroNativeGame
