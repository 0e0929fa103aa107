/*
 * Ranks the sampled guest blocks and writes out the projection values, both from the block-entry
 * observer. The ranking copies the samples and leaves the observer as it was, while the projection
 * section takes the pause events out of it. A null observer is accepted by both: one reports zero
 * counts and an empty list, the other reports a default state.
 */
#include "tavro_native/summary/native_summary_projection.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "tavro_native/session/records/native_widescreen_projection_state.h"

namespace TavroA32Window {

using Json = nlohmann::json;

namespace {

constexpr std::int64_t kSampleRateDenominator = NativeWidescreenProjectionState::kBlockProfileSampleRate;

// Each map entry becomes one object, with the two halves of the key written as separate members.
// The list keeps the map's order.
Json CallsitesJson(const NativeSceneProjectionState& scene) {
    Json list = Json::array();
    // The map is ordered by (routine, return address).
    for (const auto& [key, stats] : scene.callsites) {
        Json frustum = Json::array();
        for (float value : stats.lastFrustum) frustum.push_back(static_cast<double>(value));
        list.push_back({{"function", key.first},
                        {"return_address", key.second},
                        {"calls", stats.calls},
                        {"first_left", static_cast<double>(stats.firstLeft)},
                        {"first_right", static_cast<double>(stats.firstRight)},
                        {"last_frustum", std::move(frustum)}});
    }
    return list;
}

}  // namespace

// With samples of 5 at 0x2000, 5 at 0x1000 and 9 at 0x3000, the order is 0x3000, 0x1000, 0x2000,
// and both totals are 19.
Json BuildSummaryBlockProfile(const TavroNativeGameLaunch& options, const NativeWidescreenProjectionState* observer) {
    using Pair = std::pair<std::uint32_t, std::uint64_t>;
    std::vector<Pair> pairs;
    std::uint64_t total = 0;
    if (observer != nullptr) {
        pairs.assign(observer->sampledBlocks.begin(), observer->sampledBlocks.end());
        // Summed before the cut to the limit, so comparing it with the reported sum shows how much
        // the list leaves out.
        for (const Pair& pair : pairs) total += pair.second;
    }
    // The address decides between equal counts, so the ranking does not depend on the container's
    // order.
    const auto before = [](const Pair& a, const Pair& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    };
    const std::size_t kept = std::min(pairs.size(), kSummaryBlockProfileLimit);
    // Only the first kept entries are put in order; those after them are unspecified and must not
    // be read as ranked.
    std::partial_sort(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(kept), pairs.end(), before);
    Json blocks = Json::array();
    std::uint64_t reported = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        const auto [pc, samples] = pairs[i];
        reported += samples;
        // Nine samples give an estimate of 576 entries. The factor is written out here and is not
        // read from the denominator constant, so a change of rate touches both.
        blocks.push_back({{"pc", pc}, {"samples", samples}, {"estimated_entries", samples * std::uint64_t{64}}});
    }
    return {{"enabled", options.profileA32Blocks},
            {"sample_rate_denominator", kSampleRateDenominator},
            {"block_entries", observer != nullptr ? observer->blockEntries : std::uint64_t{0}},
            {"total_samples", total},
            {"reported_samples", reported},
            {"blocks", std::move(blocks)}};
}

Json BuildSummaryWidescreenProjection(NativeWidescreenProjectionState* observer) {
    // Stands in for a null observer, so one path writes the section and the defaults come from the
    // state type itself.
    NativeWidescreenProjectionState empty;
    NativeWidescreenProjectionState& w = observer != nullptr ? *observer : empty;
    const NativeSceneProjectionState& scene = w.scene;
    return {{"native_aspect", static_cast<double>(scene.nativeAspect)},
            {"output_aspect", static_cast<double>(scene.outputAspect)},
            {"aspect_extension", std::uint64_t{scene.aspectExtension}},
            {"horizontal_expansion", static_cast<double>(scene.horizontalExpansion)},
            {"vertical_expansion", static_cast<double>(scene.verticalExpansion)},
            {"fov_multiplier", static_cast<double>(scene.fovMultiplier)},
            {"frustum_calls", scene.frustumCalls},
            {"orthographic_calls", scene.orthographicCalls},
            {"callsites", CallsitesJson(scene)},
            {"topscreen_pause_projection",
             {{"calls", w.pauseProjectionCalls},
              {"failures", w.pauseProjectionFailures},
              {"events", w.pauseProjectionEvents.TakeJson()}}}};
}

}  // namespace TavroA32Window
