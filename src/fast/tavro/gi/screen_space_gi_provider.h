#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/gi/screen_space_gi_frame.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Renderer::DiffuseGi {
class DiffuseGiKernels;
struct PassFrame;
}  // namespace Fast::Renderer::DiffuseGi

namespace Fast::Tavro {

class NriInteropContext;
class NriStorageClearBinding;
struct DiffuseGiAdapterKernel;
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
    // Counts configurations that allocated an instance's resources; the statistics line follows it.
    std::uint64_t configurationGeneration = 0;
};

// Screen-space diffuse global illumination as a post-effect pass: one diffuse GI pass per scene render
// target (at most three), fed by the guide adapter, with its pipelines built on a worker so that no
// frame waits for them. Used from the thread that records frames only.
class ScreenSpaceGiProvider {
public:
    struct Instance;
    struct DumpState;

    ScreenSpaceGiProvider();
    ~ScreenSpaceGiProvider();
    ScreenSpaceGiProvider(const ScreenSpaceGiProvider&) = delete;
    ScreenSpaceGiProvider& operator=(const ScreenSpaceGiProvider&) = delete;

    static bool Supported(VkPhysicalDevice_T* physicalDevice, std::string& reason);

    void Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context,
                    std::uint32_t framesInFlight);
    // Waits for an outstanding preparation.
    void Shutdown();
    // True once the pipelines exist; starts their creation on the first call and polls it afterwards.
    bool Prepare();
    bool Execute(VkCommandBuffer_T* commandBuffer, const ScreenSpaceGiFrame& frame,
                 const GlobalIlluminationSettings& settings, const NriEffectGraphTransientImageBinding& output,
                 const EffectPassBarrierPlan& plan);
    bool ClearOutput(VkCommandBuffer_T* commandBuffer, const ScreenSpaceGiFrame& frame,
                     const GlobalIlluminationSettings& settings, const NriEffectGraphTransientImageBinding& output,
                     const EffectPassBarrierPlan& plan);
    // `format` is a VkFormat value.
    VkImageView_T* SampledDepthView(VkImage_T* depth, std::uint32_t format, std::uint32_t width, std::uint32_t height);
    void ResetHistory();
    // Does not wait for the GPU: callers run it where the device no longer uses the resources.
    void InvalidateScreenResources();

    bool KernelsReady() const { return ready_; }
    const std::string& LastError() const { return unavailableReason_; }
    const ScreenSpaceGiProviderStats& Stats() const { return stats_; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return barrierExecution_; }

    // Developer switches read by Initialize.
    bool KernelTiming() const { return kernelTiming_; }
    bool FaceReceivers() const { return faceReceivers_; }
    std::uint32_t WorkFactorOverride() const { return workFactorOverride_; }
    const DumpState* Dump() const { return dump_.get(); }
    std::uint32_t FramesInFlight() const { return framesInFlight_; }
    // Test access: the live instances in lookup order.
    const std::vector<std::unique_ptr<Instance>>& Instances() const { return instances_; }

private:
    Instance* InstanceFor(const ScreenSpaceGiFrame& frame);
    bool ConfigureInstance(Instance& instance, const ScreenSpaceGiFrame& frame,
                           const GlobalIlluminationSettings& settings, const NriEffectGraphTransientImageBinding& output);
    bool Transition(std::uint32_t frameSlot, const NriEffectGraphTransientImageBinding& output, ResourceAccess access);
    bool ClearWithoutInstance(const ScreenSpaceGiFrame& frame, const NriEffectGraphTransientImageBinding& output,
                              const EffectPassOutputBarrier& entry);
    void RetireInstance(Instance& instance);
    void UpdateStats();
    void ReadDeveloperVariables();
    void RecordDump(VkCommandBuffer_T* commandBuffer, const Instance& instance, const ScreenSpaceGiFrame& frame,
                    const Renderer::DiffuseGi::PassFrame& passFrame);
    void FinishDump(std::uint64_t currentFrame);
    void ReleaseDumps();

    bool kernelTiming_ = false;
    bool faceReceivers_ = false;
    std::uint32_t workFactorOverride_ = 0;
    std::unique_ptr<DumpState> dump_;
    VkPhysicalDevice_T* physicalDevice_ = nullptr;
    VkDevice_T* device_ = nullptr;
    NriInteropContext* interop_ = nullptr;
    std::uint32_t framesInFlight_ = 2;
    std::shared_ptr<Renderer::DiffuseGi::DiffuseGiKernels> kernels_;
    std::shared_ptr<DiffuseGiAdapterKernel> adapterKernel_;
    std::future<bool> preparation_;
    bool preparationStarted_ = false;
    bool ready_ = false;
    bool failed_ = false;
    std::vector<std::unique_ptr<Instance>> instances_;
    std::uint64_t useCounter_ = 0;
    ScreenSpaceGiProviderStats stats_;
    EffectPassBarrierExecution barrierExecution_;
    std::string unavailableReason_ = "not initialized";
    // The clear of an output that has no instance; made on first need.
    std::unique_ptr<NriStorageClearBinding> storageClear_;
};

}  // namespace Fast::Tavro
