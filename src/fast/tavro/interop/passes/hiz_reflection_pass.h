#pragma once

#include <cstdint>
#include <optional>

#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
struct PicaWaterMap;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct EffectsSettings;
struct HiZWaterUniforms;

// Screen-space reflections traced through the Hi-Z pyramid. Not built in this version: never available, and every
// operation that would record work refuses.
class HiZReflectionPass : public UnbuiltPostEffectPass {
public:
    HiZReflectionPass();

    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* color, std::uint32_t colorFormat,
                   VkImage_T* hiz, std::uint32_t hizFormat, VkImage_T* normals, std::uint32_t normalFormat,
                   VkImage_T* material, std::uint32_t materialFormat);
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint32_t hizMipCount,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, const EffectsSettings& settings,
                 const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates,
                 const HiZWaterUniforms& water, const Renderer3ds::PicaWaterMap* waterMap, std::uint64_t waterMapKey);
};

}  // namespace Fast::Tavro
