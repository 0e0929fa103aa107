#include "fast/tavro/interop/passes/reflection_material_resolve_pass.h"

namespace Fast::Tavro {

ReflectionMaterialResolvePass::ReflectionMaterialResolvePass()
    : UnbuiltPostEffectPass("reflection material resolve pass is not initialized") {}

bool ReflectionMaterialResolvePass::Configure(const NriEffectGraphTransientImageBinding&) { return false; }

bool ReflectionMaterialResolvePass::Execute(std::uint32_t, VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t,
                                            VkImage_T*, std::uint32_t, VkImage_T*, std::uint32_t,
                                            const Renderer3ds::PicaPerspectiveCameraState&, float,
                                            const EffectPassBarrierPlan&, std::optional<PicaSurfaceCoordinates>,
                                            ReflectionResolveLayering) {
    return false;
}

bool ReflectionMaterialResolvePass::ClearOutput(std::uint32_t, const EffectPassBarrierPlan&) { return false; }

}  // namespace Fast::Tavro
