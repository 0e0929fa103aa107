#include "tavro_native/texturepack/razizi_pbr_index.h"

namespace Tavro::Renderer {

bool IsRaziziPbrSidecar(const std::filesystem::path&) {
    return false;
}

RaziziPbrMaterialIndex IndexRaziziPbrMaterials(const std::filesystem::path&, std::span<const std::filesystem::path>,
                                               const std::unordered_map<std::string, std::vector<std::uint64_t>>&) {
    return {};
}

}  // namespace Tavro::Renderer
