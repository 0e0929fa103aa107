#pragma once

#include <cstdint>

namespace Fast::Tavro {

// What an instrumented fragment program does beyond its colour: a request names the wanted bits, a built
// variant reports the applied ones.
enum class PicaShaderInstrumentationFeature : std::uint32_t {
    Toon = 0x1,
    TemporalVertex = 0x2,  // read by the temporal vertex variant only
    DirectionalShadow = 0x4,
    AmbientGuide = 0x8,
    SceneDomainGuides = 0x10,  // overlays written, or the transparent depth guide reset
    ReflectionMaterial = 0x20,
    ReactiveMask = 0x40,
    RigidMotionGuide = 0x80,
    NormalGuide = 0x100,
    FogGuide = 0x200,
    GeometryGuide = 0x400,
    SurfaceLighting = 0x800,
    Pbr = 0x1000,
    DiffuseAlbedoGuide = 0x2000,
    MaterialGuideBaseline = 0x4000,  // a zero material guide for a reflection or reactive request
    TextureRelief = 0x8000,
    PointShadow = 0x10000,
    FaceNormalGuide = 0x20000,
};

constexpr std::uint32_t ToBits(PicaShaderInstrumentationFeature feature) { return static_cast<std::uint32_t>(feature); }

constexpr std::uint32_t operator|(PicaShaderInstrumentationFeature a, PicaShaderInstrumentationFeature b) {
    return ToBits(a) | ToBits(b);
}

constexpr std::uint32_t operator|(std::uint32_t bits, PicaShaderInstrumentationFeature feature) {
    return bits | ToBits(feature);
}

constexpr bool HasFeature(std::uint32_t bits, PicaShaderInstrumentationFeature feature) {
    return (bits & ToBits(feature)) != 0;
}

// Every feature except SurfaceLighting and Pbr: a request is reduced by it when the vertex variant does
// not export the surface data those two read.
inline constexpr std::uint32_t kPicaFeaturesWithoutSurfaceData = 0x3E7FF;

static_assert(kPicaFeaturesWithoutSurfaceData == (0x3FFFFu & ~(PicaShaderInstrumentationFeature::SurfaceLighting |
                                                               PicaShaderInstrumentationFeature::Pbr)));

}  // namespace Fast::Tavro
