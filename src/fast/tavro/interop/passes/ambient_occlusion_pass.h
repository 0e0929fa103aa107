#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fast/tavro/effects/ao/multiscale_gtao_shader.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/post_effect_pass_frame.h"

namespace nri {
struct Pipeline;
}  // namespace nri

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct EffectsSettings;

// The squared quantisation step of a normal guide's encoding: what the horizon test tolerates as flat.
float GtaoNormalEpsilonSquared(std::uint32_t normalFormat);

// The push constants of both stages for one frame. The surface is always taken as stored rotated; only
// bit 0 of the coordinates (the flip) matters.
Renderer::GtaoState BuildGtaoState(std::uint32_t width, std::uint32_t height,
                                   const Renderer3ds::PicaPerspectiveCameraState& camera, bool linearDepth,
                                   const EffectsSettings& settings, PicaSurfaceCoordinates coordinates,
                                   std::uint32_t normalFormat);

// Ground-truth ambient occlusion (GTAO) into the effect graph's visibility image: two bands at half
// resolution into a scratch image of the pass, then a bilateral resolve at full resolution.
class AmbientOcclusionPass {
public:
    AmbientOcclusionPass();
    ~AmbientOcclusionPass();
    AmbientOcclusionPass(const AmbientOcclusionPass&) = delete;
    AmbientOcclusionPass& operator=(const AmbientOcclusionPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth, std::uint32_t depthFormat,
                   VkImage_T* normals, std::uint32_t normalFormat);
    bool Execute(std::uint32_t frameSlot, const Renderer3ds::PicaPerspectiveCameraState& camera, bool linearDepth,
                 const EffectsSettings& settings, const EffectPassBarrierPlan& plan,
                 PicaSurfaceCoordinates coordinates);
    // After a successful Execute, with its camera and settings: reduces the frame to the nearest view
    // depth GTAO shades (the fade's units) and the lowest visibility it wrote, into a 1 x 1 rg32f image
    // left as a copy source, and returns it; null when it cannot. The frame is read tile by tile in
    // parallel (LastReachTiles groups), then the tiles by one group.
    VkImage_T* RecordNearestDepth(std::uint32_t frameSlot);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return frame_.Available(); }
    const std::string& UnavailableReason() const { return frame_.UnavailableReason(); }
    VkImage_T* OutputImage() const { return output_.texture.image; }
    VkImageView_T* OutputView() const { return output_.texture.sampledView; }
    bool OutputOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const { return barriersOwned_; }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return lastExecution_; }
    // The scratch's extent and the group counts of the last execution's two dispatches.
    std::array<std::uint32_t, 2> ScratchExtent() const { return {scratchWidth_, scratchHeight_}; }
    std::array<std::uint32_t, 2> LastMultiscaleGroups() const { return multiscaleGroups_; }
    std::array<std::uint32_t, 2> LastResolveGroups() const { return resolveGroups_; }
    std::array<std::uint32_t, 2> LastReachTiles() const { return reachTiles_; }
    std::uint64_t Rebuilds() const { return rebuilds_; }

private:
    bool Rebuild(const NriEffectGraphTransientImageBinding& output, VkImage_T* depth, std::uint32_t depthFormat,
                 VkImage_T* normals, std::uint32_t normalFormat);
    bool Transition(std::uint32_t frameSlot, VkImage_T* image, ResourceStateTracker& tracker, ResourceAccess target,
                    bool graph);

    PostEffectPassFrame frame_;
    nri::Pipeline* resolvePipeline_ = nullptr;
    nri::Pipeline* reachTilesPipeline_ = nullptr;
    nri::Pipeline* nearestPipeline_ = nullptr;
    nri::DescriptorPool* pool_ = nullptr;
    std::array<nri::DescriptorSet*, 4> sets_{};  // multiscale, resolve, reach tiles, reach of the frame
    NriOwnedTexture2D reachPartial_;  // one texel per reach tile
    ResourceStateTracker reachPartialTracker_;
    std::array<std::uint32_t, 2> reachTiles_{};
    NriOwnedTexture2D nearest_;
    ResourceStateTracker nearestTracker_;
    NriOwnedTexture2D scratch_;
    std::uint32_t scratchWidth_ = 0;
    std::uint32_t scratchHeight_ = 0;
    ResourceStateTracker scratchTracker_;
    NriEffectGraphTransientImageBinding output_;
    std::array<VkImage_T*, 2> inputs_{};
    std::array<std::uint32_t, 2> formats_{};
    bool barriersOwned_ = false;
    // The root constants of the last Execute, which the nearest-depth reduction of that frame reuses.
    Renderer::GtaoState executedState_{};
    EffectPassBarrierExecution lastExecution_;
    std::array<std::uint32_t, 2> multiscaleGroups_{};
    std::array<std::uint32_t, 2> resolveGroups_{};
    std::uint64_t rebuilds_ = 0;
};

}  // namespace Fast::Tavro
