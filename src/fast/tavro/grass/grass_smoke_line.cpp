/*
 * Prints grass telemetry to stderr at a limited rate and hands out a one-time claim for a separate
 * blade log. WriteGrassSmokeLine asks GrassSmokeLineDue first and, when it prints, updates the
 * shared state that the next check reads: line count, last frame and the status per target. The
 * check itself changes nothing, so calling it alone does not use up a line. The state is one
 * static object without a lock, so calls must stay on one thread.
 */
#include "fast/tavro/grass/grass_smoke_line.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace Fast::Tavro {

namespace {

using ull = unsigned long long;

// Process-wide, recording thread only.
struct GrassSmokeState {
    std::uint64_t lines = 0;
    // Shared by all targets: a line for one target also restarts the frame wait of the others.
    std::uint64_t lastFrame = 0;
    // The status of the last line of each target, newest last: with two targets in a frame, one
    // drawing and one holding none of the surfaces, one process-wide status would change on every
    // call and print a line per target and frame.
    std::vector<std::pair<std::uint64_t, GrassRenderStatus>> lastStatus;
    bool bladesLogged = false;
};
constexpr std::size_t kRememberedTargets = 16;

// The pointer leads into the vector, so it is good only until the next line is recorded.
const GrassRenderStatus* LastStatusOf(const GrassSmokeState& state, std::uint64_t target) {
    for (const auto& [key, status] : state.lastStatus) {
        if (key == target) return &status;
    }
    return nullptr;
}
GrassSmokeState& SmokeState() {
    static GrassSmokeState state;
    return state;
}

}  // namespace

bool GrassSmokeLineDue(std::uint64_t frame, std::uint64_t busyCache, double cpuMs, GrassRenderStatus status,
                       std::uint64_t target) {
    const GrassSmokeState& state = SmokeState();
    // After a line at frame 100 the next regular one is due at frame 115, or at 105 if the call
    // took, say, 20 ms of CPU time.
    if (state.lines < 3 || frame >= state.lastFrame + 15 ||
        ((busyCache != 0 || cpuMs > 16.0) && frame >= state.lastFrame + 5)) {
        return true;
    }
    // A target without a remembered status counts as changed, so its first line prints at once.
    const GrassRenderStatus* last = LastStatusOf(state, target);
    return last == nullptr || *last != status;
}

bool WriteGrassSmokeLine(const GrassRenderTelemetrySnapshot& s, bool camera, std::string_view reason,
                         std::uint64_t target) {
    GrassSmokeState& state = SmokeState();
    if (!GrassSmokeLineDue(s.frame, s.cache_misses, s.cpu_ms, s.status, target)) return false;
    // A string_view need not end in a null byte, which %s requires, hence the copy.
    const std::string text(reason);
    std::fprintf(stderr,
                 "TAVRO grass smoke: frame=%llu status=%s camera=%d meshes=%zu "
                 "textures=%zu rules=%zu masks=%zu "
                 "matches=%zu scoped=%zu placements=%zu cache=%zu/%zu pending=%zu "
                 "clusters=%zu "
                 "visibility_nodes=%llu candidate_clusters=%llu world_cache=%llu/%llu/%zu "
                 "async_build=%llu/%llu/%.3f "
                 "anchors=%llu evaluated=%llu blades=%u draws=%u workers=%u compact=%d "
                 "upload=%llu/%llu/%llu "
                 "place_ms=%.3f select_ms=%.3f copy_ms=%.3f cpu_ms=%.3f "
                 "miss_geometry=%llx miss_content=%llx "
                 "reason=%s\n",
                 ull(s.frame), GrassRenderStatusName(s.status), camera ? 1 : 0, std::size_t(s.meshes),
                 std::size_t(s.textures), std::size_t(s.rules), std::size_t(s.masks), std::size_t(s.matches),
                 std::size_t(s.scoped), std::size_t(s.placements), std::size_t(s.cache_hits),
                 std::size_t(s.cache_misses), std::size_t(s.pending), std::size_t(s.clusters), ull(s.visibility_nodes),
                 ull(s.candidate_clusters), ull(s.world_cache_hits), ull(s.world_cache_misses),
                 std::size_t(s.world_cache_size), ull(s.async_builds[0]), ull(s.async_builds[1]), s.async_build_ms,
                 ull(s.anchors), ull(s.evaluated), unsigned(s.visible_blades), unsigned(s.draw_calls),
                 unsigned(s.workers), s.gpu_compaction ? 1 : 0, ull(s.upload_bytes), ull(s.dynamic_upload_bytes),
                 ull(s.static_upload_bytes), s.placement_ms, s.selection_ms, s.upload_ms, s.cpu_ms,
                 ull(s.miss_geometry), ull(s.miss_content), text.c_str());
    ++state.lines;
    state.lastFrame = s.frame;
    // Removing the old entry before the size check keeps a known target from pushing out another.
    // Appending then makes it the newest, so the front is the target that has gone longest without
    // a line.
    std::erase_if(state.lastStatus, [&](const auto& entry) { return entry.first == target; });
    if (state.lastStatus.size() == kRememberedTargets) state.lastStatus.erase(state.lastStatus.begin());
    state.lastStatus.emplace_back(target, s.status);
    return true;
}

bool ClaimGrassBladeLog() {
    GrassSmokeState& state = SmokeState();
    if (state.bladesLogged) return false;
    state.bladesLogged = true;
    return true;
}

}  // namespace Fast::Tavro
