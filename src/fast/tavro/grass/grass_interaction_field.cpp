/*
 * Keeps a square grid of ground cells that remember how far the grass is bent, how fast it moves
 * and at what height it was touched. An update recentres the grid on one actor, advances the
 * springs, then stamps the impulses of actors not yet handled; sampling blends the bends of four
 * neighbouring cells. Cells lie row by row, so a cell's index is row * resolution + column. Each
 * row's active column range must cover its cells away from rest, because shifting and integrating
 * visit nothing outside those ranges.
 */
#include "fast/tavro/grass/grass_interaction_field.h"

#include <bit>
#include <cmath>

namespace Fast::Tavro {

namespace {

// The height of a cell without contact.
const float kNoHeight = std::bit_cast<float>(0x7FC00000u);

std::uint32_t ClampResolution(std::uint32_t value) { return value < 9 ? 8 : value >= 512 ? 512 : value; }
// NaN fails the comparison and becomes 1, as does anything at or below 1.
float ClampExtent(float value) { return value > 1.0f ? value : 1.0f; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
float Length(float x, float z) { return std::sqrt(x * x + z * z); }

// Limits a bend to `maximum` and removes the velocity's outward part.
void LimitBend(std::array<float, 2>& d, std::array<float, 2>& v, float maximum) {
    const float length = Length(d[0], d[1]);
    // The negated test also leaves a NaN length untouched, and the 1e-6 floor keeps the division
    // below valid when `maximum` is 0. Bend (3, 4) with maximum 2.5 becomes (1.5, 2); velocity (1,
    // 0) has outward part 0.6 and becomes (0.64, -0.48), which only slides along the limit.
    if (!(length > maximum && length > 1e-6f)) return;
    const float ux = d[0] / length, uz = d[1] / length;
    d = {ux * maximum, uz * maximum};
    const float outward = ux * v[0] + uz * v[1];
    if (outward > 0.0f) v = {v[0] - outward * ux, v[1] - outward * uz};
}

// A shift of `cells` as a 32-bit count, or none when it is not finite or does not fit.
std::optional<std::int64_t> CellShift(float cells) {
    // The literal rounds to 2^31 as a float; the largest float below it still fits a 32-bit long,
    // which is what lroundf returns on some platforms.
    if (!std::isfinite(cells) || std::fabs(cells) >= 2147483647.0f) return std::nullopt;
    return static_cast<std::int64_t>(std::lroundf(cells));
}

}  // namespace

GrassInteractionField::GrassInteractionField(std::uint32_t resolution, float extent)
    : resolution_(ClampResolution(resolution)), extent_(ClampExtent(extent)) {
    Allocate();
}

void GrassInteractionField::Allocate() {
    const std::size_t cells = std::size_t{resolution_} * resolution_;
    bends_.assign(cells, {0.0f, 0.0f});
    velocities_.assign(cells, {0.0f, 0.0f});
    heights_.assign(cells, kNoHeight);
    active_columns_.assign(resolution_, ColumnRange{});
}

void GrassInteractionField::Configure(std::uint32_t resolution, float extent) {
    const std::uint32_t r = ClampResolution(resolution);
    const float e = ClampExtent(extent);
    // UpdateActors calls this on every update, so unchanged settings must return here or the field
    // would be wiped each time.
    if (r == resolution_ && std::fabs(e - extent_) < 1e-4f) return;
    resolution_ = r;
    extent_ = e;
    Allocate();
    // The old centre may stay: with this flag off, the next ShiftTo adopts its centre without
    // moving any values.
    initialised_ = false;
    previous_actors_.clear();
}

// Leaves the active range alone; the caller has to bring the row's range up to date.
void GrassInteractionField::ClearCell(std::uint64_t cell) {
    bends_[cell] = {0.0f, 0.0f};
    velocities_[cell] = {0.0f, 0.0f};
    heights_[cell] = kNoHeight;
}

void GrassInteractionField::ClearValues() {
    std::fill(bends_.begin(), bends_.end(), std::array<float, 2>{0.0f, 0.0f});
    std::fill(velocities_.begin(), velocities_.end(), std::array<float, 2>{0.0f, 0.0f});
    std::fill(heights_.begin(), heights_.end(), kNoHeight);
    ClearActiveColumns();
}

void GrassInteractionField::ClearActiveColumns() {
    std::fill(active_columns_.begin(), active_columns_.end(), ColumnRange{});
}

void GrassInteractionField::Reset() {
    ClearValues();
    centre_ = {0.0f, 0.0f};
    initialised_ = false;
    previous_actors_.clear();
}

void GrassInteractionField::Widen(std::uint32_t row, std::uint32_t begin, std::uint32_t end) {
    ColumnRange& range = active_columns_[row];
    // An empty range is replaced, not merged, because its begin of 0 would pull the minimum to
    // column 0. Otherwise the result spans both: {10, 12} widened by {20, 21} gives {10, 21}, with
    // the resting cells between included.
    if (range.begin == range.end) {
        range = {begin, end};
    } else {
        range.begin = std::min(range.begin, begin);
        range.end = std::max(range.end, end);
    }
}

bool GrassInteractionField::AtRest(std::uint64_t cell) const {
    if (cell >= heights_.size()) return true;
    const auto& d = bends_[cell];
    const auto& v = velocities_[cell];
    // Compared by bits because the no-contact height is a NaN, which never equals itself. It also
    // means that -0 counts as away from rest.
    return std::bit_cast<std::uint32_t>(d[0]) == 0 && std::bit_cast<std::uint32_t>(d[1]) == 0 &&
           std::bit_cast<std::uint32_t>(v[0]) == 0 && std::bit_cast<std::uint32_t>(v[1]) == 0 &&
           std::bit_cast<std::uint32_t>(heights_[cell]) == 0x7FC00000u;
}

// Moves the grid while the stored values keep their place in the world, so they travel through the
// array against the motion. With cells of size 1, a centre going from x = 0 to x = 2 moves the
// value in column 10 to column 8.
void GrassInteractionField::ShiftTo(const std::array<float, 2>& c) {
    if (!initialised_) {
        centre_ = c;
        initialised_ = true;
        return;
    }
    const float cell = CellSize();
    const std::optional<std::int64_t> sx = CellShift((c[0] - centre_[0]) / cell);
    const std::optional<std::int64_t> sz = CellShift((c[1] - centre_[1]) / cell);
    // Taken over only after both shifts are computed from the old centre, but before the early
    // returns, so the centre moves even when no cell does.
    centre_ = c;
    if (sx && sz && *sx == 0 && *sz == 0) return;
    const auto n = static_cast<std::int64_t>(resolution_);
    // A shift of a full grid width or more, or one that cannot be counted, leaves no overlap
    // between old and new area, so nothing can be carried over.
    if (!sx || !sz || std::llabs(*sx) >= n || std::llabs(*sz) >= n) {
        ClearValues();
        return;
    }
    const std::int64_t dx = *sx, dz = *sz;
    // Values are gathered first and written back after the loop; moving them in place could
    // overwrite cells that have not been read yet.
    shift_scratch_.clear();
    for (std::int64_t row = 0; row < n; ++row) {
        ColumnRange& range = active_columns_[static_cast<std::size_t>(row)];
        for (std::int64_t column = range.begin; column < range.end; ++column) {
            const auto from = static_cast<std::uint64_t>(row * n + column);
            const std::int64_t toRow = row - dz, toColumn = column - dx;
            if (toRow >= 0 && toRow < n && toColumn >= 0 && toColumn < n) {
                shift_scratch_.emplace_back(static_cast<std::uint64_t>(toRow * n + toColumn),
                                            CellValue{bends_[from], velocities_[from], heights_[from]});
            }
            ClearCell(from);
        }
        // Emptied here and rebuilt by Widen below from the cells that land inside the grid. Values
        // pushed over the edge are dropped.
        range = {};
    }
    for (const auto& [index, value] : shift_scratch_) {
        bends_[index] = value.bend;
        velocities_[index] = value.velocity;
        heights_[index] = value.height;
        const auto row = static_cast<std::uint32_t>(index / resolution_);
        const auto column = static_cast<std::uint32_t>(index % resolution_);
        Widen(row, column, column + 1);
    }
}

void GrassInteractionField::Integrate(float dt, const GrassInteractionSettings& s) {
    // The spring's step count is undefined for a time step that is not finite: it counts as 0.
    const float h = std::isfinite(dt) ? Clamp(dt, 0.0f, 0.1f) : 0.0f;
    // The 0.05 floor bounds the stiffness: omega is at most 80. A recovery of 1 second with
    // Damping 1 gives omega 4, c = 8 and k = -16, which is critical damping.
    const float omega = 4.0f / std::fmax(s.RecoverySeconds, 0.05f);
    const float c = 2.0f * omega * s.Damping;
    const float k = -(omega * omega);
    // Splits the time into steps of about 1/120 second at most: h = 0.02 gives ceil(2.4) = 3
    // steps. As h is capped at 0.1, 12 steps are enough.
    const float steps = std::fmin(std::fmax(std::ceil(120.0f * h), 1.0f), 12.0f);
    const auto n = static_cast<int>(steps);
    const float sub = h / steps;
    if (resolution_ == 0 || !(sub > 0.0f)) return;
    for (std::uint32_t row = 0; row < resolution_; ++row) {
        ColumnRange& range = active_columns_[row];
        if (range.begin == range.end) continue;
        std::uint32_t first = range.end, last = range.begin;
        bool any = false;
        for (std::uint32_t column = range.begin; column < range.end; ++column) {
            const std::size_t cell = std::size_t{row} * resolution_ + column;
            std::array<float, 2>& d = bends_[cell];
            std::array<float, 2>& v = velocities_[cell];
            for (int step = 0; step < n; ++step) {
                // The velocity is advanced first and the bend then uses the new velocity
                // (semi-implicit Euler), which holds a stiff spring stable at larger steps than
                // updating both from old values.
                v[0] += sub * (k * d[0] - c * v[0]);
                d[0] += sub * v[0];
                v[1] += sub * (k * d[1] - c * v[1]);
                d[1] += sub * v[1];
                const float length = Length(d[0], d[1]);
                if (length > s.MaximumBend && length > 1e-6f) {
                    LimitBend(d, v, s.MaximumBend);
                } else if (length < 1e-4f && Length(v[0], v[1]) < 1e-4f) {
                    // Both bend and speed must be small, so a blade swinging through the upright
                    // position keeps its contact height.
                    heights_[cell] = kNoHeight;
                }
            }
            // Left alone the spring decays into subnormals and never reaches exact zeros, so the
            // row would never go quiet: what is far below any visible bend is put to rest.
            if (std::fabs(d[0]) < 1e-6f && std::fabs(d[1]) < 1e-6f && std::fabs(v[0]) < 1e-6f &&
                std::fabs(v[1]) < 1e-6f) {
                // Plain zeros also replace any -0, which AtRest would not accept.
                d = {0.0f, 0.0f};
                v = {0.0f, 0.0f};
            }
            if (!AtRest(cell)) {
                if (!any) first = column;
                last = column;
                any = true;
            }
        }
        // Trims resting cells off both ends only: if columns 4 and 9 still move, the range is {4,
        // 10}. A row entirely at rest becomes empty and is skipped from then on.
        range = any ? ColumnRange{first, last + 1} : ColumnRange{};
    }
}

void GrassInteractionField::UpdateActors(float dt, const InteractiveGrassSettings& settings,
                                         std::span<const GrassInteractor> actors) {
    const GrassInteractionSettings& s = settings.JorvInteraction;
    Configure(s.FieldResolution, s.FieldRadius);
    if (!actors.empty()) {
        // Stored bends belong to the previous context, so a change drops them and lets ShiftTo
        // start at a fresh centre.
        if (!previous_actors_.empty() && actors.front().context != previous_actors_.front().context) {
            ClearValues();
            initialised_ = false;
            previous_actors_.clear();
        }
        const auto speed = [](const GrassInteractor& a) { return Length(a.velocity[0], a.velocity[2]); };
        const GrassInteractor* focus = &actors.front();
        for (std::size_t i = 1; i < actors.size(); ++i) {
            const GrassInteractor& candidate = actors[i];
            const bool candidatePlayer = candidate.kind == 0, focusPlayer = focus->kind == 0;
            // An actor of kind 0 beats any other kind; within the same group the faster one wins,
            // and a tie keeps the earlier one.
            if (candidatePlayer != focusPlayer) {
                if (candidatePlayer) focus = &candidate;
            } else if (speed(candidate) > speed(*focus)) {
                focus = &candidate;
            }
        }
        if (!initialised_ || speed(*focus) > 0.01f) {
            const float cell = CellSize();
            // Snapping the centre to whole cells means that values move by whole cells and are
            // never resampled, which would blur them a little at each shift.
            ShiftTo({std::round(focus->position[0] / cell) * cell, std::round(focus->position[2] / cell) * cell});
        }
    }
    // Runs without actors too, so that bent grass recovers. Coming before the stamps, it leaves
    // this update's impulses undamped until the next one.
    Integrate(dt, s);
    if (s.CollisionPush > 0.0f) {
        for (const GrassInteractor& actor : actors) {
            if (actor.discontinuity != 0) continue;
            bool seen = false;
            for (const GrassInteractor& previous : previous_actors_) {
                // Stamp adds to what is there, so a record already passed in the previous update,
                // with the same identity, context and frame, must not be applied twice.
                if (previous.identity == actor.identity && previous.context == actor.context &&
                    previous.frame == actor.frame) {
                    seen = true;
                    break;
                }
            }
            if (!seen) Stamp(settings, actor);
        }
    }
    previous_actors_.assign(actors.begin(), actors.end());
}

void GrassInteractionField::Update(float dt, const InteractiveGrassSettings& settings,
                                   const std::optional<GrassInteractor>& interactor) {
    // Must come before UpdateActors: it clears the initialised flag, so the field recentres on the
    // actor at once. The actor itself is not stamped in this update.
    if (interactor && interactor->discontinuity != 0) Reset();
    if (interactor) {
        UpdateActors(dt, settings, std::span<const GrassInteractor>(&*interactor, 1));
    } else {
        UpdateActors(dt, settings, {});
    }
}

void GrassInteractionField::Stamp(const InteractiveGrassSettings& settings, const GrassInteractor& actor) {
    const GrassInteractionSettings& s = settings.JorvInteraction;
    const float r = std::fmax(actor.radius * s.ColliderRadiusMultiplier, 0.01f);
    const std::array<float, 3>& from = actor.previousPosition;
    const std::array<float, 3>& to = actor.position;
    const float sx = to[0] - from[0], sz = to[2] - from[2];
    const float motionSquared = sx * sx + sz * sz;
    const float motion = std::sqrt(motionSquared);
    const float speed = Length(actor.velocity[0], actor.velocity[2]);
    // Strength of the movement from 0 to 1, the larger of path length in radii and speed / 600.
    // Radius 30, path 15 and speed 120 give max(0.5, 0.2) = 0.5. An actor standing still stamps
    // nothing.
    const float m = Clamp(std::fmax(motion / r, speed / 600.0f), 0.0f, 1.0f);
    if (!(m > 1e-4f)) return;

    const float cell = CellSize();
    const float ox = centre_[0] - extent_, oz = centre_[1] - extent_;
    // Cell centres sit at index + 0.5, hence the - 0.5. With cell size 1, origin -8, radius 1 and
    // a path from x = 0 to 2, the columns run from floor(6.5) = 6 to ceil(10.5) = 11.
    const float bounds[4] = {std::floor((std::fmin(from[0], to[0]) - r - ox) / cell - 0.5f),
                             std::ceil((std::fmax(from[0], to[0]) + r - ox) / cell - 0.5f),
                             std::floor((std::fmin(from[2], to[2]) - r - oz) / cell - 0.5f),
                             std::ceil((std::fmax(from[2], to[2]) + r - oz) / cell - 0.5f)};
    for (const float bound : bounds) {
        if (!std::isfinite(bound)) return;  // a swept box that is not finite stamps nothing
    }
    const auto top = static_cast<float>(resolution_ - 1);
    // Clamped while still float, because converting a negative or too large float to an unsigned
    // integer is undefined.
    const float x0 = std::fmax(0.0f, bounds[0]), x1 = std::fmin(top, bounds[1]);
    const float z0 = std::fmax(0.0f, bounds[2]), z1 = std::fmin(top, bounds[3]);
    if (x0 > x1 || z0 > z1) return;
    const auto c0 = static_cast<std::uint32_t>(x0), c1 = static_cast<std::uint32_t>(x1);
    const auto r0 = static_cast<std::uint32_t>(z0), r1 = static_cast<std::uint32_t>(z1);
    // Covers the whole box, including corners the circle misses; a later Integrate trims the
    // surplus.
    for (std::uint32_t row = r0; row <= r1; ++row) Widen(row, c0, c1 + 1);

    const float push = 1.0f + Clamp(speed / 300.0f, 0.0f, 2.0f) * s.VelocityResponse;
    // Half the omega used in Integrate, so the kick scales with the spring's stiffness.
    const float gain = 2.0f / std::fmax(s.RecoverySeconds, 0.05f);
    for (std::uint32_t row = r0; row <= r1; ++row) {
        const float pz = oz + (static_cast<float>(row) + 0.5f) * cell;
        for (std::uint32_t column = c0; column <= c1; ++column) {
            const float px = ox + (static_cast<float>(column) + 0.5f) * cell;
            float t = 1.0f;
            // Position along the path of the point nearest to this cell. For a path from (0, 0) to
            // (10, 0) and a cell at (4, 3), t is 0.4 and the distance 3. A path too short to
            // divide by uses its end point.
            if (motionSquared > 1e-6f) t = Clamp(((px - from[0]) * sx + (pz - from[2]) * sz) / motionSquared, 0.0f, 1.0f);
            const float qx = from[0] + t * sx, qz = from[2] + t * sz;
            const float ex = px - qx, ez = pz - qz;
            const float dist = Length(ex, ez);
            if (!(dist < r)) continue;
            // A cell on the path itself has no sideways direction; it is pushed along the motion,
            // or towards +x without any.
            float ux = 1.0f, uz = 0.0f;
            if (dist > 1e-5f) {
                ux = ex / dist;
                uz = ez / dist;
            } else if (motion > 1e-5f) {
                ux = sx / motion;
                uz = sz / motion;
            }
            const float f = (1.0f - dist / r) * s.CollisionPush * m * push;
            const std::size_t index = std::size_t{row} * resolution_ + column;
            std::array<float, 2>& d = bends_[index];
            std::array<float, 2>& v = velocities_[index];
            d[0] += 0.35f * f * ux;
            d[1] += 0.35f * f * uz;
            v[0] += gain * f * ux;
            v[1] += gain * f * uz;
            // Overwrites instead of blending: where stamps overlap, the last actor's height stands
            // for the cell.
            heights_[index] = from[1] + t * (to[1] - from[1]);
            LimitBend(d, v, s.MaximumBend);
        }
    }
}

std::array<float, 2> GrassInteractionField::SampleImpl(float x, float z, const float* y, float tolerance) const {
    if (!initialised_ || resolution_ == 0) return {0.0f, 0.0f};
    const float cell = CellSize();
    const float gx = (x - (centre_[0] - extent_)) / cell - 0.5f;
    const float gz = (z - (centre_[1] - extent_)) / cell - 0.5f;
    const auto top = static_cast<float>(resolution_ - 1);
    // Outside the outermost cell centres, or for NaN, the grass is unbent. Passing this test also
    // makes the integer conversions below valid.
    if (!(gx >= 0.0f && gx <= top && gz >= 0.0f && gz <= top)) return {0.0f, 0.0f};
    const float fx0 = std::floor(gx), fz0 = std::floor(gz);
    const auto lx = static_cast<std::uint32_t>(fx0), lz = static_cast<std::uint32_t>(fz0);
    // At exactly the last cell centre both neighbours are the same cell, and the upper one has
    // weight 0.
    const std::uint32_t ux = std::min(lx + 1, resolution_ - 1), uz = std::min(lz + 1, resolution_ - 1);
    const float fx = gx - fx0, fz = gz - fz0;
    const std::uint32_t columns[4] = {lx, ux, lx, ux};
    const std::uint32_t rows[4] = {lz, lz, uz, uz};
    const float weights[4] = {(1.0f - fx) * (1.0f - fz), fx * (1.0f - fz), (1.0f - fx) * fz, fx * fz};
    std::array<float, 2> sum{0.0f, 0.0f};
    for (int n = 0; n < 4; ++n) {
        const std::size_t index = std::size_t{rows[n]} * resolution_ + columns[n];
        if (y != nullptr) {
            const float height = heights_[index];
            // A cell without contact or at another height is left out and the remaining weights
            // are not scaled up, so the bend fades towards such cells.
            if (!std::isfinite(height) || !(std::fabs(*y - height) <= tolerance)) continue;
        }
        sum[0] += weights[n] * bends_[index][0];
        sum[1] += weights[n] * bends_[index][1];
    }
    return sum;
}

std::array<float, 2> GrassInteractionField::Sample(float x, float z) const { return SampleImpl(x, z, nullptr, 0.0f); }

std::array<float, 2> GrassInteractionField::Sample(float x, float z, float y, float tolerance) const {
    // A negative or NaN tolerance becomes 0, which accepts only an exactly equal height.
    return SampleImpl(x, z, &y, std::fmax(tolerance, 0.0f));
}

bool GrassInteractionField::Contains(float x, float z) const {
    if (!initialised_ || resolution_ == 0) return false;
    // Half a cell less than the extent, which is where the outermost cell centres lie and Sample
    // stops: extent 8 with 16 cells gives 7.5.
    const float limit = extent_ - extent_ / static_cast<float>(resolution_);
    return std::fabs(x - centre_[0]) <= limit && std::fabs(z - centre_[1]) <= limit;
}

}  // namespace Fast::Tavro
