#pragma once

#include <array>
#include <cstdint>

#include "fast/pica/pica_shadow_geometry_view.h"

namespace Fast::Renderer3ds::VertexGeometry {

// The first three components of matrix × vector, the matrix column-major (row r, column c at 4c + r).
// Each component is summed in double precision in column order and rounded to float once, so CPU
// results stay reproducible whatever the compiler does with float arithmetic.
std::array<float, 3> Transform(const std::array<float, 16>& matrix, const std::array<float, 4>& vector);

// The product a × b of two column-major matrices, each element summed in double precision and rounded
// to float once.
std::array<float, 16> Multiply(const std::array<float, 16>& a, const std::array<float, 16>& b);

// Rounds to float; values beyond the float range become the infinity of their sign.
float RoundToFloat(double value);

// One attribute's elements inside a geometry view. The empty stream (all zero) reads nothing.
struct AttributeStream {
    // Element `vertex` as four floats: false when it does not lie wholly inside the stream or a
    // component is not finite.
    bool Read(std::uint32_t vertex, std::array<float, 4>& out) const;

    const std::uint8_t* data = nullptr;  // the element of vertex 0
    std::uint64_t size = 0;              // bytes readable from data
    std::uint32_t stride = 0;            // 0 makes the stream unusable
    bool perInstance = false;            // every vertex reads the element at data
};

// The stream feeding `inputRegister`, bounded by both the view's bytes and its vertex buffer; the empty
// stream when the attribute, its buffer or its binding is missing or lies outside the bytes.
AttributeStream ResolveAttribute(const PicaShadowGeometryView& view, std::uint8_t inputRegister);

}  // namespace Fast::Renderer3ds::VertexGeometry
