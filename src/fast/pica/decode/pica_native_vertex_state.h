#pragma once

// A draw's projection and view for the current and the previous frame, with their inverses and the
// skinning state, decoded from its vertex uniform bytes through the vertex program's hook layout.
// Fixed-size record; the decoder is pure and allocates nothing.

#include <array>
#include <cstdint>

#include "fast/directional_shadow_matrix.h"
#include "fast/pica/decode/pica_uniform_bytes.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace Fast::Renderer3ds {

// Pairs are (current frame, previous frame); matrices are column-major.
struct PicaNativeVertexState {
    PicaVertexTransformLayout transform = PicaVertexTransformLayout::Absent();
    std::array<Tavro::ShadowMatrix, 2> view_to_world{};
    std::array<Tavro::ShadowMatrix, 2> world_from_clip{};
    std::uint8_t transform_available = 0;
    std::array<std::uint8_t, 2> decoded{};
    std::array<std::uint8_t, 2> view_invertible{};
    std::array<std::uint8_t, 2> clip_invertible{};
    std::array<std::uint8_t, 2> skinning{};
    PicaVertexSkeletonLayout skeleton = PicaVertexSkeletonLayout::Absent();
    std::array<std::uint8_t, 2> bone_count{};
    std::uint8_t skeleton_available = 0;
    std::array<std::uint8_t, 2> skinned{};
};

}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {

Renderer3ds::PicaNativeVertexState DecodePicaNativeVertexState(PicaUniformBytes current, PicaUniformBytes previous,
                                                               bool has_previous,
                                                               const Renderer3ds::PicaVertexShaderHookLayout& layout);

}  // namespace Fast::Tavro
