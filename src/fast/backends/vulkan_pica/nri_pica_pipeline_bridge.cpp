/*
 * Connects the PICA pipeline bridge to one interop context and lends that context the bridge's
 * pipeline cache. Initialize builds an adapter over the context and starts the bridge with it,
 * InitializePipelineCache then creates the cache and lends it, and Shutdown takes these steps back
 * in reverse. The remaining bridge methods pass their arguments on and return the bridge's answer.
 */
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge.h"

#include <cstdlib>
#include <cstring>

#include "fast/backends/vulkan_pica/environment_switch.h"
#include "fast/backends/vulkan_pica/nri_pica_interop_adapter.h"
#include "fast/tavro/interop/nri_interop_context.h"

namespace Fast::Tavro {

using Renderer3ds::NriPicaGraphicsPipelineDesc;
using Renderer3ds::NriPicaPipelineFactory;
using Renderer3ds::NriPicaPipelineId;

Renderer3ds::NriPicaExecutionConfig MakeNriPicaExecutionConfig(bool pipeline_libraries_always, bool pipeline_libraries,
                                                                const char* owned_draws_switch,
                                                                const char* uploads_switch) {
    Renderer3ds::NriPicaExecutionConfig config;
    config.frame_count = 2;
    config.descriptor_sets_per_pool = 512;
    config.owned_draws = !Renderer3ds::SwitchValueDisables(owned_draws_switch);
    // Only the exact text "1" turns uploads on: "true", "01" and an unset variable all leave them
    // off. The null test must come first, as strcmp may not be given null.
    config.nri_uploads = uploads_switch != nullptr && std::strcmp(uploads_switch, "1") == 0;
    config.pipeline_libraries_always = pipeline_libraries_always;
    config.pipeline_libraries = pipeline_libraries;
    return config;
}

NriPicaPipelineBridge::NriPicaPipelineBridge() = default;

// The lent cache has to be withdrawn from the context explicitly; destroying the members alone
// would not do that.
NriPicaPipelineBridge::~NriPicaPipelineBridge() { Shutdown(); }

void NriPicaPipelineBridge::ReleaseContext() {
    // Both callers run this before the bridge shuts down, so the context gives up the cache before
    // its owner is torn down. A second call finds a null context and does nothing.
    if (context_ != nullptr) NriInteropAccess::LendPipelineCache(*context_, nullptr);
    context_ = nullptr;
}

bool NriPicaPipelineBridge::Initialize(NriInteropContext& context, bool pipeline_libraries_always,
                                       bool pipeline_libraries) {
    // A repeated call first clears the earlier setup, with the adapter last because the bridge was
    // started with a reference to it.
    ReleaseContext();
    bridge_.Shutdown();
    adapter_.reset();

    adapter_ = std::make_unique<InteropAdapter>(context);
    context_ = &context;
    const Renderer3ds::NriPicaExecutionConfig config =
        MakeNriPicaExecutionConfig(pipeline_libraries_always, pipeline_libraries,
                                   std::getenv("TAVRO_GRAPHICS_NRI_PICA_DRAWS"),
                                   std::getenv("TAVRO_GRAPHICS_NRI_PICA_UPLOADS"));
    const bool initialized = bridge_.Initialize(*adapter_, config);
    if (!initialized) {
        // Leaves no half-set state: with context_ null, a later InitializePipelineCache lends
        // nothing.
        adapter_.reset();
        context_ = nullptr;
    }
    return initialized;
}

bool NriPicaPipelineBridge::InitializePipelineCache(std::span<const std::uint8_t> bytes) {
    const bool created = bridge_.InitializePipelineCache(bytes);
    // Runs whatever created says, so a bound context gets the bridge's current handle in either
    // case.
    if (context_ != nullptr) NriInteropAccess::LendPipelineCache(*context_, bridge_.PipelineCache());
    return created;
}

void NriPicaPipelineBridge::Shutdown() {
    ReleaseContext();
    bridge_.Shutdown();
    adapter_.reset();
}

bool NriPicaPipelineBridge::PreparePipeline(const NriPicaGraphicsPipelineDesc& desc, NriPicaPipelineFactory factory) {
    return bridge_.PreparePipeline(desc, factory);
}

std::vector<std::uint8_t> NriPicaPipelineBridge::GetPipelineCacheData() const { return bridge_.GetPipelineCacheData(); }

Renderer3ds::NriPicaPipelineStatistics NriPicaPipelineBridge::PipelineStatistics() const {
    return bridge_.PipelineStatistics();
}

bool NriPicaPipelineBridge::CreateOwnedPipeline(NriPicaPipelineId id, const NriPicaGraphicsPipelineDesc& desc,
                                                NriPicaPipelineFactory factory) {
    return bridge_.CreateOwnedPipeline(id, desc, factory);
}

// The queue must outlive the creation, which keeps a pointer to it. The shader, binding and
// attribute arrays behind desc are copied and may go once this returns.
std::uint8_t NriPicaPipelineBridge::RequestOwnedPipeline(NriPicaPipelineId id, const NriPicaGraphicsPipelineDesc& desc,
                                                         NriPicaPipelineFactory factory,
                                                         Renderer3ds::PicaPreparationQueue& queue) {
    return bridge_.RequestOwnedPipeline(id, desc, factory, queue);
}

// A finished task takes effect only through a poll, made here or inside RequestOwnedPipeline and
// CompleteOwnedPipeline.
std::uint8_t NriPicaPipelineBridge::PollOwnedPipeline(NriPicaPipelineId id) { return bridge_.PollOwnedPipeline(id); }

std::uint8_t NriPicaPipelineBridge::CompleteOwnedPipeline(NriPicaPipelineId id) {
    return bridge_.CompleteOwnedPipeline(id);
}

std::uint64_t NriPicaPipelineBridge::PendingOwnedPipelineCount() const { return bridge_.PendingOwnedPipelineCount(); }

bool NriPicaPipelineBridge::BindOwnedDraw(const Renderer3ds::NriPicaOwnedDrawDesc& desc) {
    return bridge_.BindOwnedDraw(desc);
}

bool NriPicaPipelineBridge::DrawBoundGeometry(const Renderer3ds::NriPicaOwnedDrawDesc& desc) {
    return bridge_.DrawBoundGeometry(desc);
}

bool NriPicaPipelineBridge::Bind(std::uint32_t frame_index, VkPipeline pipeline) {
    return bridge_.Bind(frame_index, pipeline);
}

void NriPicaPipelineBridge::ForgetOwned(NriPicaPipelineId id) { bridge_.ForgetOwned(id); }

void NriPicaPipelineBridge::Forget(VkPipeline pipeline) { bridge_.Forget(pipeline); }

void NriPicaPipelineBridge::Reset() { bridge_.Reset(); }

bool NriPicaPipelineBridge::Available() const { return bridge_.Available(); }

bool NriPicaPipelineBridge::DescriptorLayoutOwnedByNri() const { return bridge_.DescriptorLayoutOwnedByNri(); }

bool NriPicaPipelineBridge::DescriptorsOwnedByNri() const { return bridge_.DescriptorsOwnedByNri(); }

bool NriPicaPipelineBridge::OwnedDrawsEnabled() const { return bridge_.OwnedDrawsEnabled(); }

bool NriPicaPipelineBridge::LastDrawUploadsOwnedByNri() const { return bridge_.LastDrawUploadsOwnedByNri(); }

std::uint64_t NriPicaPipelineBridge::LastDrawUploadedBytes() const { return bridge_.LastDrawUploadedBytes(); }

// Stays false for a pipeline that is built but not yet polled.
bool NriPicaPipelineBridge::OwnedPipelineReady(NriPicaPipelineId id) const { return bridge_.OwnedPipelineReady(id); }

// Counts ids, so two ids sharing one pooled pipeline make 2.
std::uint64_t NriPicaPipelineBridge::OwnedPipelineCount() const { return bridge_.OwnedPipelineCount(); }

std::uint64_t NriPicaPipelineBridge::WrappedPipelineCount() const { return bridge_.WrappedPipelineCount(); }

std::uint64_t NriPicaPipelineBridge::SamplerCount() const { return bridge_.SamplerCount(); }

std::uint64_t NriPicaPipelineBridge::InternedProgramCount() const { return bridge_.InternedProgramCount(); }

const std::string& NriPicaPipelineBridge::UnavailableReason() const { return bridge_.UnavailableReason(); }

}  // namespace Fast::Tavro
