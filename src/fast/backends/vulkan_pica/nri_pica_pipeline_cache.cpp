/*
 * Creates the kit pipeline cache at most once per initialisation and reads its contents back for
 * storage. CreatePipeline asks for an empty cache itself, so a stored blob has to be offered
 * before the first creation or it is ignored.
 */
#include <limits>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_state.h"

namespace Fast::Renderer3ds {
namespace {

constexpr std::uint64_t kMostCacheBytes = 2'147'483'648ull;

}  // namespace

bool NriPicaPipelineBridge::InitializePipelineCache(std::span<const std::uint8_t> bytes) {
    Impl& s = *impl_;
    if (!s.Ready()) return false;
    std::lock_guard lock(s.cache_mutex);
    // The first attempt decides for good, even when it failed; a call made before the bridge is
    // ready does not count as one.
    if (s.cache_attempted) return s.cache != nullptr;
    s.cache_attempted = true;

    const nri::CoreInterface* core = s.interop->Core();
    nri::Device* device = s.interop->Device();
    const nri::PipelineCacheDesc stored{bytes.data(), bytes.size()};
    if (core->CreatePipelineCache(device, stored, s.cache) == nri::Result::SUCCESS && s.cache != nullptr) {
        // Taken inside cache_mutex, so code that needs both locks must keep this order to avoid a
        // deadlock.
        std::lock_guard statistics(s.statistics_mutex);
        s.statistics.initial_cache_bytes = bytes.size();
        return true;
    }
    s.cache = nullptr;
    // A rejected blob is dropped for an empty cache.
    if (!bytes.empty() && core->CreatePipelineCache(device, nri::PipelineCacheDesc{}, s.cache) != nri::Result::SUCCESS) {
        s.cache = nullptr;
    }
    return s.cache != nullptr;
}

nri::PipelineCache* NriPicaPipelineBridge::PipelineCache() const {
    std::lock_guard lock(impl_->cache_mutex);
    return impl_->cache;
}

std::vector<std::uint8_t> NriPicaPipelineBridge::GetPipelineCacheData() const {
    const Impl& s = *impl_;
    // Only the pointer read is guarded, so Shutdown must not run during the calls below.
    nri::PipelineCache* cache = PipelineCache();
    if (!s.Ready() || cache == nullptr) return {};
    const nri::CoreInterface* core = s.interop->Core();
    std::uint64_t size = 0;
    if (core->GetPipelineCacheData(*cache, nullptr, size) != nri::Result::SUCCESS || size == 0 ||
        size > kMostCacheBytes) {
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
    // Goes in as the buffer's capacity and comes back as the bytes stored: 4096 reserved and 4000
    // written returns 4000 bytes.
    std::uint64_t written = size;
    if (core->GetPipelineCacheData(*cache, bytes.data(), written) != nri::Result::SUCCESS || written == 0 ||
        written > size) {
        return {};
    }
    bytes.resize(static_cast<std::size_t>(written));
    return bytes;
}

}  // namespace Fast::Renderer3ds
