#pragma once

// The bridge's state; only the bridge's own units include this.

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_interop.h"
#include "fast/backends/vulkan_pica/nri_pica_owned_draw.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_identity.h"
#include "fast/backends/vulkan_pica/nri_pica_upload_arena.h"
#include "fast/backends/vulkan_pica/pica_device_pipeline_pool.h"
#include "fast/pica/pica_preparation_queue.h"

namespace Fast::Renderer3ds {

inline constexpr const char* kNriPicaBridgeNotInitialized = "NRI PICA pipeline bridge is not initialized";

struct NriPicaPipelineBridge::Impl {
    // One creation job, shared by every id whose description has the same identity.
    struct OwnedCreation {
        NriPicaGraphicsPipelineDesc desc;  // its spans point into the four copies below
        std::vector<std::uint32_t> vertex_words;
        std::vector<std::uint32_t> fragment_words;
        std::vector<VkVertexInputBindingDescription> binding_copy;
        std::vector<VkVertexInputAttributeDescription> attribute_copy;
        NriPicaPipelineFactory factory = NriPicaPipelineFactory::Default;
        std::vector<std::uint8_t> identity;
        std::vector<NriPicaPipelineId> ids;  // waiting, in request order
        nri::Pipeline* pipeline = nullptr;   // written by the job; read once its task is done
        std::shared_ptr<PicaPreparationTask> task;
        PicaPreparationQueue* queue = nullptr;
    };

    struct DescriptorPoolBlock {
        nri::DescriptorPool* pool = nullptr;
        std::vector<nri::DescriptorSet*> sets;
    };

    struct FrameDescriptors {
        std::vector<DescriptorPoolBlock> pool_blocks;
        std::vector<nri::Descriptor*> frame_views;
        std::unique_ptr<NriPicaUploadArena> upload_arena;
        std::uint64_t frame_serial = ~std::uint64_t{0};
        std::uint64_t sets_used = 0;
        nri::Descriptor* cached_structured_view = nullptr;
        VkBuffer cached_structured_buffer = VK_NULL_HANDLE;
    };

    mutable std::mutex statistics_mutex;
    mutable std::mutex cache_mutex;
    NriPicaPipelineStatistics statistics;  // statistics_mutex
    NriPicaInterop* interop = nullptr;
    std::string reason = kNriPicaBridgeNotInitialized;
    std::unordered_map<VkPipeline, nri::Pipeline*> wrapped;

    std::map<NriPicaPipelineId, std::shared_ptr<nri::Pipeline>> owned;
    PicaDevicePipelinePool<nri::Pipeline> pool;
    NriPicaPipelineIdentity interner;
    std::map<NriPicaPipelineId, bool> blend_constants;
    std::map<std::vector<std::uint8_t>, std::shared_ptr<OwnedCreation>> creations;
    std::map<NriPicaPipelineId, std::shared_ptr<OwnedCreation>> pending;
    std::set<NriPicaPipelineId> failed;

    nri::PipelineLayout* layout = nullptr;
    nri::PipelineCache* cache = nullptr;  // cache_mutex
    bool cache_attempted = false;         // cache_mutex

    std::vector<FrameDescriptors> frames;
    struct SamplerEntry {
        nri::Descriptor* sampler = nullptr;
        std::uint64_t last_use_serial = 0;  // frame serial of the last draw that bound it
    };
    struct SamplerMemo {
        NriPicaSamplerKey key;
        SamplerEntry* entry = nullptr;
    };
    // Until unused past the eviction window, or Shutdown.
    std::map<NriPicaSamplerKey, SamplerEntry, NriPicaSamplerKeyLess> samplers;
    std::uint64_t sampler_eviction_frames = 0;
    std::array<SamplerMemo, kNriPicaOwnedDrawTextures> sampler_memo{};

    bool owned_draws = false;
    bool nri_uploads = false;
    bool libraries_default = false;
    bool libraries_preferred = false;
    bool last_draw_uploads_owned = false;
    std::uint64_t last_draw_uploaded_bytes = 0;
    std::uint32_t descriptor_sets_per_pool = 0;

    // Interop present, no reason, layout made.
    bool Ready() const { return interop != nullptr && reason.empty() && layout != nullptr; }
    // A holder that destroys the pipeline with the kit when the last owner lets go.
    std::shared_ptr<nri::Pipeline> Hold(nri::Pipeline* pipeline) const;
    // Adds one descriptor pool block to a frame slot.
    bool AddDescriptorPool(FrameDescriptors& slot, const nri::CoreInterface& core, nri::Device& device);
    // The interner's identity of the description, its evictions carried into the statistics.
    std::vector<std::uint8_t> BuildIdentity(const NriPicaGraphicsPipelineDesc& desc);
    // When a slot starts frame `serial`: destroys the samplers no frame in flight can still use.
    void EvictUnusedSamplers(std::uint64_t serial, const nri::CoreInterface& core);
    // Destroys the slot's views, upload arena and pools and empties it.
    void ReleaseFrame(FrameDescriptors& slot, const nri::CoreInterface& core);
};

}  // namespace Fast::Renderer3ds
