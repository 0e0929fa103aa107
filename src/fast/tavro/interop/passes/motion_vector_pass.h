#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "fast/tavro/effects/depth/depth_convention.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/passes/post_effect_pass_frame.h"

namespace nri {
struct Buffer;
}  // namespace nri

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct TemporalViewState;

// The parameters of one frame's motion vectors, laid out as the program's std140 block.
struct MotionVectorState {
    float inverse_current_world_to_clip[16];
    float previous_world_to_clip[16];
    float eye[4];
    float forward[4];
    float depth_state[4];   // near, far, depth convention, history valid
    float jitter_state[4];  // current jitter UV, previous jitter UV
    std::uint32_t extent[4];  // width, height, orientation code, 0
};
static_assert(sizeof(MotionVectorState) == 208);

// False for a camera whose eye and target coincide: such a view has no direction to reproject along.
bool BuildMotionVectorState(const TemporalViewState& view, const Renderer3ds::PicaPerspectiveCameraState& camera,
                            DepthConvention convention, std::uint32_t width, std::uint32_t height,
                            std::optional<PicaSurfaceCoordinates> coordinates, MotionVectorState& out);

// Per-pixel motion vectors and the reactive mask, from scene depth, the material guide and the rigid-motion
// guide. Parameters travel in one persistently mapped uniform buffer per frame-slot parity.
class MotionVectorPass {
public:
    MotionVectorPass();
    ~MotionVectorPass();
    MotionVectorPass(const MotionVectorPass&) = delete;
    MotionVectorPass& operator=(const MotionVectorPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    // The inputs must have the outputs' extent. An unchanged configuration returns at once; a changed one
    // waits for recorded work and rewrites both sets.
    bool Configure(const NriEffectGraphTransientImageBinding& motion,
                   const NriEffectGraphTransientImageBinding& reactive, VkImage_T* depth, std::uint32_t depthFormat,
                   VkImage_T* materialGuide, std::uint32_t materialGuideFormat, VkImage_T* rigidGuide,
                   std::uint32_t rigidGuideFormat);
    // The command buffer is the frame slot's; the argument is not used.
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, const TemporalViewState& view,
                 const Renderer3ds::PicaPerspectiveCameraState& camera, DepthConvention convention,
                 const EffectPassBarrierPlan& plan, std::optional<PicaSurfaceCoordinates> coordinates);
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return ready_; }
    const std::string& UnavailableReason() const { return frame_.UnavailableReason(); }
    VkImage_T* OutputImage() const { return motion_.texture.image; }
    VkImageView_T* OutputView() const { return motion_.texture.sampledView; }
    VkImage_T* ReactiveImage() const { return reactive_.texture.image; }
    VkImageView_T* ReactiveView() const { return reactive_.texture.sampledView; }
    std::uint32_t Width() const { return motion_.width; }
    std::uint32_t Height() const { return motion_.height; }
    bool OutputsOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const { return frame_.BarriersOwnedByNri(); }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return frame_.LastBarrierExecution(); }
    // How often Configure rewrote the input and output ranges of the sets.
    std::uint64_t DescriptorRewrites() const { return descriptorRewrites_; }
    // The parameters the last successful execution wrote.
    const MotionVectorState& LastState() const { return lastState_; }

private:
    void DestroyObjects();

    PostEffectPassFrame frame_;
    std::array<nri::Buffer*, 2> uniforms_{};
    std::array<nri::Descriptor*, 2> uniformViews_{};
    std::array<void*, 2> mapped_{};
    nri::DescriptorPool* pool_ = nullptr;
    std::array<nri::DescriptorSet*, 2> sets_{};

    NriEffectGraphTransientImageBinding motion_;
    NriEffectGraphTransientImageBinding reactive_;
    std::array<VkImage_T*, 3> inputs_{};
    std::uint64_t descriptorRewrites_ = 0;
    MotionVectorState lastState_{};
    bool ready_ = false;
};

}  // namespace Fast::Tavro
