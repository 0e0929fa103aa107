#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {

// Where the key light's direction comes from at run time.
enum class KeyLightDirectionMode : std::uint8_t {
    Authored = 0,
    SceneMain = 1,     // follows the scene's main directional light, turned by the offsets
    SceneAmbient = 2,  // follows the axis of the scene's other directional light
};

// Which faces of shadow casters the directional shadow maps draw.
enum class ShadowCasterFaces : std::uint8_t {
    Native = 0,          // the title's own face culling
    Both = 1,
    InteriorShells = 2,  // both faces, and the room shadow shells as casters
};

enum class PicaRimLightSource : std::uint8_t {
    Independent = 0,  // its own colour, azimuth and coverage
    SceneLights = 1,
};

enum class PicaRimLightScope : std::uint8_t {
    Actors = 0,
    ActorsAndWorld = 1,
};

// One of the four groups of scene point lights captured from the title: Yelm, fairies, flames,
// architecture.
struct PicaScenePointLightSettings {
    bool enabled = true;
    float intensity = 1.0f;    // 0..8
    float radiusScale = 1.0f;  // 0.1..8
    std::array<float, 3> colorTint{1.0f, 1.0f, 1.0f};

    bool operator==(const PicaScenePointLightSettings&) const;
};

struct PicaRimLightSettings {
    bool enabled = false;
    float intensity = 1.0f;  // 0..8
    float sharpness = 4.0f;  // 1..16
    PicaRimLightSource source = PicaRimLightSource::Independent;
    std::array<float, 3> color{1.0f, 0.96f, 0.9f};  // Independent source only
    float azimuth = 0.0f;                           // degrees, Independent source only
    float coverage = 0.25f;                         // 0..1, Independent source only
    PicaRimLightScope scope = PicaRimLightScope::Actors;

    bool operator==(const PicaRimLightSettings&) const;
};

}  // namespace Fast::Renderer3ds
