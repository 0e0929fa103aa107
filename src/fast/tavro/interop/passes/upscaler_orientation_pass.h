#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fast/tavro/interop/nri_interop_types.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/post_effect_pass_frame.h"
#include "fast/tavro/interop/resource_state.h"

namespace Fast::Tavro {

struct UpscalerDescriptorBinding {
    std::uint64_t image = 0;
    std::uint64_t generation = 0;  // NriInteropContext::TextureGeneration
    bool storage = false;
};

// [inputTurn, then image, generation, storage per binding]; none for no bindings or a binding without image
// or generation. The generation keeps a set from being reused for a recycled image handle.
std::optional<std::vector<std::uint64_t>> BuildUpscalerDescriptorKey(
    bool inputTurn, std::span<const UpscalerDescriptorBinding> bindings);

// Upright copies of the upscaler inputs of a surface stored rotated, an upright target for the upscaler
// and the turn of its result back onto the surface. Descriptor sets are cached by image identity, at
// most eight per pool.
class UpscalerOrientationPass {
public:
    // Formats are VkFormat values; the surface size is that of the stored surface.
    struct Inputs {
        VkImage_T* color = nullptr;
        std::uint32_t colorFormat = 0;
        VkImage_T* depth = nullptr;
        std::uint32_t depthFormat = 0;
        VkImage_T* motion = nullptr;
        std::uint32_t motionFormat = 0;
        VkImage_T* reactive = nullptr;
        std::uint32_t reactiveFormat = 0;
        std::uint32_t surfaceWidth = 0;
        std::uint32_t surfaceHeight = 0;
    };

    UpscalerOrientationPass();
    ~UpscalerOrientationPass();
    UpscalerOrientationPass(const UpscalerOrientationPass&) = delete;
    UpscalerOrientationPass& operator=(const UpscalerOrientationPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    // The sources must be shader-readable; the pass does not transition them.
    bool TurnInputs(std::uint32_t frameSlot, const Inputs& inputs, const PicaSurfaceCoordinates& coordinates,
                    EffectPassBarrierExecution& execution);
    bool BeginOutput(std::uint32_t frameSlot, std::uint32_t surfaceWidth, std::uint32_t surfaceHeight,
                     EffectPassBarrierExecution& execution);
    // The surface output must be writable already.
    bool TurnOutput(std::uint32_t frameSlot, VkImage_T* surfaceOutput, std::uint32_t surfaceWidth,
                    std::uint32_t surfaceHeight, const PicaSurfaceCoordinates& coordinates,
                    EffectPassBarrierExecution& execution);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return available_; }
    const std::string& UnavailableReason() const { return input_.UnavailableReason(); }
    VkImage_T* ColorImage() const { return upright_[0].image; }
    VkImage_T* DepthImage() const { return upright_[1].image; }
    VkImage_T* MotionImage() const { return upright_[2].image; }
    VkImage_T* ReactiveImage() const { return upright_[3].image; }
    VkImage_T* OutputImage() const { return output_.image; }
    std::array<std::uint32_t, 2> InputExtent() const { return inputExtent_; }
    std::array<std::uint32_t, 2> OutputExtent() const { return outputExtent_; }
    // Diagnostics: the groups of the last dispatch, the sets and pools made so far.
    std::array<std::uint32_t, 3> LastDispatchGroups() const { return lastGroups_; }
    std::uint64_t SetsBuilt() const { return setsBuilt_; }
    std::uint64_t PoolsCreated() const { return poolsCreated_; }

private:
    struct Binding {
        VkImage_T* image = nullptr;
        bool storage = false;
    };
    nri::DescriptorSet* FindOrBuildSet(bool inputTurn, std::span<const Binding> bindings);
    bool DropPool();
    bool Transition(std::uint32_t frameSlot, VkImage_T* image, ResourceAccess target,
                    EffectPassBarrierExecution& execution);
    void DestroyUpright();
    void DestroyOutput();

    PostEffectPassFrame input_;
    PostEffectPassFrame output_frame_;
    bool available_ = false;
    std::array<NriOwnedTexture2D, 4> upright_{};
    NriOwnedTexture2D output_;
    std::array<std::uint32_t, 2> inputExtent_{};
    std::array<std::uint32_t, 2> outputExtent_{};
    nri::DescriptorPool* pool_ = nullptr;
    std::map<std::vector<std::uint64_t>, nri::DescriptorSet*> cache_;
    ResourceStateTracker tracker_;
    std::array<std::uint32_t, 3> lastGroups_{};
    std::uint64_t setsBuilt_ = 0;
    std::uint64_t poolsCreated_ = 0;
};

}  // namespace Fast::Tavro
