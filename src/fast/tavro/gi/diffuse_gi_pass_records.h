#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>

#include "fast/tavro/gi/kernels/diffuse_gi_pass_kernel.h"

namespace Fast::Renderer::DiffuseGi {

// The caller's J and A images; the accessibility image may be null (A is then not written).
struct PassOutputs {
    VkImage illuminationImage = VK_NULL_HANDLE;
    VkImageView illuminationView = VK_NULL_HANDLE;
    std::uint32_t illuminationFormat = 0;  // VkFormat
    std::uint32_t illuminationWidth = 0;
    std::uint32_t illuminationHeight = 0;
    VkImage accessibilityImage = VK_NULL_HANDLE;
    VkImageView accessibilityView = VK_NULL_HANDLE;
    std::uint32_t accessibilityFormat = 0;
    std::uint32_t accessibilityWidth = 0;
    std::uint32_t accessibilityHeight = 0;
};

struct PassStats {
    std::uint64_t configures = 0;
    std::uint64_t reallocations = 0;
    std::uint64_t executes = 0;
    std::uint64_t republishes = 0;
    std::uint64_t clears = 0;
    std::uint64_t failures = 0;
    std::uint64_t historyResets = 0;
    std::array<std::uint64_t, 8> resetReasons{};  // one per bit of the reset flags
    std::uint64_t historyResetRequests = 0;
    std::uint64_t screenInvalidations = 0;
    std::uint32_t lastResetFlags = 0;
    std::uint64_t bufferBytes = 0;     // requested sizes of all buffers
    std::uint64_t allocatedBytes = 0;  // their allocations
    std::uint32_t readyPipelines = 0;
    std::uint32_t outputVariants = 0;
};

struct PassBufferRef {
    VkBuffer buffer = VK_NULL_HANDLE;
    std::uint64_t bytes = 0;  // requested size
};

// The caller's record of one output image's current state.
struct PassImageState {
    std::uint32_t layout = 0;  // VkImageLayout
    std::uint32_t stage = 0;   // VkPipelineStageFlags; 0 means top of pipe
    std::uint32_t access = 0;  // VkAccessFlags
};

// How the outputs must be left; a stage of 0 means bottom of pipe.
struct PassOutputAccess {
    std::uint32_t illuminationLayout = VK_IMAGE_LAYOUT_GENERAL;
    std::uint32_t illuminationStage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    std::uint32_t illuminationAccess = VK_ACCESS_SHADER_WRITE_BIT;
    std::uint32_t accessibilityLayout = VK_IMAGE_LAYOUT_GENERAL;
    std::uint32_t accessibilityStage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    std::uint32_t accessibilityAccess = VK_ACCESS_SHADER_WRITE_BIT;
    bool callerTransitions = false;  // the caller transitions the images; the pass records no image barrier
};

// What one recording call recorded.
struct PassBarrierRecord {
    std::uint32_t imageTransitions = 0;  // 2 per output image handled
    std::uint32_t imageBarriers = 0;
    std::uint32_t elidedBarriers = 0;  // releases that needed no barrier
    std::uint32_t passBarriers = 0;    // memory barriers and the placeholder's layout barrier
    std::uint32_t dispatches = 0;
};

// The last completed GPU measurement; kernels run several times a frame are summed.
struct PassKernelTimings {
    std::array<double, kPassKernelCount> kernelMilliseconds{};
    double totalMilliseconds = 0.0;
    std::uint64_t samples = 0;
    bool valid = false;
};

}  // namespace Fast::Renderer::DiffuseGi
