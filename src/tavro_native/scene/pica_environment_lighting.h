#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tavro_native/scene/pica_scene_light_settings.h"

namespace Fast::Renderer3ds {

// Key or fill light; the direction points toward the source.
struct PicaEnvironmentDirectionalLight {
    std::array<float, 3> directionTowardSource{0.0f, 1.0f, 0.0f};
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    float intensity = 0.0f;  // 0..4

    bool operator==(const PicaEnvironmentDirectionalLight&) const;
};

enum class PicaPlacedLightKind : std::uint8_t {
    Omni = 0,
    Point = 1,
    Spot = 2,
    Rectangle = 3,
    Disc = 4,
    Sun = 5,
};

// One authored light resolved to world space.
struct PicaPlacedLight {
    std::uint64_t identity = 0;
    PicaPlacedLightKind kind = PicaPlacedLightKind::Omni;
    std::array<float, 3> positionWorld{0.0f, 0.0f, 0.0f};
    std::array<float, 3> emissionAxisWorld{0.0f, -1.0f, 0.0f};
    std::array<float, 3> widthAxisWorld{1.0f, 0.0f, 0.0f};
    std::array<float, 3> linearColorTimesIntensity{0.0f, 0.0f, 0.0f};
    float reach = 0.0f;  // a non-sun light without positive reach is skipped
    std::array<float, 2> halfExtents{0.0f, 0.0f};
    float cosBeamHalfAngle = 0.0f;
    float cosCoreHalfAngle = 0.0f;
    float spreadDegrees = 180.0f;
    bool twoSided = false;
    bool castShadows = false;  // never for a sun

    bool operator==(const PicaPlacedLight&) const;
};

inline constexpr std::size_t kMaximumPicaPlacedLights = 16;

// The resolved scene environment that steers the renderer's enhanced lighting. A fixed-size value
// without pointers, so that it copies into every render snapshot cheaply.
//
// Equality is member-wise in declaration order with ordered float equality (+0 equals -0, a NaN
// equals nothing), over all sixteen placed-light slots, used or not: consumers compare records to
// skip redundant work, so the resolver keeps unused slots at their defaults.
struct PicaEnvironmentLighting {
    std::uint64_t scopeIdentity = 0;  // scene id + 1, plus 65536 at night; 0: no scene
    std::uint64_t revision = 0;       // raised by the publisher on significant changes
    bool enabled = false;
    bool preserveSceneBrightness = true;
    float nativeDirectStrength = 0.0f;
    float nativeLocalStrength = 0.0f;
    float nativeAmbientStrength = 0.0f;
    std::array<float, 3> ambientColor{1.0f, 1.0f, 1.0f};
    float ambientIntensity = 0.2f;
    float fogStrength = 1.0f;
    std::array<PicaEnvironmentDirectionalLight, 2> directionalLights{};  // key, fill
    KeyLightDirectionMode keyLightDirection = KeyLightDirectionMode::Authored;
    std::array<float, 2> keyLightOffsetRadians{0.0f, 0.0f};  // azimuth, elevation
    std::array<float, 3> keyLightFrameUp{0.0f, 1.0f, 0.0f};
    std::array<float, 3> keyLightFrameForward{0.0f, 0.0f, 1.0f};
    std::array<PicaScenePointLightSettings, 4> scenePointLightGroups{};
    std::array<PicaPlacedLight, kMaximumPicaPlacedLights> placedLights{};
    std::uint32_t placedLightCount = 0;
    PicaRimLightSettings rimLight;
    ShadowCasterFaces shadowCasterFaces = ShadowCasterFaces::Native;

    bool operator==(const PicaEnvironmentLighting&) const;
};

}  // namespace Fast::Renderer3ds
