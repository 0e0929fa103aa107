#include "fast/tavro/grass/pica_grass_texture_coordinates.h"

#include <bit>

#include "fast/tavro/grass/grass_hash.h"

namespace Fast::Tavro {

PicaGrassTextureCoordinateTransform DecodePicaGrassTextureCoordinateTransform(
    std::string_view, std::string_view, std::span<const std::uint8_t>, std::uint8_t,
    const Renderer3ds::PicaVertexShaderHookLayout*, const Renderer3ds::PicaShaderHookLayout*) {
    return {};
}

std::array<float, 2> ApplyPicaGrassTextureCoordinateTransform(const PicaGrassTextureCoordinateTransform& transform,
                                                              const std::array<float, 2>& uv) {
    const std::array<float, 6>& m = transform.m;
    return {m[0] * uv[0] + m[1] * uv[1] + m[2], m[3] * uv[0] + m[4] * uv[1] + m[5]};
}

std::uint64_t PicaGrassTextureCoordinateTransformVersion(const PicaGrassTextureCoordinateTransform& transform) {
    GrassFnvHasher hash(kGrassFnvStandardBasis);
    for (const float value : transform.m) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        if (bits == 0x80000000u) bits = 0;  // -0 and +0 map the same coordinates
        hash.Value(bits);
    }
    return hash.Digest();
}

std::vector<std::uint32_t> ExpandGrassPrimitiveIndices(std::span<const std::uint32_t> indices,
                                                       std::uint8_t topology) {
    std::vector<std::uint32_t> out;
    const std::size_t n = indices.size();
    if (n < 3 || topology > 3) return out;
    if (topology == 0 || topology == 3) {
        out.assign(indices.begin(), indices.begin() + static_cast<std::ptrdiff_t>(n / 3 * 3));
        return out;
    }
    out.reserve(3 * (n - 2));
    for (std::size_t k = 2; k < n; ++k) {
        if (topology == 2) {
            out.insert(out.end(), {indices[0], indices[k - 1], indices[k]});
        } else if (k % 2 == 1) {
            out.insert(out.end(), {indices[k - 1], indices[k - 2], indices[k]});
        } else {
            out.insert(out.end(), {indices[k - 2], indices[k - 1], indices[k]});
        }
    }
    return out;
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
