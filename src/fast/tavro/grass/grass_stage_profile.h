#pragma once

// Per-stage wall-clock times and counters of one renderer frame, kept per thread in a ring of eight
// frame records and switched on by "CORVANE_GRASS_PROFILE" = "1". The renderer opens a profile frame
// at every frame start; only bookings made on its thread reach the report.

#include <array>
#include <cstdint>

namespace Fast::Tavro {

enum class GrassStage : std::uint8_t {
    Source = 0,
    Overlay = 1,
    Memo = 2,
    Eligibility = 3,
    TextureHash = 4,
    Tev = 5,
    Geometry = 6,
    World = 7,
    Publish = 8,
    Requests = 9,
    Placement = 10,
    Selection = 11,
    Compaction = 12,
    Lighting = 13,
    Shadows = 14,
    Draw = 15,
    Prepare = 16,
    Interaction = 17,
    Upload = 18,
    SelectTraverse = 19,
    SelectOrder = 20,
    SelectEvaluate = 21,
    SelectAssemble = 22,
    Diagnostics = 23,
    SelectRefine = 24,
};

inline constexpr std::size_t kGrassStageCount = 25;

// The report's name of a stage ("source" ... "select_refine"); "unknown" outside the list.
const char* GrassStageName(GrassStage stage);

// One frame's record; every writer adds to it.
struct GrassStageFrame {
    std::uint64_t frame = 0;
    std::array<double, kGrassStageCount> milliseconds{};
    std::array<std::uint64_t, kGrassStageCount> calls{};
    std::uint64_t memo_hit = 0;
    std::uint64_t memo_miss = 0;
    std::uint64_t neither_hit = 0;
    std::uint64_t selection_hit = 0;
    std::uint64_t selection_miss = 0;
    std::uint64_t disk_hit = 0;
    std::uint64_t disk_miss = 0;
    std::uint64_t disk_reject = 0;
    std::uint64_t disk_write = 0;
    std::uint64_t placement_hit = 0;
    std::uint64_t placement_miss = 0;
    std::uint64_t selection_upload_reuse = 0;
    std::uint64_t compaction_reuse = 0;
    double worker_ms = 0.0;
    std::uint64_t select_clusters = 0;
    std::uint64_t select_candidates = 0;
    std::uint64_t select_evaluated = 0;
    std::uint64_t select_visible = 0;
    std::uint64_t traverse_jobs = 0;
    std::uint64_t evaluate_jobs = 0;
    std::uint64_t refine_jobs = 0;
    double traverse_job_ms = 0.0;
    double traverse_max_job_ms = 0.0;
    double evaluate_job_ms = 0.0;
    double evaluate_max_job_ms = 0.0;
    double refine_job_ms = 0.0;
    double refine_max_job_ms = 0.0;
    std::uint64_t candidate_hit = 0;
    std::uint64_t candidate_miss = 0;
    std::uint64_t candidate_violation = 0;
    std::uint64_t select_hash = 0;
    std::uint64_t raster_depth_batches = 0;
    std::uint64_t raster_depth_instances = 0;
    std::uint64_t explicit_depth_batches = 0;
    std::uint64_t explicit_depth_instances = 0;
    std::uint64_t signature_repeat = 0;
    std::uint64_t clip_same = 0;
    std::uint64_t clip_changed = 0;
    std::uint64_t world_invalidations = 0;
};

// This thread's ring; the record of frame f is entry f & 7.
extern thread_local std::array<GrassStageFrame, 8> GrassStageFrames;
// The frame this thread books into.
extern thread_local std::uint64_t GrassStageCurrentFrame;

// Read once per process: on only when the variable is exactly "1".
bool GrassStageProfileEnabled();

// Makes `frame` this thread's current profile frame and clears its record; nothing while the
// profile is off.
void OpenGrassStageProfileFrame(std::uint64_t frame);
// The record this thread books into now.
GrassStageFrame& CurrentGrassStageFrame();
// This thread's record of `frame`, or null once a later frame took its ring entry.
const GrassStageFrame* FindGrassStageFrame(std::uint64_t frame);

// Books the wall-clock time from construction to `Stop` (or destruction) into the current frame's
// stage, once. With the profile off it reads no clock.
class GrassStageTimer {
public:
    explicit GrassStageTimer(GrassStage stage);
    ~GrassStageTimer();
    GrassStageTimer(const GrassStageTimer&) = delete;
    GrassStageTimer& operator=(const GrassStageTimer&) = delete;

    void Stop();

private:
    std::uint8_t stage_;
    std::uint8_t armed_;
    std::int64_t start_ = 0;  // monotonic nanoseconds
};

// The five stage times in milliseconds, -1.0 for one that is not valid.
void ReportGrassStageFrame(std::uint64_t frame, double grass, double compaction, double blades, double shadows,
                           double lighting);

}  // namespace Fast::Tavro
