/*
 * Records how often shadow casters change between successive observations of a target, and reports
 * the totals as text lines. Observe groups the samples by owner and lifetime, reduces each group
 * to a few sums and compares them with those kept from the observation before. Records that were
 * touched are marked dirty, and are written at regular intervals or by a final Flush. Totals run
 * on after a line is written, so a later line for the same record replaces the earlier one instead
 * of adding to it. Settings come from environment variables read separately.
 */
#include "fast/pica/shadow_caster_stability_trace.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace Fast::Renderer3ds {
namespace {

// The SplitMix64 step: it spreads small input differences over all 64 bits, so that the plain sums
// built from it rarely collide.
std::uint64_t Mix(std::uint64_t x) {
    std::uint64_t z = x + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Only the first character counts: "0" and "01" are off, while "false" is on.
bool Flag(const char* value) { return value != nullptr && value[0] != '\0' && value[0] != '0'; }

}  // namespace

void ShadowCasterStabilityTrace::Observe(std::uint64_t target, std::uint64_t frame, std::uint64_t unixMs,
                                         std::span<const ShadowCasterTraceSample> samples,
                                         std::vector<std::string>& lines) {
    if (!headerWritten) {
        headerWritten = true;
        char header[128];
        std::snprintf(header, sizeof header, "[shadow-caster-trace] v=1 warmup=%u interval=%u clock=unix_ms", warmup,
                      interval);
        lines.emplace_back(header);
    }
    TargetState& state = targets[target];
    // Counts observations of this target, not frames, so warm-up and interval advance only when
    // the target is observed.
    const std::uint64_t previous = state.observations;
    const std::uint64_t current = previous + 1;
    state.observations = current;

    // Copied because the caller's span is read-only; sorting then puts each owner and lifetime
    // pair in one contiguous run.
    scratch_.assign(samples.begin(), samples.end());
    std::sort(scratch_.begin(), scratch_.end(), [](const ShadowCasterTraceSample& a, const ShadowCasterTraceSample& b) {
        return a.owner != b.owner ? a.owner < b.owner : a.lifetime < b.lifetime;
    });
    for (std::size_t begin = 0; begin < scratch_.size();) {
        const Key key{scratch_[begin].owner, scratch_[begin].lifetime};
        std::size_t end = begin;
        // Sums do not depend on the order of samples within a run, which the sort leaves open.
        // Unlike xor, addition does not cancel two equal samples.
        std::uint64_t membership = 0, version = 0, geometry = 0, pose = 0, dynamic = 0, promoted = 0;
        std::uint64_t categories[5] = {};
        for (; end < scratch_.size() && scratch_[end].owner == key.first && scratch_[end].lifetime == key.second;
             ++end) {
            const ShadowCasterTraceSample& s = scratch_[end];
            membership += Mix(s.member);
            // Mixing in the member ties each value to its part, so two parts that swap versions
            // still change the sum.
            version += Mix(Mix(s.version) ^ s.member);
            // The constants here and in the pose line keep equal geometry and pose values from
            // giving equal terms.
            geometry += Mix(Mix(s.geometry ^ 0x6a09e667f3bcc909ull) ^ s.member);
            pose += Mix(Mix(s.pose ^ 0xbb67ae8584caa73bull) ^ s.member);
            // Categories of 5 and above are left out of the totals.
            if (s.category < 5) ++categories[s.category];
            dynamic += s.dynamic;
            promoted += s.promoted;
        }
        const auto parts = static_cast<std::uint32_t>(end - begin);
        begin = end;

        auto found = state.records.find(key);
        if (found == state.records.end()) {
            Record created;
            created.firstObservation = current;
            created.frame_first = frame;
            created.t_first = unixMs;
            // Seeds the minimum with a real count for the std::min further down.
            created.parts_min = parts;
            found = state.records.emplace(key, created).first;
        } else {
            Record& r = found->second;
            // A pair needs the caster in the directly preceding observation and past its warm-up.
            // With a warm-up of 2 and a first sighting at 1, previous must be at least 3, so the
            // first pair compares 3 with 4.
            if (r.lastObservation == previous && previous >= r.firstObservation + warmup) {
                ++r.pairs;
                bool changed = true;
                // Checked first because version sums over different parts cannot be compared. Each
                // pair ends in exactly one of membership, unchanged or version changes.
                if (membership != r.membershipSum) {
                    ++r.membership_changes;
                } else if (version == r.versionSum) {
                    ++r.unchanged;
                    changed = false;
                } else {
                    ++r.version_changes;
                    // The causes are ranked: a change of both geometry and pose counts as geometry
                    // only, and a version change with neither counts as material. The three
                    // therefore add up to version_changes.
                    if (geometry != r.geometrySum) {
                        ++r.geometry_changes;
                    } else if (pose != r.poseSum) {
                        ++r.pose_changes;
                    } else {
                        ++r.material_changes;
                    }
                }
                // Frame 0 stands for no change so far.
                if (changed && r.first_change_frame == 0) {
                    r.first_change_frame = frame;
                    r.first_change_t = unixMs;
                }
            }
        }
        Record& r = found->second;
        // Updated even when no pair was counted, so a caster that returns after a gap is compared
        // with its latest state next time.
        r.lastObservation = current;
        r.frame_last = frame;
        r.t_last = unixMs;
        r.membershipSum = membership;
        r.versionSum = version;
        r.geometrySum = geometry;
        r.poseSum = pose;
        ++r.observed;
        r.parts_min = std::min(r.parts_min, parts);
        r.parts_max = std::max(r.parts_max, parts);
        r.unavailable += categories[0];
        r.rigid += categories[1];
        r.uncacheable += categories[2];
        r.skinned += categories[3];
        r.nonhomogeneous += categories[4];
        r.dynamic += dynamic;
        r.promoted += promoted;
        r.dirty = true;
    }

    // The interval must not be 0, as it is the divisor here.
    if (current % interval != 0) return;
    for (auto it = state.records.begin(); it != state.records.end();) {
        if (it->second.dirty) {
            lines.push_back(Format(target, it->first, it->second));
            it->second.dirty = false;
        }
        // Runs after the dirty check, so a record is written before it is dropped. With interval
        // 100 at observation 300, one last seen at 150 goes and one last seen at 250 stays. A
        // dropped caster that returns starts a new record with a new warm-up.
        if (current - it->second.lastObservation > interval) {
            it = state.records.erase(it);
        } else {
            ++it;
        }
    }
}

// Writes what changed since the last report without dropping records; a second call straight after
// adds nothing.
void ShadowCasterStabilityTrace::Flush(std::vector<std::string>& lines) {
    for (auto& [target, state] : targets) {
        for (auto& [key, record] : state.records) {
            if (!record.dirty) continue;
            lines.push_back(Format(target, key, record));
            record.dirty = false;
        }
    }
}

std::string ShadowCasterStabilityTrace::Format(std::uint64_t target, const Key& key, const Record& r) {
    char line[1024];
    // Arguments must follow the order of the format string, which differs from the category order:
    // rigid comes before unavailable. The actor field is bits 32 to 47 of the owner, so owner
    // 0x0000001200000005 prints 0012.
    std::snprintf(line, sizeof line,
                  "[shadow-caster-stability] v=1 target=%016" PRIx64 " owner=%016" PRIx64 " actor=%04x lifetime=%" PRIu64
                  " t_first=%" PRIu64 " t_last=%" PRIu64 " frame_first=%" PRIu64 " frame_last=%" PRIu64
                  " observed=%" PRIu64 " pairs=%" PRIu64 " unchanged=%" PRIu64 " membership_changes=%" PRIu64
                  " version_changes=%" PRIu64 " first_change_frame=%" PRIu64 " first_change_t=%" PRIu64
                  " parts_min=%u parts_max=%u rigid=%" PRIu64 " uncacheable=%" PRIu64 " skinned=%" PRIu64
                  " nonhomogeneous=%" PRIu64 " unavailable=%" PRIu64 " dynamic=%" PRIu64 " promoted=%" PRIu64
                  " geometry_changes=%" PRIu64 " pose_changes=%" PRIu64 " material_changes=%" PRIu64,
                  target, key.first, static_cast<unsigned>((key.first >> 32) & 0xFFFFu), key.second, r.t_first,
                  r.t_last, r.frame_first, r.frame_last, r.observed, r.pairs, r.unchanged, r.membership_changes,
                  r.version_changes, r.first_change_frame, r.first_change_t, r.parts_min, r.parts_max, r.rigid,
                  r.uncacheable, r.skinned, r.nonhomogeneous, r.unavailable, r.dynamic, r.promoted,
                  r.geometry_changes, r.pose_changes, r.material_changes);
    return line;
}

const ShadowCasterTraceEnvironment& ReadShadowCasterTraceEnvironment() {
    // Initialised on the first call only; later changes to the environment have no effect.
    static const ShadowCasterTraceEnvironment environment = [] {
        ShadowCasterTraceEnvironment read;
        read.enabled = Flag(std::getenv("CORVANE_SHADOW_CASTER_TRACE"));
        if (const char* warmup = std::getenv("CORVANE_SHADOW_CASTER_TRACE_WARMUP")) {
            char* end = nullptr;
            const unsigned long long value = std::strtoull(warmup, &end, 10);
            // Text without leading digits, or a value beyond 32 bits, keeps the default. Trailing
            // characters are accepted: 12abc reads as 12.
            if (end != warmup && value <= 0xFFFFFFFFull) read.warmup = static_cast<std::uint32_t>(value);
        }
        read.world = Flag(std::getenv("CORVANE_SHADOW_CASTER_TRACE_WORLD"));
        return read;
    }();
    return environment;
}

}  // namespace Fast::Renderer3ds
