/*
 * Unpacks a column-major view matrix into rows and inverts their 3 x 3 part, giving up on the
 * whole view when an element is not finite or the inversion fails.
 */
#include "fast/tavro/shaders/variants/pica_surface_lighting_view.h"

#include <cmath>

namespace Fast::Renderer3ds {

bool InvertViewLinear(const PicaSurfaceLightingRows& rows, PicaSurfaceLightingRows& out) {
    // m[4c + r] of the column-major matrix is rows[r][c].
    const auto m = [&](int index) { return static_cast<double>(rows[index % 4][index / 4]); };
    const double det = m(8) * (m(1) * m(6) - m(5) * m(2)) + m(0) * (m(5) * m(10) - m(9) * m(6)) +
                       m(4) * (m(9) * m(2) - m(1) * m(10));
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    const auto a = [&](int r, int c) { return static_cast<double>(rows[r][c]); };
    PicaSurfaceLightingRows inverse{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Adjugate: the cofactor of element (c, r).
            const int r0 = (c + 1) % 3, r1 = (c + 2) % 3, c0 = (r + 1) % 3, c1 = (r + 2) % 3;
            // The cyclic indices already carry the cofactor's sign: r 0, c 1 gives a(2, 1) * a(0,
            // 2) - a(2, 2) * a(0, 1), the plain minor negated.
            const double cofactor = a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0);
            inverse[r][c] = static_cast<float>(cofactor / det);
        }
        inverse[r][3] = 0.0f;
    }
    // Written only after the last read of `rows`, so both may be the same object.
    out = inverse;
    return true;
}

std::optional<PicaSurfaceLightingView> BuildPicaSurfaceLightingView(const std::array<float, 16>& matrix) {
    for (const float value : matrix) {
        if (!std::isfinite(value)) return std::nullopt;
    }
    PicaSurfaceLightingView view;
    view.matrix = matrix;
    for (int r = 0; r < 3; ++r) {
        // The fourth element is the translation, which the inversion ignores.
        view.world_to_view[r] = {matrix[r], matrix[4 + r], matrix[8 + r], matrix[12 + r]};
    }
    if (!InvertViewLinear(view.world_to_view, view.view_to_world_linear)) return std::nullopt;
    return view;
}

}  // namespace Fast::Renderer3ds
