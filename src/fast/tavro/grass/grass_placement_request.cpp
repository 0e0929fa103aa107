/*
 * Combines placement request fields into 64-bit values and settles an asynchronous placement
 * result in its caller's thread. The placement version is one field of the key, and both the world
 * identity and the source version fold the key's fields through a hasher in a fixed order. The two
 * hasher results replace a digest of 0 with 1. Waiting on a result turns Pending into Ready or
 * Failed and then lets go of the future.
 */
#include "fast/tavro/grass/grass_placement_request.h"

#include <bit>

#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_mask_level.h"

namespace Fast::Tavro {
namespace {

// The key hash mixes with the 32-bit golden ratio, unlike the other grass keys.
std::uint64_t CombineKey(std::uint64_t seed, std::uint64_t value) {
    // The shifts of the seed make the mix depend on order, so swapping two key fields normally
    // gives another hash.
    return seed ^ (value + 0x9e3779b9ull + (seed << 6) + (seed >> 2));
}

}  // namespace

// Covers the same four fields that the key's equality compares, so equal keys hash alike.
std::uint64_t GrassPlacementKeyHash::operator()(const GrassPlacementKey& key) const {
    std::uint64_t h = key.geometry;
    h = CombineKey(h, key.placementVersion);
    h = CombineKey(h, key.texture);
    return CombineKey(h, std::uint64_t{key.ruleId});
}

void GrassAsyncPlacementResult::WaitUntilReady() {
    // A result that is already settled, or has no future, is left untouched, which makes repeated
    // calls harmless.
    if (state != Pending || !future.valid()) return;
    try {
        // The reference points into the future's shared state, so the values are copied out before
        // the future is cleared below.
        const GrassPlacementCompletion& completion = future.get();
        placement = completion.placement;
        buildMilliseconds = completion.buildMilliseconds;
        state = placement != nullptr ? Ready : Failed;
    } catch (const std::future_error&) {
        // A promise destroyed without a value arrives here as a broken-promise error.
        state = Failed;
    }
    future = {};
}

std::uint64_t GrassPlacementVersion(std::uint64_t geometryVersion, const GrassPlacementRule& rule,
                                    const GrassGenerationSettings& generation, float cullingClusterSize) {
    const std::uint64_t v = geometryVersion ^ GrassPlacementRuleVersion(rule, generation);
    return GrassHashCombine(v, cullingClusterSize);
}

std::uint64_t GrassPlacementWorldIdentity(std::uint64_t meshKey, std::uint64_t meshHash,
                                          const GrassPlacementKey& key, std::uint8_t textureSlot) {
    GrassFnvHasher h(kGrassFnvStandardBasis);
    h.Value(meshKey != 0 ? meshKey : meshHash);
    h.Value(key.geometry);
    h.Value(key.placementVersion);
    h.Value(key.texture);
    h.Value(key.ruleId);
    h.Value(textureSlot);
    // A digest of 0 becomes 1.
    return h.Digest() != 0 ? h.Digest() : 1;
}

// The hasher takes the values as one sequence, so adding, dropping or reordering a line changes
// the versions it yields.
std::uint64_t GrassPlacementSourceVersion(const GrassAsyncPlacementRequest& request) {
    GrassFnvHasher h(kGrassFnvStandardBasis);
    h.Value(request.key.geometry);
    h.Value(request.key.placementVersion);
    h.Value(request.key.texture);
    h.Value(request.key.ruleId);
    h.Value(request.sourceVersion);
    h.Value(GrassPlacementRuleVersion(request.rule, request.generation));
    h.Value(request.cullingClusterSize);
    for (const float value : request.transform) h.Value(value);
    h.Value(static_cast<std::uint8_t>(request.identity ? 1 : 0));
    h.Value(request.normalOffset);
    h.Value(request.heightScale);
    // 0.0 and -0.0 both mean no midrange clusters, and hash as absent.
    if (request.midrangeCellExtent != 0.0f) h.Value(request.midrangeCellExtent);
    // The capacity counts only in adaptive mode: going from 128 to 256 with the mode off leaves
    // the version as it was.
    if (request.midrangeAdaptive) {
        h.Value(std::uint8_t{1});
        h.Value(request.midrangeAdaptiveCapacity);
    }
    h.Value(static_cast<std::uint8_t>(request.wrapU));
    h.Value(static_cast<std::uint8_t>(request.wrapV));
    h.Value(request.color.ContentVersion());
    h.Value(request.maskTexture);
    h.Value(request.colorTexture);
    // A null overlay set adds nothing to the sequence; a present one contributes just its
    // coverable version.
    if (request.overlays != nullptr) h.Value(request.overlays->coverableVersion);
    return h.Digest() != 0 ? h.Digest() : 1;
}

}  // namespace Fast::Tavro
