#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fast/pica/decode/pica_native_draw_environment.h"
#include "fast/records/shadow_bounds.h"

namespace Fast::Tavro {

// One light of a receiving draw.
struct PicaSurfaceShadowLight {
    std::array<float, 3> direction{};  // view space
    std::uint8_t slot = 0;             // bit of the light in the receiver's light mask, 0..11
    bool enabled = false;
    bool positional = false;  // positional lights never receive the directional shadow
};

// The view-space direction turned into world space by `viewToWorld` (translation ignored), unit length;
// (0, 0, 0) when the result has no usable length.
std::array<float, 3> TransformPicaLightDirectionToWorld(const std::array<float, 3>& direction,
                                                        const std::array<float, 16>& viewToWorld);

// The same for a camera given by eye and target with world up (0, 1, 0); (0, 0, 0) for a degenerate basis.
std::array<float, 3> TransformPicaLightDirectionToWorld(const std::array<float, 3>& direction,
                                                        const std::array<float, 3>& eye,
                                                        const std::array<float, 3>& target);

// Bits of the draw's lights that are the shadow light: enabled, directional, slot 0..11 and within dot
// 0.999 of `shadowDirection`. 0 for a degenerate shadow direction.
std::uint32_t ResolvePicaSurfaceDirectionalShadowMask(std::span<const PicaSurfaceShadowLight> lights,
                                                      const std::array<float, 16>& viewToWorld,
                                                      const std::array<float, 3>& shadowDirection);

}  // namespace Fast::Tavro

namespace Fast::Renderer3ds {

enum class PicaDirectionalShadowReceiverStatus : std::uint8_t {
    Unavailable = 0,   // the draw's lighting state was not decoded
    LightingOff = 1,
    AmbientOnly = 2,   // no light with diffuse, or the shadow light carries a negligible part
    OtherLight = 3,    // direct light, none of it from the shadow light (or no usable shadow direction)
    ShadowLight = 4,
};

// How much of a draw's hardware lighting the directional shadow light carries.
struct PicaDirectionalShadowReceiverLight {
    std::array<float, 3> fraction{};  // per channel, 0..1, of the lights' diffuse plus ambient
    std::uint8_t lightCount = 0;      // lights within dot 0.999 of the shadow direction
    std::uint8_t status = 0;          // PicaDirectionalShadowReceiverStatus
};

// Classifies the draw's lights (view space, turned to world by `viewToWorld`) against the shadow light.
PicaDirectionalShadowReceiverLight ResolvePicaDirectionalShadowReceiverLight(const PicaNativeLightingState& lighting,
                                                                             const std::array<float, 16>& viewToWorld,
                                                                             const std::array<float, 3>& shadowDirection);

// The enclosing box of the eight transformed corners; an invalid box gives an all-zero invalid one.
ShadowBounds TransformShadowBounds(const ShadowBounds& bounds, const std::array<float, 16>& m);

}  // namespace Fast::Renderer3ds
