/*
 * Maps the guest's primitive mode number to a scene topology, and throws where no direct mapping
 * exists.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_topology.h"

#include <stdexcept>

namespace Fast {

Renderer3ds::PicaSceneTopology ToPicaSceneTopology(std::uint8_t topology) {
    switch (topology) {
    case 0:
    case 3:
        return Renderer3ds::PicaSceneTopology::TriangleList;
    case 1:
        return Renderer3ds::PicaSceneTopology::TriangleStrip;
    // Fan triangles share their first vertex, which neither a list nor a strip expresses without
    // new indices.
    case 2:
        throw std::runtime_error("native PICA triangle fan requires index expansion");
    default:
        throw std::runtime_error("invalid native PICA topology");
    }
}

}  // namespace Fast
