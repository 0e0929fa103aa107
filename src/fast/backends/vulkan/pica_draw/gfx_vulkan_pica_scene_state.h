#pragma once

#include <array>
#include <cstdint>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/backends/vulkan_pica/pica_scene_publication_adapter.h"
#include "fast/tavro/grass/grass_geometry_registry.h"

namespace Fast {

// What the draw path records of the frame's scene: the two slots' scene frames, the publication the
// passes read, the scene source frame end compares, and the draw translation records the grass pass
// reads.
class VulkanPicaSceneState {
public:
    std::uint64_t mSceneSourceIdentity = 0;
    bool mSceneSourceChanged = false;
    std::array<Tavro::PicaSceneFrame, 2> mSceneFrames;
    Tavro::PicaScenePublicationAdapter mScenePublication;
    Tavro::GrassGeometryRegistry mGrassGeometry{2048};
    Tavro::GrassDrawMemo mGrassDrawMemo;
};

}  // namespace Fast
