/*
 * Scatters blade anchors over a triangle surface within a budget. Extract rejects empty input and,
 * for a focused view, subdivides the surface first; ExtractAnchors then counts candidates per
 * triangle, cuts the counts to the budget, samples the triangles in parallel chunks and thins the
 * result by minimum spacing. Sampler::Triangle seeds each sample from its triangle and sample
 * index, so its random values do not depend on how the work is divided. The chunks are joined in
 * triangle order, which keeps the candidate order independent of thread timing.
 */
#include "fast/tavro/grass/grass_surface_extractor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "fast/tavro/grass/grass_anchor_spacing.h"
#include "fast/tavro/grass/grass_budget.h"
#include "fast/tavro/grass/grass_cell.h"
#include "fast/tavro/grass/grass_frustum.h"
#include "fast/tavro/grass/grass_lerp.h"
#include "fast/tavro/grass/grass_mask_level.h"
#include "fast/tavro/grass/grass_overlay_triangles.h"
#include "fast/tavro/grass/grass_parallel_work.h"
#include "fast/tavro/grass/grass_surface_subdivision.h"

namespace Fast::Tavro {
namespace {

using Vec3 = std::array<float, 3>;
constexpr float kExtractorPi = 3.1415927f;

// Each step can be undone, so different inputs give different outputs. Zero stays zero.
std::uint32_t Mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x;
}
// The value stays within 24 bits, which a float holds exactly, so the result is at least 0 and
// below 1.
float Unit(std::uint32_t x) { return static_cast<float>((x >> 8) ^ (x >> 24)) * (1.0f / 16777216.0f); }
// Zero is replaced because an Xorshift state of zero would produce zeros for ever.
std::uint32_t SeedHash(std::uint32_t x) {
    std::uint32_t y = Mix(x);
    y ^= y >> 16;
    return y == 0 ? 1 : y;
}
struct Xorshift {
    std::uint32_t state;
    std::uint32_t Step() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uses the upper 24 bits; the largest possible value is 16777215 / 16777216, so 1 is never
    // reached.
    float Next() { return static_cast<float>(Step() >> 8) * (1.0f / 16777216.0f); }
};

// Blends hashed values of the four corners of a cell. Neighbouring cells share corners, so the
// noise has no jumps at their borders. The smoothing flattens the ends: a fraction of 0.25 becomes
// 0.15625.
float ValueNoise(float x, float y, std::uint32_t seed) {
    const std::int32_t ix = GrassCellCoordinate(x), iy = GrassCellCoordinate(y);
    const float fx = std::clamp(x - static_cast<float>(ix), 0.0f, 1.0f);
    const float fy = std::clamp(y - static_cast<float>(iy), 0.0f, 1.0f);
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const auto corner = [seed](std::int32_t cx, std::int32_t cy) {
        return Unit(Mix(seed ^ (static_cast<std::uint32_t>(cx) * 0x9E3779B9u) ^ (static_cast<std::uint32_t>(cy) * 0x85EBCA6Bu)));
    };
    // Added as unsigned, because a signed step past the highest cell would be undefined.
    const std::int32_t jx = static_cast<std::int32_t>(static_cast<std::uint32_t>(ix) + 1u);
    const std::int32_t jy = static_cast<std::int32_t>(static_cast<std::uint32_t>(iy) + 1u);
    return GrassLerp(GrassLerp(corner(ix, iy), corner(jx, iy), sx), GrassLerp(corner(ix, jy), corner(jx, jy), sx), sy);
}

Vec3 Subtract(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 CrossProduct(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Magnitude(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

std::uint64_t WeightByte(float weight) {
    // Clamping leaves NaN as it is, and rounding NaN to an integer has no defined value, so it
    // becomes 0 first.
    if (!std::isfinite(weight)) weight = 0.0f;
    return static_cast<std::uint64_t>(std::lround(std::clamp(weight, 0.0f, 1.0f) * 255.0f));
}

// The anchor's own position is in source space, while the spacing test needs distances in
// placement space, so both are carried until the end.
struct Candidate {
    GrassAnchor anchor;
    Vec3 placementPosition;
};

// Holds references, so the objects it was built from must outlive it. Its methods change no
// member, which lets all chunks share one sampler.
struct Sampler {
    const GrassSourceSurface& surface;
    const GrassPlacementRule& rule;
    const GrassGenerationSettings& settings;
    const GrassScalarMask& mask;
    const std::vector<Vec3>& placement;  // per vertex
    GrassTextureWrap wrapU;
    GrassTextureWrap wrapV;

    float MaskSample(float u, float v) const {
        if (mask.width == 0 || mask.height == 0 || mask.values.size() < std::size_t{mask.width} * mask.height) {
            return 0.0f;
        }
        // With 4 texels, 0.6 gives texel 2, and 1.0 gives 4, which is held at 3. NaN and negative
        // values go to texel 0. The upper bound is tested before the cast, since a float too large
        // for the integer type would be undefined.
        const auto texel = [](float coordinate, std::uint32_t size) {
            const float scaled = std::floor(coordinate * static_cast<float>(size));
            if (!(scaled > 0.0f)) return std::uint32_t{0};
            return std::min(size - 1, scaled >= float(size) ? size - 1 : static_cast<std::uint32_t>(scaled));
        };
        const std::uint32_t x = texel(u, mask.width), y = texel(v, mask.height);
        return static_cast<float>(mask.values[std::size_t{y} * mask.width + x]) / 255.0f;
    }

    // Makes `target` attempts and appends those that survive the mask, clusters and overlays. A
    // rejected attempt is not replaced, so `target` is an upper bound.
    void Triangle(std::uint32_t i, std::uint32_t target, std::vector<Candidate>& out) const {
        const std::size_t n = surface.vertices.size();
        const std::uint32_t i0 = surface.indices[3 * std::size_t{i}], i1 = surface.indices[3 * std::size_t{i} + 1],
                            i2 = surface.indices[3 * std::size_t{i} + 2];
        if (i0 >= n || i1 >= n || i2 >= n) return;
        const GrassSourceVertex& v0 = surface.vertices[i0];
        const GrassSourceVertex& v1 = surface.vertices[i1];
        const GrassSourceVertex& v2 = surface.vertices[i2];
        const Vec3 raw = CrossProduct(Subtract(v1.position, v0.position), Subtract(v2.position, v0.position));
        const float rawLength = Magnitude(raw);
        // Tested in source space because the normal is divided by this length; the test in
        // ExtractAnchors uses placement space and does not cover it.
        if (!(rawLength > 0.000001f)) return;
        std::vector<const GrassOverlayTriangle*> overlays;
        if (surface.overlays) overlays = GrassOverlaysForTriangle({placement[i0], placement[i1], placement[i2]}, *surface.overlays);
        const std::uint32_t triSeed = i * 0x9E3779B9u;
        const Vec3 normal{raw[0] / rawLength, raw[1] / rawLength, raw[2] / rawLength};
        const bool parented = !surface.parentTriangles.empty();
        // Corners of a subdivided triangle need not exist in the original mesh, so the anchor
        // names the vertices of the parent triangle.
        const std::array<std::uint32_t, 3> reference = parented ? surface.parentTriangles[i] : std::array{i0, i1, i2};
        const float randomness = std::clamp(settings.IndividualRandomness, 0.0f, 1.0f);
        const std::uint32_t geometryLow = static_cast<std::uint32_t>(surface.geometry);
        for (std::uint32_t j = 0; j < target; ++j) {
            // A fresh generator per sample keeps rejected samples from shifting the numbers of
            // later ones. A larger target therefore adds samples after the same first ones.
            Xorshift rng{SeedHash((j * 0x85EBCA6Bu) ^ settings.Seed ^ geometryLow ^ triSeed)};
            float r1 = rng.Next(), r2 = rng.Next();
            // A pair above the diagonal lies outside the triangle and is mirrored into it: 0.7 and
            // 0.6 become 0.3 and 0.4.
            if (r1 + r2 > 1.0f) {
                r1 = 1.0f - r1;
                r2 = 1.0f - r2;
            }
            // Steps by a fixed fraction to spread the samples: j = 0 and 1 give about 0.377 and
            // 0.132. Double keeps enough digits of the fraction when j is large.
            float a = static_cast<float>(std::fmod((double(j) + 0.5) * 0.7548776662466927, 1.0));
            float b = std::fmod(static_cast<float>(j) * 0.618034f + Unit(Mix((j * 0x85EBCA6Bu) ^ triSeed ^ settings.Seed)),
                                1.0f);
            if (a + b > 1.0f) {
                a = 1.0f - a;
                b = 1.0f - b;
            }
            // Randomness 0 takes the spread pair, 1 the random pair. Both lie in the triangle, so
            // a mixture of them does too.
            const float u = GrassLerp(a, r1, randomness);
            const float w = GrassLerp(b, r2, randomness);
            const float first = 1.0f - u - w;
            const auto blend = [&](float c0, float c1, float c2) { return c0 * first + c1 * u + c2 * w; };
            const std::array<float, 2> uv{blend(v0.uv[0], v1.uv[0], v2.uv[0]), blend(v0.uv[1], v1.uv[1], v2.uv[1])};
            // Wrapped only after interpolation; wrapping the corners first would stretch the
            // texture across a triangle that crosses a seam.
            const float uw = WrapGrassTextureCoordinate(uv[0], wrapU), vw = WrapGrassTextureCoordinate(uv[1], wrapV);
            float level = EvaluateGrassMaskLevel(MaskSample(uw, vw), rule, uw, vw);

            float weight1 = u, weight2 = w;
            if (parented) {
                // Blending the parent weights of the corners gives the sample's weights in the
                // parent: corner values 0, 0.5 and 0 with u = 0.4 give 0.2.
                weight1 = blend(v0.auxiliary[1], v1.auxiliary[1], v2.auxiliary[1]);
                weight2 = blend(v0.auxiliary[2], v1.auxiliary[2], v2.auxiliary[2]);
            }
            const std::uint64_t bits48 = WeightByte(weight1);
            // Capped so that the weight left for vertex 0 is not negative. Two weights of 0.5 both
            // round to 128, and the second becomes 127.
            const std::uint64_t bits56 = std::min<std::uint64_t>(WeightByte(weight2), 255 - bits48);
            Candidate c;
            // Each index has 16 bits here; ExtractAnchors gives triangles with larger indices no
            // samples, so the fields do not overlap.
            c.anchor.surfaceReference = std::uint64_t{reference[0]} | (std::uint64_t{reference[1]} << 16) |
                                        (std::uint64_t{reference[2]} << 32) | (bits48 << 48) | (bits56 << 56);
            c.anchor.position = {blend(v0.position[0], v1.position[0], v2.position[0]),
                                 blend(v0.position[1], v1.position[1], v2.position[1]),
                                 blend(v0.position[2], v1.position[2], v2.position[2])};
            c.anchor.normal = normal;
            c.placementPosition = GrassSurfaceToPlacement(surface, c.anchor.position);

            if (settings.ClusterStrength > 0.0f) {
                const float s = std::max(1.0f, settings.ClusterScale);
                const float x = c.placementPosition[0], z = c.placementPosition[2];
                // The second layer is twice as fine. The factors add up to 1, so the noise keeps
                // the range of a single layer.
                const float noise = 0.72f * ValueNoise(x / s, z / s, settings.Seed ^ 0x6D2B79F5u) +
                                    0.28f * ValueNoise(2.0f * x / s, 2.0f * z / s, settings.Seed ^ 0xC83A9046u);
                // The ramp is 0.24 wide and centred on 1 - coverage: a coverage of 0.4 starts it
                // at 0.48 and ends it at 0.72. A negative coverage counts as 0.
                const float threshold =
                    settings.ClusterCoverage < 0.0f ? 0.88f : (1.0f - std::min(settings.ClusterCoverage, 1.0f)) - 0.12f;
                const float y = std::clamp((noise - threshold) / 0.24f, 0.0f, 1.0f);
                // A strength of 1 applies the ramp in full; at 0.5 a spot where the ramp is 0
                // still keeps half its level.
                level *= GrassLerp(1.0f, y * y * (3.0f - 2.0f * y), std::min(settings.ClusterStrength, 1.0f));
            }
            if (!overlays.empty()) level *= GrassOverlaySurvival(c.placementPosition, overlays);
            const float r3 = rng.Next();
            // The level acts as a chance: 0.3 keeps about three samples in ten, 0 keeps none and 1
            // keeps all, since r3 stays below 1. A NaN level is rejected too.
            if (!(level > r3)) continue;

            c.anchor.uv = uv;
            // The order of the draws is part of the result. An extra draw before or between these
            // would change the shape of every blade for the same seed, so cached anchors would no
            // longer match new ones.
            const float r4 = rng.Next(), r5 = rng.Next(), r6 = rng.Next(), r7 = rng.Next();
            c.anchor.height = settings.BladeHeightMin + (settings.BladeHeightMax - settings.BladeHeightMin) * r4;
            c.anchor.width = settings.BladeWidthMin + (settings.BladeWidthMax - settings.BladeWidthMin) * r5;
            c.anchor.phase = r6 * 2.0f * kExtractorPi;
            const float angle = r7 * 2.0f * kExtractorPi;
            c.anchor.widthAxis = {std::cos(angle), std::sin(angle)};
            const std::uint32_t seed = rng.Step();
            c.anchor.seed = seed == 0 ? 1 : seed;
            out.push_back(c);
        }
    }
};

// Returns at most `budget` anchors, often fewer, since the budget is shared out before mask and
// spacing remove candidates.
std::vector<GrassAnchor> ExtractAnchors(const GrassSourceSurface& surface, const GrassPlacementRule& rule,
                                        const GrassGenerationSettings& settings, const GrassScalarMask& mask,
                                        std::uint32_t budget) {
    const std::size_t triangleCount = surface.indices.size() / 3;
    if (surface.vertices.empty() || surface.indices.size() < 3 || mask.values.empty()) return {};
    // A parent list of another length would tie anchors to the wrong triangles or be read past its
    // end.
    if (!surface.parentTriangles.empty() && surface.parentTriangles.size() != triangleCount) return {};

    std::vector<Vec3> placement(surface.vertices.size());
    for (std::size_t v = 0; v < placement.size(); ++v) placement[v] = GrassSurfaceToPlacement(surface, surface.vertices[v].position);

    // Counts.
    const std::size_t n = surface.vertices.size();
    // Zero marks a triangle as skipped. The later steps rely on this and use the vertex indices of
    // counted triangles without checking their range again.
    std::vector<std::uint32_t> counts(triangleCount, 0);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < triangleCount; ++i) {
        const std::uint32_t i0 = surface.indices[3 * i], i1 = surface.indices[3 * i + 1], i2 = surface.indices[3 * i + 2];
        if (i0 >= n || i1 >= n || i2 >= n) continue;
        const std::array<std::uint32_t, 3> reference =
            surface.parentTriangles.empty() ? std::array{i0, i1, i2} : surface.parentTriangles[i];
        if (reference[0] > 65535 || reference[1] > 65535 || reference[2] > 65535) continue;
        const Vec3 normal = CrossProduct(Subtract(placement[i1], placement[i0]), Subtract(placement[i2], placement[i0]));
        const float length = Magnitude(normal);
        if (!std::isfinite(length) || length <= 0.000001f) continue;
        // Measured in placement space, so a rotation in the transform counts towards the slope.
        if (std::acos(std::min(1.0f, std::fabs(normal[1]) / length)) * 180.0f / kExtractorPi > rule.MaximumSlopeDegrees) continue;
        // 2.5 square metres at a density of 3 give 7.5 and so 8 candidates. Rounding up gives even
        // a tiny accepted triangle one.
        const double count = std::ceil(double(settings.InstancesPerSquareMeter) * (double(length) * 0.5 * 0.0001));
        // Drops NaN and infinity as well as zero.
        if (!std::isnormal(count) || count <= 0.0) continue;
        counts[i] = count > 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(count);
        total += counts[i];
    }
    if (total == 0) return {};

    // Camera weights and targets.
    std::vector<std::uint32_t> targets;
    const GrassPlacementView& view = surface.view;
    if (view.focused) {
        std::vector<double> weights(triangleCount, 0.0);
        double weightSum = 0.0;
        const GrassFrustumRadiusScale scale = BuildGrassFrustumRadiusScale(view.viewProjection);
        const float reference = std::max(1.0f, view.referenceDistance);
        for (std::size_t i = 0; i < triangleCount; ++i) {
            if (counts[i] == 0) continue;
            const Vec3& p0 = placement[surface.indices[3 * i]];
            const Vec3& p1 = placement[surface.indices[3 * i + 1]];
            const Vec3& p2 = placement[surface.indices[3 * i + 2]];
            const Vec3 centre{(p0[0] + p1[0] + p2[0]) / 3.0f, (p0[1] + p1[1] + p2[1]) / 3.0f,
                              (p0[2] + p1[2] + p2[2]) / 3.0f};
            const float radius = std::max(
                {Magnitude(Subtract(p0, centre)), Magnitude(Subtract(p1, centre)), Magnitude(Subtract(p2, centre))});
            // Distance from the camera to the sphere around the triangle, 0 when the camera is
            // inside it, so a large triangle close by is not judged by its far centre.
            const float d = std::max(0.0f, Magnitude(Subtract(centre, view.camera)) - radius);
            if (view.focusDistance + view.margin > d &&
                GrassSphereIntersectsFrustum(view.viewProjection, scale, centre, radius + view.margin)) {
                // Falls with the square of the distance: a reference of 10 and a distance of 20
                // give 0.25. Within the reference distance the ratio stays at 1.
                const float ratio = reference / std::max(d, reference);
                weights[i] = double(counts[i]) * double(std::max(ratio * ratio, view.minimumWeight));
                weightSum += weights[i];
            }
        }
        // If no triangle is near and in view, the targets stay empty and the even split below
        // takes over.
        if (weightSum > 0.0) {
            std::vector<GrassBudgetDemand> demands(triangleCount);
            for (std::size_t i = 0; i < triangleCount; ++i) {
                // A tenth of the weight follows the plain counts, so triangles outside the view
                // can still get blades. Half the camera weight and a tenth of the candidates give
                // 0.45 + 0.01 = 0.46.
                demands[i] = {counts[i], 0.9 * weights[i] / weightSum + 0.1 * double(counts[i]) / double(total)};
            }
            targets = AllocateGrassBudget(demands, budget);
        }
    }
    if (targets.empty()) {
        targets.assign(triangleCount, 0);
        if (total <= budget) {
            targets = counts;
        } else {
            // Rounds the running sum rather than each share, so fractions carry over to later
            // triangles. Counts of 3, 3 and 3 with a budget of 5 give running values of 1, 3 and 5
            // and so targets of 1, 2 and 2.
            std::uint64_t running = 0;
            double previous = 0.0;
            for (std::size_t i = 0; i < triangleCount; ++i) {
                running += counts[i];
                const double next = std::floor(double(running) * double(budget) / double(total));
                targets[i] = static_cast<std::uint32_t>(next - previous);
                previous = next;
            }
        }
    }
    std::uint64_t expected = 0;
    for (const std::uint32_t t : targets) expected += t;

    // Chunks of about equal targets, sampled at the same time and joined in order.
    const std::uint64_t parts = GrassParallelItems(expected);
    // Chunk k covers the triangles from bounds[k] up to bounds[k + 1]. The last bound stays at the
    // triangle count, so the tail is included.
    std::vector<std::size_t> bounds(parts + 1, triangleCount);
    bounds[0] = 0;
    {
        std::uint64_t sum = 0;
        std::size_t leading = 0;
        // Cut k falls where the sum reaches k / parts of all samples, compared by multiplication
        // to avoid rounding. Targets of 4, 4, 4 and 4 in two parts cut after the second triangle.
        // A triangle is never split, so one very large target can leave other chunks empty.
        for (std::uint64_t k = 1; k < parts; ++k) {
            while (leading < triangleCount && parts * sum < expected * k) sum += targets[leading++];
            bounds[k] = parts * sum >= expected * k ? leading : triangleCount;
        }
    }
    const Sampler sampler{surface, rule, settings, mask, placement, ResolveGrassTextureWrap(rule.Wrap, surface.wrapU),
                          ResolveGrassTextureWrap(rule.Wrap, surface.wrapV)};
    std::vector<std::vector<Candidate>> chunks(parts);
    // Each call writes only to its own chunk, so the shared outer vector needs no lock.
    RunGrassParallelWork(parts, [&](std::uint64_t k) {
        for (std::size_t i = bounds[k]; i < bounds[k + 1]; ++i) {
            if (targets[i] > 0) sampler.Triangle(static_cast<std::uint32_t>(i), targets[i], chunks[k]);
        }
    });
    std::vector<Candidate> candidates;
    if (parts == 1) {
        candidates = std::move(chunks[0]);
    } else {
        std::size_t size = 0;
        for (const auto& chunk : chunks) size += chunk.size();
        candidates.reserve(size);
        for (auto& chunk : chunks) {
            candidates.insert(candidates.end(), chunk.begin(), chunk.end());
            // The swap frees the chunk's memory at once, which clear() would not, and so limits
            // the time both copies exist.
            std::vector<Candidate>().swap(chunk);
        }
    }

    // Left empty when no spacing applies, which the final loop reads as every candidate staying.
    std::vector<std::uint8_t> alive;
    if (settings.MinimumSpacing > 0.0f && candidates.size() >= 2) {
        std::vector<Vec3> positions(candidates.size());
        for (std::size_t c = 0; c < candidates.size(); ++c) positions[c] = candidates[c].placementPosition;
        alive = ResolveGrassMinimumSpacing(positions, settings.MinimumSpacing, parts);
    }
    std::vector<GrassAnchor> anchors;
    // The budget can be in the millions while few anchors survive, so at most 4096 entries of 64
    // bytes are reserved up front.
    anchors.reserve(std::min<std::size_t>(budget, 4096));
    // Stops at the budget in candidate order, so it is the later triangles that would lose blades.
    for (std::size_t c = 0; c < candidates.size() && anchors.size() < budget; ++c) {
        if (alive.empty() || alive[c] != 0) anchors.push_back(candidates[c].anchor);
    }
    return anchors;
}

}  // namespace

std::array<float, 3> GrassSurfaceToPlacement(const GrassSourceSurface& surface, const std::array<float, 3>& p) {
    if (surface.identity) return p;
    const auto& m = surface.transform;
    const auto row = [&](std::size_t r) { return m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3]; };
    const float w = row(3);
    // Divides by w for projective transforms; with a last row of 0, 0, 0, 1 this changes nothing.
    // A w near zero leaves the point undivided.
    const float s = std::fabs(w) > 0.000001f ? 1.0f / w : 1.0f;
    return {row(0) * s, row(1) * s, row(2) * s};
}

std::vector<GrassAnchor> GrassSurfaceExtractor::Extract(const GrassSourceSurface& surface, const GrassPlacementRule& rule,
                                                        const GrassGenerationSettings& settings,
                                                        const GrassScalarMask& mask, std::uint32_t budget) {
    // The negated comparison also turns away a NaN density.
    if (budget == 0 || !(settings.InstancesPerSquareMeter > 0.0f) || surface.indices.size() < 3 || mask.values.empty()) {
        return {};
    }
    // Without a focus the budget does not follow the camera, so smaller triangles would bring
    // nothing.
    if (!surface.view.focused) return ExtractAnchors(surface, rule, settings, mask, budget);
    // A GrassSourceSurface only views its vertices and indices, so this storage must live until
    // ExtractAnchors has returned.
    GrassSurfaceSubdivision storage;
    const GrassSourceSurface divided = SubdivideGrassSurface(surface, storage);
    return ExtractAnchors(divided, rule, settings, mask, budget);
}

}  // namespace Fast::Tavro
