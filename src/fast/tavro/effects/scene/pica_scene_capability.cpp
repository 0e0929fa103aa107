/*
 * Maps the renderer's own capability enum to portable identities, names and schema versions, and
 * fills in publication entries for the frame's table. The enum's numeric values feed the
 * identities, so renumbering them changes what publishers and requirements match on. Values
 * outside the known range get zero or "Unknown" results rather than an error.
 */
#include "fast/tavro/effects/scene/pica_scene_capability.h"

#include <bit>

namespace Fast::Renderer3ds {

using Fast::Renderer::ExtensionSceneCapabilityIdentity;
using Fast::Renderer::ExtensionSceneCapabilityPublication;

namespace {

// Relies on the known capabilities being numbered from 0 without gaps, with None equal to the
// count.
bool Known(PicaSceneCapability capability) {
    return static_cast<std::uint8_t>(capability) < kPicaSceneCapabilityCount;
}

}  // namespace

ExtensionSceneCapabilityIdentity PicaSceneCapabilityIdentity(PicaSceneCapability capability) {
    if (!Known(capability)) return {};
    // The added 1 keeps the first capability's value from being 0, which would make its identity
    // invalid: ResolvedDrawStream becomes 1 and PerspectiveCamera 3.
    return {kPicaSceneCapabilitySpace, static_cast<std::uint64_t>(capability) + 1};
}

std::string_view PicaSceneCapabilityName(PicaSceneCapability capability) {
    switch (capability) {
    case PicaSceneCapability::ResolvedDrawStream: return "ResolvedDrawStream";
    case PicaSceneCapability::SemanticSceneView: return "SemanticSceneView";
    case PicaSceneCapability::PerspectiveCamera: return "PerspectiveCamera";
    default: return "Unknown";
    }
}

// The geometry provider's requirements ask for exactly these versions, so the number passed when
// publishing has to change along with them.
std::uint32_t PicaSceneCapabilitySchemaVersion(PicaSceneCapability capability) {
    switch (capability) {
    case PicaSceneCapability::ResolvedDrawStream: return 9;
    case PicaSceneCapability::SemanticSceneView: return 1;
    case PicaSceneCapability::PerspectiveCamera: return 3;
    default: return 0;
    }
}

ExtensionSceneCapabilityPublication BuildPicaSceneCapabilityPublication(PicaSceneCapability capability,
                                                                        const void* data,
                                                                        std::uint32_t schema_version,
                                                                        std::uint64_t generation,
                                                                        std::uint64_t frame_id) {
    ExtensionSceneCapabilityPublication entry;
    // The empty entry is legal in a table, so an absent object simply leaves its capability
    // missing.
    if (data == nullptr) return entry;
    // An unknown capability gives a zero identity beside filled fields. Such an entry is neither
    // empty nor published and makes the whole table invalid, as does a zero version, generation or
    // frame id.
    entry.capability = PicaSceneCapabilityIdentity(capability);
    entry.producer_space = kPicaSceneProducerSpace;
    // Two objects publishing the same capability thus differ in producer value, though the table
    // still refuses the duplicate.
    entry.producer_value = static_cast<std::uint64_t>(std::bit_cast<std::uintptr_t>(data));
    entry.producer_version = 1;
    entry.data = data;
    entry.schema_version = schema_version;
    entry.generation = generation;
    entry.frame_id = frame_id;
    return entry;
}

}  // namespace Fast::Renderer3ds
