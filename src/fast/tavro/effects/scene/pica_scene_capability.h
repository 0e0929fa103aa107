#pragma once

#include <cstdint>
#include <string_view>

#include "fast/tavro/effects/scene/extension_scene_capability.h"

// The scene capabilities the PICA renderer publishes, in the portable vocabulary.
namespace Fast::Renderer3ds {

// "3DSPICAC" and "3DSPICAO", most significant byte first.
inline constexpr std::uint64_t kPicaSceneCapabilitySpace = 0x3344535049434143ull;
inline constexpr std::uint64_t kPicaSceneProducerSpace = 0x334453504943414Full;

enum class PicaSceneCapability : std::uint8_t {
    ResolvedDrawStream = 0,  // PicaResolvedDrawStreamView, schema 9
    SemanticSceneView = 1,   // PicaSemanticSceneView, schema 1
    PerspectiveCamera = 2,   // PicaPerspectiveCameraState, schema 3
    None = 3,
};

inline constexpr std::size_t kPicaSceneCapabilityCount = 3;

// All zero for None and every value above it.
Fast::Renderer::ExtensionSceneCapabilityIdentity PicaSceneCapabilityIdentity(PicaSceneCapability capability);
// "Unknown" for None and every value above it.
std::string_view PicaSceneCapabilityName(PicaSceneCapability capability);
// The schema the renderer publishes the capability with; 0 for None and above.
std::uint32_t PicaSceneCapabilitySchemaVersion(PicaSceneCapability capability);

// The producer is the published object's address. A null `data` gives the empty entry, and None an
// entry without identity.
Fast::Renderer::ExtensionSceneCapabilityPublication BuildPicaSceneCapabilityPublication(
    PicaSceneCapability capability, const void* data, std::uint32_t schema_version, std::uint64_t generation,
    std::uint64_t frame_id);

}  // namespace Fast::Renderer3ds
