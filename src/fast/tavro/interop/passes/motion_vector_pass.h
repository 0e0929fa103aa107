#pragma once

#include <cstdint>
#include <optional>

#include "fast/tavro/effects/depth/depth_convention.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct TemporalViewState;

// Per-pixel motion vectors and the reactive mask. Not built in this version: never available, and every
// operation that would record work refuses.
class MotionVectorPass : public UnbuiltPostEffectPass {
public:
    MotionVectorPass();

    bool Configure(const NriEffectGraphTransientImageBinding& motion,
                   const NriEffectGraphTransientImageBinding& reactive, VkImage_T* depth, std::uint32_t depthFormat,
                   VkImage_T* materialGuide, std::uint32_t materialGuideFormat, VkImage_T* rigidGuide,
                   std::uint32_t rigidGuideFormat);
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, const TemporalViewState& view,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, DepthConvention convention,
                 const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates);
};

}  // namespace Fast::Tavro
