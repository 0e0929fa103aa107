// The grass frame preparation after the placement records: the root selection, the blade
// instances (the GPU compactor, or the CPU), the per-use uploads and the frame's descriptor set.

#include <vulkan/vulkan.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/grass/grass_blade_instances.h"
#include "fast/tavro/grass/grass_frame_uploads.h"
#include "fast/tavro/grass/grass_gpu_selection_route.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/records/pica_resolved_draw_stream_view.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/tavro/settings/interactive_grass_settings.h"

namespace Fast::Tavro {

namespace {

// Turns a frame's prepared placements into what the blade draw reads: batches, an instance buffer,
// shadow data, environment records and one descriptor set. FinishPrepare first picks a route: the
// CPU route selects the roots at once, while the GPU route builds indirect batches and leaves the
// selection to the compaction request. The instance buffer that results feeds the shadow and
// descriptor stages, which share one parity and one use number for their streamed buffers. The
// frame handles and the prepared flag are written only at the end, after the stages before them
// have succeeded.
constexpr VkBufferUsageFlags kStorage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
// 1 MiB, handed to each EnsureBuffer call here next to the size needed now.
constexpr std::uint64_t kUploadMinimum = 0x100000;

// Only the pointer to info is stored, so the info must live until vkUpdateDescriptorSets has run.
// Null is accepted for a binding whose type and info the caller fills in afterwards, as happens
// for binding 1.
VkWriteDescriptorSet BufferWrite(VkDescriptorSet set, std::uint32_t binding, const VkDescriptorBufferInfo* info) {
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = info;
    return write;
}

// Opens a profiler scope for the lifetime of a stage, so that every exit of the stage closes it.
class GpuScope {
public:
    // A null profiler makes both ends of the scope do nothing, so callers need no check of their
    // own.
    GpuScope(TavroVulkanGpuProfiler* profiler, std::uint32_t slot, GpuProfileScope scope, VkCommandBuffer cmd)
        : profiler_(profiler), slot_(slot), scope_(scope), cmd_(cmd) {
        if (profiler_ != nullptr) profiler_->BeginScope(slot_, scope_, cmd_);
    }
    ~GpuScope() {
        if (profiler_ != nullptr) profiler_->EndScope(slot_, scope_, cmd_);
    }
    // A copy would end the same profiler scope a second time.
    GpuScope(const GpuScope&) = delete;
    GpuScope& operator=(const GpuScope&) = delete;

private:
    TavroVulkanGpuProfiler* profiler_;
    std::uint32_t slot_;
    GpuProfileScope scope_;
    VkCommandBuffer cmd_;
};

}  // namespace

// Returns Drawing only when the whole frame is ready. AnchorsOutsideVisibilityLimits covers both
// an empty selection and a frame in which GPU selection had to be given up. The telemetry is
// filled as the stages run, so an early return leaves it partly updated.
GrassRenderStatus InteractiveGrassPass::Impl::FinishPrepare(const FinishInput& in,
                                                            GrassRenderTelemetrySnapshot& telemetry) {
    const InteractiveGrassSettings& settings = *in.settings;
    // Stage 14: the selection, on the CPU, on the GPU, or on both to compare them.
    std::vector<GrassSelectionPlacement> placements;
    placements.reserve(in.prepared.size());
    bool midrangeInUse = false;
    for (const GrassPreparedPlacement& p : in.prepared) {
        GrassSelectionPlacement sp;
        // A borrowed pointer: the entries of in.prepared keep the placement alive and must outlast
        // this call.
        sp.placement = p.placement.get();
        sp.rootOffset = p.rootOffset;
        sp.positionToClip = p.positionToClip;
        sp.cameraPosition = p.cameraPosition;
        sp.prototype.positionToClip = p.positionToClip;
        sp.prototype.jitterNdc = p.jitter;
        sp.prototype.depthState = p.depthState;
        // The projection flag goes into flags[0], the element GrassBatchPipeline reads to choose
        // the sign of the identity depth scale.
        sp.prototype.flags = {p.projectionFlag, 0, 0, 0};
        sp.projectionFlag = p.projectionFlag;
        placements.push_back(sp);
        // One placement with midrange clusters is enough to set this; the setting below can still
        // turn it off for the whole frame.
        midrangeInUse = midrangeInUse || !p.placement->midrange.clusters.empty();
    }
    midrangeInUse = midrangeInUse && settings.Performance.MidrangeClustersEnabled;
    const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
    const float boundScale = GrassSelectionBoundScale(settings);
    const bool gpuVerify = gpuSelectionVerifyOn;
    // The two availability flags outlive the frame, so a GPU failure further down is seen by this
    // choice in later frames.
    const GrassSelectionRoute route = ChooseGrassSelectionRoute(
        gpuSelectionOn, gpuVerify, compactorAvailable, selectorAvailable, placements.size(), midrangeInUse);
    // The low bit of the frame slot: slots 0 and 2 give 0, slots 1 and 3 give 1. It picks the
    // streamed buffers, the descriptor set and the verifier's side.
    const std::uint64_t parity = in.frameSlot & 1u;
    GrassGpuSelectionReadback readBack;
    std::vector<GrassGpuSelectionSource> sources;
    std::vector<GrassGpuSelectionSlot> slots;
    {
        GrassStageTimer timer(GrassStage::Selection);
        if (route.cpu) {
            FrameSelectionInput selection;
            selection.placements = placements;
            selection.settings = &settings;
            selection.policy = policy;
            selection.boundScale = boundScale;
            selection.generation = staticGeneration;
            selection.frameIndex = in.frameIndex;
            selection.diagnostics = in.diagnostics;
            SelectFrame(selection, telemetry);
            // When both routes run, the GPU branch replaces this count with the one read back.
            lastBladeCount = static_cast<std::uint32_t>(selectedRoots.size());
            telemetry.visible_blades = lastBladeCount;
        }
        if (route.gpu) {
            // The batches become indirect ones, so no later frame may reuse them as a CPU hit.
            selectionCache.Clear();
            // This frame's GPU selection is not recorded yet, so the figures can only come from
            // earlier work. A scripted read-back takes precedence when one is set.
            readBack = scriptedReadBack ? *scriptedReadBack : selector.ReadBack(in.frameSlot);
            if (gpuVerify) {
                std::string log;
                // The CPU branch has to come first, because the verifier is given the
                // selectedRoots it filled.
                gpuVerifier.Verify(static_cast<std::uint32_t>(parity), in.frameIndex, readBack, selectedRoots, log);
                if (!log.empty()) std::fputs(log.c_str(), stderr);
            }
            // The same slots shape the indirect batches below and go into the compaction request,
            // so both sides work from one layout.
            slots = BuildGrassGpuSelectionSlots(policy, topology);
            // When the CPU branch also ran, its direct batches and midrange groups must go, or
            // they would be drawn in addition to the indirect ones.
            drawBatches.clear();
            midrangeGroups.clear();
            std::string sourceError;
            if (!BuildGrassGpuSelectionSources(placements, staticSet.anchorCount, sources, sourceError)) {
                std::fprintf(stderr, "[grass] GPU selection disabled: %s\n", sourceError.c_str());
                // This frame ends without blades; the cleared flag steers the route choice from
                // the next one on.
                selectorAvailable = false;
                return GrassRenderStatus::AnchorsOutsideVisibilityLimits;
            }
            for (std::uint32_t p = 0; p < placements.size(); ++p) {
                const GrassSelectionPlacement& sp = placements[p];
                // p is the position in placements, the same order the sources were built from.
                AppendGrassIndirectBatches(p, sp.prototype, sp.projectionFlag, slots, drawBatches);
            }
            lastBladeCount = 0;
            // Without a valid read-back the count is reported as 0 and marked pending, instead of
            // repeating the number of an earlier frame.
            if (readBack.valid) lastBladeCount = readBack.admittedTotal;
            lastBladeCountPending = !readBack.valid;
            telemetry.visible_blades = lastBladeCount;
        }
    }
    if (in.diagnostics && in.frameIndex % 60 == 0) {
        GrassStageTimer timer(GrassStage::Diagnostics);
        const GrassInteractionSample sample =
            SampleGrassInteraction(selectedRoots, in.actors, settings, [&](std::uint32_t id) -> const GrassWorldAnchor& {
                // The id indexes the static anchors, so one at or beyond anchorCount throws before
                // the lookup.
                if (id >= staticSet.anchorCount) throw std::runtime_error("interactive grass visible anchor is invalid");
                return *StaticAnchor(id);
            });
        std::fputs(FormatGrassInteractionLine(in.frameIndex, sample).c_str(), stderr);
    }
    // On the GPU route the CPU cannot know how many roots will pass, so count is the full instance
    // budget. With a budget of 50000 and 1200 blades visible, the ranges below still cover 50000.
    const std::uint32_t count =
        route.gpu ? settings.Budget.MaxInstancesPerRoom : static_cast<std::uint32_t>(selectedRoots.size());
    // From here on count is at least 1, which keeps the blade ranges bound below from being zero,
    // a size Vulkan does not allow.
    if (count == 0 || drawBatches.empty()) return GrassRenderStatus::AnchorsOutsideVisibilityLimits;

    const auto instancesStart = std::chrono::steady_clock::now();
    // Taken once, so that the streamed buffers of this frame all belong to the same use.
    const std::uint64_t use = NextUse(parity, in.frameIndex);
    std::uint64_t uploaded = 0, gpuBytes = 0;
    bool compacted = false;
    VkBuffer instanceBuffer = VK_NULL_HANDLE;
    VkBuffer previousBends = VK_NULL_HANDLE;
    VkBuffer indirect = VK_NULL_HANDLE;
    VkBuffer visibleRoots = VK_NULL_HANDLE;

    // Stage 17: the blade instances.
    {
        GrassStageTimer timer(GrassStage::Compaction);
        const GpuScope scope(in.profiler, in.frameSlot, GpuProfileScope::GrassCompaction, in.commandBuffer);
        if (compactorAvailable) {
            // The segments hold only pointers and lengths into the anchors of staticSet, so no
            // anchor is copied here. The vector must stay alive until the compaction call returns.
            std::vector<GrassStaticAnchorSegment> segments;
            segments.reserve(staticSet.anchors.size());
            for (const std::span<const GrassWorldAnchor>& anchors : staticSet.anchors) {
                segments.push_back({anchors.data(), anchors.size()});
            }
            GrassGpuInstanceCompactionRequest request;
            request.commandBuffer = in.commandBuffer;
            // Mind the names: the request's frameIndex takes the frame slot, and frameStamp takes
            // the running frame number.
            request.frameIndex = in.frameSlot;
            request.frameStamp = in.frameIndex;
            request.anchorKey = staticGeneration;
            request.anchorSegments = segments;
            request.anchorCount = staticSet.anchorCount;
            request.visibleIndices = selectedRoots.data();
            request.visibleCount = count;
            request.field = &interactionField;
            request.actors = in.actors;
            request.settings = &settings;
            request.visibleKey = selectionGeneration;
            // While motion is tracked, the compactor is not allowed to hand back an earlier
            // result.
            request.allowReuse = !in.trackMotion;
            if (route.gpu) {
                request.selector = &selector;
                GrassGpuSelectionRequest& selection = request.selection;
                selection.clusterKey = staticGeneration;
                selection.sources = sources.data();
                selection.sourceCount = sources.size();
                selection.slots = slots.data();
                selection.slotCount = slots.size();
                selection.policy = policy;
                // Squared once here for comparison with squared distances: a draw distance of 2000
                // becomes 4000000.
                selection.drawDistanceSquared = settings.Budget.DrawDistance * settings.Budget.DrawDistance;
                selection.bladeRadiusScale = boundScale;
                selection.frustumCulling = settings.Performance.FrustumCulling;
                // The same budget that set count on this route, so the selector's capacity and the
                // ranges bound later agree.
                selection.capacity = settings.Budget.MaxInstancesPerRoom;
                selection.verify = gpuVerify;
            }
            GrassGpuInstanceCompactionResult result;
            const bool ran = compactHook ? compactHook(request, result) : compactor.Compact(request, result);
            // The count must match exactly, because the descriptor ranges are sized from count and
            // would reach past the data of a shorter result.
            if (ran && result.instanceBuffer != nullptr && result.instanceCount == count) {
                compacted = true;
                instanceBuffer = result.instanceBuffer;
                previousBends = result.previousBendBuffer;
                visibleRoots = result.visibleBuffer;
                // The indirect draws read their arguments from the control buffer; on the CPU
                // route the handle stays null.
                if (route.gpu) indirect = result.controlBuffer;
                uploaded += result.uploadedBytes;
                gpuBytes += result.staticUploadBytes;
                if (GrassStageProfileEnabled()) {
                    GrassStageFrame& frame = CurrentGrassStageFrame();
                    frame.selection_upload_reuse += result.visibleUnchanged ? 1 : 0;
                    frame.compaction_reuse += result.reused ? 1 : 0;
                }
            } else if (!route.gpu) {
                // Under GPU selection the failure only ends GPU selection; the compactor stays for the CPU route.
                compactorAvailable = false;
            }
        }
        // There is no way back to CPU instances within this frame: the batches are already
        // indirect and need the control buffer.
        if (!compacted && route.gpu) {
            std::fprintf(stderr, "[grass] GPU selection disabled: %s\n", compactor.UnavailableReason().c_str());
            selectorAvailable = false;
            return GrassRenderStatus::AnchorsOutsideVisibilityLimits;
        }
        if (!compacted) {
            BufferSlot& slot = StreamBuffer(kInstanceStream, parity, use);
            // count is widened to 64 bits before the multiplication, so a large count cannot wrap
            // the byte size.
            EnsureBuffer(slot, std::max<std::uint64_t>(std::uint64_t{count} * kGrassBladeInstanceBytes, 68),
                         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | kStorage, kUploadMinimum);
            // The writer gets the slot's whole capacity as its bound, and the instances go
            // straight into mapped memory with no staging copy here.
            WriteCpuInstances(selectedRoots, in.actors, settings,
                              std::span(static_cast<std::uint8_t*>(slot.mapped), slot.capacity));
            instanceBuffer = slot.buffer;
            uploaded += std::uint64_t{count} * kGrassBladeInstanceBytes;
        }
    }

    // Stage 18: the shadow grid around the player and the horse, with the shadow flag only.
    const VkDescriptorBufferInfo placeholder{instanceBuffer, 0, kGrassBladeInstanceBytes};
    std::array<VkDescriptorBufferInfo, 4> shadowInfos = {placeholder, placeholder, placeholder, placeholder};
    if (in.shadowFlag) {
        GrassStageTimer timer(GrassStage::Shadows);
        const GpuScope scope(in.profiler, in.frameSlot, GpuProfileScope::GrassShadows, in.commandBuffer);
        // The grid is created on the first frame that asks for shadows, so runs without the flag
        // never build it. The shader compiler is needed only at that moment.
        if (!shadowGrid.Available()) {
            if (compiler == nullptr) throw std::runtime_error("grass shadow grid Vulkan resource failure");
            shadowGrid.Initialize(physicalDevice, device, *compiler, pipelineCache);
        }
        std::array<Renderer3ds::ShadowBounds, 2> focus{};
        // The focus is resolved only if the shadow history and the draw stream both carry this
        // frame's number. Otherwise both entries keep their defaults, since bounds from another
        // frame would put the fine shadow area in the wrong place.
        if (in.frameIndex == in.shadowHistory->state.frameId && in.frameIndex == in.drawStream->frame_id) {
            focus = ResolveShadowFocus(in.actors, *in.drawStream, in.targetKey, in.targetSubKey);
        }
        const GrassShadowGridResult grid = shadowGrid.Execute(
            in.commandBuffer, in.frameSlot, in.frameIndex, staticGeneration, staticSet.shadowGridPoints,
            staticSet.shadowGridReferences, staticSet.shadowSurfaces, focus, *in.plan, *in.shadowHistory);
        uploaded += grid.pointUploadBytes + grid.otherUploadBytes;
        // An absent or empty section keeps the first blade's range, because a zero-sized range may
        // not be bound.
        const auto range = [&](VkBuffer buffer, std::uint64_t offset, std::uint64_t size) {
            return buffer != VK_NULL_HANDLE && size != 0 ? VkDescriptorBufferInfo{buffer, offset, size} : placeholder;
        };
        shadowInfos[0] = range(grid.visibilityBuffer, grid.visibilityOffset, grid.visibilitySize);
        shadowInfos[1] = range(grid.referenceBuffer, grid.referenceOffset, grid.referenceSize);
        shadowInfos[3] = range(grid.patchBuffer, grid.patchOffset, grid.patchSize);
        if (compacted && visibleRoots != VK_NULL_HANDLE) {
            // The compactor's own list can be bound without another upload. Each root is a 4-byte
            // index, so 1000 roots bind 4000 bytes.
            shadowInfos[2] = {visibleRoots, 0, std::uint64_t{count} * 4};
        } else {
            BufferSlot& roots = StreamBuffer(kVisibleRootStream, parity, use);
            const std::uint64_t bytes = selectedRoots.size() * 4;
            EnsureBuffer(roots, std::max<std::uint64_t>(bytes, 4), kStorage, kUploadMinimum);
            if (bytes != 0) std::memcpy(roots.mapped, selectedRoots.data(), bytes);
            shadowInfos[2] = {roots.buffer, 0, std::max<std::uint64_t>(std::uint64_t{count} * 4, 4)};
            uploaded += bytes;
        }
        if (in.diagnostics && in.frameIndex % 30 == 0) {
            std::fprintf(stderr,
                         "[grass-shadow-grid] frame=%llu history=%llu points=%u roots=%u placements=%zu refined=%u "
                         "patches=%u cell=%.1f jorv=%d fenwa=%d\n",
                         static_cast<unsigned long long>(in.frameIndex),
                         static_cast<unsigned long long>(in.shadowHistory->state.frameId), grid.coarsePoints, count,
                         in.prepared.size(), grid.refinedPoints, grid.patchCount, static_cast<double>(grid.cellSize),
                         focus[0].valid ? 1 : 0, focus[1].valid ? 1 : 0);
        }
    }

    // Stage 19: uploads and descriptors.
    GrassStageTimer upload(GrassStage::Upload);
    // The set is rewritten below, which Vulkan forbids while a pending command buffer uses it, so
    // it is requested by parity and frame rather than kept fixed.
    const VkDescriptorSet set = AcquireDescriptorSet(parity, in.frameIndex);

    std::vector<std::uint8_t> motion(environmentRecords.size(), 0);
    for (std::size_t p = 0; p < environmentRecords.size(); ++p) {
        GrassEnvironmentRecord& record = environmentRecords[p];
        motion[p] = record.motion_state[2] > 0.5f ? 1 : 0;
        // Only the compactor supplies previous bends, so a moving record is marked only when it
        // ran. This has to happen before the records are copied to the mapped buffer.
        if (compacted && motion[p] != 0) record.motion_state[3] = 1.0f;
    }
    const std::uint64_t recordBytes = environmentRecords.size() * sizeof(GrassEnvironmentRecord);
    BufferSlot& records = StreamBuffer(kEnvironmentStream, parity, use);
    EnsureBuffer(records, std::max<std::uint64_t>(recordBytes, 8), kStorage, kUploadMinimum);
    if (recordBytes != 0) std::memcpy(records.mapped, environmentRecords.data(), recordBytes);

    const std::uint64_t groupBytes = midrangeGroups.size() * sizeof(GrassMidrangeDraw);
    BufferSlot& groups = StreamBuffer(kGroupStream, parity, use);
    // An empty list still binds one group's bytes, so the buffer must exist.
    EnsureBuffer(groups, std::max<std::uint64_t>(groupBytes, 8), kStorage, kUploadMinimum);
    if (groupBytes != 0) std::memcpy(groups.mapped, midrangeGroups.data(), groupBytes);

    // With no records the whole buffer is bound, because a range of zero is not allowed.
    const VkDescriptorBufferInfo recordInfo{records.buffer, 0, recordBytes == 0 ? VK_WHOLE_SIZE : recordBytes};
    const VkDescriptorBufferInfo instanceInfo{instanceBuffer, 0, std::uint64_t{count} * kGrassBladeInstanceBytes};
    const VkDescriptorBufferInfo groupInfo{groups.buffer, 0, GrassGroupBindingRange(groupBytes)};
    // Without previous bends, binding 8 gets the instance range so that it still names a real
    // buffer. Bends take 8 bytes a blade: 1000 blades bind 8000 bytes.
    const VkDescriptorBufferInfo bendInfo = compacted && previousBends != VK_NULL_HANDLE
                                                ? VkDescriptorBufferInfo{previousBends, 0, std::uint64_t{count} * 8}
                                                : instanceInfo;
    VkDescriptorImageInfo lightingInfo{};
    lightingInfo.sampler = in.lighting->Sampler();
    lightingInfo.imageView = in.lighting->View(in.frameSlot);
    // This only declares the layout the view will have when the draw runs; it performs no
    // transition.
    lightingInfo.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // Each write's place in the array equals its binding number, which is why writes[1] can be
    // turned into the lighting image below.
    std::array<VkWriteDescriptorSet, 9> writes = {
        BufferWrite(set, 0, &recordInfo),  BufferWrite(set, 1, nullptr),       BufferWrite(set, 2, &instanceInfo),
        BufferWrite(set, 3, &groupInfo),   BufferWrite(set, 4, &shadowInfos[0]), BufferWrite(set, 5, &shadowInfos[1]),
        BufferWrite(set, 6, &shadowInfos[2]), BufferWrite(set, 7, &shadowInfos[3]), BufferWrite(set, 8, &bendInfo)};
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[1].pBufferInfo = nullptr;
    writes[1].pImageInfo = &lightingInfo;
    vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    // Indirect batches carry no blade counts known to the CPU, so on the GPU route the read-back
    // is passed along as well.
    lastMotionBladeCount =
        CountGrassMotionBlades(drawBatches, midrangeGroups, motion, route.gpu ? &readBack : nullptr);
    std::uint64_t groupInstances = 0;
    for (const GrassMidrangeDraw& g : midrangeGroups) groupInstances += g[1];
    telemetry.draw_calls = static_cast<std::uint32_t>(drawBatches.size());
    telemetry.cluster_instances = static_cast<std::uint32_t>(midrangeGroups.size());
    telemetry.cluster_blades = static_cast<std::uint32_t>(groupInstances);
    telemetry.dynamic_upload_bytes = groupBytes + recordBytes + uploaded;
    telemetry.static_upload_bytes = gpuBytes;
    // The static bytes are what the compactor reported, kept apart from the per-frame ones: 3000
    // dynamic and 1000 static give 4000.
    telemetry.upload_bytes = telemetry.dynamic_upload_bytes + gpuBytes;
    telemetry.gpu_compaction = compacted;
    // Added rather than assigned, so time counted earlier in the preparation is kept. The span
    // starts before compaction and therefore includes the shadow stage.
    telemetry.upload_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                     instancesStart)
                               .count();

    // Stage 20.
    frameDescriptorSet = set;
    frameInstanceBuffer = instanceBuffer;
    frameIndirectBuffer = indirect;
    // Set after the three handles, since DrawPrepared takes this flag as the sign that they belong
    // to a finished frame.
    prepared = true;
    return GrassRenderStatus::Drawing;
}

}  // namespace Fast::Tavro
