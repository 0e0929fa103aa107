#pragma once

#include <cstdint>

#include "fast/records/pica_draw_view.h"

namespace tavro_test {

// The target half of a plain test draw: a width x height colour buffer at 0x18000000 with depth
// (format 3) at 0x18100000, the viewport over all of it, every channel written, in composition
// domain 2 on layer 4. Geometry and programs are the caller's.
inline void SetPlainPicaDrawTarget(Fast::Renderer3ds::PicaDrawView& view, std::uint16_t width, std::uint16_t height) {
    view.target_namespace = 1;
    view.width = width;
    view.height = height;
    view.color_physical_address = 0x18000000;
    view.depth_physical_address = 0x18100000;
    view.depth_format = 3;
    view.viewport_extent = {static_cast<float>(width), static_cast<float>(height), 1.0f, 0.0f};
    view.color_write_mask = 0x0F;
    view.identity.schema_version = 3;
    view.composition_domain = 2;
    view.composition_layer = 4;
}

}  // namespace tavro_test
