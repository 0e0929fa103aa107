#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Fast::Renderer3ds {

// One traced caster part of one shadow execution.
struct ShadowCasterTraceSample {
    std::uint64_t owner = 0;  // 0 without owner; bits 32..47 are the actor number
    std::uint64_t lifetime = 0;
    std::uint64_t member = 0;
    std::uint64_t version = 0;
    std::uint64_t geometry = 0;
    std::uint64_t pose = 0;
    std::uint8_t category = 0;  // 0 unavailable, 1 rigid, 2 uncacheable, 3 skinned, 4 nonhomogeneous
    std::uint8_t dynamic = 0;
    std::uint8_t promoted = 0;
};

// Follows, per shadow target and caster object, whether the object's casters change between executions
// and why; writes one summary line per changed object every `interval` observations and at flush.
class ShadowCasterStabilityTrace {
public:
    struct Record {
        std::uint64_t firstObservation = 0;
        std::uint64_t lastObservation = 0;
        std::uint64_t frame_first = 0;
        std::uint64_t frame_last = 0;
        std::uint64_t t_first = 0;
        std::uint64_t t_last = 0;
        std::uint64_t observed = 0;
        std::uint64_t pairs = 0;
        std::uint64_t unchanged = 0;
        std::uint64_t membership_changes = 0;
        std::uint64_t version_changes = 0;
        std::uint64_t first_change_frame = 0;
        std::uint64_t first_change_t = 0;
        std::uint32_t parts_min = 0;
        std::uint32_t parts_max = 0;
        std::uint64_t unavailable = 0;
        std::uint64_t rigid = 0;
        std::uint64_t uncacheable = 0;
        std::uint64_t skinned = 0;
        std::uint64_t nonhomogeneous = 0;
        std::uint64_t dynamic = 0;
        std::uint64_t promoted = 0;
        std::uint64_t membershipSum = 0;
        std::uint64_t versionSum = 0;
        std::uint64_t geometrySum = 0;
        std::uint64_t poseSum = 0;
        std::uint64_t geometry_changes = 0;
        std::uint64_t pose_changes = 0;
        std::uint64_t material_changes = 0;
        bool dirty = false;
    };

    using Key = std::pair<std::uint64_t, std::uint64_t>;  // owner, lifetime

    struct TargetState {
        std::uint64_t observations = 0;
        std::map<Key, Record> records;
    };

    explicit ShadowCasterStabilityTrace(std::uint32_t warmup) : warmup(warmup) {}

    // One execution of `target`; appends the lines that are due.
    void Observe(std::uint64_t target, std::uint64_t frame, std::uint64_t unixMs,
                 std::span<const ShadowCasterTraceSample> samples, std::vector<std::string>& lines);
    // The line of every record changed since its last line.
    void Flush(std::vector<std::string>& lines);

    static std::string Format(std::uint64_t target, const Key& key, const Record& record);

    std::uint32_t warmup = 120;
    std::uint32_t interval = 120;
    bool headerWritten = false;
    std::map<std::uint64_t, TargetState> targets;

private:
    std::vector<ShadowCasterTraceSample> scratch_;
};

// The trace's switches from the environment, read once per process.
struct ShadowCasterTraceEnvironment {
    bool enabled = false;
    std::uint32_t warmup = 120;
    bool world = false;  // also casters without an owner
};
const ShadowCasterTraceEnvironment& ReadShadowCasterTraceEnvironment();

}  // namespace Fast::Renderer3ds
