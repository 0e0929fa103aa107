#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fast/tavro/diagnostics/gpu_profile_frame_plan.h"
#include "fast/tavro/diagnostics/gpu_profile_scope.h"

namespace Fast {

// GPU times of one frame in milliseconds, one per profile scope (grass sub-stages after grass, global
// illumination after reflection).
struct TavroVulkanGpuTimings {
    std::optional<double> frame_ms;
    std::optional<double> native_pica_ms;
    std::optional<double> toon_raster_ms;
    std::optional<double> grass_ms;
    std::optional<double> grass_compaction_ms;
    std::optional<double> grass_blades_ms;
    std::optional<double> grass_shadows_ms;
    std::optional<double> grass_lighting_ms;
    std::optional<double> ambient_occlusion_ms;
    std::optional<double> depth_preparation_ms;
    std::optional<double> reflection_ms;
    std::optional<double> global_illumination_ms;
    std::optional<double> motion_vectors_ms;
    std::optional<double> scene_composite_ms;
    std::optional<double> anti_aliasing_ms;
    std::optional<double> upscaler_ms;
    std::optional<double> display_transfer_ms;
    std::optional<double> scanout_ms;
    std::optional<double> overlay_ms;
};

inline constexpr std::uint32_t kGpuTimelineMarksPerSlot = 1024;

// The optional GPU timer of the Vulkan renderer: timestamp pairs per profile scope in two frame slots,
// read back when a slot is begun again (after the caller waited for its fence), plus the opt-in
// timeline ("CORVANE_GPU_TIMELINE") and frame-gap ("CORVANE_GPU_GAP_TRACE") reports on standard error.
// Every operation that takes a command buffer is a no-op while disabled, for a null buffer or a slot
// above 1. Never waits on the GPU. One thread only.
class TavroVulkanGpuProfiler {
public:
    // A timeline mark. `name` is not owned: it must outlive the slot's read-back (literals, the scope
    // label tables, or interned labels).
    struct TimelineMark {
        const char* name = nullptr;
        bool completed = false;  // names the work before the mark instead of after it
    };
    struct TimelineTotal {
        double milliseconds = 0.0;
        std::uint64_t count = 0;
    };

    TavroVulkanGpuProfiler() = default;
    TavroVulkanGpuProfiler(const TavroVulkanGpuProfiler&) = delete;
    TavroVulkanGpuProfiler& operator=(const TavroVulkanGpuProfiler&) = delete;

    // `enabled`: the caller wants the per-frame timings; the two trace switches turn it on as well.
    void Initialize(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t queueFamilyIndex, bool enabled);
    // Releases the pools; call after the device is idle.
    void Shutdown();

    // The timings of the frame previously recorded in the slot, if any were read.
    std::optional<TavroVulkanGpuTimings> BeginFrame(std::uint32_t slot, std::uint64_t frame, VkCommandBuffer cmd);
    void EndFrame(std::uint32_t slot, VkCommandBuffer cmd);
    // Inline: every pass marks its scopes, and with the profiler off each call must cost a flag test.
    void BeginScope(std::uint32_t slot, Tavro::GpuProfileScope scope, VkCommandBuffer cmd) {
        if (Enabled() || TimelineEnabled()) RecordScope(slot, scope, false, cmd);
    }
    void EndScope(std::uint32_t slot, Tavro::GpuProfileScope scope, VkCommandBuffer cmd) {
        if (Enabled() || TimelineEnabled()) RecordScope(slot, scope, true, cmd);
    }
    void Mark(std::uint32_t slot, const char* label, VkCommandBuffer cmd) {
        if (TimelineEnabled()) WriteMark(slot, TimelineMark{label, false}, cmd);
    }
    void MarkCompleted(std::uint32_t slot, const char* label, VkCommandBuffer cmd);
    // Interns the text first, so a temporary string may be passed.
    void MarkNamed(std::uint32_t slot, const std::string& label, VkCommandBuffer cmd);
    void WriteMark(std::uint32_t slot, TimelineMark mark, VkCommandBuffer cmd);

    // Scope pool index of the scope's begin or end timestamp in the slot. No range check.
    std::uint32_t Query(std::uint32_t slot, Tavro::GpuProfileScope scope, bool end) const;
    // The scope's duration as the pool holds it now; none while disabled or not available.
    std::optional<double> ReadMilliseconds(std::uint32_t slot, Tavro::GpuProfileScope scope) const;

    // The timeline marks written into the slot since it was last begun; none for a slot above 1.
    std::span<const TimelineMark> TimelineMarks(std::uint32_t slot) const {
        if (slot >= slots_.size()) return {};
        return slots_[slot].marks;
    }

    bool Enabled() const { return scopePool_ != VK_NULL_HANDLE; }
    bool TimelineEnabled() const { return timelinePool_ != VK_NULL_HANDLE; }

private:
    struct Slot {
        Tavro::GpuProfileFramePlan plan;
        bool readable = false;
        std::vector<TimelineMark> marks;
    };

    bool Accepts(std::uint32_t slot, VkCommandBuffer cmd) const;
    void RecordScope(std::uint32_t slot, Tavro::GpuProfileScope scope, bool end, VkCommandBuffer cmd);
    void WriteScopeTimestamp(std::uint32_t slot, Tavro::GpuProfileScope scope, bool end, VkCommandBuffer cmd);
    void TraceFrameGap(std::uint32_t slot);
    void ReadTimeline(std::uint32_t slot);
    void ReportTimeline();
    // Ticks to milliseconds, after masking both to the valid bits.
    std::optional<double> Duration(std::uint64_t begin, std::uint64_t end) const;

    VkDevice device_ = VK_NULL_HANDLE;
    VkQueryPool scopePool_ = VK_NULL_HANDLE;
    double timestampPeriod_ = 0.0;
    std::uint64_t timestampMask_ = 0;
    std::array<Slot, 2> slots_{};
    bool gapTrace_ = false;
    std::uint64_t lastFrameEnd_ = 0;
    double busySum_ = 0.0;
    double idleSum_ = 0.0;
    std::uint32_t windowFrames_ = 0;
    double maxBusy_ = 0.0;
    std::uint32_t overBudget_ = 0;
    VkQueryPool timelinePool_ = VK_NULL_HANDLE;
    std::map<std::string, TimelineTotal> totals_;
    std::set<std::string> internedLabels_;
    std::uint32_t timelineFrames_ = 0;
    std::uint32_t overflowFrames_ = 0;
};

}  // namespace Fast
