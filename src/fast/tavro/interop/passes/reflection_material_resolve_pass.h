#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fast/tavro/interop/nri_storage_clear_binding.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/post_effect_pass_frame.h"

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct ReflectionResolveLayering {
    bool fillScreenSpaceMisses = false;
    float fallbackScale = 0.0f;
    bool outputSrgb = false;
};

// The push block of the resolve, as the program declares it.
struct ReflectionResolveState {
    float inverse_projection[16];
    std::uint32_t extent[2];
    float roughness_bias;
    std::uint32_t surface_orientation;  // 0 upright; bit 0 stored rotated, bit 1 also flipped
    std::uint32_t fill_screen_space_misses;
    float fallback_scale;
    std::uint32_t output_srgb;
    std::uint32_t reserved;
};
static_assert(sizeof(ReflectionResolveState) == 96);

// 0 without surface coordinates, else 1 (stored rotated) plus 2 when also flipped.
std::uint32_t ReflectionResolveOrientation(std::optional<PicaSurfaceCoordinates> coordinates);

// Reflection radiance weighed by the material and normal guides and the BRDF table into the reflection
// output: on its own, or filling what a screen-space result already in the output leaves uncovered.
class ReflectionMaterialResolvePass {
public:
    ReflectionMaterialResolvePass();
    ~ReflectionMaterialResolvePass();
    ReflectionMaterialResolvePass(const ReflectionMaterialResolvePass&) = delete;
    ReflectionMaterialResolvePass& operator=(const ReflectionMaterialResolvePass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output);
    bool Execute(std::uint32_t frameSlot, VkImage_T* radiance, std::uint32_t radianceFormat, VkImage_T* normalGuide,
                 std::uint32_t normalGuideFormat, VkImage_T* materialGuide, std::uint32_t materialGuideFormat,
                 VkImage_T* brdfTable, std::uint32_t brdfTableFormat,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, float roughnessBias,
                 const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates,
                 ReflectionResolveLayering layering);
    // Colour and weight 0 for a frame that resolves no reflection.
    bool ClearOutput(std::uint32_t frameSlot, const EffectPassBarrierPlan& plan);
    void InvalidateScreenResources() { frame_.InvalidateScreenResources(); }
    void Shutdown();

    bool Available() const { return frame_.Available(); }
    const std::string& UnavailableReason() const { return frame_.UnavailableReason(); }
    VkImage_T* OutputImage() const { return frame_.OutputImage(); }
    VkImageView_T* OutputView() const { return frame_.OutputView(); }
    bool OutputOwnedByNri() const { return frame_.OutputOwnedByNri(); }
    bool ComputeOwnedByNri() const { return frame_.ComputeOwnedByNri(); }
    bool BarriersOwnedByNri() const { return frame_.BarriersOwnedByNri(); }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return frame_.LastBarrierExecution(); }
    // The constants the last successful execution pushed.
    const ReflectionResolveState& LastState() const { return lastState_; }

private:
    PostEffectPassFrame frame_;
    NriStorageClearBinding clear_;
    ReflectionResolveState lastState_{};
};

}  // namespace Fast::Tavro
