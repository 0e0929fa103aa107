/*
 * Welds a room's casting triangles into a shell with shared vertices and, for an interior, works
 * out a mask of sun directions per triangle. Surface samples mark voxels, a distance transform and
 * repeated floods from outside find the enclosed volume, and rays stepped along the 64 directions
 * look for it. One grid object carries the voxel state between these steps, and each step reads
 * what the one before left there, so their order is fixed. A stop, an exceeded limit or an
 * exception ends a build with no shell, not a partial one.
 */
#include "tavro_native/scene/shells/room_shadow_shell_builder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <stdexcept>
#include <vector>

#include "tavro_native/scene/shells/room_shadow_shell_build_polling.h"
#include "tavro_native/scene/shells/room_shadow_shell_seal.h"

namespace Fast::Renderer3ds {
namespace {

constexpr double kGoldenAngle = 2.399963229728653;
constexpr double kCell = 12.0;
constexpr double kPadding = 276.0;  // 23 cells on each side keep cell 0 outside every room
// Both margins together, 2 × 23 cells. It has to change along with kPadding, or the far side of
// the room gets a different margin from the near side.
constexpr double kPaddingCells = 46.0;
// Bounds memory and keeps every cell index within the 32-bit entries of the flood queue.
constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 26;
constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 27;
constexpr std::uint64_t kMaxRayWork = std::uint64_t{1} << 29;
constexpr double kSampleSpacing = 4.800000000000001;  // 12 × 0.4 in double
// Cap of the distance grids. It must exceed the largest closing radius, 20, or no cell could pass
// the flood's distance test; the 23 cells of padding in turn leave room for cells at this distance
// all around the room.
constexpr std::uint8_t kFar = 21;
constexpr std::uint64_t kPollCells = std::uint64_t{1} << 20;
constexpr float kMaxBuiltCoordinate = 1e8f;

using Vec = std::array<double, 3>;
using detail::RoomShadowBuildPhase;
using StopPoll = detail::RoomShadowBuildStopPoll;

// The heights run evenly from 0.0078 to 0.992, and r brings each vector to unit length. Entry i
// belongs to bit i of every mask, including masks already in cache files, so changing or
// reordering entries changes what those bits mean.
std::array<Vec, kRoomShadowShellDirections> DirectionsInDouble() {
    std::array<Vec, kRoomShadowShellDirections> table{};
    for (std::uint32_t i = 0; i < kRoomShadowShellDirections; ++i) {
        const double y = (i + 0.5) / 64.0;
        const double r = std::sqrt(1.0 - y * y);
        const double a = i * kGoldenAngle;
        table[i] = {std::cos(a) * r, y, std::sin(a) * r};
    }
    return table;
}

// Masks are indexed by welded triangle, not by input triangle: five inputs of which two are
// skipped give three masks, in input order.
std::shared_ptr<RoomShadowShell> Weld(std::uint64_t key, std::span<const RoomShadowTriangle> triangles,
                                      std::uint32_t grid, const StopPoll& stop, bool interior) {
    if (grid < 8 || grid > 2048 || triangles.size() > kRoomShadowShellMaxTriangles) return nullptr;
    if (stop(RoomShadowBuildPhase::Weld)) return nullptr;
    auto shell = std::make_shared<RoomShadowShell>();
    shell->key = key;
    shell->grid = grid;
    shell->interior = interior;
    std::map<std::array<float, 3>, std::uint32_t> lookup;
    for (const RoomShadowTriangle& triangle : triangles) {
        if (stop(RoomShadowBuildPhase::Weld)) return nullptr;
        // Skipped before the coordinate check, so a bad vertex fails the build only when its
        // triangle casts.
        if (triangle.excluded || !triangle.caster) continue;
        for (std::array<float, 3> vertex : triangle.vertices) {
            for (float& c : vertex) {
                // A NaN would also break the ordering that the lookup map depends on.
                if (!std::isfinite(c) || std::fabs(c) > kMaxBuiltCoordinate) return nullptr;
                if (c == 0.0f) c = 0.0f;  // -0 and +0 weld together
            }
            const auto [it, added] = lookup.try_emplace(vertex, static_cast<std::uint32_t>(shell->vertices.size()));
            if (added) shell->vertices.push_back(vertex);
            shell->indices.push_back(it->second);
        }
    }
    shell->masks.assign(shell->indices.size() / 3, 0);
    detail::ComputeRoomShadowShellBounds(*shell);
    return shell;
}

// Raised when ray marching is stopped or runs past its work bound.
struct TraceCancelled : std::runtime_error {
    TraceCancelled() : std::runtime_error("interior-sun trace cancelled or work bound exceeded") {}
};

// Voxels of 12 units in flat arrays, with z varying fastest, then y, then x. `distance` holds the
// capped steps to the nearest surface cell, `open` the steps to the flooded outside at the current
// radius, and `mask` is 1 inside the chosen interior.
class InteriorGrid {
public:
    Vec origin{};
    std::array<std::uint64_t, 3> dims{};  // x, y, z
    std::vector<std::uint8_t> distance;
    std::vector<std::uint8_t> open;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint32_t> queue;

    std::uint64_t Cells() const { return dims[0] * dims[1] * dims[2]; }
    std::uint64_t StrideY() const { return dims[2]; }
    std::uint64_t StrideX() const { return dims[1] * dims[2]; }

    // The cell of a world point, false outside the grid.
    bool CellOf(const Vec& p, std::uint64_t* index) const {
        std::array<std::uint64_t, 3> c{};
        for (int axis = 0; axis < 3; ++axis) {
            const double cell = std::floor((p[axis] - origin[axis]) / kCell);
            // Tested as doubles before the cast, because converting a negative or oversized value
            // to an unsigned integer is undefined; the negated comparison also rejects NaN. A
            // point at the room's minimum lands in cell 23 of its axis.
            if (!(cell >= 0.0) || cell >= static_cast<double>(dims[axis])) return false;
            c[axis] = static_cast<std::uint64_t>(cell);
        }
        *index = c[0] * StrideX() + c[1] * StrideY() + c[2];
        return true;
    }

    // Separable city-block distance in place, axes z, y, x; false when stopped.
    bool Transform(std::vector<std::uint8_t>& grid, const StopPoll& stop) const {
        const std::uint64_t n = Cells();
        const std::array<std::uint64_t, 3> strides = {1, StrideY(), StrideX()};
        const std::array<std::uint64_t, 3> lengths = {dims[2], dims[1], dims[0]};
        std::uint8_t* v = grid.data();
        // Each axis gets a forward and a backward pass that spread the smallest value plus one per
        // step. A row of 21, 21, 0, 21 becomes 21, 21, 0, 1 going forward and 2, 1, 0, 1 coming
        // back. Later axes build on the earlier results, so steps along all three add up.
        for (int axis = 0; axis < 3; ++axis) {
            const std::uint64_t stride = strides[axis];
            const std::uint64_t length = lengths[axis];
            // The coordinate on this axis steps every `stride` cells and wraps at `length`.
            std::uint64_t coord = 0;
            std::uint64_t run = 0;
            for (std::uint64_t i = 0; i < n; ++i) {
                if (i % kPollCells == 0 && stop(RoomShadowBuildPhase::Transform)) return false;
                // The coordinate test keeps distances from leaking from the end of one row into
                // the next. Values never exceed 21, so adding 1 cannot overflow a byte.
                if (coord != 0) v[i] = std::min<std::uint8_t>(v[i], static_cast<std::uint8_t>(v[i - stride] + 1));
                if (++run == stride) {
                    run = 0;
                    if (++coord == length) coord = 0;
                }
            }
            coord = length - 1;
            run = 0;
            for (std::uint64_t i = n; i-- > 0;) {
                if ((n - 1 - i) % kPollCells == 0 && stop(RoomShadowBuildPhase::Transform)) return false;
                if (coord < length - 1) {
                    v[i] = std::min<std::uint8_t>(v[i], static_cast<std::uint8_t>(v[i + stride] + 1));
                }
                if (++run == stride) {
                    run = 0;
                    coord = coord == 0 ? length - 1 : coord - 1;
                }
            }
        }
        return true;
    }

    // Breadth first from cell 0 through cells farther than r from the surface; false when stopped.
    bool Flood(std::uint8_t r, const StopPoll& stop) {
        // Afterwards reached cells hold 0 and all others 21, the form Transform needs to turn this
        // grid into distances from the outside. Cell 0 is entered without a distance test, which
        // relies on the padding.
        std::fill(open.begin(), open.end(), kFar);
        queue.clear();
        queue.push_back(0);
        open[0] = 0;
        const std::uint64_t sy = StrideY();
        const std::uint64_t sx = StrideX();
        for (std::size_t at = 0; at < queue.size(); ++at) {
            if (at % kPollCells == 0 && stop(RoomShadowBuildPhase::Flood)) return false;
            const std::uint64_t cell = queue[at];
            const std::uint64_t x = cell / sx;
            const std::uint64_t y = (cell % sx) / sy;
            const std::uint64_t z = cell % sy;
            const auto visit = [&](std::uint64_t next) {
                // A cell is marked when it is queued, so one seen from several neighbours enters
                // only once and the queue never outgrows the cell count reserved for it.
                if (distance[next] > r && open[next] != 0) {
                    open[next] = 0;
                    queue.push_back(static_cast<std::uint32_t>(next));
                }
            };
            if (z > 0) visit(cell - 1);
            if (z + 1 < dims[2]) visit(cell + 1);
            if (y > 0) visit(cell - sy);
            if (y + 1 < dims[1]) visit(cell + sy);
            if (x > 0) visit(cell - sx);
            if (x + 1 < dims[0]) visit(cell + sx);
        }
        return true;
    }
};

Vec Corner(const RoomShadowShell& shell, std::size_t triangle, int corner) {
    const std::array<float, 3>& v = shell.vertices[shell.indices[triangle * 3 + corner]];
    return {v[0], v[1], v[2]};
}

// A room 120 units long gives ceil(10 + 46) + 1 = 57 cells on that axis.
bool SizeGrid(const RoomShadowShell& shell, InteriorGrid& grid) {
    for (int axis = 0; axis < 3; ++axis) {
        const double minimum = shell.bounds.minimum[axis];
        const double maximum = shell.bounds.maximum[axis];
        grid.origin[axis] = minimum - kPadding;
        const double dim = std::ceil((maximum - minimum) / kCell + kPaddingCells) + 1.0;
        if (!(dim >= 1.0) || dim > static_cast<double>(kMaxCells)) return false;
        grid.dims[axis] = static_cast<std::uint64_t>(dim);
    }
    const auto& d = grid.dims;
    // Dividing the limit avoids overflow: the product of the first two dimensions is formed only
    // once it is known to fit.
    return d[0] <= kMaxCells / d[1] && d[0] * d[1] <= kMaxCells / d[2];
}

// Covers each triangle with a lattice of points about 4.8 units apart at most along its edges,
// well below the cell size, and zeroes the cells they hit. A longest edge of 48 gives n = 10 and
// 11 × 12 / 2 = 66 samples.
bool Rasterise(const RoomShadowShell& shell, InteriorGrid& grid, const StopPoll& stop,
               RoomInteriorSunStats& stats) {
    const std::size_t triangles = shell.masks.size();
    for (std::size_t t = 0; t < triangles; ++t) {
        if (stop(RoomShadowBuildPhase::Rasterise)) return false;
        const Vec a = Corner(shell, t, 0);
        const Vec b = Corner(shell, t, 1);
        const Vec c = Corner(shell, t, 2);
        const auto squared = [](const Vec& p, const Vec& q) {
            return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
        };
        const double e = std::max({squared(a, b), squared(b, c), squared(c, a)});
        double steps = std::ceil(std::sqrt(e) / kSampleSpacing);
        // The minimum of two steps also keeps dn from being zero when a triangle has collapsed to
        // a point.
        if (steps < 3.0) steps = 2.0;
        if (steps > 1e9) return false;  // far beyond the sample bound either way
        const auto n = static_cast<std::uint64_t>(steps);
        const std::uint64_t samples = (n + 1) * (n + 2) / 2;
        if (samples > kMaxSamples - stats.surfaceSamples) return false;
        stats.surfaceSamples += samples;
        const double dn = static_cast<double>(n);
        for (std::uint64_t k = 0; k <= n; ++k) {
            if (k % 64 == 0 && stop(RoomShadowBuildPhase::Rasterise)) return false;
            const double u = static_cast<double>(k) / dn;
            for (std::uint64_t l = 0; l + k <= n; ++l) {
                const double w = static_cast<double>(l) / dn;
                const Vec p = {a[0] + u * (b[0] - a[0]) + w * (c[0] - a[0]), a[1] + u * (b[1] - a[1]) + w * (c[1] - a[1]),
                               a[2] + u * (b[2] - a[2]) + w * (c[2] - a[2])};
                std::uint64_t cell = 0;
                if (grid.CellOf(p, &cell)) grid.distance[cell] = 0;
            }
        }
    }
    return true;
}

// Picks the closing radius at which the interior grows most over the previous radius and writes
// that interior into the mask grid; false when stopped.
bool Close(InteriorGrid& grid, const StopPoll& stop, RoomInteriorSunStats& stats) {
    std::uint64_t previous = 0;
    std::uint64_t chosenCount = 0;
    std::uint64_t chosenPrevious = 0;
    bool chosen = false;
    const std::uint64_t n = grid.Cells();
    // A radius closes openings whose cells all lie within r steps of a surface. Across a long slit
    // six cells wide the distances are 1, 2, 3, 3, 2, 1, so the flood passes at r = 2 and is held
    // back at r = 4.
    for (std::uint8_t r = 2; r <= 20; r += 2) {
        if (!grid.Flood(r, stop) || !grid.Transform(grid.open, stop)) return false;
        std::uint64_t count = 0;
        // The flood stays more than r steps from the surface, so the outside is grown back by r
        // here; only non-surface cells beyond that count as enclosed.
        for (std::uint64_t i = 0; i < n; ++i) count += grid.distance[i] != 0 && grid.open[i] > r;
        if (r > 2) {
            const std::uint64_t base = std::max<std::uint64_t>(previous, 1);
            // Compares the growth ratios by cross-multiplying; counts stay within 2^26, so the
            // products fit in 64 bits. Radius 2 only supplies the first baseline. Counts of 100,
            // 5000 and 5200 pick r = 4, since 50 beats 1.04, and a tie keeps the smaller radius.
            if (!chosen || count * chosenPrevious > base * chosenCount) {
                chosen = true;
                chosenCount = count;
                chosenPrevious = base;
                stats.closingSteps = r;
                stats.interiorVoxels = count;
                // Copied now because the next radius overwrites `open`.
                for (std::uint64_t i = 0; i < n; ++i) grid.mask[i] = grid.distance[i] != 0 && grid.open[i] > r;
            }
        }
        previous = count;
    }
    return true;
}

// False when stopped before a triangle; a stop during a march or too much work raises.
bool TraceMasks(RoomShadowShell& shell, const InteriorGrid& grid, const StopPoll& stop,
                RoomInteriorSunStats& stats) {
    static const std::array<Vec, kRoomShadowShellDirections> directions = DirectionsInDouble();
    const std::size_t triangles = shell.masks.size();
    const auto spend = [&] {
        // One unit per sampled ray point, summed over all directions and triangles, so the limit
        // covers the whole trace and not a single ray.
        if (++stats.rayWork > kMaxRayWork) throw TraceCancelled();
    };
    for (std::uint32_t i = 0; i < kRoomShadowShellDirections; ++i) {
        const Vec& d = directions[i];
        for (std::size_t t = 0; t < triangles; ++t) {
            if (stop(RoomShadowBuildPhase::Trace)) return false;
            const Vec a = Corner(shell, t, 0);
            const Vec b = Corner(shell, t, 1);
            const Vec c = Corner(shell, t, 2);
            const Vec m = {(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0, (a[2] + b[2] + c[2]) / 3.0};
            const std::array<Vec, 4> samples = {
                m,
                Vec{(2 * m[0] + a[0]) / 3.0, (2 * m[1] + a[1]) / 3.0, (2 * m[2] + a[2]) / 3.0},
                Vec{(2 * m[0] + b[0]) / 3.0, (2 * m[1] + b[1]) / 3.0, (2 * m[2] + b[2]) / 3.0},
                Vec{(2 * m[0] + c[0]) / 3.0, (2 * m[1] + c[1]) / 3.0, (2 * m[2] + c[2]) / 3.0},
            };
            int hits = 0;
            for (const Vec& p : samples) {
                spend();
                for (std::uint64_t s = 0;; ++s) {
                    if (s % 256 == 0 && stop(RoomShadowBuildPhase::March)) throw TraceCancelled();
                    if (s > 0) spend();
                    // Starts two cells away, so that the voxels right at the triangle do not
                    // decide the result, then advances half a cell at a time. The padding is far
                    // wider than 24 units, so the first point is still inside the grid.
                    const double along = 24.0 + 6.0 * static_cast<double>(s);
                    const Vec q = {p[0] + d[0] * along, p[1] + d[1] * along, p[2] + d[2] * along};
                    std::uint64_t cell = 0;
                    if (!grid.CellOf(q, &cell)) break;
                    if (grid.mask[cell] != 0) {
                        ++hits;
                        break;
                    }
                }
                if (hits >= 2) break;
            }
            // Fewer than two of the four rays met the interior. The roof of a single room sends
            // its rays up and out of the grid, so it is dropped and lets the sun in, while the
            // floor below meets the interior and keeps casting.
            if (hits < 2) shell.masks[t] |= std::uint64_t{1} << i;
        }
    }
    return true;
}

std::shared_ptr<const RoomShadowShell> BuildInterior(std::shared_ptr<RoomShadowShell> shell,
                                                     const StopPoll& stop, RoomInteriorSunStats& stats) {
    {  // the grids are released before sealing
        InteriorGrid grid;
        if (!SizeGrid(*shell, grid)) return nullptr;
        const std::uint64_t cells = grid.Cells();
        stats.voxels = cells;
        // Recorded before the allocations, so the size is still reported when one of them fails.
        // At the cell limit it comes to 448 MiB.
        stats.peakGridBytes = cells * 7;
        grid.distance.assign(cells, kFar);
        grid.open.assign(cells, kFar);
        grid.mask.assign(cells, 0);
        grid.queue.reserve(cells);

        if (!Rasterise(*shell, grid, stop, stats)) return nullptr;
        if (!grid.Transform(grid.distance, stop)) return nullptr;
        if (!Close(grid, stop, stats)) return nullptr;
        // With no enclosed volume every ray would miss and every triangle would be dropped for all
        // directions. Skipping the trace leaves the masks at zero, so everything casts.
        if (stats.interiorVoxels != 0 && !TraceMasks(*shell, grid, stop, stats)) return nullptr;
    }
    return detail::SealRoomShadowShell(std::move(shell));
}

}  // namespace

// Narrowed from the same values the masks are traced with, so an index into this table is also the
// mask bit to test.
const std::array<std::array<float, 3>, kRoomShadowShellDirections>& RoomShadowDirections() {
    static const std::array<std::array<float, 3>, kRoomShadowShellDirections> table = [] {
        std::array<std::array<float, 3>, kRoomShadowShellDirections> out{};
        const auto doubles = DirectionsInDouble();
        for (std::uint32_t i = 0; i < kRoomShadowShellDirections; ++i) {
            for (int axis = 0; axis < 3; ++axis) out[i][axis] = static_cast<float>(doubles[i][axis]);
        }
        return out;
    }();
    return table;
}

// The length of `direction` does not matter, as it scales every dot product alike. A zero vector
// ties everywhere and gives sector 0, and a direction below the horizon still gets a sector.
std::uint32_t RoomShadowSector(const std::array<float, 3>& direction) {
    const auto& table = RoomShadowDirections();
    std::uint32_t sector = 0;
    bool found = false;
    double best = 0.0;
    for (std::uint32_t i = 0; i < kRoomShadowShellDirections; ++i) {
        const double dot = (static_cast<double>(table[i][0]) * direction[0] +
                            static_cast<double>(table[i][1]) * direction[1]) +
                           static_cast<double>(table[i][2]) * direction[2];
        if (std::isnan(dot)) continue;
        if (!found || dot > best) {
            found = true;
            best = dot;
            sector = i;
        }
    }
    return sector;
}

namespace detail {

std::shared_ptr<const RoomShadowShell> BuildRoomShadowShellPolled(std::uint64_t key,
                                                                  std::span<const RoomShadowTriangle> triangles,
                                                                  std::uint32_t grid, const RoomShadowBuildStopPoll& stop,
                                                                  bool interior, RoomInteriorSunStats* stats) {
    RoomInteriorSunStats gathered;
    std::shared_ptr<const RoomShadowShell> result;
    try {
        std::shared_ptr<RoomShadowShell> shell = Weld(key, triangles, grid, stop, interior);
        if (shell) {
            // Without triangles there would be nothing to size a voxel grid from, so an empty
            // interior is sealed directly with no masks.
            if (!shell->interior || shell->masks.empty()) {
                result = SealRoomShadowShell(std::move(shell));
            } else {
                result = BuildInterior(std::move(shell), stop, gathered);
            }
        }
    } catch (const std::exception&) {
        // Cancelled traces, exhausted work and allocation failures all give no shell.
        result = nullptr;
    }
    // Written on failure too, so a caller can see how far a stopped interior build got.
    if (stats != nullptr) *stats = gathered;
    return result;
}

}  // namespace detail

std::shared_ptr<const RoomShadowShell> BuildRoomShadowShell(std::uint64_t key,
                                                            std::span<const RoomShadowTriangle> triangles,
                                                            std::uint32_t grid, std::stop_token stop,
                                                            bool interior, RoomInteriorSunStats* stats) {
    return detail::BuildRoomShadowShellPolled(
        key, triangles, grid, [&stop](detail::RoomShadowBuildPhase) { return stop.stop_requested(); }, interior,
        stats);
}

std::shared_ptr<const RoomShadowShell> AssembleRoomShadowShell(std::uint64_t key,
                                                               std::span<const RoomShadowTriangle> triangles,
                                                               std::span<const std::uint64_t> masks,
                                                               std::uint32_t grid, bool interior) {
    try {
        std::shared_ptr<RoomShadowShell> shell = Weld(key, triangles, grid, [](RoomShadowBuildPhase) { return false; }, interior);
        // Only the count is compared. The masks must come from the same triangles in the same
        // order, with skipped ones left out, or they end up on the wrong triangles.
        if (!shell || masks.size() != shell->masks.size()) return nullptr;
        if (!interior && std::any_of(masks.begin(), masks.end(), [](std::uint64_t m) { return m != 0; })) {
            return nullptr;
        }
        std::copy(masks.begin(), masks.end(), shell->masks.begin());
        return detail::SealRoomShadowShell(std::move(shell));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace Fast::Renderer3ds
