#include "fast/tavro/grass/grass_stage_profile.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace Fast::Tavro {

thread_local std::array<GrassStageFrame, 8> GrassStageFrames{};
thread_local std::uint64_t GrassStageCurrentFrame = 0;

namespace {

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
    static const bool enabled = ReadProfileSwitch();
    return enabled;
}

void OpenGrassStageProfileFrame(std::uint64_t frame) {
    if (!GrassStageProfileEnabled()) return;
    GrassStageCurrentFrame = frame;
    GrassStageFrame& record = GrassStageFrames[frame & 7];
    record = {};
    record.frame = frame;
}

GrassStageFrame& CurrentGrassStageFrame() { return GrassStageFrames[GrassStageCurrentFrame & 7]; }

const GrassStageFrame* FindGrassStageFrame(std::uint64_t frame) {
    const GrassStageFrame& record = GrassStageFrames[frame & 7];
    return record.frame == frame ? &record : nullptr;
}

GrassStageTimer::GrassStageTimer(GrassStage stage)
    : stage_(static_cast<std::uint8_t>(stage)), armed_(GrassStageProfileEnabled() ? 1 : 0) {
    if (armed_) start_ = NowNanoseconds();
}

GrassStageTimer::~GrassStageTimer() { Stop(); }

void GrassStageTimer::Stop() {
    if (!armed_) return;
    armed_ = 0;
    if (stage_ >= kGrassStageCount) return;
    GrassStageFrame& record = CurrentGrassStageFrame();
    record.milliseconds[stage_] += static_cast<double>(NowNanoseconds() - start_) / 1000000.0;
    record.calls[stage_] += 1;
}

void ReportGrassStageFrame(std::uint64_t, double, double, double, double, double) {}

}  // namespace Fast::Tavro
