#include "fast/tavro/shadows/pica_shadow_caster_builder.h"

namespace Fast::Renderer3ds {

VirtualShadowCaster BuildPicaShadowCaster(const PicaShadowGeometryView&, const PicaVertexShaderHookLayout&,
                                          std::uint32_t, std::span<const std::uint8_t>, const std::array<float, 16>&,
                                          std::uint64_t, PicaShadowCasterCache&, PicaShadowCasterAnchor*) {
    return {};
}

}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

std::uint64_t HashAlphaCasterMaterial(const Renderer3ds::PicaDrawView&, const std::array<std::uint64_t, 3>&) {
    return 0;
}

}  // namespace Fast::Tavro
