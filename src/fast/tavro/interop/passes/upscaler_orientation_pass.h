#pragma once

#include <cstdint>

#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Tavro {

// Upright copies of the upscaler inputs of a surface stored rotated. Not built in this version: never available, and
// every operation that would record work refuses.
class UpscalerOrientationPass : public UnbuiltPostEffectPass {
public:
    // Formats are VkFormat values; the surface size is that of the stored surface.
    struct Inputs {
        VkImage_T* color = nullptr;
        std::uint32_t colorFormat = 0;
        VkImage_T* depth = nullptr;
        std::uint32_t depthFormat = 0;
        VkImage_T* motion = nullptr;
        std::uint32_t motionFormat = 0;
        VkImage_T* reactive = nullptr;
        std::uint32_t reactiveFormat = 0;
        std::uint32_t surfaceWidth = 0;
        std::uint32_t surfaceHeight = 0;
    };

    UpscalerOrientationPass();

    bool TurnInputs(std::uint32_t frameSlot, const Inputs& inputs, const PicaSurfaceCoordinates& coordinates);
};

}  // namespace Fast::Tavro
