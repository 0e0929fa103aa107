#pragma once

// What the shadow caster and GI instance captures share: the placement hash, the object-to-world
// transform a rigid draw's program applies and the walk over a draw's corners. Internal to the two
// captures; pure.

#include <array>
#include <cstdint>
#include <span>

#include "fast/pica/pica_shadow_geometry_view.h"
#include "fast/pica/vertex_geometry.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds::ShadowCapture {

inline constexpr std::uint64_t kOffsetBasis = 0x14650fb0739d0383ull;

// FNV steps over the 8 bytes of `value`, lowest first, from `seed`.
std::uint64_t Hash(std::uint64_t seed, std::uint64_t value);

// A hash of `key` and `transform` quantized to 1/65536 (elements 0 to 11) and 1/64 (12 to 15); 0 when
// an element is not finite or too large to quantize. `checked` false skips that test (the anchor path,
// whose transform is known finite). Never 0 otherwise.
std::uint64_t PlacementSignature(std::uint64_t key, const std::array<float, 16>& transform, bool checked = true);

// The layout's transform part locates a 4-row projection and 3-row view and model matrices.
bool TransformUsable(const PicaVertexShaderHookLayout& layout);

// The skeleton part is usable and its enable boolean is set.
bool Skinned(const PicaVertexShaderHookLayout& layout, std::uint32_t boolUniforms);

// The view and model registers are inside `uniformBytes` and all 24 floats are finite.
bool TransformRegistersReadable(const PicaVertexShaderHookLayout& layout, std::span<const std::uint8_t> uniformBytes);

// viewToWorld × V × M of a layout whose registers are readable.
std::array<float, 16> ObjectToWorld(const PicaVertexShaderHookLayout& layout, std::span<const std::uint8_t> uniformBytes,
                                    const std::array<float, 16>& viewToWorld);

// The streams a posed walk reads; the empty stream where the draw does not read one.
struct PoseStreams {
    VertexGeometry::AttributeStream position;
    VertexGeometry::AttributeStream boneIndices;
    VertexGeometry::AttributeStream boneWeights;
    bool skinned = false;
    bool weighted = false;

    // Every stream the walk reads gives one record to all vertices.
    bool AllPerInstance() const;
    // Reads one vertex; vectors the draw does not read stay zero.
    bool Read(std::uint32_t vertex, std::array<float, 4>& position, std::array<float, 4>& indices,
              std::array<float, 4>& weights) const;
};

PoseStreams ResolvePoseStreams(const PicaShadowGeometryView& view, const PicaVertexShaderHookLayout& layout,
                               bool skinned, bool weighted);

// Corner k's vertex number; false when the index lies outside the bytes or the number outside 0 to
// 2^32 - 1. Guest values never wrap: bounds are tested by subtraction and sums are 64-bit.
bool CornerVertex(const PicaShadowGeometryView& view, std::uint32_t k, std::uint32_t& vertex);

// The most corners the view's bytes can back: the index bytes for an indexed draw, else the records
// of `position` (per-vertex), else `count`.
std::uint64_t BackedCorners(const PicaShadowGeometryView& view, const VertexGeometry::AttributeStream& position);

}  // namespace Fast::Renderer3ds::ShadowCapture
