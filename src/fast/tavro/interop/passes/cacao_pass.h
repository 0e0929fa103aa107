/*
 * Declares an ambient occlusion pass that answers the usual initialize, configure and execute
 * calls but reports itself unavailable through a constant. Callers can still query its output
 * handles, normal source and last barrier execution, which InvalidateScreenResources puts back to
 * their empty values.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

class NriInteropContext;

// Nothing reads it while the pass is unavailable, which it always is in this build.
struct CacaoSettings {};

// FidelityFX CACAO ambient occlusion: not compiled into this build, so it is never available and
// records nothing.
class CacaoPass {
public:
    CacaoPass();
    ~CacaoPass();
    CacaoPass(const CacaoPass&) = delete;
    CacaoPass& operator=(const CacaoPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImageView_T* depthView,
                   VkImageView_T* normalView, const CacaoSettings& settings);
    bool Execute(VkCommandBuffer_T* commandBuffer, const std::array<float, 16>& projection,
                 const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return false; }
    const std::string& UnavailableReason() const { return reason_; }
    VkImage_T* OutputImage() const { return output_image_; }
    VkImageView_T* OutputView() const { return output_view_; }
    bool OutputOwnedByNri() const { return false; }
    std::uint8_t NormalSource() const { return normal_source_; }
    // True for the value 1 alone; the initial and invalidated value 0 gives false.
    bool UsesPicaNormalGuide() const { return NormalSource() == 1; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return last_barrier_execution_; }

private:
    // Set in the constructor, so the text can be read before Initialize is called.
    std::string reason_;
    // Both handles are plain pointers that the pass does not destroy; invalidation only sets them
    // to null.
    VkImage_T* output_image_ = nullptr;
    VkImageView_T* output_view_ = nullptr;
    std::uint8_t normal_source_ = 0;
    // Emptied by each Execute as well as by invalidation, so no earlier result is reported after a
    // refused call.
    EffectPassBarrierExecution last_barrier_execution_;
};

}  // namespace Fast::Tavro
