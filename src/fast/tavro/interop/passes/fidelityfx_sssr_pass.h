/*
 * Declares a screen-space reflection pass with the usual sequence of initialising, supplying
 * lighting images, configuring and executing, plus queries on its state. In this build the first
 * four report failure, so the queries keep giving their empty answers and callers can hold the
 * pass without special handling.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/vulkan_handles.h"

namespace Fast::Renderer3ds {
// Used only by reference below, so a forward declaration is enough and the camera header stays out
// of this one.
struct PicaPerspectiveCameraState;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

class NriInteropContext;
struct EffectsSettings;
struct TemporalViewState;

// FidelityFX stochastic screen-space reflections: not compiled into this build, so it is never
// available and records nothing.
class FidelityFxSssrPass {
public:
    FidelityFxSssrPass();
    // Defined in the source file, where Instance is complete; the unique_ptr members could not be
    // destroyed from here.
    ~FidelityFxSssrPass();
    FidelityFxSssrPass(const FidelityFxSssrPass&) = delete;
    FidelityFxSssrPass& operator=(const FidelityFxSssrPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    // Leaves both image members null, so IblResourcesConfigured stays false after the call.
    bool SetIblResources(VkImage_T* environment, std::uint32_t environmentSize, std::uint32_t environmentMips,
                         VkImage_T* brdf, std::uint32_t brdfSize);
    // Formats are VkFormat values.
    bool Configure(std::uint64_t frameSerial, std::uint32_t width, std::uint32_t height, VkImage_T* color,
                   std::uint32_t colorFormat, VkImage_T* depth, std::uint32_t depthFormat, VkImage_T* normals,
                   std::uint32_t normalFormat, VkImage_T* material, std::uint32_t materialFormat,
                   VkImage_T* motion, std::uint32_t motionFormat);
    bool Execute(VkCommandBuffer_T* commandBuffer, const TemporalViewState& view,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, const EffectsSettings& settings,
                 std::uint32_t frameSlot, std::optional<PicaSurfaceCoordinates> coordinates);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return available_; }
    const std::string& UnavailableReason() const { return reason_; }
    // Tied to the current instance and not to available_, so it turns false as soon as screen
    // resources are invalidated.
    bool FidelityFxBackendActive() const { return current_instance_ != nullptr; }
    bool IblResourcesConfigured() const { return environment_image_ != nullptr && brdf_image_ != nullptr; }
    bool OutputOwnedByNri() const { return false; }
    VkImage_T* OutputImage() const { return output_image_; }
    VkImageView_T* OutputView() const { return output_view_; }
    // Refers to a member of the pass, so the reference must not outlive it.
    // InvalidateScreenResources resets the value to its default.
    const EffectPassBarrierExecution& LastBarrierExecution() const { return last_barrier_execution_; }

private:
    friend struct FidelityFxSssrPassTestAccess;

    // A per-configuration instance of the effect; none is ever made in this build.
    struct Instance;

    VkPhysicalDevice_T* physical_device_ = nullptr;
    VkDevice_T* device_ = nullptr;
    NriInteropContext* context_ = nullptr;
    bool available_ = false;
    std::string reason_;
    VkImage_T* environment_image_ = nullptr;
    VkImage_T* brdf_image_ = nullptr;
    std::vector<std::unique_ptr<Instance>> instances_;
    // Non-owning pointer meant for an element of instances_; clearing that vector requires
    // clearing this as well.
    Instance* current_instance_ = nullptr;
    VkImage_T* output_image_ = nullptr;
    VkImageView_T* output_view_ = nullptr;
    EffectPassBarrierExecution last_barrier_execution_;
};

}  // namespace Fast::Tavro
