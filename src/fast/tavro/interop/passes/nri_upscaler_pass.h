#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/upscaler_orientation_pass.h"
#include "fast/tavro/interop/scene_color_encoding.h"
#include "fast/tavro/interop/upscaler_types.h"

namespace Fast::Tavro {

class NriInteropContext;
class ResourceStateTracker;

// The upscaler front: NIS, FSR and DLSS into the upscaler output through the interop context's dispatch,
// with the output's graph transitions around each dispatch. DLSS can run upright through the owned
// orientation pass. No pipelines of its own; recording thread only.
class NriUpscalerPass {
public:
    NriUpscalerPass();
    ~NriUpscalerPass();
    NriUpscalerPass(const NriUpscalerPass&) = delete;
    NriUpscalerPass& operator=(const NriUpscalerPass&) = delete;

    // True when NIS is available; FSR and DLSS follow the context's own availability.
    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    // Accepted while NIS, FSR or DLSS is available, so that a chosen temporal upscaler is never left
    // without its output.
    bool Configure(const NriEffectGraphTransientImageBinding& output);
    // Formats are VkFormat values. The command buffers are not used: work goes into the frame slot's.
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, VkImage_T* input, std::uint32_t inputFormat,
                 std::uint32_t inputWidth, std::uint32_t inputHeight, UpscalerQuality quality, float sharpness,
                 const EffectPassBarrierPlan& plan, SceneColorEncoding encoding);
    bool ExecuteFsr(VkCommandBuffer_T* commandBuffer, NriTemporalUpscaleDispatchDesc desc,
                    const EffectPassBarrierPlan& plan);
    // Upright when coordinates are given and the inputs could be turned; else in surface orientation.
    bool ExecuteDlss(VkCommandBuffer_T* commandBuffer, NriTemporalUpscaleDispatchDesc desc,
                     const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    bool FsrAvailable() const;
    bool DlssAvailable() const;
    const std::string& UnavailableReason() const { return reason_; }
    bool LastDispatchUpright() const { return lastUpright_; }
    VkImage_T* OutputImage() const { return outputImage_; }
    VkImageView_T* OutputView() const { return outputView_; }
    std::uint32_t OutputWidth() const { return width_; }
    std::uint32_t OutputHeight() const { return height_; }
    SceneColorEncoding OutputEncoding() const { return encoding_; }
    bool OutputOwnedByNri() const;
    bool BarriersOwnedByNri() const { return barriersOwned_; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return lastExecution_; }
    // The description of the last temporal dispatch as it went to the context (for tests).
    const NriTemporalUpscaleDispatchDesc& LastTemporalDispatch() const { return lastDispatch_; }

private:
    enum class Provider : std::uint8_t { Fsr, Dlss };
    bool ExecuteTemporal(Provider provider, NriTemporalUpscaleDispatchDesc desc, const EffectPassBarrierPlan& plan,
                         std::optional<PicaSurfaceCoordinates> coordinates);
    bool Transition(std::uint32_t frameSlot, ResourceAccess target);
    void ForgetOutput();

    VkDevice_T* device_ = nullptr;
    NriInteropContext* context_ = nullptr;
    VkImage_T* outputImage_ = nullptr;
    VkImageView_T* outputView_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    bool barriersOwned_ = false;
    EffectPassBarrierExecution lastExecution_;
    ResourceStateTracker* tracker_ = nullptr;
    SceneColorEncoding encoding_{};
    bool lastUpright_ = false;
    UpscalerOrientationPass orientation_;
    NriTemporalUpscaleDispatchDesc lastDispatch_;
    std::string reason_;
};

}  // namespace Fast::Tavro
