#pragma once

// Per prepared geometry: which triangle edges of a draw are texture seams on a continuous surface, who
// lies across each, and which corners meet at each surface point, packed as the seam buffer the PBR
// fragment programs read. Re-posed when the draw's transform or skinning uniforms change.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fast/pica/pica_shadow_geometry_view.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

inline constexpr char kPicaPbrSeamsReady[] = "UV seams ready";
inline constexpr char kPicaPbrNoSeams[] = "No continuous UV seams in this native geometry";
inline constexpr char kPicaPbrSeamsNeedAffineUv[] = "UV seam softening requires typed affine texture coordinates";
inline constexpr char kPicaPbrSeamsNeedPose[] = "UV seam softening requires valid native transform/skinning data";
inline constexpr char kPicaPbrSeamInputsIncomplete[] = "UV seam geometry inputs are incomplete";
inline constexpr char kPicaPbrSeamPoseFailed[] = "UV seam pose evaluation failed";

// Valid until the next Resolve of the same cache.
struct PicaPbrSeamResolution {
    // For T triangles and F fan codes, 7T + ceil(F / 4) words. Triangle t: word 7t the (u, v) of
    // corners 0 and 1; 7t + 1 that of corner 2; 7t + 2 + c corner c's posed position with its fan size
    // as a float in w; 7t + 5 the neighbour codes of edges 0 to 2 (0 none, else neighbour triangle * 3
    // + its edge + 1) as bit patterns; 7t + 6 the fan starts of corners 0 to 2 as bit patterns. Then
    // the fan list, four corner codes (triangle * 3 + corner) per word as bit patterns.
    std::vector<std::array<float, 4>> words;
    std::uint32_t triangleCount = 0;  // triangle records in words; 0 when unavailable
    std::uint32_t seamEdges = 0;      // seam edge pairs of the last build
    std::uint64_t revision = 0;       // rises by one whenever words is rewritten
    std::string status;
};

class PicaPbrSeamCache {
public:
    PicaPbrSeamCache();
    ~PicaPbrSeamCache();
    PicaPbrSeamCache(PicaPbrSeamCache&&) noexcept;
    PicaPbrSeamCache& operator=(PicaPbrSeamCache&&) noexcept;
    PicaPbrSeamCache(const PicaPbrSeamCache&) = delete;
    PicaPbrSeamCache& operator=(const PicaPbrSeamCache&) = delete;

    // boolUniforms: bit n is boolean uniform n. uniforms: the float registers, register r at bytes 16r
    // to 16r + 15. texcoordIndex: which of the program's three texture coordinates the material uses.
    // strip: triangle strip, else triangle list. key: the geometry's stable identity, 0 when it has
    // none (then every call rebuilds).
    const PicaPbrSeamResolution& Resolve(const PicaShadowGeometryView& geometry,
                                         const PicaVertexShaderHookLayout& hookLayout, std::uint32_t boolUniforms,
                                         std::span<const std::uint8_t> uniforms, std::uint32_t texcoordIndex,
                                         bool strip, std::uint64_t key);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;  // created by the first Resolve
};

}  // namespace Fast::Renderer3ds
