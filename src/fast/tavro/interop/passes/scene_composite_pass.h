#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "fast/tavro/effects/post/scene_composite_shader.h"
#include "fast/tavro/interop/passes/effect_transient_image_binding.h"
#include "fast/tavro/interop/passes/post_effect_pass_frame.h"
#include "fast/tavro/interop/passes/scene_composite_state.h"
#include "fast/tavro/interop/scene_color_encoding.h"

namespace Fast::Renderer3ds {
class PicaPreparationQueue;
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

struct ToonStyleSettings;

// The scene colour composed with ambient occlusion, reflections, global illumination and outlines, in
// one dispatch over twelve inputs. Descriptor sets come from blocks of 64 per frame-slot parity,
// recycled when the slot serves a new frame serial, so Configure never waits for recorded work.
class SceneCompositePass {
public:
    static constexpr std::uint32_t kSetsPerBlock = 64;

    SceneCompositePass();
    ~SceneCompositePass();
    SceneCompositePass(const SceneCompositePass&) = delete;
    SceneCompositePass& operator=(const SceneCompositePass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    bool Configure(const NriEffectGraphTransientImageBinding& output);
    // The pairs are image and VkFormat of: scene colour, AO visibility, filtered reflection, material
    // guide, normal guide, transparent depth guide, ambient guide, depth guide, fog guide, outline
    // geometry guide, diffuse illumination, diffuse albedo guide. Each has the output's extent.
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                 VkImage_T* sceneColor, std::uint32_t sceneColorFormat, VkImage_T* ambientOcclusion,
                 std::uint32_t ambientOcclusionFormat, VkImage_T* reflection, std::uint32_t reflectionFormat,
                 VkImage_T* materialGuide, std::uint32_t materialGuideFormat, VkImage_T* image5, std::uint32_t format5,
                 VkImage_T* image6, std::uint32_t format6, VkImage_T* image7, std::uint32_t format7, VkImage_T* image8,
                 std::uint32_t format8, VkImage_T* image9, std::uint32_t format9, VkImage_T* image10,
                 std::uint32_t format10, VkImage_T* image11, std::uint32_t format11, VkImage_T* image12,
                 std::uint32_t format12, bool globalIllumination, float diffuseIntensity, bool ambientOcclusionEnabled,
                 std::uint32_t ambientOcclusionDebugView, bool reflections, float reflectionStrength,
                 std::uint32_t reflectionDebugView, bool outline, const ToonStyleSettings& toon,
                 SceneColorEncoding encoding, const EffectPassBarrierPlan& plan);
    // The descriptor blocks stay.
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return frame_.Available(); }
    const std::string& UnavailableReason() const { return frame_.UnavailableReason(); }
    VkImage_T* OutputImage() const { return frame_.OutputImage(); }
    VkImageView_T* OutputView() const { return frame_.OutputView(); }
    SceneColorEncoding OutputEncoding() const { return encoding_; }
    std::uint32_t MipCount() const { return frame_.OutputImage() != nullptr ? 1u : 0u; }
    bool OutputOwnedByNri() const { return frame_.OutputOwnedByNri(); }
    bool ComputeOwnedByNri() const { return frame_.ComputeOwnedByNri(); }
    bool BarriersOwnedByNri() const { return frame_.BarriersOwnedByNri(); }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return frame_.LastBarrierExecution(); }
    // The program for `switches` made on the queue for later frames, while the frames go on with the
    // programs they have; true once it is ready or cannot be made. One program is made at a time.
    bool Prepare(SceneCompositeProgramSwitches switches, Renderer3ds::PicaPreparationQueue& queue);
    // Whether no program is being made in the background any more; `wait` waits for one that is.
    // Shutdown waits for it itself.
    bool PreparationDone(bool wait);

    // Blocks of the frame-slot parity, for diagnostics and tests.
    std::size_t DescriptorBlockCount(std::uint32_t parity) const { return frames_[parity & 1u].blocks.size(); }

private:
    struct DescriptorBlock {
        nri::DescriptorPool* pool = nullptr;
        std::array<nri::DescriptorSet*, kSetsPerBlock> sets{};
    };
    struct FrameDescriptors {
        std::vector<DescriptorBlock> blocks;
        std::uint64_t serial = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t used = 0;
    };

    struct Background;

    bool AddDescriptorPool(FrameDescriptors& frame);
    // Takes a finished background program in, waiting for it with `wait`; true when none is left.
    bool TakeBackground(bool wait);
    void DestroyBlocks();
    void DestroyPrograms();
    // The program specialised for the push block's switches, compiled on first use; null (the general
    // program then runs) when it cannot be made.
    const nri::Pipeline* ProgramFor(const CompositeState& state);

    PostEffectPassFrame frame_;
    std::array<nri::Pipeline*, SceneCompositeProgramSwitches::kCount> programs_{};
    std::array<bool, SceneCompositeProgramSwitches::kCount> programsFailed_{};
    std::array<FrameDescriptors, 2> frames_{};
    SceneColorEncoding encoding_{};
    std::unique_ptr<Background> background_;
};

}  // namespace Fast::Tavro
