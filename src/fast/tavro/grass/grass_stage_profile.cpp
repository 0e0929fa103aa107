/*
 * Collects stage times and counters in thread-local frame records and prints one frame as a single
 * line on stderr. OpenGrassStageProfileFrame clears a ring entry and makes it current, timers add
 * their elapsed time to the current entry, and ReportGrassStageFrame finds the entry again by
 * frame number. Opening, timing and reporting must run on the same thread, because another thread
 * sees its own ring and its own current frame. With the profile off, all three return early.
 */
#include "fast/tavro/grass/grass_stage_profile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Fast::Tavro {

thread_local std::array<GrassStageFrame, 8> GrassStageFrames{};
thread_local std::uint64_t GrassStageCurrentFrame = 0;

namespace {

// The steady clock does not follow changes of the system time, so the difference of two readings
// is never negative.
std::int64_t NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ReadProfileSwitch() {
    const char* value = std::getenv("CORVANE_GRASS_PROFILE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

const char* GrassStageName(GrassStage stage) {
    // Indexed by the enum value, so the order must match GrassStage. A name left out would shift
    // the later ones and leave a null pointer at the end.
    static constexpr const char* kNames[kGrassStageCount] = {
        "source",      "overlay",         "memo",         "eligibility",     "texture_hash",    "tev",
        "geometry",    "world",           "publish",      "requests",        "placement",       "selection",
        "compaction",  "lighting",        "shadows",      "draw",            "prepare",         "interaction",
        "upload",      "select_traverse", "select_order", "select_evaluate", "select_assemble", "diagnostics",
        "select_refine"};
    const auto index = static_cast<std::size_t>(stage);
    return index < kGrassStageCount ? kNames[index] : "unknown";
}

bool GrassStageProfileEnabled() {
    // Initialised on the first call, even when threads race for it; a later change of the
    // environment has no effect.
    static const bool enabled = ReadProfileSwitch();
    return enabled;
}

void OpenGrassStageProfileFrame(std::uint64_t frame) {
    if (!GrassStageProfileEnabled()) return;
    GrassStageCurrentFrame = frame;
    // Frame 13 takes entry 5 and so replaces frame 5. The entry must be cleared because timers add
    // to what is there.
    GrassStageFrame& record = GrassStageFrames[frame & 7];
    record = {};
    record.frame = frame;
}

GrassStageFrame& CurrentGrassStageFrame() { return GrassStageFrames[GrassStageCurrentFrame & 7]; }

// The stored number tells whether the entry still belongs to the frame: once frame 20 has taken
// entry 4, a lookup of frame 12 gives null. The pointer leads to the live entry, whose content
// changes when the ring comes round.
const GrassStageFrame* FindGrassStageFrame(std::uint64_t frame) {
    const GrassStageFrame& record = GrassStageFrames[frame & 7];
    return record.frame == frame ? &record : nullptr;
}

GrassStageTimer::GrassStageTimer(GrassStage stage)
    : stage_(static_cast<std::uint8_t>(stage)), armed_(GrassStageProfileEnabled() ? 1 : 0) {
    if (armed_) start_ = NowNanoseconds();
}

GrassStageTimer::~GrassStageTimer() { Stop(); }

// The record is looked up here and not at construction, so a timer that runs across the opening of
// a new frame books its whole time into the new one. Nested timers each book their full span, so
// stage times can overlap and need not add up to the frame time.
void GrassStageTimer::Stop() {
    if (!armed_) return;
    // Disarmed before booking, so the destructor adds nothing after an explicit Stop.
    armed_ = 0;
    if (stage_ >= kGrassStageCount) return;
    GrassStageFrame& record = CurrentGrassStageFrame();
    record.milliseconds[stage_] += static_cast<double>(NowNanoseconds() - start_) / 1000000.0;
    record.calls[stage_] += 1;
}

void ReportGrassStageFrame(std::uint64_t frame, double grass, double compaction, double blades, double shadows,
                           double lighting) {
    if (!GrassStageProfileEnabled()) return;
    const GrassStageFrame* record = FindGrassStageFrame(frame);
    if (record == nullptr) return;
    using ull = unsigned long long;
    // One write per line so that lines of other threads do not interleave with it.
    char line[4096];
    // snprintf returns the length the full text would need, so `length` can exceed the buffer. The
    // checks before each later append keep the remaining size from wrapping below zero.
    int length = std::snprintf(line, sizeof(line), "CORVANE_GRASS_PROFILE frame=%llu", static_cast<ull>(frame));
    for (std::size_t stage = 0; stage < kGrassStageCount && length > 0 && length < static_cast<int>(sizeof(line));
         ++stage) {
        const char* name = GrassStageName(static_cast<GrassStage>(stage));
        length += std::snprintf(line + length, sizeof(line) - static_cast<std::size_t>(length), " %s_ms=%.6f %s_n=%llu",
                                name, record->milliseconds[stage], name, static_cast<ull>(record->calls[stage]));
    }
    const GrassStageFrame& r = *record;
    if (length > 0 && length < static_cast<int>(sizeof(line))) {
        // The arguments must keep the order of the format string; gpu_total_ms takes the parameter
        // `grass`, followed by the other four GPU times.
        length += std::snprintf(
            line + length, sizeof(line) - static_cast<std::size_t>(length),
            " memo_hit=%llu memo_miss=%llu neither_hit=%llu selection_hit=%llu selection_miss=%llu placement_hit=%llu"
            " placement_miss=%llu disk_hit=%llu disk_miss=%llu disk_reject=%llu disk_write=%llu"
            " selection_upload_reuse=%llu compaction_reuse=%llu gpu_total_ms=%.6f gpu_compaction_ms=%.6f"
            " gpu_blades_ms=%.6f gpu_shadows_ms=%.6f gpu_lighting_ms=%.6f worker_ms=%.6f signature_repeat=%llu"
            " clip_same=%llu clip_changed=%llu world_invalidations=%llu select_clusters=%llu select_candidates=%llu"
            " select_evaluated=%llu select_visible=%llu raster_depth_batches=%llu raster_depth_instances=%llu"
            " explicit_depth_batches=%llu explicit_depth_instances=%llu traverse_jobs=%llu traverse_job_ms=%.6f"
            " traverse_max_job_ms=%.6f evaluate_jobs=%llu evaluate_job_ms=%.6f evaluate_max_job_ms=%.6f"
            " refine_jobs=%llu refine_job_ms=%.6f refine_max_job_ms=%.6f candidate_hit=%llu candidate_miss=%llu"
            " candidate_violation=%llu select_hash=%016llx\n",
            ull(r.memo_hit), ull(r.memo_miss), ull(r.neither_hit), ull(r.selection_hit), ull(r.selection_miss),
            ull(r.placement_hit), ull(r.placement_miss), ull(r.disk_hit), ull(r.disk_miss), ull(r.disk_reject),
            ull(r.disk_write), ull(r.selection_upload_reuse), ull(r.compaction_reuse), grass, compaction, blades,
            shadows, lighting, r.worker_ms, ull(r.signature_repeat), ull(r.clip_same), ull(r.clip_changed),
            ull(r.world_invalidations), ull(r.select_clusters), ull(r.select_candidates), ull(r.select_evaluated),
            ull(r.select_visible), ull(r.raster_depth_batches), ull(r.raster_depth_instances),
            ull(r.explicit_depth_batches), ull(r.explicit_depth_instances), ull(r.traverse_jobs), r.traverse_job_ms,
            r.traverse_max_job_ms, ull(r.evaluate_jobs), r.evaluate_job_ms, r.evaluate_max_job_ms, ull(r.refine_jobs),
            r.refine_job_ms, r.refine_max_job_ms, ull(r.candidate_hit), ull(r.candidate_miss),
            ull(r.candidate_violation), ull(r.select_hash));
    }
    if (length <= 0) return;
    // The last byte of a full buffer is the terminator, so a text of 5000 characters is cut to
    // 4095.
    const std::size_t size = std::min(static_cast<std::size_t>(length), sizeof(line) - 1);
    std::fwrite(line, 1, size, stderr);
    // The cut also removed the newline at the end of the format, so it is added here.
    if (size < static_cast<std::size_t>(length)) std::fputc('\n', stderr);
}

}  // namespace Fast::Tavro
