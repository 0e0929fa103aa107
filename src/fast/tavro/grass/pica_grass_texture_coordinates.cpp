#include "fast/tavro/grass/pica_grass_texture_coordinates.h"

namespace Fast::Tavro {

PicaGrassTextureCoordinateTransform DecodePicaGrassTextureCoordinateTransform(
    std::string_view, std::string_view, std::span<const std::uint8_t>, std::uint8_t,
    const Renderer3ds::PicaVertexShaderHookLayout*, const Renderer3ds::PicaShaderHookLayout*) {
    return {};
}

std::array<float, 2> ApplyPicaGrassTextureCoordinateTransform(const PicaGrassTextureCoordinateTransform&,
                                                              const std::array<float, 2>& uv) {
    return uv;
}

const char* PicaGrassTextureCoordinateEligibilityName(PicaGrassTextureCoordinateEligibility eligibility) {
    static constexpr const char* kNames[] = {"applied",
                                             "unsupported vertex program",
                                             "unsupported fragment sampling",
                                             "missing uniforms",
                                             "texture coordinates disabled",
                                             "procedural coordinates",
                                             "unsupported coordinate source",
                                             "invalid transform"};
    return eligibility < 8 ? kNames[eligibility] : "unknown";
}

}  // namespace Fast::Tavro
