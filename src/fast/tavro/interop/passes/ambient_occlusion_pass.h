#pragma once

#include <cstdint>

#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct EffectsSettings;

// Ground-truth ambient occlusion (GTAO) into the effect graph's visibility image. Not built in this version: never
// available, and every operation that would record work refuses.
class AmbientOcclusionPass : public UnbuiltPostEffectPass {
public:
    AmbientOcclusionPass();

    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth, std::uint32_t depthFormat,
                   VkImage_T* normals, std::uint32_t normalFormat);
    bool Execute(std::uint32_t frameSlot, const Renderer3ds::PicaPerspectiveCameraState& camera, bool linearDepth,
                 const EffectsSettings& settings, const EffectPassBarrierPlan& plan,
                 PicaSurfaceCoordinates coordinates);
};

}  // namespace Fast::Tavro
