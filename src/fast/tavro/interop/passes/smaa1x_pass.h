#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/scene_color_encoding.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

class NriInteropContext;

// SMAA 1x in three compute stages (edges, blending weights, neighbourhood blending) into the SMAA
// output. The area and search lookups are decoded at Initialize and uploaded by the first Execute; the
// decoded copy is dropped once they are on the GPU. Recording thread only; nothing throws out of it.
class Smaa1xPass {
public:
    Smaa1xPass();
    ~Smaa1xPass();
    Smaa1xPass(const Smaa1xPass&) = delete;
    Smaa1xPass& operator=(const Smaa1xPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output);
    // The command buffer is the frame slot's; the argument is not used. The input is read at the
    // configured extent; the output keeps the input's encoding.
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial, VkImage_T* input,
                 std::uint32_t inputFormat, SceneColorEncoding encoding, const EffectPassBarrierPlan& plan);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    const std::string& UnavailableReason() const;
    VkImage_T* OutputImage() const;
    VkImageView_T* OutputView() const;
    SceneColorEncoding OutputEncoding() const;
    std::uint32_t Width() const;
    std::uint32_t Height() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;

    bool OutputsOwnedByNri() const;
    bool LookupsOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const;
    bool LookupUploadOwnedByNri() const;

    // For tests: whether the lookups are on the GPU, whether the last Execute recorded their upload, the
    // decoded copy still held, the private images and the sets the last Execute wrote (3 x slot parity
    // + stage).
    bool LookupsUploaded() const;
    bool LookupUploadRecorded() const;
    bool HoldsDecodedLookups() const;
    VkImage_T* EdgesImage() const;
    VkImage_T* WeightsImage() const;
    std::array<std::uint32_t, 3> LastSetIndices() const;
    // For tests: the next Initialize decodes this text in place of the embedded one; the next upload of
    // the search texture fails once.
    void UseLookupTextForTest(std::string text);
    void FailNextSearchUploadForTest();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
