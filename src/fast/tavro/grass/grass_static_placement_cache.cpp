/*
 * Resolves a batch of placement requests in passes over the whole batch. The first measures how
 * many blades each surface could hold and splits the budget by that, the second hands every
 * request with its share to the builder, and the third fills in results that are still pending.
 * For those it reuses the placement last shown for the same world if the base key matches, and
 * otherwise blocks until the build ends. Both maps are then trimmed by the frame of last use.
 */
#include "fast/tavro/grass/grass_static_placement_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>
#include <utility>

#include "fast/tavro/grass/grass_budget.h"
#include "fast/tavro/grass/grass_hash.h"

namespace Fast::Tavro {
namespace {

// Asked at each wait, which blocks anyway: a cache made after the switch changed sees the change.
bool WaitDiagnostics() { return std::getenv("TAVRO_GRASS_DIAGNOSTICS") != nullptr; }

// Scans the whole map for each removal, which suits the small limits used here. The mapped type
// needs a `lastFrame` member.
template <typename Map>
void EraseOldest(Map& map, std::size_t limit) {
    while (map.size() > limit) {
        auto victim = map.begin();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (it->second.lastFrame < victim->second.lastFrame) victim = it;
        }
        map.erase(victim);
    }
}

}  // namespace

// Follows the per-triangle count in ExtractAnchors, but in double and before any mask or spacing,
// so it is an estimate of capacity and not of visible blades. Missing or too short input gives 0.
double MeasureGrassSurfaceCandidates(const GrassAsyncPlacementRequest& request) {
    if (request.vertices == nullptr || request.indices == nullptr || request.indices->size() < 3) return 0.0;
    const std::vector<GrassSourceVertex>& vertices = *request.vertices;
    const std::vector<std::uint32_t>& indices = *request.indices;
    const std::array<float, 16>& m = request.transform;
    auto place = [&](const std::array<float, 3>& p) {
        std::array<double, 3> out{p[0], p[1], p[2]};
        if (request.identity) return out;
        const double x = p[0], y = p[1], z = p[2];
        for (int row = 0; row < 3; ++row) {
            out[row] = double{m[4 * row]} * x + double{m[4 * row + 1]} * y + double{m[4 * row + 2]} * z +
                       double{m[4 * row + 3]};
        }
        const double w = double{m[12]} * x + double{m[13]} * y + double{m[14]} * z + double{m[15]};
        // A w near zero would blow the point up to huge or infinite values, so it is left
        // undivided.
        if (std::abs(w) > 0.000001) {
            for (double& value : out) value /= w;
        }
        return out;
    };
    const double density = request.generation.InstancesPerSquareMeter;
    const double maximumSlope = request.rule.MaximumSlopeDegrees;
    double sum = 0.0;
    for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= vertices.size() || i1 >= vertices.size() || i2 >= vertices.size()) continue;
        const std::array<double, 3> p0 = place(vertices[i0].position);
        const std::array<double, 3> p1 = place(vertices[i1].position);
        const std::array<double, 3> p2 = place(vertices[i2].position);
        const double ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
        const double bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
        const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        // The negated comparison also drops a NaN length, for which every ordinary comparison is
        // false.
        if (!(length > 0.000001) || !std::isfinite(length)) continue;
        // The absolute value treats a face pointing down like one pointing up. The limit of 1
        // keeps a rounding excess from turning acos into NaN.
        const double slope = std::acos(std::min(1.0, std::abs(ny) / length)) * 180.0 / 3.141592653589793;
        if (slope > maximumSlope) continue;
        // The cross product is twice the area, and 0.0001 turns square centimetres into square
        // metres. Legs of 100 and 200 give a length of 20000 and so 1 square metre; at a density
        // of 40.5 that counts as 41.
        sum += std::ceil(length * 0.5 * 0.0001 * density);
    }
    return std::isfinite(sum) && sum >= 0.0 ? sum : 0.0;
}

std::vector<GrassAsyncPlacementResult> GrassStaticPlacementCache::Resolve(
    std::span<const GrassAsyncPlacementRequest> requests) {
    const std::size_t n = requests.size();
    std::vector<std::uint64_t> demandKeys(n);
    std::vector<GrassBudgetDemand> wanted(n);
    for (std::size_t i = 0; i < n; ++i) {
        const GrassAsyncPlacementRequest& request = requests[i];
        demandKeys[i] = GrassHashCombine(GrassPlacementSourceVersion(request), request.world);
        // The walk over all triangles runs only for a key not yet stored; later calls with the
        // same key reuse the number.
        auto [it, inserted] = demands_.try_emplace(demandKeys[i]);
        if (inserted) it->second.candidates = MeasureGrassSurfaceCandidates(request);
        it->second.lastFrame = request.frame;
        const double candidates = it->second.candidates;
        // Capped first, because converting a double beyond the 32-bit range is undefined. The
        // weight keeps the uncapped value.
        wanted[i].capacity = static_cast<std::uint32_t>(std::min(candidates, 4294967295.0));
        wanted[i].weight = candidates;
    }
    const std::vector<std::uint32_t> shares = AllocateGrassBudget(wanted, budget);

    std::vector<std::uint64_t> bases(n);
    std::vector<GrassAsyncPlacementResult> results(n);
    for (std::size_t i = 0; i < n; ++i) {
        GrassAsyncPlacementRequest working = requests[i];
        // Without the camera view, moving the camera does not call for a new placement.
        working.view = GrassPlacementView{};
        working.budget = shares[i];
        // The overlays are taken out while the base key is formed and put back for the build.
        // Requests that differ only in overlays thus share a base, while a changed share gives a
        // new one.
        std::shared_ptr<const GrassOverlaySet> overlays = std::move(working.overlays);
        working.overlays = nullptr;
        bases[i] = GrassHashCombine(GrassPlacementSourceVersion(working), std::uint64_t{shares[i]});
        working.overlays = std::move(overlays);
        results[i] = builder.ResolveOrQueue(std::move(working));
    }

    // Waiting starts only after all requests are queued, so the builds can overlap instead of
    // running one after another.
    for (std::size_t i = 0; i < n; ++i) {
        const GrassAsyncPlacementRequest& request = requests[i];
        GrassAsyncPlacementResult& result = results[i];
        if (result.state == GrassAsyncPlacementResult::Pending) {
            const auto shown = shown_.find(request.world);
            if (shown != shown_.end() && shown->second.base == bases[i]) {
                shown->second.lastFrame = request.frame;
                // The earlier placement stands in for this call. The entry keeps its placement and
                // only its frame is renewed; a later Resolve asks the builder again and stores the
                // new placement once it is ready.
                result.state = GrassAsyncPlacementResult::Ready;
                result.placement = shown->second.placement;
                result.buildMilliseconds = shown->second.buildMilliseconds;
                result.future = {};
                continue;
            }
            if (WaitDiagnostics()) {
                std::fprintf(stderr, "[grass-wait] world=%llx shown=%d base=%llx shown_base=%llx budget=%u shadow=%d frame=%llu\n",
                             static_cast<unsigned long long>(request.world), shown != shown_.end() ? 1 : 0,
                             static_cast<unsigned long long>(bases[i]),
                             static_cast<unsigned long long>(shown != shown_.end() ? shown->second.base : 0),
                             shares[i], request.shadow ? 1 : 0, static_cast<unsigned long long>(request.frame));
            }
            result.WaitUntilReady();
        }
        // A result without a placement goes back as it is and leaves the earlier entry untouched.
        if (result.state == GrassAsyncPlacementResult::Ready && result.placement != nullptr) {
            shown_[request.world] = Shown{bases[i], result.placement, result.buildMilliseconds, request.frame};
        }
    }

    // Never below the batch size, so one call's entries fit: 10 requests give 32, 50 give 50.
    const std::size_t limit = std::max<std::size_t>(32, n);
    EraseOldest(shown_, limit);
    if (demands_.size() > limit) {
        // Keys of this batch are passed over whatever their frame number, so a demand just
        // measured is not thrown away.
        const std::unordered_set<std::uint64_t> current(demandKeys.begin(), demandKeys.end());
        while (demands_.size() > limit) {
            auto victim = demands_.end();
            for (auto it = demands_.begin(); it != demands_.end(); ++it) {
                if (current.contains(it->first)) continue;
                if (victim == demands_.end() || it->second.lastFrame < victim->second.lastFrame) victim = it;
            }
            if (victim == demands_.end()) break;
            demands_.erase(victim);
        }
    }
    return results;
}

// With no shown placement left, the next Resolve has nothing to fall back on and waits for each
// pending build.
void GrassStaticPlacementCache::Clear() {
    builder.Clear();
    demands_.clear();
    shown_.clear();
}

}  // namespace Fast::Tavro
