/*
 * Records the three compute dispatches that pick visible grass anchors and write indirect draw
 * commands for them. Record lays the clusters out in groups of 256, uploads them when they
 * changed, fills the source table and push constants, then records count, scan and scatter with
 * the barriers around them. It ends with a copy of the results to host memory, which ReadBack
 * later decodes. Per-frame buffers exist twice and are chosen by the lowest bit of the frame
 * index, while the cluster and working buffers are shared by both parities. The caller must
 * therefore know that the GPU has finished the previous frame of a parity before recording or
 * reading that parity again.
 */
#include "fast/tavro/grass/grass_gpu_selector.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "fast/tavro/grass/grass_frustum.h"
#include "fast/tavro/grass/grass_gpu_buffer.h"
#include "fast/tavro/grass/grass_gpu_compute_layout.h"
#include "fast/tavro/grass/grass_gpu_pass_device.h"

namespace Fast::Tavro {
namespace {

// Header and source sizes in words; they must equal HEADER_WORDS and SOURCE_WORDS in the shader,
// which finds source s at word 64 + 32 * s.
constexpr std::uint32_t kHeaderWords = 64;
constexpr std::uint32_t kSourceWords = 32;
// Equals the shader's local_size_x, so one work group covers one group of cluster slots.
constexpr std::uint64_t kClusterSlotsPerGroup = 256;
// Room for 1024 words, of which the shader addresses 4 + 640 + 128 = 772. The copied visible list
// starts right after this block in the readback buffer.
constexpr VkDeviceSize kControlBytes = 4096;

// Indexed by pass number, so the order must match the values of GRASS_SELECTION_PASS.
constexpr const char* kPassNames[3] = {"grass_selection_count.comp", "grass_selection_scan.comp",
                                       "grass_selection_scatter.comp"};

struct SelectionFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The shader declares its buffers as uint arrays and restores floats with uintBitsToFloat, so the
// bit pattern has to pass through unchanged.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace

struct GrassGpuSelector::Impl : GrassGpuPassDevice {
    using Buffer = GrassGpuBuffer;
    Impl() : GrassGpuPassDevice("grass selection") {}
    // What the CPU writes or reads, and what a frame's draws consume, is kept per parity, so that
    // preparing one frame does not overwrite data the GPU still uses for the other.
    struct FrameSlot {
        Buffer staging;
        Buffer sources;
        Buffer visible;
        Buffer control;
        Buffer readback;
        VkDescriptorSet set = VK_NULL_HANDLE;
        // Stays false until a Record of this parity has run to its end; ReadBack returns an
        // invalid result before that.
        bool recorded = false;
        // The counts as they were when recorded, because ReadBack has no request from which to
        // learn how much of the command table is in use.
        std::uint64_t sourceCount = 0;
        std::uint64_t slotCount = 0;
        bool verify = false;
    };

    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipelines[3] = {VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE};
    // These four buffers serve both parities. The barrier at the start of Record orders one
    // frame's use of them after the other's.
    Buffer clusterWords;
    Buffer anchorSlots;
    Buffer clusterRecords;
    Buffer groupCounts;
    FrameSlot slots[2];
    // This flag, the key, the slot total and the first groups together describe what clusterWords
    // holds, and decide whether the upload can be skipped.
    bool clusterUploaded = false;
    std::uint64_t clusterKey = 0;
    std::uint64_t clusterSlotTotal = 0;
    std::vector<std::uint32_t> firstGroups;
    // A running sum over all uploads, without the zero padding; Shutdown does not reset it.
    std::uint64_t uploadedClusterBytes = 0;
    // Reused each frame so recording allocates nothing once the scene is steady.
    std::vector<std::uint32_t> groupScratch;

    // A null device marks the finished state, so an explicit call followed by the destructor tears
    // down once. The idle wait comes first because submitted work may still use the buffers and
    // pipelines destroyed below.
    void Shutdown() {
        if (device == VK_NULL_HANDLE) return;
        WaitIdle();
        Destroy(clusterWords);
        Destroy(anchorSlots);
        Destroy(clusterRecords);
        Destroy(groupCounts);
        for (FrameSlot& slot : slots) {
            Destroy(slot.staging);
            Destroy(slot.sources);
            Destroy(slot.visible);
            Destroy(slot.control);
            Destroy(slot.readback);
            // Also clears the recorded flag and drops the descriptor set handle, which is useless
            // once its pool is gone.
            slot = {};
        }
        // Nulling the handles also makes Available return false.
        for (VkPipeline& pipeline : pipelines) {
            if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device, pipeline, nullptr);
            pipeline = VK_NULL_HANDLE;
        }
        DestroyGrassComputeLayout(device, setLayout, pool, pipelineLayout);
        // The cluster buffer is gone, so the cache state must go too; otherwise a later Record
        // with the same key would skip the upload into a new buffer.
        clusterUploaded = false;
        clusterKey = 0;
        clusterSlotTotal = 0;
        firstGroups.clear();
        device = VK_NULL_HANDLE;
        physical = VK_NULL_HANDLE;
    }

    void Initialize(Fast::Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache cache) {
        VkPhysicalDeviceFeatures features{};
        vkGetPhysicalDeviceFeatures(physical, &features);
        // The draw commands start at non-zero instances.
        if (features.drawIndirectFirstInstance != VK_TRUE) {
            throw SelectionFailure("grass GPU selection needs drawIndirectFirstInstance");
        }
        VkDescriptorSet sets[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
        // The 8 and 64 match the shader's eight storage buffers and the 64 bytes of the push
        // constant block. Each parity gets its own descriptor set, so one can be rewritten while
        // the other is in use.
        CreateGrassComputeLayout(device, 8, 64, "grass selection", setLayout, pool, sets, pipelineLayout);
        slots[0].set = sets[0];
        slots[1].set = sets[1];

        const std::string text = GrassGpuSelectionShaderText();
        for (int pass = 0; pass < 3; ++pass) {
            // The same text is compiled three times; the definition alone picks which main is
            // built.
            const std::vector<std::uint32_t> spirv = compiler.Resolve(
                text, Fast::Renderer::SpirvStage::Compute, kPassNames[pass], {{"GRASS_SELECTION_PASS", std::to_string(pass)}});
            pipelines[pass] = CreateGrassComputePipeline(device, cache, pipelineLayout, spirv,
                                                         "cannot create grass selection shader",
                                                         "cannot create grass selection pipeline");
        }
    }

    bool Record(const GrassGpuSelectionRequest& request, GrassGpuSelectionResult& result);
};

// Expects a request already checked by the public Record. Returns false when no source has
// clusters and throws when the request cannot be laid out.
bool GrassGpuSelector::Impl::Record(const GrassGpuSelectionRequest& request, GrassGpuSelectionResult& result) {
    FrameSlot& frame = slots[request.frameIndex & 1];
    VkCommandBuffer cb = request.commandBuffer;

    VkMemoryBarrier before{};

    before.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    before.srcAccessMask = VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT |
                           VK_ACCESS_TRANSFER_READ_BIT;
    before.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    // Earlier draws, shader accesses and copies must finish before this frame overwrites the
    // shared buffers and this parity's outputs, which is why all four stages stand on the source
    // side.
    vkCmdPipelineBarrier(cb,
                         VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &before, 0,
                         nullptr, 0, nullptr);

    // Holds a pair per source: its first group and its group count. Sources of 300, 0 and 10
    // clusters give (0, 2), (2, 0) and (2, 1), 3 groups in all. Since a group is never split
    // between sources, the shader can find the source from the group number.
    std::vector<std::uint32_t>& groups = groupScratch;
    groups.assign(request.sourceCount * 2, 0);
    std::uint64_t running = 0;
    for (std::uint64_t s = 0; s < request.sourceCount; ++s) {
        const std::uint64_t count = request.sources[s].clusterCount;
        if (count > 2147483647ull - kClusterSlotsPerGroup * running) throw SelectionFailure("grass selection cluster count overflow");
        groups[2 * s] = static_cast<std::uint32_t>(running);
        // Rounds up, so 256 clusters take one group and 257 take two.
        groups[2 * s + 1] = static_cast<std::uint32_t>((count + kClusterSlotsPerGroup - 1) / kClusterSlotsPerGroup);
        running += groups[2 * s + 1];
    }
    const std::uint64_t groupTotal = running;
    if (groupTotal == 0) return false;
    const std::uint64_t clusterSlots = groupTotal * kClusterSlotsPerGroup;

    // Mapped memory is written and read here without flush or invalidate calls, which is valid
    // because it is host coherent.
    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    const VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    // The key is the caller's word that the cluster contents are unchanged. The layout is compared
    // as well, since the same clusters may start at other groups.
    bool sameClusters = clusterUploaded && request.clusterKey == clusterKey && clusterSlots == clusterSlotTotal &&
                        firstGroups.size() == request.sourceCount;
    for (std::uint64_t s = 0; sameClusters && s < request.sourceCount; ++s) sameClusters = firstGroups[s] == groups[2 * s];
    if (!sameClusters) {
        const std::uint64_t bytes = clusterSlots * 32;
        EnsureBuffer(clusterWords, bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, local,
                     true);
        EnsureBuffer(frame.staging, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, host, false);
        auto* staging = static_cast<std::uint8_t*>(frame.staging.mapped);
        // Clears the padding after each source's last cluster, so the copy below never sends stale
        // staging bytes to the GPU.
        std::memset(staging, 0, bytes);
        for (std::uint64_t s = 0; s < request.sourceCount; ++s) {
            const GrassGpuSelectionSource& source = request.sources[s];
            // An empty source is skipped before its clusters pointer is used.
            if (source.clusterCount == 0) continue;
            // A group spans 256 slots of 32 bytes, or 8192 bytes, so a source whose first group is
            // 2 starts at byte 16384.
            std::memcpy(staging + std::uint64_t{groups[2 * s]} * 8192, source.clusters, source.clusterCount * 32);
            uploadedClusterBytes += source.clusterCount * 32;
        }
        const VkBufferCopy copy{0, 0, bytes};
        vkCmdCopyBuffer(cb, frame.staging.buffer, clusterWords.buffer, 1, &copy);
        // The cache is marked as filled while recording, so it holds true on the condition that
        // this command buffer is submitted.
        clusterUploaded = true;
        clusterKey = request.clusterKey;
        clusterSlotTotal = clusterSlots;
        firstGroups.resize(request.sourceCount);
        for (std::uint64_t s = 0; s < request.sourceCount; ++s) firstGroups[s] = groups[2 * s];
    }

    // One word per static anchor, indexed by the absolute anchor number; sources with overlapping
    // anchors would overwrite each other's slots.
    EnsureBuffer(anchorSlots, request.anchorCount * 4, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, local, true);
    // Six words per cluster slot: first, end and four words of packed counters.
    EnsureBuffer(clusterRecords, clusterSlots * 24, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, local, true);
    // Sixteen words per group: eight counts from the count pass in the first half of the buffer,
    // eight prefixes from the scan in the second.
    EnsureBuffer(groupCounts, groupTotal * 64, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, local, true);
    EnsureBuffer(frame.visible, std::uint64_t{request.capacity} * 4,
                 VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, local, false);
    EnsureBuffer(frame.control, kControlBytes,
                 VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT |
                     VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                 local, false);
    // With verify, the control block is followed by the whole visible list: a capacity of 100000
    // needs (100000 + 1024) * 4 = 404096 bytes.
    EnsureBuffer(frame.readback, request.verify ? (std::uint64_t{request.capacity} + 1024) * 4 : 4096,
                 VK_BUFFER_USAGE_TRANSFER_DST_BIT, host, false);

    // 256 bytes of header and 128 per source, so three sources take 640 bytes.
    const std::uint64_t sourceBytes = request.sourceCount * 128 + 256;
    EnsureBuffer(frame.sources, sourceBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, host, false);
    auto* words = static_cast<std::uint32_t*>(frame.sources.mapped);
    std::memset(words, 0, sourceBytes);
    words[0] = static_cast<std::uint32_t>(request.sourceCount);
    words[1] = static_cast<std::uint32_t>(groupTotal);
    words[2] = static_cast<std::uint32_t>(request.slotCount);
    words[3] = request.capacity;
    // 0xFF is the shader's NO_SLOT, so an anchor whose bin has no slot this frame is dropped. The
    // map ends at word 28 for tuft bin 24, below the index ranges at word 32.
    for (std::uint32_t b = 0; b <= kGrassSelectionTuftBin; ++b) words[4 + b] = 0xFF;
    for (std::uint64_t k = 0; k < request.slotCount; ++k) {
        const GrassGpuSelectionSlot& slot = request.slots[k];
        // Strictly ascending bins rule out duplicates with one comparison: 5, 9, 24 become slots
        // 0, 1, 2, while 5, 5 is refused.
        if (slot.bin > kGrassSelectionTuftBin || (k > 0 && slot.bin <= request.slots[k - 1].bin)) {
            throw SelectionFailure("grass selection slots must be distinct bins in bin order");
        }
        words[4 + slot.bin] = static_cast<std::uint32_t>(k);
        // The scan copies these two words into the index count and first index of each draw
        // command of this slot.
        words[32 + 2 * k] = slot.indexCount;
        words[33 + 2 * k] = slot.firstIndex;
    }
    for (std::uint64_t s = 0; s < request.sourceCount; ++s) {
        const GrassGpuSelectionSource& source = request.sources[s];
        std::uint32_t* w = words + kHeaderWords + kSourceWords * s;
        // The shader reads word 4 * c + r as column c, row r, so the matrix must be stored column
        // by column.
        for (int i = 0; i < 16; ++i) w[i] = Bits(source.viewProjection[i]);
        for (int i = 0; i < 3; ++i) w[16 + i] = Bits(source.eye[i]);
        const GrassFrustumRadiusScale scale = BuildGrassFrustumRadiusScale(source.viewProjection);
        w[19] = Bits(scale.x);
        w[20] = Bits(scale.y);
        // The shader loads the three scales as a vec3, so this w scale is its z component there.
        w[21] = Bits(scale.w);
        // Cluster records count anchors from the start of their source; the shader adds this base
        // to reach the static anchor buffer.
        w[22] = source.anchorBase;
        w[24] = static_cast<std::uint32_t>(source.clusterCount);
        w[25] = groups[2 * s];
        w[26] = groups[2 * s + 1];
    }

    // The position in this array is the binding number in the shader. An anchor takes 48 bytes,
    // the 12 words of the shader's stride.
    const VkDescriptorBufferInfo infos[8] = {
        {request.anchorBuffer, 0, request.anchorCount * 48},
        {clusterWords.buffer, 0, clusterSlots * 32},
        {frame.sources.buffer, 0, sourceBytes},
        {anchorSlots.buffer, 0, request.anchorCount * 4},
        {clusterRecords.buffer, 0, clusterSlots * 24},
        {groupCounts.buffer, 0, groupTotal * 64},
        {frame.visible.buffer, 0, std::uint64_t{request.capacity} * 4},
        {frame.control.buffer, 0, kControlBytes},
    };
    WriteGrassStorageDescriptors(device, frame.set, infos);

    const GrassLodPolicy& p = request.policy;
    // Mirrors the shader's SelectionPolicy block member by member; four vectors of 16 bytes need
    // no padding.
    struct Push {
        float distance[4];
        float lod[4];
        float tuft[4];
        std::uint32_t counts[4];
    } push{};
    static_assert(sizeof(Push) == 64);
    push.distance[0] = p.drawDistance;
    push.distance[1] = request.drawDistanceSquared;
    // Distances are divided by this value in the shader, so an unset reference falls back to the
    // draw distance: 0 with a draw distance of 80 gives 80.
    push.distance[2] = p.lodReferenceDistance > 0.0f ? p.lodReferenceDistance : p.drawDistance;
    push.distance[3] = p.lodStartFraction;
    push.lod[0] = p.lodEndFraction;
    push.lod[1] = p.farDensity;
    push.lod[2] = p.segmentLodStartDistance;
    push.lod[3] = p.segmentLodEndDistance;
    push.tuft[0] = p.tuftTransitionFraction;
    push.tuft[1] = p.farTuftDensity;
    push.tuft[2] = p.segmentLodSoftness;
    push.tuft[3] = request.bladeRadiusScale;
    push.counts[0] = p.nearSegments;
    push.counts[1] = p.farSegments;
    // Two switches share one word: tufts with frustum culling give 3, culling alone gives 2.
    push.counts[2] = (p.farTufts ? 1u : 0u) | (request.frustumCulling ? 2u : 0u);
    push.counts[3] = p.farTuftBlades;

    VkMemoryBarrier uploaded{};

    uploaded.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    uploaded.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_HOST_WRITE_BIT;
    uploaded.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    // Makes the cluster copy and the mapped source table visible to the count pass.
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &uploaded, 0, nullptr, 0, nullptr);
    VkMemoryBarrier between{};
    between.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    between.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    between.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &frame.set, 0, nullptr);
    // Count and scatter run over the same groups, so an invocation meets the same cluster slot in
    // both. The scan is one group that covers everything: 5 groups give 5, 1, 5.
    const std::uint32_t dispatches[3] = {static_cast<std::uint32_t>(groupTotal), 1, static_cast<std::uint32_t>(groupTotal)};
    for (int pass = 0; pass < 3; ++pass) {
        // Each later pass reads what the one before wrote; the first is already covered by the
        // upload barrier.
        if (pass > 0) {
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1,
                                 &between, 0, nullptr, 0, nullptr);
        }
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipelines[pass]);
        vkCmdPushConstants(cb, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof push, &push);
        vkCmdDispatch(cb, dispatches[pass], 1, 1);
    }

    VkMemoryBarrier after{};

    after.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    after.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    after.dstAccessMask = VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT;
    // The results go three ways: commands to the indirect draw stage, the anchor list to shaders,
    // and both to the copies below.
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         0, 1, &after, 0, nullptr, 0, nullptr);
    const VkBufferCopy controlCopy{0, 0, kControlBytes};
    vkCmdCopyBuffer(cb, frame.control.buffer, frame.readback.buffer, 1, &controlCopy);
    if (request.verify) {
        // Starts at byte 4096, behind the control block, which is where ReadBack looks for it.
        const VkBufferCopy visibleCopy{0, 4096, std::uint64_t{request.capacity} * 4};
        vkCmdCopyBuffer(cb, frame.visible.buffer, frame.readback.buffer, 1, &visibleCopy);
    }
    VkMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    // Makes the copies visible to host reads, but the host must still wait for the submission to
    // complete before it looks.
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0, nullptr, 0,
                         nullptr);

    frame.recorded = true;
    frame.sourceCount = request.sourceCount;
    frame.slotCount = request.slotCount;
    frame.verify = request.verify;
    result.visibleBuffer = frame.visible.buffer;
    result.controlBuffer = frame.control.buffer;
    result.capacity = request.capacity;
    reason.clear();
    return true;
}

GrassGpuSelector::GrassGpuSelector() : impl_(std::make_unique<Impl>()) {}

GrassGpuSelector::~GrassGpuSelector() { impl_->Shutdown(); }

bool GrassGpuSelector::Initialize(VkPhysicalDevice_T* physicalDevice, VkDevice_T* device,
                                  Fast::Renderer::CachedPassShaderCompiler& compiler, VkPipelineCache_T* pipelineCache) {
    return StartGrassGpuPass(*impl_, physicalDevice, device, compiler, pipelineCache);
}

void GrassGpuSelector::Shutdown() { impl_->Shutdown(); }

// The first pipeline stands for all three: Initialize creates it first and Shutdown nulls it.
bool GrassGpuSelector::Available() const { return impl_->pipelines[0] != VK_NULL_HANDLE; }

const std::string& GrassGpuSelector::UnavailableReason() const { return impl_->reason; }

void GrassGpuSelector::SetIdleWait(std::function<void()> wait) { impl_->idleWait = std::move(wait); }

// Stays the same over frames that reuse the uploaded clusters, which makes the reuse measurable.
std::uint64_t GrassGpuSelector::UploadedClusterBytes() const { return impl_->uploadedClusterBytes; }

// Clears the result before any check, so a refused request does not leave buffers of an earlier
// frame in it. The count limits keep the fixed tables of the shader in bounds, and the anchor
// limit keeps indices within 32 bits.
bool GrassGpuSelector::Record(const GrassGpuSelectionRequest& request, GrassGpuSelectionResult& result) {
    result = {};
    if (!Available() || request.commandBuffer == nullptr || request.anchorBuffer == nullptr ||
        request.sourceCount < 1 || request.sourceCount > kGrassSelectionMaxSources || request.slotCount < 1 ||
        request.slotCount > kGrassSelectionMaxSlots || request.capacity == 0 || request.anchorCount < 1 ||
        request.anchorCount > 4294967295ull || request.sources == nullptr || request.slots == nullptr) {
        return false;
    }
    return RecordGrassGpuStep(impl_->reason, result, [&] { return impl_->Record(request, result); });
}

// Reads mapped memory without waiting, so call it once the GPU has finished the last frame of this
// parity and before that parity is recorded again.
GrassGpuSelectionReadback GrassGpuSelector::ReadBack(std::uint32_t frameIndex) const {
    GrassGpuSelectionReadback readback;
    const Impl::FrameSlot& frame = impl_->slots[frameIndex & 1];
    if (!frame.recorded || frame.readback.mapped == nullptr) return readback;
    const auto* words = static_cast<const std::uint32_t*>(frame.readback.mapped);
    readback.valid = true;
    readback.admittedTotal = words[3];
    for (std::uint64_t s = 0; s < frame.sourceCount; ++s) {
        for (std::uint64_t k = 0; k < frame.slotCount; ++k) {
            // The instance count is the second word of a command: with a draw base of 4, source 1
            // and slot 2 give word 4 + 5 * 10 + 1 = 55.
            readback.admitted[s][k] = words[kGrassSelectionDrawBase + 5 * (8 * s + k) + 1];
        }
    }
    // The list is taken if it was copied and the buffer, whose capacity is in bytes, holds all of
    // it; otherwise visible stays empty while the counts remain valid.
    if (frame.verify && frame.readback.capacity / 4 >= std::uint64_t{readback.admittedTotal} + 1024) {
        readback.visible.assign(words + 1024, words + 1024 + readback.admittedTotal);
    }
    return readback;
}

}  // namespace Fast::Tavro
