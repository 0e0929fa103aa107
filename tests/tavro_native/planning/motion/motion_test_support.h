/*
 * Matrix helpers shared by the motion tests. The matrices are three rows of four, with the
 * translation in the last column and an implied bottom row of (0, 0, 0, 1).
 */
#pragma once

#include <array>
#include <cmath>
#include <cstring>

#include "tavro_native/planning/pica_temporal_motion.h"

namespace tavro_test::motion {

using Fast::Renderer3ds::PicaMotionMatrix;
using Fast::Renderer3ds::PicaUniformRegister;
using Uniforms = std::array<PicaUniformRegister, 96>;

inline PicaMotionMatrix Affine(const std::array<std::array<double, 3>, 3>& r, const std::array<double, 3>& p) {
    PicaMotionMatrix m{};
    for (std::size_t i = 0; i < 3; ++i) m[i] = {r[i][0], r[i][1], r[i][2], p[i]};
    return m;
}

inline std::array<std::array<double, 3>, 3> RotationZ(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {{{c, -s, 0.0}, {s, c, 0.0}, {0.0, 0.0, 1.0}}};
}

inline std::array<std::array<double, 3>, 3> RotationX(double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {{{1.0, 0.0, 0.0}, {0.0, c, -s}, {0.0, s, c}}};
}

// Applies b first and then a. The implied bottom row of b is why a's translation is added only in
// column 3.
inline PicaMotionMatrix Multiply(const PicaMotionMatrix& a, const PicaMotionMatrix& b) {
    PicaMotionMatrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + (j == 3 ? a[i][3] : 0.0);
        }
    }
    return out;
}

// The largest absolute difference of a single entry, not a sum, so a tolerance applies to each
// entry.
inline double MaxDifference(const PicaMotionMatrix& a, const PicaMotionMatrix& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) worst = std::fmax(worst, std::abs(a[i][j] - b[i][j]));
    }
    return worst;
}

// Stricter than ==: it tells -0 from 0, and it accepts a NaN that kept its exact bits, which ==
// would reject.
template <typename Container>
bool SameBytes(const Container& a, const Container& b) {
    return std::memcmp(&a, &b, sizeof(Container)) == 0;
}

}  // namespace tavro_test::motion
