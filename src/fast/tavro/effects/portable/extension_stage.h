#pragma once

#include <cstdint>

namespace Fast::Renderer {

// The point of the guest frame at which an extension pass runs; valid values are 0 to 10.
enum class ExtensionStage : std::uint8_t {
    TargetBegin = 0,
    EarlyGeometry = 1,
    MidGeometry = 2,
    PreLighting = 3,
    NativeLighting = 4,
    PostLighting = 5,
    LateGeometry = 6,
    Composition = 7,
    PostComposition = 8,
    TargetEnd = 9,
    Scanout = 10,
};

// What an extension pass is allowed to do; the effect graph checks each pass against its kind's rules.
enum class ExtensionContractKind : std::uint8_t {
    Observer = 0,
    AuxiliaryOutput = 1,
    GeometryProvider = 2,
    LightingContributor = 3,
    WorldReplacement = 4,
    Composer = 5,
};

}  // namespace Fast::Renderer
