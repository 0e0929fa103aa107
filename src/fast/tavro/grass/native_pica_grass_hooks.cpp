#include "fast/tavro/grass/native_pica_grass_hooks.h"

namespace Fast {

bool PublishNativePicaGrassSurface(const Renderer3ds::PicaDrawView&, std::uint64_t,
                                   std::unordered_map<std::uint64_t, std::uint32_t>&,
                                   const Tavro::InteractiveGrassSettings&, bool, bool, bool,
                                   Tavro::GrassGeometryRegistry&, Tavro::GrassDrawMemo&, std::uint64_t,
                                   std::uint64_t, bool) {
    return false;
}

bool TryRenderInteractiveGrass(Renderer3ds::NativePicaRenderTarget&, const Tavro::GraphicsSettings&, std::uint8_t) {
    return false;
}

}  // namespace Fast
