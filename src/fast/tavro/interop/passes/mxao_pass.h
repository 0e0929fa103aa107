#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

class NriInteropContext;
struct EffectsSettings;
struct TemporalViewState;

// The motion input of MXAO's temporal filter; formats are VkFormat values.
struct MxaoMotionInput {
    VkImage_T* image = nullptr;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct MxaoTemporalFrame {
    const TemporalViewState* view = nullptr;
    std::uint64_t frameSerial = 0;
};

// The host side of the outside ambient-occlusion module: the module's instance, the callbacks it
// works through, and the records it is handed. The module lives at a fixed address for the instance's
// life, so the state sits behind a pointer of its own.
struct MxaoHostState;

// MXAO ambient occlusion into the effect graph's visibility image, computed by the outside module.
// Recording thread only.
class MxaoPass {
public:
    MxaoPass();
    ~MxaoPass();
    MxaoPass(const MxaoPass&) = delete;
    MxaoPass& operator=(const MxaoPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth, std::uint32_t depthFormat,
                   VkImage_T* normals, std::uint32_t normalFormat, VkImage_T* auxiliary, const MxaoMotionInput* motion);
    bool Execute(std::uint32_t frameSlot, std::uint64_t frameSerial,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, bool linearDepth,
                 const EffectsSettings& settings, const EffectPassBarrierPlan& plan, PicaSurfaceCoordinates coordinates,
                 const MxaoTemporalFrame* temporal);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const;
    bool LastHistoryValid() const;
    const std::string& UnavailableReason() const;
    VkImage_T* OutputImage() const;
    VkImageView_T* OutputView() const;
    bool OutputOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    // How often a shader pack handed over by the module was read (each distinct pack once).
    std::uint64_t ShaderPackReads() const;

private:
    std::unique_ptr<MxaoHostState> state_;
};

}  // namespace Fast::Tavro
