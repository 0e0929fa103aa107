#pragma once

#include <memory>
#include <string>

#include "fast/tavro/gi/diffuse_gi_kernels.h"
#include "fast/tavro/gi/diffuse_gi_pass_extent.h"
#include "fast/tavro/gi/diffuse_gi_pass_frame.h"
#include "fast/tavro/gi/diffuse_gi_pass_parameter_layout.h"
#include "fast/tavro/gi/diffuse_gi_pass_records.h"
#include "fast/tavro/gi/diffuse_gi_pass_resources.h"
#include "fast/tavro/gi/diffuse_gi_pass_settings.h"

namespace Fast::Renderer::DiffuseGi {

// The Vulkan compute pass running the diffuse GI kernel sequence for one view. It never throws across
// its interface: a failed call returns false, keeps a readable reason and counts a failure.
class DiffuseGiPass {
public:
    struct Impl;

    DiffuseGiPass();
    ~DiffuseGiPass();
    DiffuseGiPass(const DiffuseGiPass&) = delete;
    DiffuseGiPass& operator=(const DiffuseGiPass&) = delete;

    // Kernels that are not ready are accepted here; Configure refuses them.
    bool Initialize(const PassDevice& device, std::shared_ptr<const DiffuseGiKernels> kernels);
    // Resolve and create private kernels, then initialise with them.
    bool Initialize(const PassDevice& device, CachedPassShaderCompiler& compiler);
    bool Initialize(const PassDevice& device, const DiffuseGiKernels::Compile& compile);
    void Shutdown();

    // Whether Configure with these arguments would destroy buffers or descriptor sets that recorded
    // work may still use.
    bool ReplacesResources(const PassExtent& extent, const PassSettings& settings, const PassInputLayout& inputs,
                           const PassOutputs& outputs) const;
    bool Configure(const PassExtent& extent, const PassSettings& settings, const PassInputLayout& inputs,
                   const PassOutputs& outputs);

    // A null buffer for PassResourceId::None and for buffers that do not exist.
    PassBufferRef Buffer(PassResourceId id) const;

    bool Available() const;
    const std::string& UnavailableReason() const;
    const PassStats& Stats() const;
    const PassResourcePlan& Resources() const;
    const PassParameterLayout& ParameterLayout() const;
    const PassFramePlan& LastFrame() const;
    const DiffuseGiKernels* Kernels() const;
    // 0 while history A holds the newest history, 1 for history B.
    std::uint32_t LatestHistory() const;

    // Releases every screen-sized resource; kernels and timing queries stay.
    void InvalidateScreenResources();

    // Plans the frame, uploads its parameters and records the kernel sequence into `commandBuffer`,
    // ending with the kernel that writes the J and A images.
    bool Execute(VkCommandBuffer commandBuffer, const PassFrame& frame, PassImageState& illumination,
                 PassImageState& accessibility, const PassOutputAccess& access, PassBarrierRecord& record);
    // Re-runs only the output kernel from the retained buffers.
    bool RepublishOutputs(VkCommandBuffer commandBuffer, PassImageState& illumination, PassImageState& accessibility,
                          const PassOutputAccess& access, PassBarrierRecord& record);
    // Writes J = 0 and A = 1 and drops the history.
    bool ClearOutputs(VkCommandBuffer commandBuffer, PassImageState& illumination, PassImageState& accessibility,
                      const PassOutputAccess& access, PassBarrierRecord& record);
    void ResetHistory();

    // GPU timestamps around every kernel, read back without waiting four timed frames later.
    void SetKernelTiming(bool on);
    const PassKernelTimings& LastKernelTimings() const;

private:
    friend Impl& PassInternals(DiffuseGiPass& pass);
    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Renderer::DiffuseGi
