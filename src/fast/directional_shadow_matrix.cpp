/*
 * Small matrix helpers for directional shadows: identity, product and inverse. They share the
 * column-major layout and hold no state, so the inverse reads its input with row and column
 * swapped into a working table and swaps back when writing.
 */
#include "fast/directional_shadow_matrix.h"

#include <cmath>
#include <utility>

namespace Fast::Tavro {

ShadowMatrix IdentityDirectionalShadowMatrix() {
    ShadowMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

ShadowMatrix MultiplyDirectionalShadowMatrices(const ShadowMatrix& a, const ShadowMatrix& b) {
    ShadowMatrix out{};
    for (int j = 0; j < 4; ++j) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Column j of the result is a applied to column j of b.
                sum += b[4 * j + k] * a[4 * k + r];
            }
            out[4 * j + r] = sum;
        }
    }
    return out;
}

bool InvertDirectionalShadowMatrix(const ShadowMatrix& m, ShadowMatrix& out) {
    constexpr double kSmallestPivot = 2.220446049250313e-16;
    double a[4][8] = {};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * c + r];
        }
        a[r][4 + r] = 1.0;
    }
    for (int k = 0; k < 4; ++k) {
        int pivot_row = k;
        // Taking the largest entry in the column limits rounding error and lets a matrix with a
        // zero on its diagonal still be inverted.
        for (int p = k + 1; p < 4; ++p) {
            if (std::fabs(a[p][k]) > std::fabs(a[pivot_row][k])) {
                pivot_row = p;
            }
        }
        const double magnitude = std::fabs(a[pivot_row][k]);
        // Written so that NaN fails as well.
        if (!(magnitude > kSmallestPivot && magnitude < INFINITY)) {
            return false;
        }
        if (pivot_row != k) {
            std::swap(a[pivot_row], a[k]);
        }
        const double pivot = a[k][k];
        for (double& value : a[k]) {
            value /= pivot;
        }
        // Clearing the column above the pivot as well as below leaves the identity in the left
        // half, so no back substitution is needed.
        for (int r = 0; r < 4; ++r) {
            if (r == k) {
                continue;
            }
            const double factor = a[r][k];
            for (int c = 0; c < 8; ++c) {
                a[r][c] -= factor * a[k][c];
            }
        }
    }
    // Reached only after all four pivots pass; since the input was copied, m and out may be the
    // same matrix.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[4 * c + r] = static_cast<float>(a[r][4 + c]);
        }
    }
    return true;
}

}  // namespace Fast::Tavro
