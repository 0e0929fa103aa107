#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fast/tavro/interop/nri_interop_types.h"
#include "fast/tavro/interop/passes/post_effect_pass_frame.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {

// The depth, motion and reactive guides resampled to the upscaler's render extent, the jitter difference
// taken out of the motion, into three images of its own. Rebuilt only when the guides or the extent change.
class UpscalerGuidePass {
public:
    // Formats are VkFormat values.
    struct Guides {
        VkImage_T* depth = nullptr;
        std::uint32_t depthFormat = 0;
        VkImage_T* motion = nullptr;
        std::uint32_t motionFormat = 0;
        VkImage_T* reactive = nullptr;
        std::uint32_t reactiveFormat = 0;
        std::uint32_t sourceWidth = 0;
        std::uint32_t sourceHeight = 0;

        friend bool operator==(const Guides&, const Guides&) = default;
    };

    UpscalerGuidePass();
    ~UpscalerGuidePass();
    UpscalerGuidePass(const UpscalerGuidePass&) = delete;
    UpscalerGuidePass& operator=(const UpscalerGuidePass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    // width x height is the output (render) extent; the correction is added to motion not disoccluded.
    bool Execute(std::uint32_t frameSlot, const Guides& guides, std::uint32_t width, std::uint32_t height,
                 const std::array<float, 2>& motionCorrection);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return available_; }
    const std::string& UnavailableReason() const { return frame_.UnavailableReason(); }
    VkImage_T* DepthImage() const { return outputs_[0].image; }
    VkImage_T* MotionImage() const { return outputs_[1].image; }
    VkImage_T* ReactiveImage() const { return outputs_[2].image; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return frame_.LastBarrierExecution(); }
    // How often the outputs and the set were made anew.
    std::uint64_t Rebuilds() const { return rebuilds_; }

private:
    bool Rebuild(const Guides& guides, std::uint32_t width, std::uint32_t height);
    bool Transition(std::uint32_t frameSlot, ResourceAccess target);

    PostEffectPassFrame frame_;
    bool available_ = false;
    std::array<NriOwnedTexture2D, 3> outputs_{};
    nri::DescriptorPool* pool_ = nullptr;
    nri::DescriptorSet* set_ = nullptr;
    Guides guides_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    ResourceStateTracker tracker_;
    std::uint64_t rebuilds_ = 0;
};

}  // namespace Fast::Tavro
