#include "fast/tavro/settings/texture_catalog_runtime.h"

namespace Fast::Tavro {

TextureCatalogRuntime& TextureCatalogRuntime::Instance() {
    static TextureCatalogRuntime runtime;
    return runtime;
}

void TextureCatalogRuntime::Observe(std::uint64_t, std::uint32_t, std::uint16_t, std::uint16_t, std::uint8_t) {}

void TextureCatalogRuntime::AssociateMaterial(std::uint64_t, std::uint16_t, std::uint16_t, std::uint8_t,
                                              std::uint64_t, std::uint8_t) {}

}  // namespace Fast::Tavro
