#pragma once

// Graphics pipelines that the NRI render-interface kit creates and owns for PICA draws: the kit pipeline
// layout and cache, creation (monolithic or from pipeline libraries, with a monolithic retry), wrappers of
// plain Vulkan pipelines, and owned pipelines created on the preparation queue. Talks to the kit only
// through NriPicaInterop.
//
// Threads: everything runs on the thread that records frame commands, except CreatePipeline and
// PreparePipeline, which may also run on several other threads at once (statistics and the cache pointer
// are guarded; the rest they read changes only in Initialize, Reset and Shutdown).

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_execution_config.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_description.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_statistics.h"

namespace nri {
struct Pipeline;
struct PipelineCache;
}  // namespace nri

namespace Fast::Renderer3ds {

class NriPicaInterop;
class PicaPreparationQueue;
struct NriPicaOwnedDrawDesc;

// Answers of RequestOwnedPipeline, PollOwnedPipeline and CompleteOwnedPipeline.
inline constexpr std::uint8_t kNriPicaOwnedPipelineReady = 0;
inline constexpr std::uint8_t kNriPicaOwnedPipelinePending = 1;
inline constexpr std::uint8_t kNriPicaOwnedPipelineFailed = 2;

class NriPicaPipelineBridge {
public:
    NriPicaPipelineBridge();
    ~NriPicaPipelineBridge();
    NriPicaPipelineBridge(const NriPicaPipelineBridge&) = delete;
    NriPicaPipelineBridge& operator=(const NriPicaPipelineBridge&) = delete;

    // The interop must outlive the bridge's initialised period.
    bool Initialize(NriPicaInterop& interop, const NriPicaExecutionConfig& config);
    // Releases everything; statistics start again from zero.
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const;

    // Creates the kit pipeline cache once per initialisation (a rejected blob gives an empty cache); true
    // when a cache exists. Later calls do not look at their bytes.
    bool InitializePipelineCache(std::span<const std::uint8_t> bytes);
    nri::PipelineCache* PipelineCache() const;
    std::vector<std::uint8_t> GetPipelineCacheData() const;

    // Null for a description the bridge refuses (silently) or that the kit fails; the caller owns the result.
    nri::Pipeline* CreatePipeline(const NriPicaGraphicsPipelineDesc& desc, NriPicaPipelineFactory factory);
    // Creates and destroys at once, to fill the driver's cache.
    bool PreparePipeline(const NriPicaGraphicsPipelineDesc& desc, NriPicaPipelineFactory factory);
    NriPicaPipelineStatistics PipelineStatistics() const;

    // Binds a plain Vulkan pipeline on the frame's kit command buffer through a wrapper made once.
    bool Bind(std::uint32_t frame_index, VkPipeline pipeline);
    // Before the Vulkan pipeline is destroyed.
    void Forget(VkPipeline pipeline);
    std::uint64_t WrappedPipelineCount() const;
    // Completes pending jobs and drops wrappers and owned pipelines; layout, cache and pools stay.
    void Reset();
    bool DescriptorLayoutOwnedByNri() const;

    // Owned pipelines, named by the caller's id.
    std::uint8_t RequestOwnedPipeline(NriPicaPipelineId id, const NriPicaGraphicsPipelineDesc& desc,
                                      NriPicaPipelineFactory factory, PicaPreparationQueue& queue);
    std::uint8_t PollOwnedPipeline(NriPicaPipelineId id);
    // Blocks until the id's job is done.
    std::uint8_t CompleteOwnedPipeline(NriPicaPipelineId id);
    // Synchronous; an id already owned keeps its pipeline and answers true.
    bool CreateOwnedPipeline(NriPicaPipelineId id, const NriPicaGraphicsPipelineDesc& desc,
                             NriPicaPipelineFactory factory);
    void ForgetOwned(NriPicaPipelineId id);
    bool OwnedPipelineReady(NriPicaPipelineId id) const;
    std::uint64_t OwnedPipelineCount() const;
    // Creation jobs not yet collected, not waiting ids.
    std::uint64_t PendingOwnedPipelineCount() const;
    // Waits for every job and discards their pipelines without adopting them.
    void CompleteAllPendingPipelines();
    // Whether draws with the owned pipeline must set blend constants.
    bool OwnedPipelineUsesBlendConstants(NriPicaPipelineId id) const;

    // Owned draws: binds everything and issues the draw; false when refused (bindings recorded before a
    // refusal stay in the command buffer).
    bool BindOwnedDraw(const NriPicaOwnedDrawDesc& desc);
    // Binds the description's pipeline and issues the same draw over the state bound last.
    bool DrawBoundGeometry(const NriPicaOwnedDrawDesc& desc);
    bool OwnedDrawsEnabled() const;
    bool DescriptorsOwnedByNri() const;
    bool LastDrawUploadsOwnedByNri() const;
    std::uint64_t LastDrawUploadedBytes() const;
    // Resident owned-draw samplers; SPIR-V sequences the pipeline identities intern.
    std::uint64_t SamplerCount() const;
    std::uint64_t InternedProgramCount() const;

    struct Impl;

private:
    void AdoptOwnedPipeline(NriPicaPipelineId id, std::shared_ptr<nri::Pipeline> pipeline,
                            const NriPicaGraphicsPipelineDesc& desc);
    // Adopts the pool's pipeline for the identity, counted as a reuse; false when the pool has none.
    bool AdoptPooledPipeline(NriPicaPipelineId id, const std::vector<std::uint8_t>& identity,
                             const NriPicaGraphicsPipelineDesc& desc);

    std::unique_ptr<Impl> impl_;
};

}  // namespace Fast::Renderer3ds
