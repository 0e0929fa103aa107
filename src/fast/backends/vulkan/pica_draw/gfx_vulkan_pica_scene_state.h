#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>

#include "fast/backends/vulkan_pica/native_pica_render_target.h"
#include "fast/backends/vulkan_pica/native_scene_view.h"
#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/backends/vulkan_pica/pica_scene_publication_adapter.h"
#include "fast/tavro/grass/grass_draw_memo.h"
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
    // The sequence scene frame as the shadow pass reads it, and the (sequence, target) pairs whose
    // directional and point shadows ran this frame.
    Tavro::NativeSceneView mSequenceSceneView;
    std::set<std::pair<std::uint64_t, Renderer3ds::NativePicaRenderTargetKey>> mDirectionalShadowsScheduled;
    std::set<std::pair<std::uint64_t, Renderer3ds::NativePicaRenderTargetKey>> mPointShadowsScheduled;
};

}  // namespace Fast
