#pragma once

#include <cstdint>
#include <string>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/gi/screen_space_gi_frame.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Tavro {

class NriInteropContext;
struct GlobalIlluminationSettings;

// Counters the display graph reads.
struct ScreenSpaceGiProviderStats {
    bool pipelinesReady = false;
    double workerMs = 0.0;
    double prepareMs = 0.0;
    double allocationMs = 0.0;
    std::uint64_t instancesCreated = 0;
    std::uint64_t instancesRetired = 0;
    std::uint64_t executions = 0;
    std::uint64_t republications = 0;
    std::uint64_t clears = 0;
    std::uint64_t resetFrames = 0;
    std::uint64_t reconfigurations = 0;
    std::uint64_t historyResets = 0;
    std::uint64_t reprojectionFailures = 0;
    std::uint32_t instanceCount = 0;
    std::uint64_t bufferBytes = 0;
    std::uint32_t lastReset = 0;
    // Counts configurations of the provider's work (work factor, outputs); the statistics line follows it.
    std::uint64_t configurationGeneration = 0;
};

// Screen-space diffuse global illumination as a post-effect pass. Not built in this version: its
// kernels are never ready, so it never executes and never clears.
class ScreenSpaceGiProvider {
public:
    ScreenSpaceGiProvider() = default;
    ScreenSpaceGiProvider(const ScreenSpaceGiProvider&) = delete;
    ScreenSpaceGiProvider& operator=(const ScreenSpaceGiProvider&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context,
                    std::uint32_t framesInFlight);
    void Shutdown() {}
    bool Prepare();
    bool Execute(VkCommandBuffer_T* commandBuffer, const ScreenSpaceGiFrame& frame,
                 const GlobalIlluminationSettings& settings, const NriEffectGraphTransientImageBinding& output,
                 const EffectPassBarrierPlan& plan);
    bool ClearOutput(VkCommandBuffer_T* commandBuffer, const ScreenSpaceGiFrame& frame,
                     const GlobalIlluminationSettings& settings, const NriEffectGraphTransientImageBinding& output,
                     const EffectPassBarrierPlan& plan);
    // `format` is a VkFormat value.
    VkImageView_T* SampledDepthView(VkImage_T* depth, std::uint32_t format, std::uint32_t width, std::uint32_t height);
    void ResetHistory() {}
    void InvalidateScreenResources() {}

    bool KernelsReady() const { return false; }
    const std::string& LastError() const { return last_error_; }
    const ScreenSpaceGiProviderStats& Stats() const { return stats_; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return barrier_execution_; }

private:
    ScreenSpaceGiProviderStats stats_;
    EffectPassBarrierExecution barrier_execution_;
    std::string last_error_ = "not built in this version";
};

}  // namespace Fast::Tavro
