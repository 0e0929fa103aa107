#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace Fast::Renderer3ds {
struct PicaResolvedDrawRecord;
}

namespace Fast::Tavro {

// Which light casts the directional shadow of a frame, and from where.
struct DirectionalShadowLightSelection {
    std::array<float, 3> direction{};  // unit, toward the light; zero when none
    const Renderer3ds::PicaResolvedDrawRecord* source = nullptr;  // its view matrix places the shadow
    std::uint32_t candidateCount = 0;
    std::uint32_t clusterCount = 0;
    std::uint8_t lightIndex = 0;
    float geometryWeight = 0.0f;
    float strength = 1.0f;
};

// The first draw with a scene-light snapshot decides from the scene's main light; without one, the
// guest's own lights of the shadow-casting draws are clustered by direction, weighted by their
// brightness and the casters' corner counts, and the heaviest cluster wins.
DirectionalShadowLightSelection ResolvePicaDirectionalShadowLightSelection(
    std::span<const Renderer3ds::PicaResolvedDrawRecord* const> draws);

}  // namespace Fast::Tavro
