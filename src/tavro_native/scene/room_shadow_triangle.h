#pragma once

// One world-space triangle of a room model, as the room shadow shells take them.

#include <array>

namespace Fast::Renderer3ds {

struct RoomShadowTriangle {
    std::array<std::array<float, 3>, 3> vertices{};  // x, y, z each, in index order
    bool materialFlag = false;  // the material's byte at +4 was nonzero; carried, not used by the shells
    bool excluded = false;      // never set by the model reader; the shells skip such triangles
    bool caster = true;         // the shells take only casters
};

}  // namespace Fast::Renderer3ds
