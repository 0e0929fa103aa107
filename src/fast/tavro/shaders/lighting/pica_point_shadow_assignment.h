#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {

// The frame's point-shadow slots as the surface-lighting block takes them: per slot the shadow face the
// light renders into, then two vectors the block carries verbatim for the uber program's point-shadow
// receiver. Nothing is assigned while no point-shadow history exists (every field zero).
struct PicaPointShadowAssignment {
    std::array<std::uint64_t, 8> lights{};  // slot 0 to 7: the light's shadow-face view identity; 0 none
    std::uint64_t historyStamp = 0;         // the point-shadow history the faces belong to
    std::array<float, 4> pointShadow{};       // light count, 2.0, then two further words
    std::array<float, 4> pointShadowAtlas{};  // 1 / face count, 1 / slot count, 1 / 64, 1.0
};

}  // namespace Fast::Renderer3ds
