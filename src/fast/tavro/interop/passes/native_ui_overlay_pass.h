#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

class NriInteropContext;

// Lays the title's interface, drawn at display resolution, over the upscaled picture: wherever the
// display image with the interface differs from the one without it, the interface colour is blended in
// by each display texel's bilinear footprint; elsewhere the upscaled picture is kept exactly. Owns its
// RGBA16F output; up to four executions per frame slot and frame serial. Recording thread only.
class NativeUiOverlayPass {
public:
    // Formats are VkFormat values.
    struct Inputs {
        VkImage_T* displayUi = nullptr;
        std::uint32_t displayUiFormat = 0;
        VkImage_T* displayScene = nullptr;
        std::uint32_t displaySceneFormat = 0;
        std::uint32_t displayWidth = 0;
        std::uint32_t displayHeight = 0;
        VkImage_T* upscaled = nullptr;
        std::uint32_t upscaledFormat = 0;
        std::uint32_t outputWidth = 0;
        std::uint32_t outputHeight = 0;
        bool linearOutput = false;  // the upscaled picture holds linear colour
    };

    NativeUiOverlayPass();
    ~NativeUiOverlayPass();
    NativeUiOverlayPass(const NativeUiOverlayPass&) = delete;
    NativeUiOverlayPass& operator=(const NativeUiOverlayPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    // Every refusal leaves a reason naming its step; a success clears it.
    bool Execute(std::uint32_t frameSlot, std::uint64_t frameSerial, const Inputs& inputs);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    const std::string& UnavailableReason() const;
    VkImage_T* OutputImage() const;
    VkImageView_T* OutputView() const;
    std::uint32_t OutputWidth() const;
    std::uint32_t OutputHeight() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    // The set the last successful execution wrote: 4 x slot parity + its place in the serial.
    std::uint32_t LastSetIndex() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Tavro
