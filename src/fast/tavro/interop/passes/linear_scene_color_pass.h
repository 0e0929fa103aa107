#pragma once

#include <cstdint>

#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/post_effect_pass_frame.h"
#include "fast/tavro/interop/scene_color_encoding.h"

namespace Fast::Tavro {

// The scene colour of a display transfer as the linear working colour: RGBA16F, linear RGB, alpha as
// it was. sRGB sources are decoded; the output is the working-colour transient image.
class LinearSceneColorPass {
public:
    LinearSceneColorPass();
    LinearSceneColorPass(const LinearSceneColorPass&) = delete;
    LinearSceneColorPass& operator=(const LinearSceneColorPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output);
    // The command buffer is the frame slot's; the argument is not used.
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, VkImage_T* source,
                 std::uint32_t sourceFormat, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                 SceneColorEncoding encoding, const EffectPassBarrierPlan& plan);
    void InvalidateScreenResources() { frame_.InvalidateScreenResources(); }
    void Shutdown() { frame_.Shutdown(); }

    bool Available() const { return frame_.Available(); }
    const std::string& UnavailableReason() const { return frame_.UnavailableReason(); }
    std::uint32_t Width() const { return frame_.Width(); }
    std::uint32_t Height() const { return frame_.Height(); }
    VkImage_T* OutputImage() const { return frame_.OutputImage(); }
    VkImageView_T* OutputView() const { return frame_.OutputView(); }
    SceneColorEncoding OutputEncoding() const { return SceneColorEncoding::Linear; }
    std::uint32_t MipCount() const { return frame_.OutputImage() != nullptr ? 1u : 0u; }
    bool OutputOwnedByNri() const { return frame_.OutputOwnedByNri(); }
    bool ComputeOwnedByNri() const { return frame_.ComputeOwnedByNri(); }
    bool BarriersOwnedByNri() const { return frame_.BarriersOwnedByNri(); }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return frame_.LastBarrierExecution(); }

private:
    PostEffectPassFrame frame_;
};

}  // namespace Fast::Tavro
