/*
 * Chooses where a section is sampled: a list of distances along its screen line on each side of
 * the receiver, each with a texel offset and perhaps a hierarchy cell. SchedulePositions picks the
 * enumerator for the settings, runs it for the plus and then the minus side, and lets MergeSides
 * join the two lists into scratch.merged. EnumerateSide handles the exact texel walk and plain
 * radial spacing; EnumerateRadialM4 handles spacing by view-space radius and the choice of
 * hierarchy levels. HierarchyFits checks the cell layout that the level lookup indexes by.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "fast/tavro/gi/reference/candidate_stage.h"
#include "fast/tavro/gi/reference/depth_hierarchy.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

// Caps the positions per side in EnumerateRadialM4, which holds them in a fixed array; a larger
// candidatesPerSide is cut to this count.
constexpr std::size_t kRadialTable = 256;

// 1/|v|, infinite for a zero or NaN component.
template <typename Real>
Real InverseAbs(Real v) {
    const Real a = std::abs(v);
    return a > Real(0) ? Real(1) / a : std::numeric_limits<Real>::infinity();
}

// Places sample k of n in the unit range and bends it by the exponent; above 1 it crowds samples
// near the receiver. For k = 2, n = 4, jitter 0.5 and exponent 2 the result is 0.625^2 = 0.39.
template <typename Real>
Real Shaped(std::uint32_t k, std::uint32_t n, Real jitter, Real exponent) {
    const Real u = (static_cast<Real>(k) + jitter) / static_cast<Real>(n);
    return u > Real(0) ? std::pow(u, exponent) : Real(0);
}

// Halves round up, towards positive infinity: 0.5 gives 1 but -0.5 gives 0.
template <typename Real>
std::int32_t Round(Real v) { return static_cast<std::int32_t>(std::floor(v + Real(0.5))); }

// Levels matter only if a non-empty hierarchy exists, the schedule is radial, and the cache or the
// footprint will make use of the chosen cell.
bool LevelsApply(const GatherView& view, const GatherSettings& settings) {
    return view.hierarchy != nullptr && !view.hierarchy->levels.empty() && settings.radialSchedule != 0 &&
           (settings.cache != 0 || settings.hierarchyFootprint != 0);
}

bool Inside(const GatherView& view, std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < view.geometry.extent[0] && y < view.geometry.extent[1];
}

}  // namespace

// Checks that the hierarchy matches the viewport and is packed level after level without gaps. No
// hierarchy at all also fits.
bool HierarchyFits(const GatherView& view) {
    const DepthHierarchy* h = view.hierarchy;
    if (h == nullptr) return true;
    if (h->width != view.geometry.extent[0] || h->height != view.geometry.extent[1] || h->levels.empty()) return false;
    std::uint64_t first = 0;
    for (std::size_t l = 0; l < h->levels.size(); ++l) {
        const HierarchyLevelInfo& info = h->levels[l];
        // A level's size is the viewport's divided by 2^l, rounded up: width 13 at level 2 gives
        // (13 + 3) >> 2 = 4 cells.
        const std::uint64_t span = std::uint64_t{1} << l;
        if (info.firstCell != first || info.width != (h->width + span - 1) >> l || info.height != (h->height + span - 1) >> l) {
            return false;
        }
        first += static_cast<std::uint64_t>(info.width) * info.height;
    }
    return h->cells.size() == first && h->sh.size() == first * h->shCount * 4;
}

template <typename Real>
void EnumerateSide(const GatherView& view, const WorkingSection<Real>& section, const GatherSettings& settings,
                   int side, Real jitter, std::vector<WorkingPosition<Real>>& out, GatherCounters& counters) {
    out.clear();
    const Real sign = side > 0 ? Real(1) : Real(-1);
    const Real dx = sign * section.direction[0], dy = sign * section.direction[1];
    const Real invX = InverseAbs(dx), invY = InverseAbs(dy);
    const Real extent = section.extents[side > 0 ? 0 : 1];
    const auto emit = [&](Real distance, std::int32_t ox, std::int32_t oy) {
        WorkingPosition<Real> p;
        p.distance = distance;
        p.side = side;
        p.offsetX = p.cellX = ox;
        p.offsetY = p.cellY = oy;
        out.push_back(p);
    };
    // Walks every texel border the line crosses. The line starts at a texel centre, so border
    // number kx lies at (kx + 0.5) * invX; an axis with no movement has its borders at infinity.
    if (settings.radialSchedule == 0) {
        const std::int32_t sx = dx > Real(0) ? 1 : (dx < Real(0) ? -1 : 0);
        const std::int32_t sy = dy > Real(0) ? 1 : (dy < Real(0) ? -1 : 0);
        const Real chord = static_cast<Real>(settings.chordEpsilon);
        // Bounds the loop even when the direction is zero and the walk never leaves the receiver's
        // texel.
        const std::uint64_t limit = 2ull * (view.geometry.extent[0] + view.geometry.extent[1]) + 16;
        std::int32_t cx = 0, cy = 0;
        std::uint64_t kx = 0, ky = 0;
        Real entry = 0;
        for (std::uint64_t iteration = 0; iteration < limit; ++iteration) {
            const Real tx = std::isinf(invX) ? invX : (static_cast<Real>(kx) + Real(0.5)) * invX;
            const Real ty = std::isinf(invY) ? invY : (static_cast<Real>(ky) + Real(0.5)) * invY;
            const Real exit = std::min(tx, ty);
            if (cx != 0 || cy != 0) {
                if (!(entry < extent)) break;
                // Texels the line merely clips, with a chord no longer than chordEpsilon, are left
                // out.
                if (exit - entry > chord) {
                    // The point of the line nearest the texel's centre for a unit direction, held
                    // within the texel's chord. Along (0.8, 0.6) texel (1, 1) is entered at 0.833
                    // and left at 1.875, and its position is 1.4.
                    const Real along = static_cast<Real>(cx) * dx + static_cast<Real>(cy) * dy;
                    emit(std::clamp(along, entry, exit), cx, cy);
                }
            }
            // When both borders are met at once both axes step, so the line passes through the
            // corner without visiting a neighbour it does not cross.
            if (ty <= tx) {
                cy += sy;
                ++ky;
            }
            if (tx <= ty) {
                cx += sx;
                ++kx;
            }
            entry = std::min(tx, ty);
        }
        return;
    }
    // Distance at which the line leaves the receiver's own texel, 0.625 along (0.8, 0.6). A side
    // that ends before this has no positions.
    const Real lambda0 = std::min(Real(0.5) * invX, Real(0.5) * invY);
    if (extent <= lambda0) return;
    const std::uint32_t n = std::max(settings.candidatesPerSide, 1u);
    const Real exponent = static_cast<Real>(settings.radialExponent);
    bool emitted = false;
    std::int32_t lastX = 0, lastY = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
        const Real lambda = lambda0 + (extent - lambda0) * Shaped(k, n, jitter, exponent);
        const std::int32_t ox = Round(lambda * dx), oy = Round(lambda * dy);
        // Distances rise with k for a positive exponent, so repeats of a texel are neighbours and
        // comparing with the last one emitted is enough.
        if ((ox == 0 && oy == 0) || (emitted && ox == lastX && oy == lastY)) {
            ++counters.duplicates;
            continue;
        }
        emit(lambda, ox, oy);
        emitted = true;
        lastX = ox;
        lastY = oy;
    }
}

// Works in two passes: it first fills a table of distances, then chooses a level and cell for
// each. The table comes first because the level depends on the gap to the next distance.
template <typename Real>
void EnumerateRadialM4(const GatherView& view, const WorkingSection<Real>& section, const GatherSettings& settings,
                       int side, Real jitter, std::vector<WorkingPosition<Real>>& out, GatherCounters& counters) {
    out.clear();
    const Real sign = side > 0 ? Real(1) : Real(-1);
    const Real dx = sign * section.direction[0], dy = sign * section.direction[1];
    const Real invX = InverseAbs(dx), invY = InverseAbs(dy);
    const Real extent = section.extents[side > 0 ? 0 : 1];
    const std::uint32_t n = std::max(settings.candidatesPerSide, 1u);
    const std::size_t count = std::min<std::size_t>(n, kRadialTable);
    const Real exponent = static_cast<Real>(settings.radialExponent);
    std::array<Real, kRadialTable> table{};
    if (settings.radialSchedule == 1) {
        const Real lambda0 = std::min(Real(0.5) * invX, Real(0.5) * invY);
        if (extent <= lambda0) return;
        for (std::size_t k = 0; k < count; ++k) {
            table[k] = lambda0 + (extent - lambda0) * Shaped(static_cast<std::uint32_t>(k), n, jitter, exponent);
        }
    } else {
        const Real tx0 = Real(0.5) * invX, ty0 = Real(0.5) * invY;
        const Real enter = std::min(tx0, ty0);
        // Where the line leaves the first texel after the receiver's own; contact is the middle of
        // that texel's chord. Along (0.8, 0.6) the borders are at 0.625 and 0.833, so contact is
        // 0.729. On a diagonal both axes cross together and the next border is at three times the
        // first.
        const Real exit = tx0 < ty0 ? std::min(Real(3) * tx0, ty0) : (ty0 < tx0 ? std::min(tx0, Real(3) * ty0) : Real(3) * tx0);
        const Real contact = Real(0.5) * (enter + exit);
        if (extent <= contact) return;
        const Real radius = static_cast<Real>(settings.radius);
        for (std::size_t k = 0; k < count; ++k) {
            // The spacing is shaped in view-space radius and then projected to pixels, so the
            // screen steps follow the perspective at the receiver.
            const Real rho = radius * Shaped(static_cast<std::uint32_t>(k), n, jitter, exponent);
            Real lambda = section.diagonal;
            if (section.distance > rho) {
                // Sine of the tilt from -view towards this side's tangent: rho = 3 at distance 5
                // gives sa = 0.6 and ca = 0.8. If rho reaches section.distance, or the tilted ray
                // does not point along -z, lambda stays at section.diagonal.
                const Real sa = sign * (rho / section.distance);
                const Real ca = std::sqrt(std::max(Real(1) - sa * sa, Real(0)));
                const RealVec3<Real> r = section.view * -ca + section.tangent * sa;
                if (r.z < Real(0)) lambda = ProjectedDistance(view.input, view.geometry, section, r);
            }
            // Keeps small radii out of the receiver's own texel. Several samples may end up at
            // contact; the duplicate test below merges them.
            if (lambda < contact) {
                lambda = contact;
                ++counters.contactClamps;
            }
            table[k] = lambda;
        }
    }

    const bool levels = LevelsApply(view, settings);
    const DepthHierarchy* h = view.hierarchy;
    const std::uint32_t top =
        levels ? std::min(static_cast<std::uint32_t>(h->levels.size() - 1), settings.footprintLevel) : 0;
    const bool footprint = settings.hierarchyFootprint != 0;
    const Real scale = static_cast<Real>(settings.spacingScale);
    std::uint32_t lastLevel = 0;
    std::int32_t lastX = 0, lastY = 0;
    // Stops at the first distance beyond the extent, which relies on the table being in ascending
    // order.
    for (std::size_t k = 0; k < count && table[k] <= extent; ++k) {
        const Real lambda = table[k];
        const std::int32_t ox = Round(lambda * dx), oy = Round(lambda * dy);
        // The last sample has no next one and reuses the gap before it; a lone sample takes what
        // is left of the extent.
        const Real spacing = k + 1 < count ? table[k + 1] - lambda : (k > 0 ? lambda - table[k - 1] : extent - lambda);
        std::uint32_t requested = 0;
        // Picks the largest level whose cell size 2^level fits in scale * spacing. A scaled
        // spacing of 10 passes 2, 4 and 8 but not 16, so level 3 is requested, unless top is
        // lower.
        if (levels) {
            while (requested < top && static_cast<Real>(2u << requested) <= scale * spacing) ++requested;
        }
        std::uint32_t level = 0;
        // At level 0 the cell fields hold offsets from the receiver; at higher levels they hold
        // absolute cell indices.
        std::int32_t cellX = ox, cellY = oy;
        const std::int64_t tx = static_cast<std::int64_t>(section.x) + ox;
        const std::int64_t ty = static_cast<std::int64_t>(section.y) + oy;
        if (levels && Inside(view, tx, ty) && (ox != 0 || oy != 0) && requested > 0) {
            // Goes down from the requested level until a cell is planar and does not contain the
            // receiver. If none qualifies the position stays at level 0 and uses its texel.
            for (std::uint32_t l = requested; l >= 1; --l) {
                const std::int64_t hx = tx >> l, hy = ty >> l;
                const HierarchyLevelInfo& info = h->levels[l];
                const bool ownCell = hx == (section.x >> l) && hy == (section.y >> l);
                if (ownCell ||
                    (h->cells[info.firstCell + static_cast<std::uint64_t>(hy) * info.width + hx].flags & CELL_PLANAR) == 0) {
                    ++counters.levelDescents;
                    continue;
                }
                level = l;
                cellX = static_cast<std::int32_t>(hx);
                cellY = static_cast<std::int32_t>(hy);
                break;
            }
        }
        // With footprints, two texels in one cell would give the same occluder twice, so the cell
        // is the key: at level 2 columns 9 and 11 both fall in cell column 2. Without footprints
        // each texel counts on its own.
        const std::uint32_t keyLevel = footprint ? level : 0;
        const std::int32_t keyX = footprint ? cellX : ox, keyY = footprint ? cellY : oy;
        if ((ox == 0 && oy == 0) || (keyLevel == lastLevel && keyX == lastX && keyY == lastY)) {
            ++counters.duplicates;
            continue;
        }
        lastLevel = keyLevel;
        lastX = keyX;
        lastY = keyY;
        WorkingPosition<Real> p;
        p.distance = lambda;
        p.side = side;
        p.offsetX = ox;
        p.offsetY = oy;
        p.level = level;
        p.requestedLevel = requested;
        p.spacing = spacing;
        p.cellX = cellX;
        p.cellY = cellY;
        out.push_back(p);
    }
}

// Joins the two sides in one pass. Interleaved, the nearer position goes first and the plus side
// wins ties: plus 1, 4 and minus 2, 4 give +1, -2, +4, -4. This yields sorted output only if each
// side is sorted already. Without interleaving all plus positions come first.
template <typename Real>
void MergeSides(const std::vector<WorkingPosition<Real>>& plus, const std::vector<WorkingPosition<Real>>& minus,
                bool interleave, std::vector<WorkingPosition<Real>>& merged) {
    merged.clear();
    std::size_t i = 0, j = 0;
    while (i < plus.size() || j < minus.size()) {
        const bool takeMinus =
            j < minus.size() && (i >= plus.size() || (interleave && minus[j].distance < plus[i].distance));
        merged.push_back(takeMinus ? minus[j++] : plus[i++]);
    }
}

template <typename Real>
void SchedulePositions(const GatherView& view, const WorkingSection<Real>& section, const GatherSettings& settings,
                       Real jitter, CandidateScratch<Real>& scratch, GatherCounters& counters) {
    // Schedule 1 takes the level-aware path only when LevelsApply holds; otherwise it shares
    // EnumerateSide with the texel walk. Schedule 2 exists in EnumerateRadialM4 alone.
    const bool radial = settings.radialSchedule == 2 || (LevelsApply(view, settings));
    for (int s = 0; s < 2; ++s) {
        const int side = s == 0 ? 1 : -1;
        if (radial) {
            EnumerateRadialM4(view, section, settings, side, jitter, scratch.sides[s], counters);
        } else {
            EnumerateSide(view, section, settings, side, jitter, scratch.sides[s], counters);
        }
    }
    MergeSides(scratch.sides[0], scratch.sides[1], settings.interleaveSides != 0, scratch.merged);
}

#define TAVRO_POSITION_INSTANCES(Real)                                                                               \
    template void EnumerateSide<Real>(const GatherView&, const WorkingSection<Real>&, const GatherSettings&, int,   \
                                      Real, std::vector<WorkingPosition<Real>>&, GatherCounters&);                  \
    template void EnumerateRadialM4<Real>(const GatherView&, const WorkingSection<Real>&, const GatherSettings&,    \
                                          int, Real, std::vector<WorkingPosition<Real>>&, GatherCounters&);         \
    template void MergeSides<Real>(const std::vector<WorkingPosition<Real>>&,                                       \
                                   const std::vector<WorkingPosition<Real>>&, bool,                                 \
                                   std::vector<WorkingPosition<Real>>&);                                            \
    template void SchedulePositions<Real>(const GatherView&, const WorkingSection<Real>&, const GatherSettings&,     \
                                          Real, CandidateScratch<Real>&, GatherCounters&);
// Builds the double and float versions here, where the template bodies are visible; another type
// would need its own line.
TAVRO_POSITION_INSTANCES(double)
TAVRO_POSITION_INSTANCES(float)
#undef TAVRO_POSITION_INSTANCES

}  // namespace Fast::Renderer::DiffuseGi
