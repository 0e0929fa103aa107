#pragma once

// The frame's view as surface lighting needs it: world-to-view rows and the inverse of their linear
// part. Built once per frame and rebuilt only when the view matrix changes.

#include <array>
#include <optional>

namespace Fast::Renderer3ds {

using PicaSurfaceLightingRows = std::array<std::array<float, 4>, 3>;

struct PicaSurfaceLightingView {
    std::array<float, 16> matrix{};  // column-major, translation in elements 12..14
    PicaSurfaceLightingRows world_to_view{};
    PicaSurfaceLightingRows view_to_world_linear{};  // w 0
};

// Empty for a non-finite element or a linear part whose determinant is not finite or below 1e-12.
std::optional<PicaSurfaceLightingView> BuildPicaSurfaceLightingView(const std::array<float, 16>& matrix);

// Inverse of the rows' 3 x 3 part (x, y, z), as rows with w 0. False, leaving `out` untouched, when
// the determinant is not finite or below 1e-12 in magnitude.
bool InvertViewLinear(const PicaSurfaceLightingRows& rows, PicaSurfaceLightingRows& out);

}  // namespace Fast::Renderer3ds
