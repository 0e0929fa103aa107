#pragma once

// The backend's facade of the PICA pipeline bridge: adapts the interop context to the bridge's NRI
// interface, reads the owned-draw switches, and forwards everything else unchanged.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"

namespace Fast::Tavro {

class NriInteropContext;
struct NriInteropAccess;

class NriPicaPipelineBridge {
public:
    // Written over the context and access types so that tests can stand in recording ones.
    template <class Context, class Access>
    class InteropAdapterOver;
    using InteropAdapter = InteropAdapterOver<NriInteropContext, NriInteropAccess>;

    NriPicaPipelineBridge();
    ~NriPicaPipelineBridge();
    NriPicaPipelineBridge(const NriPicaPipelineBridge&) = delete;
    NriPicaPipelineBridge& operator=(const NriPicaPipelineBridge&) = delete;

    // "TAVRO_GRAPHICS_NRI_PICA_DRAWS" (owned draws unless exactly "0") and "TAVRO_GRAPHICS_NRI_PICA_UPLOADS"
    // (kit uploads only when exactly "1") are read at every call. The context must outlive the bridge's use.
    bool Initialize(NriInteropContext& context, bool pipeline_libraries_always, bool pipeline_libraries);
    // Also lends the resulting cache to the context for its own kit pipelines.
    bool InitializePipelineCache(std::span<const std::uint8_t> bytes);
    void Shutdown();

    bool PreparePipeline(const Renderer3ds::NriPicaGraphicsPipelineDesc& desc,
                         Renderer3ds::NriPicaPipelineFactory factory);
    std::vector<std::uint8_t> GetPipelineCacheData() const;
    Renderer3ds::NriPicaPipelineStatistics PipelineStatistics() const;
    bool CreateOwnedPipeline(Renderer3ds::NriPicaPipelineId id, const Renderer3ds::NriPicaGraphicsPipelineDesc& desc,
                             Renderer3ds::NriPicaPipelineFactory factory);
    std::uint8_t RequestOwnedPipeline(Renderer3ds::NriPicaPipelineId id,
                                      const Renderer3ds::NriPicaGraphicsPipelineDesc& desc,
                                      Renderer3ds::NriPicaPipelineFactory factory,
                                      Renderer3ds::PicaPreparationQueue& queue);
    std::uint8_t PollOwnedPipeline(Renderer3ds::NriPicaPipelineId id);
    std::uint8_t CompleteOwnedPipeline(Renderer3ds::NriPicaPipelineId id);
    std::uint64_t PendingOwnedPipelineCount() const;
    bool BindOwnedDraw(const Renderer3ds::NriPicaOwnedDrawDesc& desc);
    bool DrawBoundGeometry(const Renderer3ds::NriPicaOwnedDrawDesc& desc);
    bool Bind(std::uint32_t frame_index, VkPipeline pipeline);
    void ForgetOwned(Renderer3ds::NriPicaPipelineId id);
    void Forget(VkPipeline pipeline);
    void Reset();
    bool Available() const;
    bool DescriptorLayoutOwnedByNri() const;
    bool DescriptorsOwnedByNri() const;
    bool OwnedDrawsEnabled() const;
    bool LastDrawUploadsOwnedByNri() const;
    std::uint64_t LastDrawUploadedBytes() const;
    bool OwnedPipelineReady(Renderer3ds::NriPicaPipelineId id) const;
    std::uint64_t OwnedPipelineCount() const;
    std::uint64_t WrappedPipelineCount() const;
    std::uint64_t SamplerCount() const;
    std::uint64_t InternedProgramCount() const;
    const std::string& UnavailableReason() const;

private:
    // Lends the context no cache any more and drops it.
    void ReleaseContext();

    NriInteropContext* context_ = nullptr;
    std::unique_ptr<InteropAdapter> adapter_;
    Renderer3ds::NriPicaPipelineBridge bridge_;
};

// The execution configuration the facade builds from its arguments and the two switches' values
// (null when unset).
Renderer3ds::NriPicaExecutionConfig MakeNriPicaExecutionConfig(bool pipeline_libraries_always, bool pipeline_libraries,
                                                                const char* owned_draws_switch,
                                                                const char* uploads_switch);

}  // namespace Fast::Tavro
