/*
 * Carries the view of each drawn placement from one frame to the next. An update first looks up
 * what the previous frame stored, then overwrites it with the current view, then drops what is too
 * old. The map may serve several render targets, since the target key and sub-key are part of the
 * hash, so each target needs its own update per frame.
 */
#include "fast/tavro/grass/grass_motion_history.h"


#include "fast/tavro/grass/grass_hash.h"
#include "fast/tavro/grass/grass_world_placement.h"

namespace Fast::Tavro {

std::uint64_t GrassMotionKey(const GrassWorldPlacement& placement, std::uint64_t targetKey,
                             std::uint32_t targetSubKey) {
    GrassFnvHasher hasher(kGrassFnvStandardBasis);
    hasher.Value(placement.world);
    hasher.Value(targetKey);
    hasher.Value(targetSubKey);
    return hasher.Digest();
}

void UpdateGrassMotionHistory(GrassMotionHistory& history, std::span<const GrassPreparedPlacement> placements,
                              std::span<GrassEnvironmentRecord> environments, std::uint64_t frameIndex,
                              std::uint64_t targetKey, std::uint32_t targetSubKey, float visualTime,
                              bool trackMotion) {
    // Emptying the map means that tracking, once resumed, starts without matches from before the
    // pause.
    if (!trackMotion) {
        history.clear();
        return;
    }
    for (std::size_t i = 0; i < placements.size() && i < environments.size(); ++i) {
        const GrassPreparedPlacement& prepared = placements[i];
        if (!prepared.placement) continue;
        const auto found = history.find(GrassMotionKey(*prepared.placement, targetKey, targetSubKey));
        if (found == history.end()) continue;
        const GrassMotionHistoryRecord& record = found->second;
        // Frame 42 accepts a record of frame 41 and no other. After a gap or a change of
        // projection the old view is not used.
        if (record.frame + 1 != frameIndex || record.projectionFlag != prepared.projectionFlag) continue;
        GrassEnvironmentRecord& environment = environments[i];
        environment.previous_position_to_clip = record.positionToClip;
        environment.previous_camera_time = {record.cameraPosition[0], record.cameraPosition[1],
                                            record.cameraPosition[2], record.time};
        // Records without a match are left as the caller filled them, so the caller's defaults
        // decide what they hold.
        environment.motion_state = {record.jitter[0], record.jitter[1], 1.0f, 0.0f};
    }
    // Needs its own pass after the lookups: both use the same keys, and writing first would
    // replace the previous view with the current one.
    for (const GrassPreparedPlacement& prepared : placements) {
        if (!prepared.placement) continue;
        history[GrassMotionKey(*prepared.placement, targetKey, targetSubKey)] =
            GrassMotionHistoryRecord{frameIndex,
                                     prepared.positionToClip,
                                     {prepared.jitter[0], prepared.jitter[1]},
                                     prepared.cameraPosition,
                                     visualTime,
                                     prepared.projectionFlag};
    }
    // At frame 42 the records of 41 and 42 stay. Those of 41 may belong to another target that is
    // updated later in the same frame.
    std::erase_if(history, [&](const auto& entry) { return entry.second.frame + 1 < frameIndex; });
}

}  // namespace Fast::Tavro
