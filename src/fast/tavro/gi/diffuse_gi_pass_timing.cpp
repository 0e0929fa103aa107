/*
 * Measures GPU time per kernel with timestamp queries kept in a ring of slots, so results are read
 * when a slot comes round again. BeginTiming collects the slot's earlier results, resets its
 * queries and writes the opening timestamp; FinishTiming stores the timestamp count and moves to
 * the next slot. A frame that never became active leaves the ring where it was.
 */
#include <array>

#include "fast/tavro/gi/diffuse_gi_pass.h"
#include "fast/tavro/gi/diffuse_gi_pass_impl.h"

namespace Fast::Renderer::DiffuseGi {

void DiffuseGiPass::Impl::BeginTiming(VkCommandBuffer cb) {
    timingActive = false;
    if (!kernelTiming || device.device == VK_NULL_HANDLE || !(limits.timestampPeriod > 0.0f)) return;
    const std::uint32_t slot = timingSlot;
    // A reference, so the pool created below lands in the slot's array entry and is reused on
    // later rounds.
    VkQueryPool& pool = queryPools[slot];
    if (pool == VK_NULL_HANDLE) {
        VkQueryPoolCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
        info.queryType = VK_QUERY_TYPE_TIMESTAMP;
        info.queryCount = kTimingQueries;
        if (vkCreateQueryPool(device.device, &info, nullptr, &pool) != VK_SUCCESS) {
            pool = VK_NULL_HANDLE;
            return;
        }
    }
    if (timingPending[slot]) {
        const std::uint32_t count = timestampCounts[slot];
        // One timestamp spans no interval, so fewer than two give no result.
        std::array<std::uint64_t, kTimingQueries> ticks{};
        // No wait: a frame the GPU has not finished is dropped rather than stalling the recording.
        if (count >= 2 && vkGetQueryPoolResults(device.device, pool, 0, count, sizeof(ticks), ticks.data(),
                                                sizeof(std::uint64_t), VK_QUERY_RESULT_64_BIT) == VK_SUCCESS) {
            PassKernelTimings t;
            // The period is in nanoseconds per tick: 500000 ticks at 2 ns make 1 ms.
            const double toMs = static_cast<double>(limits.timestampPeriod) * 0.000001;
            for (std::uint32_t i = 1; i < count; ++i) {
                // Timestamp i closes the interval opened by i - 1 and is charged to the kernel
                // stored at i. Repeated kernels add up, while an index outside the kernel range
                // counts only towards the total.
                const std::uint8_t kernel = timestampKernels[slot][i];
                if (kernel < kPassKernelCount)
                    t.kernelMilliseconds[kernel] += static_cast<double>(ticks[i] - ticks[i - 1]) * toMs;
            }
            t.totalMilliseconds = static_cast<double>(ticks[count - 1] - ticks[0]) * toMs;
            t.samples = lastTimings.samples + 1;
            t.valid = true;
            lastTimings = t;
        }
        timingPending[slot] = false;
    }
    // Vulkan requires a query to be reset before it is written again.
    vkCmdResetQueryPool(cb, pool, 0, kTimingQueries);
    vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, pool, 0);
    timestampKernels[slot][0] = 0;
    timestampIndex = 1;
    timingActive = true;
}

void DiffuseGiPass::Impl::FinishTiming() {
    if (!timingActive) return;
    timestampCounts[timingSlot] = timestampIndex;
    timingPending[timingSlot] = true;
    timingSlot = (timingSlot + 1) % kTimingSlots;
    timingActive = false;
}

// Vulkan requires submitted commands using a pool to have completed before it is destroyed.
// lastTimings is kept, so the latest measurement outlives the pools.
void DiffuseGiPass::Impl::DestroyTimingQueries() {
    for (VkQueryPool& pool : queryPools) {
        if (pool != VK_NULL_HANDLE && device.device != VK_NULL_HANDLE) vkDestroyQueryPool(device.device, pool, nullptr);
        pool = VK_NULL_HANDLE;
    }
    timestampCounts = {};
    timingPending = {};
    timingActive = false;
}

void DiffuseGiPass::SetKernelTiming(bool on) {
    Impl& p = *impl_;
    if (p.kernelTiming == on) return;
    p.kernelTiming = on;
    if (!on) p.DestroyTimingQueries();
}

}  // namespace Fast::Renderer::DiffuseGi
