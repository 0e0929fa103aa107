#include "tavro_native/planning/pica_temporal_motion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace Fast::Renderer3ds {

namespace {

using Vec3 = std::array<double, 3>;

constexpr double kFloatMax = std::numeric_limits<float>::max();
constexpr std::size_t kMaxSlots = 32;

bool InFloatRange(double value) { return std::isfinite(value) && std::abs(value) <= kFloatMax; }

// Finite, not negative (-0 passes) and at most 1.
bool ValidFraction(float t) { return std::isfinite(t) && !(t < 0.0f) && t <= 1.0f; }

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec3 Scale(const Vec3& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }

Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

Vec3 Subtract(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Vec3 Column(const PicaMotionMatrix& m, std::size_t column) { return {m[0][column], m[1][column], m[2][column]}; }

bool AllFinite(const PicaMotionMatrix& m) {
    return std::all_of(m.begin(), m.end(), [](const auto& row) {
        return std::all_of(row.begin(), row.end(), [](double v) { return std::isfinite(v); });
    });
}

bool AllInFloatRange(const PicaMotionMatrix& m) {
    return std::all_of(m.begin(), m.end(),
                       [](const auto& row) { return std::all_of(row.begin(), row.end(), InFloatRange); });
}

// The top three rows of the 4x4 product.
PicaMotionMatrix Compose(const PicaMotionMatrix& a, const PicaMotionMatrix& b) {
    PicaMotionMatrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            double sum = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
            if (j == 3) sum += a[i][3];
            out[i][j] = sum;
        }
    }
    return out;
}

// [R^T | -R^T p], exact only for a rigid motion.
PicaMotionMatrix RigidInverse(const PicaMotionMatrix& m) {
    PicaMotionMatrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) out[i][j] = m[j][i];
        out[i][3] = -(m[0][i] * m[0][3] + m[1][i] * m[1][3] + m[2][i] * m[2][3]);
    }
    return out;
}

PicaMotionMatrix Blend(const PicaMotionMatrix& a, const PicaMotionMatrix& b, double t) {
    PicaMotionMatrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) out[i][j] = (1.0 - t) * a[i][j] + t * b[i][j];
    }
    return out;
}

double FrobeniusDistance(const PicaMotionMatrix& a, const PicaMotionMatrix& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            const double d = a[i][j] - b[i][j];
            sum += d * d;
        }
    }
    return std::sqrt(sum);
}

// Float products summed in double: identical rows then give a cosine of exactly 1.
double FloatDot3(const PicaUniformRegister& a, const PicaUniformRegister& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < 3; ++i) sum += static_cast<double>(a[i] * b[i]);
    return sum;
}

// Solves R x = p by Gauss-Jordan elimination with partial pivoting; the eye is -x.
std::optional<Vec3> EyePosition(const std::array<PicaUniformRegister, 3>& view) {
    std::array<std::array<double, 4>, 3> m{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            if (!std::isfinite(view[i][j])) return std::nullopt;
            m[i][j] = view[i][j];
        }
    }
    for (std::size_t c = 0; c < 3; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < 3; ++r) {
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        }
        if (std::abs(m[pivot][c]) < 1e-8) return std::nullopt;
        std::swap(m[c], m[pivot]);
        const double divisor = m[c][c];
        for (double& v : m[c]) v /= divisor;
        for (std::size_t r = 0; r < 3; ++r) {
            if (r == c) continue;
            const double factor = m[r][c];
            for (std::size_t k = 0; k < 4; ++k) m[r][k] -= factor * m[c][k];
        }
    }
    return Vec3{-m[0][3], -m[1][3], -m[2][3]};
}

std::optional<double> NearCandidate(double numerator, double denominator) {
    if (!(std::abs(denominator) >= 1e-8)) return std::nullopt;
    const double q = std::abs(numerator / denominator);
    if (!std::isfinite(q) || !(q > 1e-8)) return std::nullopt;
    return q;
}

// 0 when the projection names no near plane.
double NearPlaneDistance(const std::array<PicaUniformRegister, 4>& projection) {
    const double m22 = projection[2][2];
    const double m23 = projection[2][3];
    const double m32 = projection[3][2];
    const double m33 = projection[3][3];
    const std::optional<double> a = NearCandidate(m23 + m33, m22 + m32);
    const std::optional<double> b = NearCandidate(m23, m22);
    if (a && b) return std::min(*a, *b);
    if (b) return *b;
    if (a) return *a;
    return 0.0;
}

PicaMotionMatrix SlotMatrix(std::span<const PicaUniformRegister> uniforms, std::size_t first_register) {
    PicaMotionMatrix m{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) m[i][j] = uniforms[first_register + i][j];
    }
    return m;
}

bool GroupFits(std::span<const PicaUniformRegister> previous, std::span<const PicaUniformRegister> current,
               PicaAffineUniformGroup group, unsigned slot_mask) {
    const std::size_t first = group.first_uniform;
    const std::size_t count = group.matrix_count;
    if (first >= 96 || count == 0 || slot_mask == 0 || count > kMaxSlots || first + 3 * count > 96) return false;
    if (count < kMaxSlots && (slot_mask >> count) != 0) return false;
    return previous.size() >= first + 3 * count && current.size() >= previous.size();
}

bool SlotSelected(unsigned slot_mask, std::size_t slot) { return ((slot_mask >> slot) & 1u) != 0; }

PicaMotionMatrix ColumnOrderToMotion(const std::array<float, 16>& m) {
    PicaMotionMatrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) out[i][j] = m[4 * j + i];
    }
    return out;
}

bool RigidCameraShape(const std::array<float, 16>& m) {
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            if (!std::isfinite(m[4 * j + i])) return false;
        }
    }
    return true;
}

// The shared motion followed along its screw, what is left of `current` blended linearly.
PicaMotionMatrix FactoredBlend(const PicaMotionMatrix& screw, const PicaMotionMatrix& motion_inverse,
                               const PicaMotionMatrix& previous, const PicaMotionMatrix& current, double t) {
    return Compose(screw, Blend(previous, Compose(motion_inverse, current), t));
}

}  // namespace

namespace PicaCameraDetail {

std::optional<PicaCameraTemporalDelta> Measure(const Registers& previous, const Registers& current) {
    const std::optional<Vec3> eye_previous = EyePosition(previous.view);
    const std::optional<Vec3> eye_current = EyePosition(current.view);
    if (!eye_previous || !eye_current) return std::nullopt;

    PicaCameraTemporalDelta delta;
    for (std::size_t row = 0; row < 3; ++row) {
        const PicaUniformRegister& a = previous.view[row];
        const PicaUniformRegister& b = current.view[row];
        const double aa = FloatDot3(a, a);
        const double bb = FloatDot3(b, b);
        // An overflowing float square has no direction to compare.
        if (!(aa > 1e-12) || !(bb > 1e-12) || !std::isfinite(aa) || !std::isfinite(bb)) return std::nullopt;
        const double cosine = FloatDot3(a, b) / std::sqrt(aa * bb);
        const double chord = std::sqrt(std::max(0.0, 2.0 - 2.0 * std::clamp(cosine, -1.0, 1.0)));
        delta.rotation = std::max(delta.rotation, chord);
    }

    const double near = std::max(NearPlaneDistance(previous.projection), NearPlaneDistance(current.projection));
    if (near > 0.0) {
        double scale = 0.0;
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                const double v = current.view[i][j];
                scale += v * v;
            }
        }
        scale /= 3.0;
        const Vec3 moved = Subtract(*eye_previous, *eye_current);
        delta.translation = std::sqrt(scale * Dot(moved, moved)) / near;
    }

    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            const double a = previous.projection[i][j];
            const double b = current.projection[i][j];
            if (!std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
            const double change = std::abs(a - b) / std::max({std::abs(b), std::abs(a), 1.0});
            delta.projection = std::max(delta.projection, change);
        }
    }
    return delta;
}

}  // namespace PicaCameraDetail

namespace PicaFactoredDetail {

std::optional<PicaMotionMatrix> RigidPart(const PicaMotionMatrix& matrix) {
    if (!AllFinite(matrix)) return std::nullopt;
    std::array<Vec3, 3> u{};
    for (std::size_t j = 0; j < 3; ++j) {
        const Vec3 column = Column(matrix, j);
        const double length = std::sqrt(Dot(column, column));
        if (!(length > 1e-12) || !std::isfinite(length)) return std::nullopt;
        u[j] = Scale(column, 1.0 / length);
    }
    const double d01 = Dot(u[0], u[1]);
    if (!(std::abs(d01) <= 0.001) || !(std::abs(Dot(u[0], u[2])) <= 0.001) || !(std::abs(Dot(u[1], u[2])) <= 0.001)) {
        return std::nullopt;
    }
    if (!(Dot(Cross(u[0], u[1]), u[2]) >= 0.999)) return std::nullopt;

    const Vec3 v = Subtract(u[1], Scale(u[0], d01));
    const Vec3 u1 = Scale(v, 1.0 / std::sqrt(Dot(v, v)));
    const Vec3 u2 = Cross(u[0], u1);
    PicaMotionMatrix out = matrix;
    for (std::size_t i = 0; i < 3; ++i) {
        out[i][0] = u[0][i];
        out[i][1] = u1[i];
        out[i][2] = u2[i];
    }
    return out;
}

std::array<double, 3> RotationLog(const PicaMotionMatrix& r) {
    // Unit quaternion (x, y, z, w) of the rotation.
    std::array<double, 3> q{};
    double w = 0.0;
    const double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(trace + 1.0);
        w = s / 4.0;
        q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s};
    } else {
        std::size_t i = r[0][0] < r[1][1] ? 1 : 0;
        if (r[2][2] > r[i][i]) i = 2;
        const std::size_t j = (i + 1) % 3;
        const std::size_t k = (i + 2) % 3;
        const double s = 2.0 * std::sqrt(std::max(0.0, r[i][i] + 1.0 - r[j][j] - r[k][k]));
        q[i] = s / 4.0;
        q[j] = (r[i][j] + r[j][i]) / s;
        q[k] = (r[i][k] + r[k][i]) / s;
        w = (r[k][j] - r[j][k]) / s;
    }
    // The shorter of the two arcs.
    if (w < 0.0) {
        q = Scale(q, -1.0);
        w = -w;
    }
    const double n = std::sqrt(Dot(q, q));
    const double f = n <= 1e-15 ? 2.0 : 2.0 * std::atan2(n, w) / n;
    return Scale(q, f);
}

PicaMotionMatrix Screw(const PicaMotionMatrix& motion, double t) {
    const Vec3 omega = RotationLog(motion);
    const double theta2 = Dot(omega, omega);
    const double theta = std::sqrt(theta2);
    double k = 0.0;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    if (theta >= 1e-4) {
        const double tt = t * theta;
        k = (1.0 - (theta / 2.0) / std::tan(theta / 2.0)) / theta2;
        a = std::sin(tt) / theta;
        b = (1.0 - std::cos(tt)) / theta2;
        c = (tt - std::sin(tt)) / (theta2 * theta);
    } else {
        // Series of the same coefficients, which cancel badly near the identity.
        const double theta4 = theta2 * theta2;
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double t4 = t2 * t2;
        const double t5 = t4 * t;
        const double t6 = t3 * t3;
        const double t7 = t6 * t;
        k = 1.0 / 12.0 + theta2 / 720.0 + theta4 / 30240.0;
        a = t - t3 * theta2 / 6.0 + t5 * theta4 / 120.0;
        b = t2 / 2.0 - t4 * theta2 / 24.0 + t6 * theta4 / 720.0;
        c = t3 / 6.0 - t5 * theta2 / 120.0 + t7 * theta4 / 5040.0;
    }

    const Vec3 p = Column(motion, 3);
    const Vec3 wp = Cross(omega, p);
    const Vec3 u = Add(Subtract(p, Scale(wp, 0.5)), Scale(Cross(omega, wp), k));
    const Vec3 wu = Cross(omega, u);
    const Vec3 translation = Add(Add(Scale(u, t), Scale(wu, b)), Scale(Cross(omega, wu), c));

    // I + a [w]x + b [w]x^2.
    const std::array<Vec3, 3> cross_matrix{
        Vec3{0.0, -omega[2], omega[1]}, Vec3{omega[2], 0.0, -omega[0]}, Vec3{-omega[1], omega[0], 0.0}};
    PicaMotionMatrix out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            double squared = 0.0;
            for (std::size_t m = 0; m < 3; ++m) squared += cross_matrix[i][m] * cross_matrix[m][j];
            out[i][j] = (i == j ? 1.0 : 0.0) + a * cross_matrix[i][j] + b * squared;
        }
        out[i][3] = translation[i];
    }
    return out;
}

}  // namespace PicaFactoredDetail

std::optional<PicaMotionMatrix> PicaLeastResidualMotion(std::span<const PicaMotionPair> pairs) {
    double best = std::numeric_limits<double>::infinity();
    std::optional<PicaMotionMatrix> answer;
    for (const PicaMotionPair& pair : pairs) {
        const std::optional<PicaMotionMatrix> rigid_previous = PicaFactoredDetail::RigidPart(pair[0]);
        const std::optional<PicaMotionMatrix> rigid_current = PicaFactoredDetail::RigidPart(pair[1]);
        if (!rigid_previous || !rigid_current) continue;
        const PicaMotionMatrix candidate = Compose(*rigid_current, RigidInverse(*rigid_previous));
        const PicaMotionMatrix inverse = RigidInverse(candidate);
        double sum = 0.0;
        bool complete = true;
        for (const PicaMotionPair& other : pairs) {
            sum += FrobeniusDistance(Compose(inverse, other[1]), other[0]);
            // Also stops a NaN sum, which then never wins.
            if (!(sum < best)) {
                complete = false;
                break;
            }
        }
        if (complete) {
            best = sum;
            answer = candidate;
        }
    }
    return answer;
}

std::optional<PicaMotionMatrix> PicaFactoredReferenceMotion(std::span<const PicaUniformRegister> previous,
                                                            std::span<const PicaUniformRegister> current,
                                                            PicaAffineUniformGroup group, unsigned slot_mask) {
    if (!GroupFits(previous, current, group, slot_mask)) return std::nullopt;
    std::array<PicaMotionPair, kMaxSlots> pairs{};
    std::size_t count = 0;
    for (std::size_t slot = 0; slot < group.matrix_count; ++slot) {
        if (!SlotSelected(slot_mask, slot)) continue;
        const std::size_t first = group.first_uniform + 3 * slot;
        pairs[count++] = {SlotMatrix(previous, first), SlotMatrix(current, first)};
    }
    return PicaLeastResidualMotion(std::span<const PicaMotionPair>(pairs.data(), count));
}

bool InterpolatePicaFactoredUniformGroup(std::span<const PicaUniformRegister> previous,
                                         std::span<const PicaUniformRegister> current,
                                         PicaAffineUniformGroup group, unsigned slot_mask, float t,
                                         std::span<PicaUniformRegister> out,
                                         const PicaMotionMatrix* reference_motion) {
    if (!GroupFits(previous, current, group, slot_mask) || out.size() < previous.size() || !ValidFraction(t)) {
        return false;
    }
    const std::size_t first = group.first_uniform;
    const std::size_t count = group.matrix_count;
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (!SlotSelected(slot_mask, slot)) continue;
        for (std::size_t reg = first + 3 * slot; reg < first + 3 * slot + 3; ++reg) {
            for (std::size_t j = 0; j < 4; ++j) {
                if (!std::isfinite(previous[reg][j]) || !std::isfinite(current[reg][j])) return false;
            }
        }
    }

    PicaMotionMatrix motion{};
    if (reference_motion != nullptr) {
        if (!AllFinite(*reference_motion)) return false;
        motion = *reference_motion;
    } else {
        const std::optional<PicaMotionMatrix> found =
            PicaFactoredReferenceMotion(previous, current, group, slot_mask);
        if (!found) return false;
        motion = *found;
    }

    const double td = t;
    const PicaMotionMatrix screw = PicaFactoredDetail::Screw(motion, td);
    const PicaMotionMatrix inverse = RigidInverse(motion);
    // Every slot is checked before the first one is written.
    std::array<std::array<PicaUniformRegister, 3>, kMaxSlots> results{};
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (!SlotSelected(slot_mask, slot)) continue;
        const std::size_t base = first + 3 * slot;
        const PicaMotionMatrix result =
            FactoredBlend(screw, inverse, SlotMatrix(previous, base), SlotMatrix(current, base), td);
        if (!AllInFloatRange(result)) return false;
        for (std::size_t i = 0; i < 3; ++i) {
            if (t == 0.0f) {
                results[slot][i] = previous[base + i];
            } else if (t == 1.0f) {
                results[slot][i] = current[base + i];
            } else {
                for (std::size_t j = 0; j < 4; ++j) results[slot][i][j] = static_cast<float>(result[i][j]);
            }
        }
    }
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (!SlotSelected(slot_mask, slot)) continue;
        std::copy(results[slot].begin(), results[slot].end(),
                  out.begin() + static_cast<std::ptrdiff_t>(first + 3 * slot));
    }
    return true;
}

bool InterpolatePicaRigidCameraMatrix(const std::array<float, 16>& previous, const std::array<float, 16>& current,
                                      float t, std::array<float, 16>& out) {
    if (!ValidFraction(t) || !RigidCameraShape(previous) || !RigidCameraShape(current)) return false;
    const PicaMotionPair pair{ColumnOrderToMotion(previous), ColumnOrderToMotion(current)};
    const std::optional<PicaMotionMatrix> motion = PicaLeastResidualMotion(std::span<const PicaMotionPair>(&pair, 1));
    if (!motion) return false;
    const double td = t;
    const PicaMotionMatrix result =
        FactoredBlend(PicaFactoredDetail::Screw(*motion, td), RigidInverse(*motion), pair[0], pair[1], td);
    if (!AllInFloatRange(result)) return false;

    std::array<float, 16> written = current;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            const std::size_t index = 4 * j + i;
            if (t == 0.0f) {
                written[index] = previous[index];
            } else if (t != 1.0f) {
                written[index] = static_cast<float>(result[i][j]);
            }
        }
    }
    out = written;
    return true;
}

}  // namespace Fast::Renderer3ds
