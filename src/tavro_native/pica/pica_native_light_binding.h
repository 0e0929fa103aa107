#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// Scene light records that draw packets and composition spans carry. Only the records live here;
// the capture of these lights from guest memory belongs to the scene light probe.
namespace Fast::Renderer3ds {

class RoomShadowShellScene;

struct PicaSceneDirectionalLight {
    std::uint64_t source = 0;
    std::array<float, 3> direction{};
    std::array<float, 3> colour{};
    bool sky = false;
};

struct PicaSceneDirectionalLights {
    std::array<PicaSceneDirectionalLight, 2> lights{};
    std::uint32_t count = 0;
    std::array<float, 3> up{0.0f, 1.0f, 0.0f};
    std::uint64_t epoch = 0;
    std::uint64_t caster = 0;
    float strength = 1.0f;

    // Every field, also entries beyond count; floats compare with ==, so a NaN differs.
    bool operator==(const PicaSceneDirectionalLights& other) const;
};

struct PicaScenePointLight {
    std::uint64_t id = 0;
    std::array<float, 3> position{};
    std::array<float, 3> colour{};
    float radius = 0.0f;
    std::uint32_t group = 0;
    bool shadow = true;
};

struct PicaScenePointLights {
    std::array<PicaScenePointLight, 32> lights{};
    std::uint32_t count = 0;
};

struct PicaSceneWaterBody {
    float minX = 0.0f;
    float minZ = 0.0f;
    float maxX = 0.0f;
    float maxZ = 0.0f;
    float surfaceY = 0.0f;
    std::uint32_t properties = 0;
};

struct PicaSceneWaterBodies {
    std::array<PicaSceneWaterBody, 64> bodies{};
    std::uint32_t count = 0;
};

struct PicaNativeLightSource {
    std::uint8_t kind = 0;  // 0 empty, 1 directional, 2 point
    std::uint64_t address = 0;
    std::array<float, 3> position{};
    std::array<float, 3> colour{};
    std::array<float, 3> slotColour{};
    float radius = 0.0f;

    // kind and address exactly, then the ten floats by float equality.
    bool operator==(const PicaNativeLightSource& other) const;
};

// Column-major 4 x 4 matrix, translation in elements 12..14.
using PicaNativeLightMatrix = std::array<float, 16>;

struct PicaNativeLightBinding {
    std::array<PicaNativeLightSource, 3> slots{};
    std::optional<PicaNativeLightMatrix> worldToView;
    std::shared_ptr<const PicaScenePointLights> pointLights;
    std::shared_ptr<const PicaSceneDirectionalLights> directionalLights;
    std::shared_ptr<const PicaSceneWaterBodies> waterBodies;
    std::shared_ptr<const RoomShadowShellScene> roomShadows;

    // Light slots by their equality, the matrix with its presence, the four snapshots by identity.
    bool operator==(const PicaNativeLightBinding& other) const;
};

}  // namespace Fast::Renderer3ds
