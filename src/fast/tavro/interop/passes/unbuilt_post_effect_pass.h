#pragma once

#include <cstdint>
#include <string>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/scene_color_encoding.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

class NriInteropContext;

// The reason a pass of this build that has no implementation yet gives after Initialize: the
// context's own reason when the context cannot run (one root cause in the log), else
// "not built in this version".
std::string UnbuiltPassReason(const NriInteropContext& context);

// The state every post-effect pass shares, as a pass this build does not contain has it: never
// available, no output, nothing recorded. Each pass adds its own work operations, which all refuse.
class UnbuiltPostEffectPass {
public:
    explicit UnbuiltPostEffectPass(const char* notInitializedReason) : reason_(notInitializedReason) {}
    UnbuiltPostEffectPass(const UnbuiltPostEffectPass&) = delete;
    UnbuiltPostEffectPass& operator=(const UnbuiltPostEffectPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    void InvalidateScreenResources() {}
    void Shutdown() {}

    bool Available() const { return false; }
    const std::string& UnavailableReason() const { return reason_; }
    VkImage_T* OutputImage() const { return nullptr; }
    VkImageView_T* OutputView() const { return nullptr; }
    SceneColorEncoding OutputEncoding() const { return SceneColorEncoding{}; }
    std::uint32_t MipCount() const { return 0; }
    bool OutputOwnedByNri() const { return false; }
    bool ComputeOwnedByNri() const { return false; }
    bool BarriersOwnedByNri() const { return false; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return last_barrier_execution_; }

private:
    std::string reason_;
    EffectPassBarrierExecution last_barrier_execution_;
};

}  // namespace Fast::Tavro
