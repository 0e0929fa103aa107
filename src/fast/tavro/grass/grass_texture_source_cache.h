#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <vector>

namespace Fast::Tavro {

// The decoded guest textures grass recognition compares against, with the file of their signatures.
// Not built in this version: no texture is kept and the signature file is never read or written.
// A decoded texture as the settings pages show it: RGBA8, row-major; empty while not decoded.
struct GrassTexturePreview {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> rgba;
};

class GrassTextureSourceCache {
public:
    static GrassTextureSourceCache& Instance();

    void SetSignatureStore(std::filesystem::path path);
    std::filesystem::path SignatureStore() const;
    // `rgba8` holds width * height texels.
    void ObserveDecoded(std::uint64_t hash, std::uint32_t width, std::uint32_t height,
                        std::span<const std::uint8_t> rgba8);
    // No texture is kept yet, so every preview is empty.
    GrassTexturePreview AcquirePreview(std::uint64_t hash) const;

private:
    GrassTextureSourceCache() = default;

    mutable std::mutex mutex_;
    std::filesystem::path signature_store_;
};

}  // namespace Fast::Tavro
