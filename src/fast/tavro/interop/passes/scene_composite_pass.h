#pragma once

#include <cstdint>

#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Tavro {

struct ToonStyleSettings;

// The scene colour composed with ambient occlusion, reflections, global illumination and outlines. Not built in this
// version: never available, and every operation that would record work refuses.
class SceneCompositePass : public UnbuiltPostEffectPass {
public:
    SceneCompositePass();

    bool Configure(const NriEffectGraphTransientImageBinding& output);
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                 VkImage_T* sceneColor, std::uint32_t sceneColorFormat, VkImage_T* ambientOcclusion,
                 std::uint32_t ambientOcclusionFormat, VkImage_T* reflection, std::uint32_t reflectionFormat,
                 VkImage_T* materialGuide, std::uint32_t materialGuideFormat, VkImage_T* image5, std::uint32_t format5,
                 VkImage_T* image6, std::uint32_t format6, VkImage_T* image7, std::uint32_t format7, VkImage_T* image8,
                 std::uint32_t format8, VkImage_T* image9, std::uint32_t format9, VkImage_T* image10,
                 std::uint32_t format10, VkImage_T* image11, std::uint32_t format11, VkImage_T* image12,
                 std::uint32_t format12, bool globalIllumination, float diffuseIntensity, bool ambientOcclusionEnabled,
                 std::uint32_t ambientOcclusionDebugView, bool reflections, float reflectionStrength,
                 std::uint32_t reflectionDebugView, bool outline, const ToonStyleSettings& toon,
                 SceneColorEncoding encoding, const EffectPassBarrierPlan& plan);
};

}  // namespace Fast::Tavro
