#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/interop/nri_interop_types.h"
#include "fast/tavro/interop/passes/post_effect_pass_frame.h"
#include "fast/tavro/interop/resource_state.h"
#include "fast/tavro/interop/scene_color_encoding.h"

namespace Fast::Tavro {

// Temporal anti-aliasing with two history images of its own: each frame writes one (chosen by the
// frame number's parity) and reads the other as the previous frame's result.
class TemporalAaPass {
public:
    TemporalAaPass();
    ~TemporalAaPass();
    TemporalAaPass(const TemporalAaPass&) = delete;
    TemporalAaPass& operator=(const TemporalAaPass&) = delete;

    bool Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device, NriInteropContext& context);
    // The extent of the colour input and of the history; an unchanged extent keeps the history.
    bool Configure(std::uint32_t width, std::uint32_t height);
    // motionCorrection is added to every motion read (UV): the current minus the previous jitter takes the
    // jitter difference out of the motion. The command buffer is the frame slot's; the argument is not used. History is read only when it was
    // written at frameNumber - 1, so a skipped frame never reprojects an older picture.
    bool Execute(VkCommandBuffer_T* commandBuffer, std::uint32_t frameSlot, std::uint64_t frameNumber, VkImage_T* color,
                 std::uint32_t colorFormat, VkImage_T* motion, std::uint32_t motionFormat, std::uint32_t motionWidth,
                 std::uint32_t motionHeight, bool historyAllowed, float historyWeight, float clampExpansion,
                 float sharpness, SceneColorEncoding encoding, const EffectPassBarrierPlan& plan,
                 const std::array<float, 2>& motionCorrection = {});
    void ResetHistory();
    void InvalidateScreenResources();
    void Shutdown();

    bool Available() const { return frame_.Available(); }
    const std::string& UnavailableReason() const { return frame_.UnavailableReason(); }
    VkImage_T* OutputImage() const;
    VkImageView_T* OutputView() const;
    SceneColorEncoding OutputEncoding() const { return encoding_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    bool HistoryUsedLastExecute() const { return historyUsed_; }
    bool HistoryOwnedByNri() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const { return frame_.BarriersOwnedByNri(); }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return frame_.LastBarrierExecution(); }

private:
    struct SetBlock {
        nri::DescriptorPool* pool = nullptr;
        nri::DescriptorSet* set = nullptr;
    };
    nri::DescriptorSet* SetFor(std::uint32_t frameSlot, nri::DescriptorPool*& pool);
    bool CreateSets(std::uint32_t count, nri::DescriptorPool*& pool, nri::DescriptorSet** sets);

    PostEffectPassFrame frame_;
    std::array<NriOwnedTexture2D, 2> history_{};
    std::array<bool, 2> valid_{};
    std::array<std::uint64_t, 2> writtenAt_{};
    int lastWritten_ = -1;
    bool historyUsed_ = false;
    SceneColorEncoding encoding_{};
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    nri::DescriptorPool* pool_ = nullptr;
    std::array<nri::DescriptorSet*, 2> sets_{};
    // A set bound in an open recording is never rewritten: further executions in that recording of a
    // slot take sets of their own.
    std::array<std::vector<SetBlock>, 2> extraSets_;
    std::array<std::uint64_t, 2> setSerials_{};
    std::array<std::uint32_t, 2> setsUsed_{};
    ResourceStateTracker tracker_;
};

}  // namespace Fast::Tavro
