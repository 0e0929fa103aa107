#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/nri_storage_clear_binding.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/vulkan_handles.h"
#include "fast/tavro/settings/global_illumination_settings.h"

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

class BrixelizerScene;
class NriInteropContext;
struct TemporalViewState;

// Nothing reads it while the pass is unavailable, which it always is in this build.
struct BrixelizerGiInputs {};

struct BrixelizerGiStats {
    std::uint64_t configuredInstances = 0;
    std::uint64_t executions = 0;
    std::uint64_t historyResets = 0;
};

// Global illumination traced through the Brixelizer distance field: not built into this renderer, so it
// is never available and records nothing. Its developer dump switch is still honoured and announced.
class BrixelizerGiPass {
public:
    BrixelizerGiPass();
    ~BrixelizerGiPass();
    BrixelizerGiPass(const BrixelizerGiPass&) = delete;
    BrixelizerGiPass& operator=(const BrixelizerGiPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context,
                    BrixelizerScene& scene);
    bool Configure(std::uint64_t frameSerial, const BrixelizerGiInputs& inputs,
                   GlobalIlluminationResolution resolution, bool temporal,
                   const std::array<float, 4>& parameters);
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                 const TemporalViewState& view, const Renderer3ds::PicaPerspectiveCameraState& camera,
                 PicaSurfaceCoordinates coordinates, const NriEffectGraphTransientImageBinding& output,
                 const NriEffectGraphTransientImageBinding* history, const std::array<float, 3>& cameraPosition,
                 const EffectPassBarrierPlan& plan);
    bool ClearOutput(std::uint32_t frameSlot, const NriEffectGraphTransientImageBinding& output,
                     const NriEffectGraphTransientImageBinding* history, const EffectPassBarrierPlan& plan);
    void ResetHistory();
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return false; }
    const std::string& UnavailableReason() const { return reason_; }
    const BrixelizerGiStats& Stats() const { return stats_; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return last_barrier_execution_; }

private:
    // A per-configuration instance of the effect; none is ever made in this build.
    struct Instance;

    struct DeveloperDump {
        bool enabled = false;
        std::string directory;
        std::uint64_t frame = 0;
    };

    void FinishDeveloperDump();

    VkPhysicalDevice_T* physical_device_ = nullptr;
    VkDevice_T* device_ = nullptr;
    NriInteropContext* context_ = nullptr;
    BrixelizerScene* scene_ = nullptr;
    std::string reason_;
    std::vector<std::unique_ptr<Instance>> instances_;
    Instance* current_instance_ = nullptr;
    BrixelizerGiStats stats_;
    // Held like the traced passes hold theirs; nothing is ever cleared through it.
    NriStorageClearBinding storage_clear_;
    DeveloperDump dump_;
    EffectPassBarrierExecution last_barrier_execution_;
};

}  // namespace Fast::Tavro
