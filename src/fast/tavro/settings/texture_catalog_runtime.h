#pragma once

#include <cstdint>

namespace Fast::Tavro {

// The process-wide catalogue of textures the renderer has seen. This build keeps no catalogue: both
// calls are accepted from any thread and record nothing.
class TextureCatalogRuntime {
public:
    static TextureCatalogRuntime& Instance();

    TextureCatalogRuntime(const TextureCatalogRuntime&) = delete;
    TextureCatalogRuntime& operator=(const TextureCatalogRuntime&) = delete;

    void Observe(std::uint64_t baseLevelHash, std::uint32_t address, std::uint16_t width, std::uint16_t height,
                 std::uint8_t format);
    void AssociateMaterial(std::uint64_t baseLevelHash, std::uint16_t width, std::uint16_t height,
                           std::uint8_t format, std::uint64_t requestId, std::uint8_t materialFlag);

private:
    TextureCatalogRuntime() = default;
};

}  // namespace Fast::Tavro
