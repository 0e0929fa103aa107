#pragma once

// The private state of DiffuseGiPass, shared by its configuration, recording and timing files.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/gi/diffuse_gi_pass.h"
#include "fast/tavro/gi/diffuse_gi_temporal_history.h"

namespace Fast::Renderer::DiffuseGi {

struct PassBufferEntry {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t requested = 0;
    std::uint64_t allocated = 0;
};

// The descriptor sets that bind one pair of output images. Index k reads as colour: 0 accumulated
// J and A, 1 filter ping, 2 filter pong (accumulated J and A when the filter buffers do not exist).
struct OutputVariant {
    PassOutputs outputs;
    std::array<VkDescriptorSet, 3> outputSets{};
    std::array<VkDescriptorSet, 3> upsampleSets{};  // null without a work scale
};

inline constexpr std::uint32_t kTimingSlots = 4;
inline constexpr std::uint32_t kTimingQueries = 32;

struct DiffuseGiPass::Impl {
    PassDevice device;  // the pipeline cache is not kept
    VkPhysicalDeviceLimits limits{};
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    std::shared_ptr<const DiffuseGiKernels> kernels;

    std::array<PassBufferEntry, kPassBufferCount> buffers{};
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VkDescriptorSet mainSet = VK_NULL_HANDLE;
    VkDescriptorSet packSet = VK_NULL_HANDLE;
    std::array<VkDescriptorSet, 2> temporalSets{};
    std::array<VkDescriptorSet, 3> filterSets{};
    std::vector<OutputVariant> outputVariants;
    std::uint32_t currentVariant = 0;

    VkImage placeholderImage = VK_NULL_HANDLE;
    VkDeviceMemory placeholderMemory = VK_NULL_HANDLE;
    VkImageView placeholderView = VK_NULL_HANDLE;
    bool placeholderReady = false;  // moved to the general layout

    bool initialized = false;
    bool configured = false;
    bool hasFrame = false;

    PassExtent extent = [] {
        PassExtent e;
        e.workScale = 1;
        return e;
    }();
    PassSettings settings;
    PassInputLayout inputLayout;
    PassResourcePlan resourcePlan;
    PassParameterLayout parameterLayout;

    TemporalHistoryState history;
    std::uint32_t historyIndex = 0;
    PassFramePlan lastFrame;
    PassFramePlan scratchFrame;  // planned into, then swapped with lastFrame on success

    PassStats stats;
    std::string reason = "not initialized";

    bool kernelTiming = false;
    bool timingActive = false;
    std::uint32_t timestampIndex = 0;
    std::uint32_t timingSlot = 0;
    std::array<VkQueryPool, kTimingSlots> queryPools{};
    std::array<std::array<std::uint8_t, kTimingQueries>, kTimingSlots> timestampKernels{};
    std::array<std::uint32_t, kTimingSlots> timestampCounts{};
    std::array<bool, kTimingSlots> timingPending{};
    PassKernelTimings lastTimings;

    ~Impl();

    bool Fail(std::string message);
    void Reset();
    bool InitializeWith(const PassDevice& target, std::shared_ptr<const DiffuseGiKernels> shared);
    bool KernelsReady() const { return kernels != nullptr && kernels->ready; }
    bool HasAccessibility() const;
    std::uint32_t Alignment() const;

    // Configuration (diffuse_gi_pass_resources_vk.cpp); these throw std::runtime_error on Vulkan failures.
    void CreateBuffer(std::uint32_t id, std::uint64_t bytes);
    void DestroyBuffer(std::uint32_t id);
    void CreatePlaceholderImage();
    void RebuildDescriptorSets();
    std::uint32_t AddVariant(const PassOutputs& outputs);
    int FindVariant(const PassOutputs& outputs) const;
    void ReleaseAll();

    // Recording (diffuse_gi_pass_recording.cpp).
    void Dispatch(VkCommandBuffer cb, PassKernel kernel, VkDescriptorSet set, const std::uint32_t* offset,
                  std::uint32_t width, std::uint32_t height, PassBarrierRecord& record);
    void MemoryBarrier(VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst, VkAccessFlags srcAccess,
                       VkAccessFlags dstAccess, PassBarrierRecord& record) const;
    void UploadIn(VkCommandBuffer cb, PassBarrierRecord& record) const;
    void UploadOut(VkCommandBuffer cb, PassBarrierRecord& record) const;
    void KernelBarrier(VkCommandBuffer cb, PassBarrierRecord& record) const;
    void RecordOutput(VkCommandBuffer cb, PassKernel kernel, VkDescriptorSet set, std::uint32_t offset,
                      PassImageState& illumination, PassImageState& accessibility, const PassOutputAccess& access,
                      PassBarrierRecord& record);
    void RecordFinalOutput(VkCommandBuffer cb, std::uint32_t filterLevels, PassImageState& illumination,
                           PassImageState& accessibility, const PassOutputAccess& access, PassBarrierRecord& record);
    bool CheckRecordable(VkCommandBuffer cb);

    // Timing (diffuse_gi_pass_timing.cpp).
    void BeginTiming(VkCommandBuffer cb);
    void FinishTiming();
    void DestroyTimingQueries();
};

// Test access to the private state.
DiffuseGiPass::Impl& PassInternals(DiffuseGiPass& pass);

// Vulkan failures inside the pass arrive as runtime errors "<operation> failed (VkResult n)".
void CheckPassResult(VkResult result, const char* operation);

}  // namespace Fast::Renderer::DiffuseGi
