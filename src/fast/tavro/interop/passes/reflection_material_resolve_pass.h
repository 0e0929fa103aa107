#pragma once

#include <cstdint>
#include <optional>

#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct ReflectionResolveLayering {
    bool fillScreenSpaceMisses = false;
    float fallbackScale = 0.0f;
    bool outputSrgb = false;
};

// Reflections resolved against the material guide. Not built in this version: never available, and every
// operation that would record work refuses.
class ReflectionMaterialResolvePass : public UnbuiltPostEffectPass {
public:
    ReflectionMaterialResolvePass();

    bool Configure(const NriEffectGraphTransientImageBinding& output);
    bool Execute(std::uint32_t frameSlot, VkImage_T* radiance, std::uint32_t radianceFormat, VkImage_T* normalGuide,
                 std::uint32_t normalGuideFormat, VkImage_T* materialGuide, std::uint32_t materialGuideFormat,
                 VkImage_T* brdfTable, std::uint32_t brdfTableFormat,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, float roughnessBias,
                 const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates,
                 ReflectionResolveLayering layering);
    bool ClearOutput(std::uint32_t frameSlot, const EffectPassBarrierPlan& plan);
};

}  // namespace Fast::Tavro
