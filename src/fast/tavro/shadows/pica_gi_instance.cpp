#include "fast/tavro/shadows/pica_gi_instance.h"

namespace Fast::Renderer3ds {

PicaGiInstance BuildPicaGiInstance(const PicaShadowGeometryView&, PicaSceneTopology, const PicaVertexShaderHookLayout&,
                                   std::uint32_t, std::span<const std::uint8_t>, const std::array<float, 16>&,
                                   std::uint64_t, PicaGiGeometryCache&) {
    return {};
}

}  // namespace Fast::Renderer3ds
