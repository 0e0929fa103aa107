#pragma once

// The authored lighting adjustment of one scene (or of one environment group), and the records that
// reading a profile document or file produces.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_native/scene/pica_scene_light_settings.h"
#include "tavro_native/scene/scene_environment_group.h"

namespace TavroNativeGame {

// Key or fill light; azimuth and elevation give the direction toward the source.
struct SceneDirectionalLight {
    float azimuth = 0.0f;    // -180..180
    float elevation = 0.0f;  // -90..90
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    float intensity = 0.0f;  // 0..4

    bool operator==(const SceneDirectionalLight&) const;
};

enum class PlacedLightType : std::uint8_t {
    Sun = 0,
    Spot = 1,
    Point = 2,
    Surface = 3,
    Omni = 4,
};

enum class PlacedLightShape : std::uint8_t {
    Rectangle = 0,
    Disc = 1,
};

inline constexpr std::array<std::string_view, 5> kPlacedLightTypeNames = {"sun", "spot", "point", "surface",
                                                                          "omni"};
inline constexpr std::array<std::string_view, 2> kPlacedLightShapeNames = {"rectangle", "disc"};

// A light placed in the world by a profile. Every field is kept for every type.
struct PlacedLight {
    std::uint32_t id = 0;  // 1.. and unique within the profile once stored
    std::string name;
    PlacedLightType type = PlacedLightType::Point;
    bool visible = true;
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    std::array<float, 3> rotation{0.0f, 0.0f, 0.0f};  // yaw, pitch, roll in degrees
    bool castShadows = false;
    float radius = 300.0f;
    float width = 100.0f;
    float height = 100.0f;
    PlacedLightShape shape = PlacedLightShape::Rectangle;
    bool twoSided = false;
    float spread = 180.0f;
    float beamAngle = 45.0f;
    float beamSoftness = 0.2f;
    float range = 300.0f;

    bool operator==(const PlacedLight&) const;
};

struct SceneEnvironmentProfile {
    bool enabled = false;
    bool preserveSceneBrightness = true;
    float nativeDirectStrength = 0.0f;
    float nativeLocalStrength = 0.0f;
    float nativeAmbientStrength = 0.0f;
    std::array<float, 3> ambientColor{1.0f, 1.0f, 1.0f};
    float ambientIntensity = 0.2f;
    float fogStrength = 1.0f;
    std::array<SceneDirectionalLight, 2> directionalLights{
        SceneDirectionalLight{45.0f, 45.0f, {1.0f, 1.0f, 1.0f}, 1.0f},
        SceneDirectionalLight{-135.0f, 30.0f, {1.0f, 1.0f, 1.0f}, 0.0f}};
    Fast::Renderer3ds::KeyLightDirectionMode keyLightDirection = Fast::Renderer3ds::KeyLightDirectionMode::Authored;
    float keyLightAzimuthOffset = 0.0f;
    float keyLightElevationOffset = 0.0f;
    // Yelm, fairies, flames, architecture.
    std::array<Fast::Renderer3ds::PicaScenePointLightSettings, 4> pointLights{};
    std::vector<PlacedLight> placedLights;
    Fast::Renderer3ds::PicaRimLightSettings rimLight;
    Fast::Renderer3ds::ShadowCasterFaces shadowCasterFaces = Fast::Renderer3ds::ShadowCasterFaces::Native;

    // Member-wise; floats compare with ==, so a NaN anywhere makes a profile unequal to itself.
    bool operator==(const SceneEnvironmentProfile&) const;
};

// One problem found while loading, reading or validating a profile. The path is a JSON pointer
// into the document; empty stands for the whole document or file.
struct SceneEnvironmentDiagnostic {
    std::string path;
    std::string message;

    bool operator==(const SceneEnvironmentDiagnostic&) const = default;
};

struct SceneEnvironmentDocument {
    std::optional<SceneEnvironmentProfile> profile;  // only when nothing at all was wrong
    std::optional<std::uint16_t> sceneId;
    bool night = false;
    std::optional<SceneEnvironmentGroup> group;
    std::vector<SceneEnvironmentDiagnostic> diagnostics;
};

struct SceneEnvironmentFile {
    bool exists = false;  // also true when the file's status cannot be inspected
    std::string text;
    SceneEnvironmentDocument document;
};

}  // namespace TavroNativeGame
