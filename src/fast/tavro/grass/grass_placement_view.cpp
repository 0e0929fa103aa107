/*
 * Decides whether two views differ enough to rebuild a placement. Exact setting comparisons come
 * first, then camera travel, then the direction and relative length of the clip rows. The matrix
 * tests tolerate small changes, so slight camera motion does not force a rebuild.
 */
#include "fast/tavro/grass/grass_placement_view.h"

#include <algorithm>
#include <cmath>

namespace Fast::Tavro {
namespace {

using Row = std::array<double, 3>;

// The spatial part of clip row k, as the frustum tests read it.
Row ClipRow(const std::array<float, 16>& m, int k) {
    // Column-major storage puts row k at k, 4 + k and 8 + k; the translation at 12 + k is left
    // out, as camera travel is tested by itself.
    return {m[static_cast<std::size_t>(k)], m[static_cast<std::size_t>(4 + k)], m[static_cast<std::size_t>(8 + k)]};
}
double Length(const Row& r) { return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]); }
double Dot(const Row& a, const Row& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool RowTurned(const Row& a, const Row& b) {
    const double product = Length(a) * Length(b);
    // Rows too short to have a direction count as not turned, and the negated test sends NaN the
    // same way.
    if (!(product > 1e-12)) return false;
    // A cosine of 0.995 is a turn of about 5.7 degrees.
    return Dot(a, b) / product < 0.995;
}

bool RatioChanged(double a, double b) { return std::fabs(a - b) > 0.02 * std::max(a, b); }

}  // namespace

bool GrassPlacementViewNeedsRefresh(const GrassPlacementView& a, const GrassPlacementView& b) {
    if (a.focused != b.focused || a.focusDistance != b.focusDistance || a.referenceDistance != b.referenceDistance ||
        a.minimumWeight != b.minimumWeight || a.margin != b.margin) {
        return true;
    }
    // Both views have the same focus flag by now, so testing one is enough.
    if (!a.focused) return false;
    const double dx = double(a.camera[0]) - b.camera[0];
    const double dy = double(a.camera[1]) - b.camera[1];
    const double dz = double(a.camera[2]) - b.camera[2];
    // With a margin of 10 the camera may move 5 units; with a margin of 0 any movement refreshes.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > 0.5 * double(a.margin)) return true;
    const Row ax = ClipRow(a.viewProjection, 0), ay = ClipRow(a.viewProjection, 1), aw = ClipRow(a.viewProjection, 3);
    const Row bx = ClipRow(b.viewProjection, 0), by = ClipRow(b.viewProjection, 1), bw = ClipRow(b.viewProjection, 3);
    if (RowTurned(ax, bx) || RowTurned(ay, by) || RowTurned(aw, bw)) return true;
    // Dividing by the w row's length cancels a uniform scale of the whole matrix, leaving changes
    // such as zoom; the floor avoids dividing by zero.
    const double aDen = std::max(Length(aw), 1e-12), bDen = std::max(Length(bw), 1e-12);
    return RatioChanged(Length(ax) / aDen, Length(bx) / bDen) || RatioChanged(Length(ay) / aDen, Length(by) / bDen);
}

}  // namespace Fast::Tavro
