#pragma once

#include <cstdint>
#include <string_view>

#include "fast/tavro/effects/graph/compiled_effect_graph.h"

namespace Fast::Renderer3ds {

// What the frame start asks of the passes that run inside the guest's frame.
struct PicaAttachmentFeatureRequests {
    bool directional_shadows = false;
    bool ambient_occlusion = false;
    bool toon_outline = false;
    bool reflections = false;
    bool temporal_reconstruction = false;
    bool interactive_grass = false;
    bool global_illumination = false;
    bool point_shadows = false;
    bool geometry_guide = false;                    // a consumer outside this graph needs the geometry guide
    bool screen_space_global_illumination = false;  // the global illumination does without the distance field
    bool contact_shadows = false;                   // honoured only together with directional_shadows

    bool operator==(const PicaAttachmentFeatureRequests&) const = default;
};

}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

enum class PicaExtensionPass : std::uint8_t {
    PicaAuxiliaryOutputs = 0,
    DirectionalShadowLighting = 1,
    DirectionalShadowMap = 2,
    AmbientOcclusion = 3,
    Reflections = 4,
    TemporalReconstruction = 5,
    InteractiveGrass = 6,
    ToonOutline = 7,
    SceneDistanceField = 8,
    PointShadowLighting = 9,
    PointShadowMap = 10,
};

// Builds the eleven passes, each enabled by its requests, and compiles them; the caller reports a
// non-empty error.
CompiledEffectGraph BuildPicaExtensionGraph(const Renderer3ds::PicaAttachmentFeatureRequests& requests);

// The pass's name in the graph; empty for a value above 10.
std::string_view PicaExtensionPassName(PicaExtensionPass pass);

// Whether the compiled graph holds the pass (only enabled passes are compiled); false above 10.
bool PicaExtensionPassEnabled(const CompiledEffectGraph& graph, PicaExtensionPass pass);

}  // namespace Fast::Tavro
