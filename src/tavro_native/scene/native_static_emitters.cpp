/*
 * Turns hand-placed emitters of a catalog into point-light candidates. For each loaded room,
 * CaptureStaticEmitters looks up the emitters by scene, room number and fingerprint, scales their
 * colour by how strongly their surfaces glow, and appends the lights that are not dark. The
 * surfaces it meets on the way are handed to the registry at the end, so the strengths it reads
 * are those the registry already held.
 */
#include "tavro_native/scene/native_static_emitters.h"

#include <algorithm>

#include "tavro_native/scene/pica_surface_emission_registry.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint32_t kArchitectureGroup = 3;
constexpr std::uint8_t kWindowLamp = 1;
constexpr std::uint8_t kDoorway = 5;

float SurfaceStrength(const Fast::Renderer3ds::PicaSurfaceEmissionRegistry& registry, std::uint64_t id) {
    // Written so that a NaN measurement counts as dark.
    const float strength = registry.Strength(id);
    return strength > 0.0f ? std::min(strength, 1.0f) : 0.0f;
}

}  // namespace

void CaptureStaticEmitters(const NativeStaticEmitterCatalog& catalog, std::uint16_t scene,
                           std::span<const NativeLoadedRoom> rooms,
                           std::vector<Fast::Renderer3ds::PicaScenePointLight>& candidates,
                           Fast::Renderer3ds::PicaSurfaceEmissionRegistry* registry) {
    std::vector<std::uint64_t> follow;
    for (const NativeLoadedRoom& room : rooms) {
        const std::span<const NativeStaticEmitter> emitters = catalog.Room(scene, room.number, room.fingerprint);
        for (std::size_t i = 0; i < emitters.size(); ++i) {
            const NativeStaticEmitter& emitter = emitters[i];
            float strength = 1.0f;
            // Without a registry, or with no first surface, the emitter shines at full strength.
            // The second surface counts only when the first is set.
            if (registry != nullptr && emitter.surfaces[0] != 0) {
                follow.push_back(emitter.surfaces[0]);
                strength = SurfaceStrength(*registry, emitter.surfaces[0]);
                if (emitter.surfaces[1] != 0) {
                    follow.push_back(emitter.surfaces[1]);
                    strength = std::max(strength, SurfaceStrength(*registry, emitter.surfaces[1]));
                }
                // The surfaces are already in `follow` here, so a dark emitter stays measured and
                // can light up again.
                if (strength <= 0.0f) continue;
            }
            Fast::Renderer3ds::PicaScenePointLight light;
            // The parts fill separate bits: scene 0x12, room 3 and emitter 2 give
            // 0xA500120300000002.
            light.id = (std::uint64_t{0xA5} << 56) + (std::uint64_t{scene} << 40) +
                       (std::uint64_t(static_cast<std::uint32_t>(room.number) & 0xFFu) << 32) + i;
            for (int c = 0; c < 3; ++c) {
                light.position[c] = emitter.position[c];
                // The limit applies before the strength: gain 8 and colour 0.75 give 6, held to 4,
                // and strength 0.5 then leaves 2.
                light.colour[c] = strength * std::clamp(emitter.gain * emitter.colour[c], 0.0f, 4.0f);
            }
            light.radius = emitter.radius;
            light.group = kArchitectureGroup;
            light.shadow = emitter.category == kWindowLamp || emitter.category == kDoorway;
            candidates.push_back(light);
        }
    }
    if (registry != nullptr) registry->Follow(follow);
}

}  // namespace TavroNativeGame
