/*
 * Times GPU work with Vulkan timestamp queries and turns the ticks into per-frame records and
 * optional stderr reports. BeginFrame reads what the slot's previous frame left in the pools,
 * resets the slot's queries and opens the frame scope; passes then record scopes and marks, and
 * EndFrame closes what is still open and flags the slot as readable. The slot's frame plan decides
 * which timestamps are written and later read. Timeline marks use a second pool and are summed
 * over many frames, while the gap trace compares one frame's start with the end of the frame read
 * before it.
 */
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace Fast {
namespace {

using Tavro::GpuProfileScope;
using Tavro::kGpuProfileQueriesPerSlot;
using Tavro::kGpuProfileScopeCount;

// Must match the size of slots_, because Accepts and WriteMark check against this constant before
// slots_ is indexed.
constexpr std::uint32_t kSlotCount = 2;
constexpr std::uint32_t kTimelineReportFrames = 300;
// The gap report spells its frame count and the 16.7 ms budget as literal text, so a change here
// or to kFrameBudgetMs needs the same change in that format string.
constexpr std::uint32_t kGapWindowFrames = 60;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// The timings member of each scope, in scope order.
constexpr std::array<std::optional<double> TavroVulkanGpuTimings::*, kGpuProfileScopeCount> kTimingMembers = {
    &TavroVulkanGpuTimings::frame_ms,
    &TavroVulkanGpuTimings::native_pica_ms,
    &TavroVulkanGpuTimings::toon_raster_ms,
    &TavroVulkanGpuTimings::grass_ms,
    &TavroVulkanGpuTimings::ambient_occlusion_ms,
    &TavroVulkanGpuTimings::depth_preparation_ms,
    &TavroVulkanGpuTimings::reflection_ms,
    &TavroVulkanGpuTimings::motion_vectors_ms,
    &TavroVulkanGpuTimings::scene_composite_ms,
    &TavroVulkanGpuTimings::anti_aliasing_ms,
    &TavroVulkanGpuTimings::upscaler_ms,
    &TavroVulkanGpuTimings::display_transfer_ms,
    &TavroVulkanGpuTimings::scanout_ms,
    &TavroVulkanGpuTimings::overlay_ms,
    &TavroVulkanGpuTimings::global_illumination_ms,
    &TavroVulkanGpuTimings::grass_compaction_ms,
    &TavroVulkanGpuTimings::grass_blades_ms,
    &TavroVulkanGpuTimings::grass_shadows_ms,
    &TavroVulkanGpuTimings::grass_lighting_ms,
};

// Exactly "1" turns a trace on.
bool SwitchOn(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Reads two neighbouring queries, so a scope's end query must directly follow its begin query.
// Without a wait flag, Vulkan answers VK_NOT_READY when either is unavailable, which comes back as
// false instead of blocking.
bool ReadPair(VkDevice device, VkQueryPool pool, std::uint32_t first, std::uint64_t (&values)[2]) {
    return vkGetQueryPoolResults(device, pool, first, 2, sizeof(values), values, sizeof(std::uint64_t),
                                 VK_QUERY_RESULT_64_BIT) == VK_SUCCESS;
}

}  // namespace

void TavroVulkanGpuProfiler::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                        std::uint32_t queueFamilyIndex, bool enabled) {
    // Releases pools from an earlier call first; their handles would otherwise be overwritten and
    // leaked. It also means that each early return below leaves the profiler disabled.
    Shutdown();
    const bool timeline = SwitchOn("CORVANE_GPU_TIMELINE");
    const bool gapTrace = SwitchOn("CORVANE_GPU_GAP_TRACE");
    if (!(enabled || timeline || gapTrace)) return;
    if (physicalDevice == VK_NULL_HANDLE || device == VK_NULL_HANDLE) return;

    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physicalDevice, &properties);
    std::uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    if (queueFamilyIndex >= familyCount) return;
    const std::uint32_t validBits = families[queueFamilyIndex].timestampValidBits;
    // Zero valid bits means that the queue family has no timestamp support, and without a positive
    // period ticks cannot be converted to time.
    if (validBits == 0 || !(properties.limits.timestampPeriod > 0.0f)) return;

    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = kSlotCount * kGpuProfileQueriesPerSlot;
    VkQueryPool pool = VK_NULL_HANDLE;
    if (vkCreateQueryPool(device, &info, nullptr, &pool) != VK_SUCCESS) return;
    // Storing this handle is what makes Enabled() true, so it happens only once creation has
    // succeeded.
    scopePool_ = pool;
    device_ = device;
    timestampPeriod_ = static_cast<double>(properties.limits.timestampPeriod);
    // Bits above the valid count are undefined; masking keeps differences right on narrow counters.
    timestampMask_ = validBits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << validBits) - 1;
    gapTrace_ = gapTrace;

    if (timeline) {
        info.queryCount = kSlotCount * kGpuTimelineMarksPerSlot;
        VkQueryPool timelinePool = VK_NULL_HANDLE;
        // If this pool cannot be created, only the timeline stays off; scope timings keep working.
        if (vkCreateQueryPool(device, &info, nullptr, &timelinePool) == VK_SUCCESS) timelinePool_ = timelinePool;
    }
}

void TavroVulkanGpuProfiler::Shutdown() {
    if (device_ != VK_NULL_HANDLE) {
        if (scopePool_ != VK_NULL_HANDLE) vkDestroyQueryPool(device_, scopePool_, nullptr);
        if (timelinePool_ != VK_NULL_HANDLE) vkDestroyQueryPool(device_, timelinePool_, nullptr);
    }
    scopePool_ = VK_NULL_HANDLE;
    timelinePool_ = VK_NULL_HANDLE;
    device_ = VK_NULL_HANDLE;
    timestampPeriod_ = 0.0;
    timestampMask_ = 0;
    // Forgets what the slots recorded, so a later BeginFrame does not try to read queries that
    // were never written in a new pool.
    for (Slot& slot : slots_) {
        slot.plan.Reset();
        slot.readable = false;
        slot.marks.clear();
    }
    totals_.clear();
    timelineFrames_ = 0;
}

bool TavroVulkanGpuProfiler::Accepts(std::uint32_t slot, VkCommandBuffer cmd) const {
    return Enabled() && cmd != VK_NULL_HANDLE && slot < kSlotCount;
}

std::uint32_t TavroVulkanGpuProfiler::Query(std::uint32_t slot, GpuProfileScope scope, bool end) const {
    const auto [begin, finish] = Tavro::GpuProfileQueries(scope);
    return kGpuProfileQueriesPerSlot * slot + (end ? finish : begin);
}

// The period is in nanoseconds per tick, so 3,000,000 ticks at a period of 1.0 give 3.0 ms. An end
// below the begin, as after a counter wrap, gives no value, since the unsigned subtraction would
// produce a huge one.
std::optional<double> TavroVulkanGpuProfiler::Duration(std::uint64_t begin, std::uint64_t end) const {
    begin &= timestampMask_;
    end &= timestampMask_;
    if (end < begin) return std::nullopt;
    return static_cast<double>(end - begin) * timestampPeriod_ / 1'000'000.0;
}

std::optional<double> TavroVulkanGpuProfiler::ReadMilliseconds(std::uint32_t slot, GpuProfileScope scope) const {
    if (!Enabled() || slot >= kSlotCount) return std::nullopt;
    std::uint64_t values[2] = {};
    if (!ReadPair(device_, scopePool_, Query(slot, scope, false), values)) return std::nullopt;
    return Duration(values[0], values[1]);
}

// Does no checks of its own: the caller must have passed Accepts and had the plan agree. The begin
// is taken at the top of the pipe and the end at the bottom, so the pair spans the commands
// between them.
void TavroVulkanGpuProfiler::WriteScopeTimestamp(std::uint32_t slot, GpuProfileScope scope, bool end,
                                                 VkCommandBuffer cmd) {
    vkCmdWriteTimestamp(cmd, end ? VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                        scopePool_, Query(slot, scope, end));
}

std::optional<TavroVulkanGpuTimings> TavroVulkanGpuProfiler::BeginFrame(std::uint32_t slot, std::uint64_t,
                                                                        VkCommandBuffer cmd) {
    if (!Accepts(slot, cmd)) return std::nullopt;
    Slot& state = slots_[slot];
    std::optional<TavroVulkanGpuTimings> record;
    // Reading must come before the resets below, because the plan and the marks say which queries
    // hold results and what they belong to.
    if (state.readable) {
        TavroVulkanGpuTimings timings;
        bool any = false;
        for (std::uint32_t index = 0; index < kGpuProfileScopeCount; ++index) {
            const auto scope = static_cast<GpuProfileScope>(index);
            // Skips scopes without a complete pair; their members stay empty instead of becoming
            // zero.
            if (!state.plan.Written(scope)) continue;
            const std::optional<double> ms = ReadMilliseconds(slot, scope);
            if (!ms) continue;
            timings.*kTimingMembers[index] = *ms;
            any = true;
        }
        if (any) record = timings;
        if (gapTrace_ && state.plan.Written(GpuProfileScope::Frame)) TraceFrameGap(slot);
        if (TimelineEnabled()) ReadTimeline(slot);
    }

    state.plan.Reset();
    state.readable = false;
    state.marks.clear();
    // A query must be reset before it is written again. Only this slot's range is reset, as the
    // other slot's frame may still be waiting to be read.
    vkCmdResetQueryPool(cmd, scopePool_, kGpuProfileQueriesPerSlot * slot, kGpuProfileQueriesPerSlot);
    if (TimelineEnabled()) {
        vkCmdResetQueryPool(cmd, timelinePool_, kGpuTimelineMarksPerSlot * slot, kGpuTimelineMarksPerSlot);
        Mark(slot, "frame", cmd);
    }
    // The frame scope opens after the resets, so its timestamp lands in a fresh query.
    state.plan.Begin(GpuProfileScope::Frame);
    WriteScopeTimestamp(slot, GpuProfileScope::Frame, false, cmd);
    return record;
}

void TavroVulkanGpuProfiler::EndFrame(std::uint32_t slot, VkCommandBuffer cmd) {
    if (!Accepts(slot, cmd)) return;
    Slot& state = slots_[slot];
    // Starts at 1 because scope 0 is the frame itself, which has to close last to enclose the
    // scopes ended here.
    for (std::uint32_t index = 1; index < kGpuProfileScopeCount; ++index) {
        const auto scope = static_cast<GpuProfileScope>(index);
        if (!state.plan.Open(scope)) continue;
        Mark(slot, Tavro::kScopeEndLabels[index], cmd);
        state.plan.End(scope);
        WriteScopeTimestamp(slot, scope, true, cmd);
    }
    // Gives the preceding mark an end point; a mark's interval can only be measured against a
    // neighbour.
    Mark(slot, "after frame", cmd);
    if (state.plan.End(GpuProfileScope::Frame)) WriteScopeTimestamp(slot, GpuProfileScope::Frame, true, cmd);
    // Without both frame timestamps the slot stays unreadable, and the next BeginFrame returns no
    // record for it.
    state.readable = state.plan.Written(GpuProfileScope::Frame);
}

void TavroVulkanGpuProfiler::RecordScope(std::uint32_t slot, GpuProfileScope scope, bool end, VkCommandBuffer cmd) {
    const auto index = static_cast<std::uint32_t>(scope);
    if (index >= kGpuProfileScopeCount) return;
    // The mark is written whether or not the plan accepts the scope, so the timeline can show
    // begins and ends that produce no scope timestamp.
    Mark(slot, end ? Tavro::kScopeEndLabels[index] : Tavro::kScopeBeginLabels[index], cmd);
    if (!Accepts(slot, cmd)) return;
    // The plan's answer gates the write, which keeps the queries in step with what Written reports
    // at read-back.
    if (end ? slots_[slot].plan.End(scope) : slots_[slot].plan.Begin(scope)) WriteScopeTimestamp(slot, scope, end, cmd);
}

void TavroVulkanGpuProfiler::MarkCompleted(std::uint32_t slot, const char* label, VkCommandBuffer cmd) {
    WriteMark(slot, TimelineMark{label, true}, cmd);
}

void TavroVulkanGpuProfiler::MarkNamed(std::uint32_t slot, const std::string& label, VkCommandBuffer cmd) {
    if (!TimelineEnabled()) return;
    // Set nodes do not move on later inserts, so this pointer stays valid until read-back.
    // Repeated labels share one entry, but entries are not removed when a frame ends.
    const std::string& interned = *internedLabels_.insert(label).first;
    WriteMark(slot, TimelineMark{interned.c_str(), false}, cmd);
}

void TavroVulkanGpuProfiler::WriteMark(std::uint32_t slot, TimelineMark mark, VkCommandBuffer cmd) {
    if (mark.name == nullptr || cmd == VK_NULL_HANDLE || slot >= kSlotCount || !TimelineEnabled()) return;
    std::vector<TimelineMark>& marks = slots_[slot].marks;
    // Marks past the slot's 1024 queries are dropped; writing them would run into the next slot's
    // range or past the pool.
    if (marks.size() >= kGpuTimelineMarksPerSlot) return;
    // The query index follows the mark's position in the list, so mark 5 of slot 1 uses query 1024
    // + 5 = 1029. The push must come after the write to keep the two aligned.
    vkCmdWriteTimestamp(cmd, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, timelinePool_,
                        kGpuTimelineMarksPerSlot * slot + static_cast<std::uint32_t>(marks.size()));
    marks.push_back(mark);
}

void TavroVulkanGpuProfiler::ReadTimeline(std::uint32_t slot) {
    const std::vector<TimelineMark>& marks = slots_[slot].marks;
    const auto n = static_cast<std::uint32_t>(marks.size());
    // One mark alone encloses no interval.
    if (n < 2) return;
    if (n == kGpuTimelineMarksPerSlot) ++overflowFrames_;
    std::array<std::uint64_t, kGpuTimelineMarksPerSlot> ticks{};
    // If any mark is still unavailable the whole frame is left out, and it does not count towards
    // the averages either.
    if (vkGetQueryPoolResults(device_, timelinePool_, kGpuTimelineMarksPerSlot * slot, n,
                              n * sizeof(std::uint64_t), ticks.data(), sizeof(std::uint64_t),
                              VK_QUERY_RESULT_64_BIT) != VK_SUCCESS) {
        return;
    }
    for (std::uint32_t j = 1; j < n; ++j) {
        const std::optional<double> ms = Duration(ticks[j - 1], ticks[j]);
        if (!ms) continue;
        // An interval normally belongs to the mark that opens it. With marks A, B and a completed
        // C, the time from A to B goes to A, but the time from B to C goes to C.
        const char* label = marks[j].completed ? marks[j].name : marks[j - 1].name;
        // Keyed by text, not by pointer, so equal labels from different sources add up in one
        // total.
        TimelineTotal& total = totals_[label];
        total.milliseconds += *ms;
        ++total.count;
    }
    if (++timelineFrames_ == kTimelineReportFrames) ReportTimeline();
}

void TavroVulkanGpuProfiler::ReportTimeline() {
    if (timelineFrames_ == 0) return;
    const double frames = static_cast<double>(timelineFrames_);
    std::vector<std::pair<double, const std::string*>> averages;
    averages.reserve(totals_.size());
    double total = 0.0;
    for (const auto& [label, sum] : totals_) {
        averages.emplace_back(sum.milliseconds / frames, &label);
        total += sum.milliseconds / frames;
    }
    // Largest average first; equal averages keep the map's alphabetical order.
    std::stable_sort(averages.begin(), averages.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::fprintf(stderr, "[gpu-timeline] frames=%u total_ms=%.3f overflow_frames=%u\n", timelineFrames_, total,
                 overflowFrames_);
    for (const auto& [average, label] : averages) {
        // The x figure is intervals per frame: 600 intervals over 300 frames print as x2.0.
        std::fprintf(stderr, "[gpu-timeline] %8.3f ms  x%.1f  %s\n", average,
                     static_cast<double>(totals_[*label].count) / frames, label->c_str());
    }
    // Cleared only after printing, because averages points at the keys held in this map.
    totals_.clear();
    timelineFrames_ = 0;
    overflowFrames_ = 0;
}

void TavroVulkanGpuProfiler::TraceFrameGap(std::uint32_t slot) {
    std::uint64_t values[2] = {};
    if (!ReadPair(device_, scopePool_, Query(slot, GpuProfileScope::Frame, false), values)) return;
    const std::uint64_t begin = values[0] & timestampMask_;
    const std::uint64_t end = values[1] & timestampMask_;
    if (end < begin) return;
    const double toMs = timestampPeriod_ / 1'000'000.0;
    // The first frame has no predecessor and only sets lastFrameEnd_. After that, a previous end
    // at 10 ms and a frame from 12 to 20 ms give 2 ms idle and 8 ms busy. A frame that starts
    // before the previous end adds to neither sum.
    if (lastFrameEnd_ != 0 && begin >= lastFrameEnd_) {
        const double busy = static_cast<double>(end - begin) * toMs;
        const double idle = static_cast<double>(begin - lastFrameEnd_) * toMs;
        busySum_ += busy;
        idleSum_ += idle;
        maxBusy_ = std::max(maxBusy_, busy);
        if (busy > kFrameBudgetMs) ++overBudget_;
        if (++windowFrames_ == kGapWindowFrames) {
            std::fprintf(stderr, "[gpu-gap] frames=60 busy_ms=%.3f idle_ms=%.3f max_busy_ms=%.3f over_16_7=%u\n",
                         busySum_ / kGapWindowFrames, idleSum_ / kGapWindowFrames, maxBusy_, overBudget_);
            busySum_ = 0.0;
            idleSum_ = 0.0;
            maxBusy_ = 0.0;
            overBudget_ = 0;
            windowFrames_ = 0;
        }
    }
    // Updated even when the frame was not counted, so the next gap is measured from the latest end
    // that was read.
    lastFrameEnd_ = end;
}

}  // namespace Fast
