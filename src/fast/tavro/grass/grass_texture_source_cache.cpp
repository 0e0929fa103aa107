#include "fast/tavro/grass/grass_texture_source_cache.h"

#include <utility>

namespace Fast::Tavro {

GrassTextureSourceCache& GrassTextureSourceCache::Instance() {
    static GrassTextureSourceCache cache;
    return cache;
}

void GrassTextureSourceCache::SetSignatureStore(std::filesystem::path path) {
    const std::lock_guard lock(mutex_);
    signature_store_ = std::move(path);
}

std::filesystem::path GrassTextureSourceCache::SignatureStore() const {
    const std::lock_guard lock(mutex_);
    return signature_store_;
}

void GrassTextureSourceCache::ObserveDecoded(std::uint64_t, std::uint32_t, std::uint32_t,
                                             std::span<const std::uint8_t>) {}

GrassTexturePreview GrassTextureSourceCache::AcquirePreview(std::uint64_t) const { return {}; }

}  // namespace Fast::Tavro
