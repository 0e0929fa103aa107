#pragma once

// The scene lights and the captured camera a matched draw binds, moved back towards the previous
// frame by t. Interpolated scene snapshots are made once per sample and snapshot pair and shared by
// every draw that binds that pair.

#include <memory>
#include <vector>

#include "tavro_native/pica/pica_native_light_binding.h"

namespace TavroNativeGame {

// Lives for one sampling of one frame pair. The six members hold the pair met last and what was made
// from it; pairs met before are kept beside them, so a draw binding an earlier pair again gets the
// same snapshot object.
struct VisualSceneLightInterpolation {
    std::shared_ptr<const Fast::Renderer3ds::PicaScenePointLights> previous_point_lights;
    std::shared_ptr<const Fast::Renderer3ds::PicaScenePointLights> current_point_lights;
    std::shared_ptr<const Fast::Renderer3ds::PicaScenePointLights> interpolated_point_lights;
    std::shared_ptr<const Fast::Renderer3ds::PicaSceneDirectionalLights> previous_directional_lights;
    std::shared_ptr<const Fast::Renderer3ds::PicaSceneDirectionalLights> current_directional_lights;
    std::shared_ptr<const Fast::Renderer3ds::PicaSceneDirectionalLights> interpolated_directional_lights;

    template <typename Snapshot>
    struct Entry {
        std::shared_ptr<const Snapshot> previous;
        std::shared_ptr<const Snapshot> current;
        std::shared_ptr<const Snapshot> interpolated;
    };
    std::vector<Entry<Fast::Renderer3ds::PicaScenePointLights>> earlier_point_lights;
    std::vector<Entry<Fast::Renderer3ds::PicaSceneDirectionalLights>> earlier_directional_lights;
};

// `out` is overwritten. `factored`: the draw's palette moved along rigid motions, so its camera
// matrix is followed along one too when it is rigid.
void InterpolateVisualLightBinding(const Fast::Renderer3ds::PicaNativeLightBinding& previous,
                                   const Fast::Renderer3ds::PicaNativeLightBinding& current, float t,
                                   Fast::Renderer3ds::PicaNativeLightBinding& out,
                                   VisualSceneLightInterpolation& cache, bool factored);

}  // namespace TavroNativeGame
