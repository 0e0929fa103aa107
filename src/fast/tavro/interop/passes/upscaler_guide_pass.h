#pragma once

#include <array>
#include <cstdint>

#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Tavro {

// The depth, motion and reactive guides resampled to the upscaler's render extent. Not built in this version: never
// available, and every operation that would record work refuses.
class UpscalerGuidePass : public UnbuiltPostEffectPass {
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
    };

    UpscalerGuidePass();

    bool Execute(std::uint32_t frameSlot, const Guides& guides, std::uint32_t width, std::uint32_t height,
                 const std::array<float, 2>& motionCorrection);
    VkImage_T* DepthImage() const;
    VkImage_T* MotionImage() const;
    VkImage_T* ReactiveImage() const;
};

}  // namespace Fast::Tavro
