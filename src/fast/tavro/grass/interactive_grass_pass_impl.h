#pragma once

// The grass pass's private state, shared by the files that implement it: the GPU objects made by
// `Initialize`, the streaming buffers and descriptor sets the frame preparation fills, the worker
// pool, and the CPU state kept between frames. Renderer thread only.

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fast/pica/pica_preparation_queue.h"

#include "fast/tavro/grass/grass_candidate_switches.h"
#include "fast/tavro/grass/grass_cluster_candidates.h"
#include "fast/tavro/grass/grass_cluster_selection.h"
#include "fast/tavro/grass/grass_draw_batch.h"
#include "fast/tavro/grass/grass_environment_record.h"
#include "fast/tavro/grass/grass_frame_gathering.h"
#include "fast/tavro/grass/grass_frame_preparation.h"
#include "fast/tavro/grass/grass_frame_selection.h"
#include "fast/tavro/grass/grass_gpu_instance_compactor.h"
#include "fast/tavro/grass/grass_gpu_selection_route.h"
#include "fast/tavro/grass/grass_gpu_selector.h"
#include "fast/tavro/grass/grass_indexed_topology.h"
#include "fast/tavro/grass/grass_interaction_field.h"
#include "fast/tavro/grass/grass_lod.h"
#include "fast/tavro/grass/grass_motion_history.h"
#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_selection_jobs.h"
#include "fast/tavro/grass/grass_selection_key.h"
#include "fast/tavro/grass/grass_shadow_grid.h"
#include "fast/tavro/grass/grass_static_placement_cache.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "fast/tavro/grass/interactive_grass_pass.h"
#include "fast/tavro/grass/pica_surface_lighting_pass.h"

namespace Fast::Tavro {

inline constexpr std::uint32_t kGrassPipelineCount = 6;
// Pipelines 0 to 2 write the remapped depth, 3 to 5 keep the rasterised one; within each half the
// attachment variant (one, seven or eight colour attachments) is the index.
inline constexpr std::uint32_t kGrassRasterDepthPipelines = 3;
inline constexpr std::uint32_t kGrassStreamMinimumBytes = 1u << 20;
inline constexpr std::uint32_t kGrassIndexMinimumBytes = 4096;
inline constexpr std::uint32_t kGrassInstanceBytes = 68;
inline constexpr std::uint32_t kGrassAnchorBudget = 8388608;

// Worker threads for a "CORVANE_GRASS_WORKERS" value (null when unset) and the hardware thread count.
std::uint32_t GrassWorkerThreads(const char* variable, std::uint32_t hardwareThreads);

// The pipeline index `DrawPrepared` binds for a batch: the raster-depth twin of the attachment variant
// where it exists and the remap leaves the rasterised depth unchanged, else the variant itself.
std::uint32_t GrassBatchPipeline(const GrassStatePushConstants& push, std::uint32_t variant, bool rasterDepthExists);

// The full-target viewport of every blade batch: the bottom-left origin the target's guest draws
// are drawn with.
VkViewport GrassBladeViewport(std::uint32_t width, std::uint32_t height);

struct InteractiveGrassPass::Impl {
    struct BufferSlot {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        std::uint64_t capacity = 0;
        void* mapped = nullptr;
    };
    struct DescriptorInvocation {
        VkDescriptorPool pool = VK_NULL_HANDLE;
        VkDescriptorSet set = VK_NULL_HANDLE;
    };
    // The sets one frame-slot parity handed out: the first use of a frame takes the base set, later
    // uses take one-set pools kept across frames.
    struct DescriptorFrame {
        std::uint64_t frameId = 0;
        std::uint64_t count = 0;
        std::vector<DescriptorInvocation> invocations;
    };
    enum StreamKind : std::uint32_t {
        kInstanceStream = 0,
        kEnvironmentStream = 1,
        kGroupStream = 2,
        kVisibleRootStream = 3,
    };
    static constexpr std::uint32_t kStreamKinds = 4;

    // The drawn placements of the static set: their anchors laid end to end as global root ids.
    struct StaticSet {
        std::vector<std::shared_ptr<const GrassWorldPlacement>> placements;
        std::vector<std::uint32_t> rootOffsets;  // ascending; the first global root id of each
        std::vector<std::span<const GrassWorldAnchor>> anchors;
        std::uint64_t anchorCount = 0;
        std::vector<GrassShadowGridPoint> shadowGridPoints;
        std::vector<GrassShadowGridReference> shadowGridReferences;
        std::vector<GrassShadowSurface> shadowSurfaces;

        void Clear();
    };
    // Where the interaction field's time step comes from when the visual clock has not published.
    using ClockBookkeeping = GrassFrameClock;

    // A candidate list kept for the views inside its envelope under one set of selection parameters.
    struct CandidateCacheEntry {
        std::array<std::uint64_t, 2> placementKey{};  // source and version key; both 0 once rejected
        GrassLodPolicy policy;
        float boundScale = 1.0f;
        bool frustumCulling = false;
        GrassCandidateEnvelope envelope;
        std::vector<GrassClusterCandidate> candidates;  // ascending cluster
        std::uint64_t lastUse = 0;
    };
    static constexpr std::size_t kCandidateCacheEntries = 16;

    // Counts of one fused refine-and-emit job.
    struct FusedStats {
        std::uint64_t evaluated = 0;
        std::uint32_t emitted = 0;
        std::uint64_t clusters = 0;
        std::uint64_t anchors = 0;
    };
    // What the frame's CPU selection reads besides the pass's own state.
    struct FrameSelectionInput {
        std::span<const GrassSelectionPlacement> placements;
        const InteractiveGrassSettings* settings = nullptr;
        GrassLodPolicy policy;
        float boundScale = 1.0f;
        std::uint64_t generation = 0;  // of the static set
        std::uint64_t frameIndex = 0;
        bool diagnostics = false;  // "TAVRO_GRASS_DIAGNOSTICS" is set
    };

    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Grows `slot` to the smallest power of two of at least max(bytes, minimumBytes), host-visible,
    // coherent and mapped whole; keeps it when it is big enough. Throws std::runtime_error, leaving
    // the slot empty, when a step fails.
    void EnsureBuffer(BufferSlot& slot, std::uint64_t bytes, VkBufferUsageFlags usage, std::uint64_t minimumBytes);
    void ReleaseBuffer(BufferSlot& slot);
    // One descriptor set per grass use within the frame `frameId` of this parity. Throws
    // std::runtime_error when a pool or set cannot be made.
    VkDescriptorSet AcquireDescriptorSet(std::uint64_t parity, std::uint64_t frameId);
    // The use index the next `AcquireDescriptorSet(parity, frameId)` hands out.
    std::uint64_t NextUse(std::uint64_t parity, std::uint64_t frameId) const;
    // The stream buffer of a kind for one parity and one use within the frame; made empty on first use.
    BufferSlot& StreamBuffer(StreamKind kind, std::uint64_t parity, std::uint64_t use);
    // The worker pool's thread count; makes the pool on the first call after construction or `Shutdown`.
    std::uint32_t WorkerCount();
    // Runs job(0) .. job(count - 1) on the worker pool (inline for one) and returns after all have
    // ended, accounting their times into the three counters.
    template <typename Job>
    void RunJobs(std::uint64_t count, Job&& job, std::uint64_t& jobs, double& jobMs, double& maxJobMs) {
        WorkerCount();
        RunGrassJobs(*workers, count, std::forward<Job>(job), jobs, jobMs, maxJobMs);
    }
    // Cluster selection of one placement for the current view, through the candidate cache unless
    // it is off; the list is left in `selectedWork`, ordered by cluster.
    GrassClusterSelectionStats SelectClusterWork(const GrassWorldPlacement& placement, const std::array<float, 16>& m,
                                                 const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                                 float boundScale, bool frustumCulling);
    // The cache entry whose envelope holds the view, or a new one; valid until the next call. The
    // nodes a build visits are added to `visitedNodes`.
    CandidateCacheEntry& AcquireCandidates(const GrassWorldPlacement& placement, const std::array<float, 16>& m,
                                           const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                           float boundScale, bool frustumCulling, std::uint32_t& visitedNodes);
    // The entry can no longer match; its slot is recycled later.
    void RejectCandidates(CandidateCacheEntry& entry);
    GrassClusterSelectionStats BuildCandidates(const GrassWorldPlacement& placement,
                                               const GrassCandidateEnvelope& envelope, const GrassLodPolicy& policy,
                                               float boundScale, bool frustumCulling,
                                               std::vector<GrassClusterCandidate>& out);
    // False on a violation: a candidate's anchor range is too short for this view.
    bool RefineCandidates(const GrassWorldPlacement& placement, std::span<const GrassClusterCandidate> candidates,
                          const std::array<float, 16>& m, const std::array<float, 3>& camera,
                          const GrassLodPolicy& policy, float boundScale, bool frustumCulling,
                          std::vector<GrassClusterWork>& out, std::uint64_t& anchors);
    GrassClusterSelectionStats SelectExactClusterWork(const GrassWorldPlacement& placement,
                                                      const std::array<float, 16>& m,
                                                      const std::array<float, 3>& camera, const GrassLodPolicy& policy,
                                                      float boundScale, bool frustumCulling,
                                                      std::vector<GrassClusterWork>& out);

    // The frame's CPU root selection into `selectedRoots`, `midrangeGroups` and `drawBatches`; true
    // when the previous frame's selection still stands. Throws on a malformed midrange range.
    bool SelectFrame(const FrameSelectionInput& input, GrassRenderTelemetrySnapshot& telemetry);
    // Route A for one placement; false on a violation, with the pass's bins cleared.
    bool SelectFused(const GrassSelectionPlacement& placement, const FrameSelectionInput& input,
                     const GrassEmitContext& context, std::uint32_t& budget, GrassRenderTelemetrySnapshot& telemetry);
    // Route B for one placement.
    void SelectByClusterWork(const GrassSelectionPlacement& placement, const FrameSelectionInput& input,
                             const GrassEmitContext& context, std::uint32_t& budget,
                             GrassRenderTelemetrySnapshot& telemetry);
    // The batches of one placement from the bins its route filled.
    void AssemblePlacementBatches(std::uint32_t index, const GrassSelectionPlacement& placement, bool midrange);

    // What the stages after the placement records read.
    struct FinishInput {
        VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
        const InteractiveGrassSettings* settings = nullptr;
        std::uint64_t frameIndex = 0;
        std::uint32_t frameSlot = 0;
        std::span<const GrassPreparedPlacement> prepared;
        std::span<const GrassInteractor> actors;
        bool trackMotion = true;
        bool shadowFlag = false;
        bool diagnostics = false;
        Renderer3ds::PicaSurfaceLightingPass* lighting = nullptr;
        // Read by the shadow grid hand-off only.
        const Renderer3ds::PicaResolvedDrawStreamView* drawStream = nullptr;
        std::uint64_t targetKey = 0;
        std::uint32_t targetSubKey = 0;
        const EffectGeometryProviderPlan* plan = nullptr;
        const NriDirectionalShadowHistorySnapshot* shadowHistory = nullptr;
        // Only while grass stage profiling is on; opens the compaction and shadow scopes.
        TavroVulkanGpuProfiler* profiler = nullptr;
    };
    // Stages 14 to 20 of the frame preparation: selection, instances, uploads and descriptors; the
    // status to publish (12 when the frame draws). Throws std::runtime_error on a failed step.
    GrassRenderStatus FinishPrepare(const FinishInput& input, GrassRenderTelemetrySnapshot& telemetry);

    // The CPU blade instances of the selected roots, 68 bytes each in root order, into `out`.
    // Throws std::runtime_error for a root id beyond the static set.
    void WriteCpuInstances(std::span<const std::uint32_t> roots, std::span<const GrassInteractor> actors,
                           const InteractiveGrassSettings& settings, std::span<std::uint8_t> out) const;

    // The anchor of a global root id below the static set's anchor count (not checked).
    const GrassWorldAnchor* StaticAnchor(std::uint32_t rootId) const;

    bool Initialize(VkPhysicalDevice physical, VkDevice logical, Renderer::CachedPassShaderCompiler& shaderCompiler,
                    VkRenderPass canonicalPass, VkRenderPass instrumentedPass, VkSampleCountFlagBits samples,
                    bool dynamicRendering, VkFormat depthFormat, VkPipelineCache cache);
    // The blade pipelines, the compactor, the selector and the shadow grid are made when grass first
    // runs, not at start-up (grass is off by default), on the preparation queue when there is one.
    // True once they exist; false while `pipelineTask` is still preparing them, or after a failure,
    // which is kept as `unavailableReason` and not retried before the next `Initialize`.
    bool EnsurePipelines(std::uint64_t frameIndex = 0);
    // The making itself; touches only what the frame path leaves alone until it is done.
    void MakePipelines();
    void Shutdown();
    bool DrawPrepared(VkCommandBuffer commandBuffer, std::uint32_t width, std::uint32_t height,
                      const EffectGeometryProviderPlan& plan, Renderer3ds::PicaAttachmentRequirements attachments);
    void ResetTemporalState();
    void SetCacheDirectory(std::filesystem::path folder);

    // Auxiliary passes, alive as long as the implementation.
    std::array<Renderer3ds::PicaSurfaceLightingPass, 2> surfaceLighting;  // without, with shadow sampling
    GrassShadowGridPass shadowGrid;

    Renderer::CachedPassShaderCompiler* compiler = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;

    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    std::array<VkDescriptorSet, 2> baseSets{};
    std::array<DescriptorFrame, 2> descriptorFrames;
    VkDescriptorSet frameDescriptorSet = VK_NULL_HANDLE;

    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    std::array<VkPipeline, kGrassPipelineCount> pipelines{};
    bool dynamicRendering = false;
    // What `EnsurePipelines` makes the pipelines for.
    VkRenderPass canonicalRenderPass = VK_NULL_HANDLE;
    VkRenderPass instrumentedRenderPass = VK_NULL_HANDLE;
    VkSampleCountFlagBits sampleCount = VK_SAMPLE_COUNT_1_BIT;
    VkFormat depthAttachmentFormat = VK_FORMAT_UNDEFINED;
    bool pipelinesAttempted = false;
    Renderer3ds::PicaPreparationQueue* preparationQueue = nullptr;
    std::shared_ptr<Renderer3ds::PicaPreparationTask> pipelineTask;
    Renderer3ds::PicaPreparationQueue* pipelineQueue = nullptr;  // the one `pipelineTask` went to
    std::string pipelineFailure;           // written by `MakePipelines`, read once it is done
    std::thread::id pipelineThread;        // where `MakePipelines` ran last
    // Read when the pass is made.
    std::uint32_t fixedPreparationFrames =
        Renderer3ds::ParsePicaPreparationFrames(std::getenv("TAVRO_GRASS_PREPARATION_FRAMES"));
    std::uint32_t preparingFrames = 0;     // distinct frames the current preparation skipped
    std::uint64_t preparingFrame = 0;      // the last of them

    // [kind][parity][use within the renderer frame]
    std::array<std::array<std::vector<BufferSlot>, 2>, kStreamKinds> streams;
    BufferSlot indexBuffer;
    GrassIndexedTopology topology;

    std::unique_ptr<Vorn::ThreadPool> workers;

    GrassStaticPlacementCache placementCache{32, 2, 805306368};
    // The texture sources the last grass frame's requests named, kept from eviction.
    std::vector<std::uint64_t> frameSourceKeys;
    std::shared_ptr<const GrassTextureSourcePin> frameSources;
    std::filesystem::path cacheDirectory;

    GrassGpuInstanceCompactor compactor;
    bool compactorAvailable = false;
    GrassGpuSelector selector;
    bool selectorAvailable = false;
    VkBuffer frameIndirectBuffer = VK_NULL_HANDLE;

    GrassInteractionField interactionField{64, 1200.0f};
    GrassSelectionCache selectionCache;
    ClockBookkeeping clock;

    // Cluster selection state; the scratch vectors keep their storage from frame to frame. The switches
    // are read when the pass is made, and a test can set them.
    bool candidateCacheOn = GrassCandidateCacheEnabled();
    bool selectionVerifyOn = GrassSelectionVerifyEnabled();
    bool gpuSelectionOn = GrassGpuSelectionEnabled();
    bool gpuSelectionVerifyOn = GrassGpuSelectionVerifyEnabled();
    std::vector<CandidateCacheEntry> candidateCache;
    std::uint64_t candidateAcquireSerial = 0;
    std::vector<GrassClusterWork> selectedWork;
    std::vector<std::uint32_t> splitRoots;
    std::vector<std::vector<GrassClusterCandidate>> candidateJobOutputs;
    std::vector<std::vector<GrassClusterWork>> exactJobOutputs;
    std::vector<std::vector<GrassClusterWork>> refineJobOutputs;
    std::vector<GrassClusterWork> verifyWork;
    std::uint64_t verifyChecks = 0;
    std::uint64_t verifyMismatches = 0;

    // Frame selection state: the bins of a placement (one job's), every job's own output, the
    // selected roots and midrange groups of the frame.
    GrassSelectionBins selectionBins;
    GrassMidrangeBins midrangeBins;
    std::vector<GrassWorkerOutput> workerOutputs;
    std::size_t placementJobs = 1;  // jobs whose outputs the assembly reads; 1: `selectionBins`
    std::vector<std::size_t> jobBounds;  // the item ranges of the placement's jobs
    std::vector<std::uint32_t> selectedRoots;
    std::vector<GrassMidrangeDraw> midrangeGroups;
    std::uint64_t selectionGeneration = 0;
    std::uint64_t routeClusters = 0;  // of the placement being selected, for the diagnostic line
    std::uint64_t routeAnchors = 0;
    double routeClusterMs = 0.0;
    GrassGpuSelectionVerifier gpuVerifier;
    // Test seams of the GPU route: a compaction and a read-back that stand in for the device's.
    std::function<bool(const GrassGpuInstanceCompactionRequest&, GrassGpuInstanceCompactionResult&)> compactHook;
    std::optional<GrassGpuSelectionReadback> scriptedReadBack;
    // Test seam of the candidate cache: edits each candidate list as it is built (a list whose anchor
    // ranges are too short for the view makes its refinement a violation).
    std::function<void(std::vector<GrassClusterCandidate>&)> candidatesHook;
    // The device wait SetIdleWait gave; empty: vkDeviceWaitIdle.
    std::function<void()> idleWait;

    std::uint32_t lastBladeCount = 0;
    bool lastBladeCountPending = false;
    std::uint32_t lastMotionBladeCount = 0;

    // The frame preparation's state kept between frames: the active list with the shadow flag it was
    // built for, the static set's generation (never 0 once built) and the motion history.
    std::vector<GrassActivePlacement> activePlacements;
    bool activeShadowFlag = false;
    std::uint64_t staticGeneration = 0;
    GrassMotionHistory motionHistory;
    // Its per-frame lists, kept for their capacity.
    GrassGatherLists frameLists;
    std::vector<GrassEnvironmentRecord> environmentRecords;
    // For tests: replaces the frame's shadow flag for the active list and static set, and anchor
    // counts checked for 32-bit root ids before the real ones.
    std::optional<bool> forcedShadowFlag;
    std::vector<std::uint64_t> syntheticAnchorCounts;

    // Filled by the frame preparation, read by `DrawPrepared`.
    StaticSet staticSet;
    std::vector<GrassDrawBatch> drawBatches;
    VkBuffer frameInstanceBuffer = VK_NULL_HANDLE;
    bool prepared = false;

    std::string unavailableReason;
};

}  // namespace Fast::Tavro
