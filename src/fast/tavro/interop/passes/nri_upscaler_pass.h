#pragma once

#include <cstdint>
#include <optional>

#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"
#include "fast/tavro/interop/passes/upscaler_orientation_pass.h"
#include "fast/tavro/interop/upscaler_types.h"

namespace Fast::Tavro {

// The upscaler front: NIS, FSR and DLSS into the upscaler output. Not built in this version: no
// upscaler is available, and every operation that would record work refuses.
class NriUpscalerPass : public UnbuiltPostEffectPass {
public:
    NriUpscalerPass();

    bool Configure(const NriEffectGraphTransientImageBinding& output);
    // Formats are VkFormat values.
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, VkImage_T* input, std::uint32_t inputFormat,
                 std::uint32_t inputWidth, std::uint32_t inputHeight, UpscalerQuality quality, float sharpness,
                 const EffectPassBarrierPlan& plan, SceneColorEncoding encoding);
    bool ExecuteFsr(VkCommandBuffer_T* commandBuffer, NriTemporalUpscaleDispatchDesc desc,
                    const EffectPassBarrierPlan& plan);
    bool ExecuteDlss(VkCommandBuffer_T* commandBuffer, NriTemporalUpscaleDispatchDesc desc,
                     const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates);

    bool FsrAvailable() const;
    bool DlssAvailable() const;
    std::uint32_t OutputWidth() const;
    std::uint32_t OutputHeight() const;

private:
    UpscalerOrientationPass orientation_;
};

}  // namespace Fast::Tavro
