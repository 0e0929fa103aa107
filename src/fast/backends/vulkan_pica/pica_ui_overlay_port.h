#pragma once

#include <cstdint>
#include <string>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/passes/native_ui_overlay_pass.h"

// How the display graph reaches the native UI overlay that lays the title's interface over an upscaled
// picture. The backend forwards to its `NativeUiOverlayPass`; tests script results and hand in their own
// output image.
namespace Fast::Renderer3ds {

class PicaUiOverlayPort {
public:
    virtual ~PicaUiOverlayPort() = default;
    virtual bool Execute(std::uint32_t frameSlot, std::uint64_t frameId,
                         const Tavro::NativeUiOverlayPass::Inputs& inputs) = 0;
    virtual VkImage_T* OutputImage() const = 0;
    virtual VkImageView_T* OutputView() const = 0;
    virtual std::string UnavailableReason() const = 0;
    virtual const Tavro::EffectPassBarrierExecution& LastBarrierExecution() const = 0;
};

}  // namespace Fast::Renderer3ds
