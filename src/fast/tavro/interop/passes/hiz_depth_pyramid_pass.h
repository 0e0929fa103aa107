#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/effects/depth/depth_convention.h"
#include "fast/tavro/effects/depth/hiz_pyramid.h"
#include "fast/tavro/interop/nri_interop_types.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/post_effect_pass_frame.h"

namespace Fast::Tavro {

// The push block of one reduction level, as the program declares it.
struct HiZPush {
    std::uint32_t source_extent[2];
    std::uint32_t destination_extent[2];
    float near_plane;
    float far_plane;
    std::uint32_t depth_convention;
    std::uint32_t source_is_raw;
};
static_assert(sizeof(HiZPush) == 32);

// The Hi-Z depth pyramid of the scene depth: linear view depth at level 0, the closest depth of each
// footprint at every further level. One descriptor set per level, each reading the mip above (or the
// depth) and writing its own mip, down to the small levels, which one tail dispatch writes together.
class HiZDepthPyramidPass {
public:
    HiZDepthPyramidPass();
    ~HiZDepthPyramidPass();
    HiZDepthPyramidPass(const HiZDepthPyramidPass&) = delete;
    HiZDepthPyramidPass& operator=(const HiZDepthPyramidPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    // A new depth image under the same pyramid rewrites level 0's source only; any other change rebuilds.
    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth, std::uint32_t depthFormat);
    // The command buffer is the frame slot's; the argument is not used.
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, float nearPlane, float farPlane,
                 DepthConvention convention, const EffectPassBarrierPlan& plan);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return frame_.Available(); }
    const std::string& UnavailableReason() const { return frame_.UnavailableReason(); }
    std::uint32_t MipCount() const { return static_cast<std::uint32_t>(layout_.levels.size()); }
    VkImage_T* OutputImage() const { return output_.texture.image; }
    VkImageView_T* OutputView() const { return output_.texture.sampledView; }
    bool OutputOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const { return barriersOwned_; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return lastExecution_; }
    // How often Configure rewrote level 0's source alone, and how often it rebuilt pool, sets and views.
    std::uint64_t DepthRewrites() const { return depthRewrites_; }
    std::uint64_t Rebuilds() const { return rebuilds_; }

private:
    bool Rebuild(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth, std::uint32_t depthFormat,
                 std::uint32_t levels);
    bool WriteSet(std::uint32_t level, const nri::Descriptor* source, const nri::Descriptor* destination);
    ResourceStateTracker* LevelTracker(std::uint32_t level) const;
    // Levels first to end - 1 of the output to `access`, in one barrier, recorded and committed.
    bool TransitionLevels(NriInteropContext& context, std::uint32_t frameSlot, std::uint32_t first, std::uint32_t end,
                          ResourceAccess access);

    PostEffectPassFrame frame_;
    HiZPyramidLayout layout_;
    NriEffectGraphTransientImageBinding output_;
    VkImage_T* depth_ = nullptr;
    std::uint32_t depthFormat_ = 0;
    nri::Pipeline* tail_ = nullptr;
    std::uint32_t tailStart_ = 0;  // the first level the tail writes; MipCount() without a tail
    nri::DescriptorPool* pool_ = nullptr;
    std::vector<nri::DescriptorSet*> sets_;
    std::vector<nri::Descriptor*> views_;  // the single-mip views the pass made
    std::vector<ResourceTransition> transitions_;
    std::vector<NriTextureTransitionDesc> descriptions_;
    bool barriersOwned_ = false;
    EffectPassBarrierExecution lastExecution_;
    std::uint64_t depthRewrites_ = 0;
    std::uint64_t rebuilds_ = 0;
};

}  // namespace Fast::Tavro
