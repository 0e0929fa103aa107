#pragma once

// Day/night blending of profiles and their resolution into the renderer's environment record.

#include <cstdint>

#include "tavro_native/scene/pica_environment_lighting.h"
#include "tavro_native/scene/scene_environment_profile.h"

namespace TavroNativeGame {

// Weight 0 is pure day, 1 pure night; NaN and infinities count as 0.
SceneEnvironmentProfile BlendSceneEnvironmentProfiles(const SceneEnvironmentProfile& day,
                                                      const SceneEnvironmentProfile& night, float weight);

Fast::Renderer3ds::PicaEnvironmentLighting ResolveSceneEnvironment(const SceneEnvironmentProfile& profile,
                                                                   std::uint16_t sceneId, bool night);

Fast::Renderer3ds::PicaPlacedLight ResolvePlacedLight(const PlacedLight& light, std::uint64_t identity);

// 0xD1A0 (0xD1A1 at night) in the top 16 bits, the scene in bits 47..32, the authored id below.
constexpr std::uint64_t PlacedLightIdentity(std::uint16_t sceneId, bool night, std::uint32_t id) {
    return 0xD1A0000000000000ull | (std::uint64_t{night ? 1u : 0u} << 48) | (std::uint64_t{sceneId} << 32) |
           std::uint64_t{id};
}

}  // namespace TavroNativeGame
