/*
 * Computes a grass frame's inputs and lays the resolved placements end to end for drawing. The
 * functions keep no state of their own: the clock, the root offsets and the static lists belong to
 * the caller. BuildGrassActiveList stores a root offset in each prepared placement, and
 * SameGrassActiveList can compare the resulting list with another one. RebuildGrassStaticSet
 * copies the stored offsets, so it must run after the active list is built, on the same placements
 * in the same order.
 */
#include "fast/tavro/grass/grass_frame_preparation.h"

#include <stdexcept>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_twin_rules.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"

namespace Fast::Tavro {
namespace {

// 1/60 s as the single-precision value the interaction field steps by.
constexpr float kFallbackStep = 1.0f / 60.0f;

}  // namespace

GrassShadowHistoryFacts GrassShadowHistoryFactsOf(const NriDirectionalShadowHistorySnapshot& snapshot) {
    return {snapshot.atlasImage != nullptr && snapshot.atlasView != nullptr && snapshot.sampler != nullptr,
            snapshot.state.frameId, snapshot.state.layout.levelCount, snapshot.state.strength};
}

// The lower bound rejects the default frame 0 and the upper bound a history from a later frame: at
// `frameIndex` 120, frame 120 passes and 121 does not.
bool GrassFrameShadowFlag(bool receiveLighting, bool requiresShadowResource, const GrassShadowHistoryFacts& history,
                          std::uint64_t frameIndex) {
    return receiveLighting && requiresShadowResource && history.handles && history.frame >= 1 &&
           history.frame <= frameIndex && history.count != 0 && history.value > 0.0f;
}

// Safe to repeat within a frame: a second call with the same identity or frame index returns the
// same time with step 0, so a simulation driven by the step does not advance twice. The fallback
// time stands still while snapshots are valid and resumes from its own last value, not from the
// visual clock's time.
GrassFrameTime StepGrassFrameClock(const VisualClockSnapshot& snapshot, std::uint64_t frameIndex,
                                   GrassFrameClock& clock) {
    GrassFrameTime result;
    if (snapshot.valid) {
        result.time = snapshot.time;
        // `sequenceSeen` keeps a first snapshot with identity 0 from being taken for a repeat of
        // the zero-initialised `sequence`.
        result.step = clock.sequenceSeen && clock.sequence == snapshot.frameIdentity ? 0.0f : snapshot.step;
        clock.sequence = snapshot.frameIdentity;
        clock.sequenceSeen = true;
        return result;
    }
    if (!clock.fallbackSeen || clock.fallbackFrame != frameIndex) {
        clock.fallbackTime += static_cast<double>(kFallbackStep);
        clock.fallbackFrame = frameIndex;
        clock.fallbackSeen = true;
        result.step = kFallbackStep;
    }
    result.time = clock.fallbackTime;
    return result;
}

// Clip space is 2 units wide, so one pixel is 2 / width: a jitter of 0.5 pixels at width 1000
// gives 0.001. The zero checks keep the division defined.
std::array<float, 2> GrassClipJitter(const std::array<float, 2>& jitterPixels, std::uint32_t width,
                                     std::uint32_t height, bool applyJitter) {
    if (!applyJitter || width == 0 || height == 0) return {};
    return {2.0f * jitterPixels[0] / static_cast<float>(width), 2.0f * jitterPixels[1] / static_cast<float>(height)};
}

std::vector<GrassPlacementRule> GrassFrameRules(const InteractiveGrassSettings& settings, GrassTwinRules& twins) {
    std::vector<GrassPlacementRule> rules = settings.Sources;
    // Inheritance is worked out from the configured sources alone, so the rules appended here are
    // not themselves used as parents in this call.
    std::vector<GrassPlacementRule> inherited = twins.AllInherited(settings.Sources);
    rules.insert(rules.end(), inherited.begin(), inherited.end());
    return rules;
}

GrassAsyncPlacementRequest BuildGrassPlacementRequest(const GrassSceneMesh& mesh, const GrassPlacementRule& rule,
                                                      std::uint64_t ruleVersion,
                                                      const InteractiveGrassSettings& settings,
                                                      std::uint64_t frameIndex, bool shadowFlag,
                                                      std::shared_ptr<const GrassOverlaySet> overlays) {
    const GrassPerformanceSettings& performance = settings.Performance;
    GrassAsyncPlacementRequest request;
    request.key.geometry = mesh.geometryId;
    // The version mixes geometry, rule and cluster size, so a change to one of them is meant to
    // yield a different key. The other settings reach the key only through `ruleVersion`.
    request.key.placementVersion = GrassHashCombine(mesh.geometryVersion ^ ruleVersion, performance.CullingClusterSize);
    request.key.texture = mesh.textureContentHash;
    request.key.ruleId = rule.RuleId;
    request.sourceVersion = mesh.geometryVersion;
    // Takes the key as input, so the key's fields above must be filled before this call.
    request.world = GrassPlacementWorldIdentity(mesh.anchorKey, mesh.instanceKey, request.key, mesh.textureSlot);
    request.frame = frameIndex;
    request.meshHash = mesh.instanceKey;
    request.textureHash = mesh.textureContentHash;
    request.textureSlot = mesh.textureSlot;
    request.wrapU = mesh.wrapU;
    request.wrapV = mesh.wrapV;
    request.transform = mesh.worldFromLocal;
    request.identity = mesh.worldSpaceVertices;
    request.vertices = mesh.vertices;
    request.indices = mesh.indices;
    request.maskTexture = rule.Target.Rgba8Hash;
    request.colorTexture = mesh.rgba8Hash;
    request.rule = rule;
    request.generation = settings.Generation;
    request.budget = settings.Budget.MaxInstancesPerRoom;
    request.cullingClusterSize = performance.CullingClusterSize;
    request.normalOffset = rule.NormalOffset;
    request.heightScale = settings.Appearance.HeightScale;
    // With midrange clusters off the extent is 0 and adaptive splitting is off too, whatever its
    // own setting says.
    request.midrangeCellExtent = performance.MidrangeClustersEnabled ? performance.MidrangeClusterCellExtent : 0.0f;
    request.midrangeAdaptive = performance.MidrangeClustersEnabled && performance.MidrangeAdaptiveEnabled;
    request.midrangeAdaptiveCapacity = performance.MidrangeAdaptiveCapacity;
    request.shadow = shadowFlag;
    request.overlays = std::move(overlays);
    return request;
}

// Reports the first stage that came up empty, so the order of the tests matters: masks 2, matches
// 5 and scoped 0 give 8 even while the builder is pending.
std::uint8_t GrassUnplacedStatus(const GrassGatherCounts& counts, bool builderPending) {
    if (counts.masks == 0) return 6;
    if (counts.matches == 0) return 7;
    if (counts.scoped == 0) return 8;
    if (builderPending) return 9;
    if (counts.anchors == 0) return 10;
    return 11;
}

std::vector<std::uint32_t> GrassRootOffsets(std::span<const std::uint64_t> anchorCounts, std::uint64_t& total) {
    std::vector<std::uint32_t> offsets;
    offsets.reserve(anchorCounts.size());
    std::uint64_t sum = 0;
    for (const std::uint64_t count : anchorCounts) {
        // Compares with the room left instead of adding first, so the sum cannot wrap. Counts 3,
        // 0, 5 give offsets 0, 3, 3 and total 8; a throw leaves `total` untouched.
        if (count > 0xFFFFFFFFull - sum) throw std::runtime_error("interactive grass static anchor index overflow");
        offsets.push_back(static_cast<std::uint32_t>(sum));
        sum += count;
    }
    total = sum;
    return offsets;
}

std::vector<GrassActivePlacement> BuildGrassActiveList(std::span<GrassPreparedPlacement> placements,
                                                       std::uint64_t& total) {
    std::vector<std::uint64_t> counts;
    counts.reserve(placements.size());
    for (const GrassPreparedPlacement& prepared : placements) {
        // An unresolved placement counts as 0 anchors and keeps its slot, so `counts`, `offsets`
        // and `placements` share one index.
        counts.push_back(prepared.placement ? prepared.placement->anchors.size() : 0);
    }
    const std::vector<std::uint32_t> offsets = GrassRootOffsets(counts, total);
    std::vector<GrassActivePlacement> list;
    list.reserve(placements.size());
    for (std::size_t i = 0; i < placements.size(); ++i) {
        placements[i].rootOffset = offsets[i];
        // The entry holds a raw pointer and a weak reference, so a remembered list does not keep
        // old placements alive.
        list.push_back({placements[i].placement.get(), placements[i].placement, counts[i]});
    }
    return list;
}

// Order counts: the same placements in another order compare as different, which matches root
// offsets that depend on position.
bool SameGrassActiveList(std::span<const GrassActivePlacement> a, std::span<const GrassActivePlacement> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Equal owners share one control block: a placement freed and another made at the same
        // address still differs.
        const bool sameOwner = !a[i].owner.owner_before(b[i].owner) && !b[i].owner.owner_before(a[i].owner);
        if (a[i].placement != b[i].placement || !sameOwner || a[i].anchorCount != b[i].anchorCount) return false;
    }
    return true;
}

bool GrassPlacementHasShadowGrid(const GrassWorldPlacement& placement) {
    return placement.shadowGridReferences.size() == placement.anchors.size() && !placement.shadowGridPoints.empty() &&
           !placement.shadowSurfaces.empty();
}

namespace {

void ClearStaticSet(const GrassStaticSetLists& lists) {
    lists.placements.clear();
    lists.rootOffsets.clear();
    lists.anchors.clear();
    lists.anchorCount = 0;
    lists.shadowGridPoints.clear();
    lists.shadowGridReferences.clear();
    lists.shadowSurfaces.clear();
}

// Every prepared placement must be resolved, as the pointers are dereferenced unchecked. The first
// pass only sums sizes, so the shadow lists are reserved once before they are filled.
void FillStaticSet(std::span<const GrassPreparedPlacement> placements, bool shadowFlag,
                   const GrassStaticSetLists& lists) {
    if (shadowFlag) {
        std::size_t points = 0, references = 0, surfaces = 0;
        for (const GrassPreparedPlacement& prepared : placements) {
            points += prepared.placement->shadowGridPoints.size();
            references += prepared.placement->shadowGridReferences.size();
            surfaces += prepared.placement->shadowSurfaces.size();
        }
        lists.shadowGridPoints.reserve(points);
        lists.shadowGridReferences.reserve(references);
        lists.shadowSurfaces.reserve(surfaces);
    }
    for (const GrassPreparedPlacement& prepared : placements) {
        const GrassWorldPlacement& placement = *prepared.placement;
        if (shadowFlag) {
            if (!GrassPlacementHasShadowGrid(placement)) {
                throw std::runtime_error("grass shadow grid does not cover the immutable placement");
            }
            // Both bases are read before this placement is appended. With 100 points and 4
            // surfaces already stored, its point naming surface 1 becomes 5 and its reference (2,
            // 7) becomes (102, 107). The loops below change copies, because the placement itself
            // is shared and const.
            const std::uint64_t p = lists.shadowGridPoints.size();
            const std::uint64_t s = lists.shadowSurfaces.size();
            if (p + placement.shadowGridPoints.size() > 0xFFFFFFFFull) {
                throw std::runtime_error("grass shadow grid address overflow");
            }
            if (s + placement.shadowSurfaces.size() > 0xFFFFFFFFull) {
                throw std::runtime_error("grass shadow surface address overflow");
            }
            for (GrassShadowGridPoint point : placement.shadowGridPoints) {
                point.surface += static_cast<std::uint32_t>(s);
                lists.shadowGridPoints.push_back(point);
            }
            lists.shadowSurfaces.insert(lists.shadowSurfaces.end(), placement.shadowSurfaces.begin(),
                                        placement.shadowSurfaces.end());
            for (GrassShadowGridReference reference : placement.shadowGridReferences) {
                reference.first += static_cast<std::uint32_t>(p);
                reference.second += static_cast<std::uint32_t>(p);
                lists.shadowGridReferences.push_back(reference);
            }
        }
        // The stored shared pointer keeps the placement alive for the anchor span added below,
        // which views the placement's own anchors without copying them.
        lists.placements.push_back(prepared.placement);
        lists.rootOffsets.push_back(prepared.rootOffset);
        lists.anchors.emplace_back(placement.anchors);
    }
}

}  // namespace

// `anchorCount` is taken from the caller, not recomputed, and should be the total
// BuildGrassActiveList returned for these placements. It is written last, so it stays 0 until the
// fill has succeeded.
void RebuildGrassStaticSet(std::span<const GrassPreparedPlacement> placements, bool shadowFlag,
                           std::uint64_t anchorCount, const GrassStaticSetLists& lists) {
    ClearStaticSet(lists);
    try {
        FillStaticSet(placements, shadowFlag, lists);
    } catch (...) {
        // Covers a failed allocation as well as the thrown checks, then passes the same exception
        // on.
        ClearStaticSet(lists);
        throw;
    }
    lists.anchorCount = anchorCount;
}

}  // namespace Fast::Tavro
