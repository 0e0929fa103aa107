/*
 * Drives ShadowCasterStabilityTrace with made-up samples and checks the text lines it writes and
 * the counters it keeps. Observe takes the parts seen for one target, groups them into records by
 * owner and lifetime, and compares a record with its state in the previous observation of that
 * target; such a comparison is a pair. Reports come out every 120 observations of a target, and
 * Flush writes what has gathered since. Counting starts only after the warm-up given to the
 * constructor, so most tests here pass 0.
 */
#include "fast/pica/shadow_caster_stability_trace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Fast::Renderer3ds {
namespace {

using Samples = std::vector<ShadowCasterTraceSample>;

// The defaults describe one unchanged rigid part, so a test names only the values it varies. Bits
// 32 to 47 of the owner hold 1234, which the report prints as the actor.
ShadowCasterTraceSample Part(std::uint64_t member, std::uint64_t version = 1, std::uint64_t geometry = 10,
                             std::uint64_t pose = 20) {
    ShadowCasterTraceSample s;
    s.owner = 0x0000123400000009ull;
    s.lifetime = 77;
    s.member = member;
    s.version = version;
    s.geometry = geometry;
    s.pose = pose;
    s.category = 1;
    return s;
}

// Observes `target` `count` times with the samples `at(observation)` returns; the lines in order.
template <typename Fn>
std::vector<std::string> Observations(ShadowCasterStabilityTrace& trace, std::uint64_t target, int count, Fn at) {
    std::vector<std::string> lines;
    // Counting starts at 1, so observation g carries frame 1000 + g and time 5000 + g, and
    // expected values can be read straight from the observation number.
    for (int g = 1; g <= count; ++g) {
        const Samples samples = at(g);
        trace.Observe(target, 1000 + g, 5000 + g, samples, lines);
    }
    return lines;
}

TEST(ShadowCasterStabilityTrace, HeaderOnceAndTheFirstLineAtTheInterval) {
    ShadowCasterStabilityTrace empty(120);
    std::vector<std::string> lines;
    // Flushing a trace that has observed nothing writes no header either.
    empty.Flush(lines);
    EXPECT_TRUE(lines.empty());

    ShadowCasterStabilityTrace trace(120);
    const Samples parts{Part(1), Part(2)};
    lines = Observations(trace, 0xabc, 121, [&](int) { return parts; });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[shadow-caster-trace] v=1 warmup=120 interval=120 clock=unix_ms");
    // The line is written at observation 120, hence t_last=5120, and the 121st adds nothing to it.
    // Two parts seen 120 times give rigid=240, while observed counts the object once per
    // observation.
    EXPECT_EQ(lines[1],
              "[shadow-caster-stability] v=1 target=0000000000000abc owner=0000123400000009 actor=1234 lifetime=77 "
              "t_first=5001 t_last=5120 frame_first=1001 frame_last=1120 observed=120 pairs=0 unchanged=0 "
              "membership_changes=0 version_changes=0 first_change_frame=0 first_change_t=0 parts_min=2 "
              "parts_max=2 rigid=240 uncacheable=0 skinned=0 nonhomogeneous=0 unavailable=0 dynamic=0 promoted=0 "
              "geometry_changes=0 pose_changes=0 material_changes=0");
    // Observation 121 is not a pair yet; 122 is the first with a warm-up of 120.
    const auto& record = trace.targets.at(0xabc).records.begin()->second;
    EXPECT_EQ(record.pairs, 0u);
    std::vector<std::string> more;
    trace.Observe(0xabc, 1122, 5122, parts, more);
    EXPECT_TRUE(more.empty());
    EXPECT_EQ(record.pairs, 1u);
    EXPECT_EQ(record.unchanged, 1u);

    ShadowCasterStabilityTrace eager(0);
    Observations(eager, 1, 1, [&](int) { return parts; });
    EXPECT_EQ(eager.targets.at(1).records.begin()->second.pairs, 0u);
    // The frame and time are the same as in the call before, yet a pair is made: neighbours are
    // told by the target's own count of observations, not by frame number.
    Observations(eager, 1, 1, [&](int) { return parts; });
    EXPECT_EQ(eager.targets.at(1).records.begin()->second.pairs, 1u);
}

TEST(ShadowCasterStabilityTrace, ClassifiesEachKindOfChange) {
    struct Row {
        const char* name;
        Samples second;
        std::uint64_t unchanged, membership, version, geometry, pose, material;
    };
    const Samples first{Part(1), Part(2), Part(3)};
    // A changed part set counts as one membership change, even when one part leaves and another
    // arrives. With the same set, a new version is put down to geometry or pose if that value
    // differs, and to material if neither does.
    const std::vector<Row> rows{
        {"reordered parts", {Part(3), Part(1), Part(2)}, 1, 0, 0, 0, 0, 0},
        {"a part replaced", {Part(1), Part(2), Part(4)}, 0, 1, 0, 0, 0, 0},
        {"a part missing", {Part(1), Part(2)}, 0, 1, 0, 0, 0, 0},
        {"geometry", {Part(1), Part(2, 2, 11), Part(3)}, 0, 0, 1, 1, 0, 0},
        {"pose", {Part(1), Part(2, 2, 10, 21), Part(3)}, 0, 0, 1, 0, 1, 0},
        {"material", {Part(1), Part(2, 2), Part(3)}, 0, 0, 1, 0, 0, 1},
        // A new geometry identity under the same version is no change of the shadow content.
        {"geometry without version", {Part(1), Part(2, 1, 99), Part(3)}, 1, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh trace per row with no warm-up and two observations gives exactly one pair, so
        // each counter is 0 or 1.
        ShadowCasterStabilityTrace trace(0);
        Observations(trace, 5, 2, [&](int g) { return g == 1 ? first : row.second; });
        const auto& r = trace.targets.at(5).records.begin()->second;
        EXPECT_EQ(r.pairs, 1u);
        EXPECT_EQ(r.unchanged, row.unchanged);
        EXPECT_EQ(r.membership_changes, row.membership);
        EXPECT_EQ(r.version_changes, row.version);
        EXPECT_EQ(r.geometry_changes, row.geometry);
        EXPECT_EQ(r.pose_changes, row.pose);
        EXPECT_EQ(r.material_changes, row.material);
        // The change shows at the second observation, so its frame is 1000 + 2; 0 stands for no
        // change so far.
        EXPECT_EQ(r.first_change_frame, row.unchanged ? 0u : 1002u);
        EXPECT_EQ(r.first_change_t, row.unchanged ? 0u : 5002u);
    }
}

TEST(ShadowCasterStabilityTrace, GapsMakeNoPairAndOldObjectsAreDropped) {
    ShadowCasterStabilityTrace trace(0);
    ShadowCasterTraceSample a = Part(1);
    // Both objects use member 1, so only owner and lifetime keep their records apart.
    ShadowCasterTraceSample b = Part(1);
    b.owner = 0x00ffffff00000000ull;  // actor bits 32..47 only: ffff
    b.lifetime = 3;
    // a: observations 1..119 and then 200; b: 1..120.
    Observations(trace, 9, 240, [&](int g) {
        Samples s;
        if (g <= 119 || g == 200) s.push_back(a);
        if (g <= 120) s.push_back(b);
        return s;
    });
    // A record is dropped at a report once its object has been absent for more than 120
    // observations. At 240 that is 40 for a and exactly 120 for b, which is still within the
    // limit.
    const auto& records = trace.targets.at(9).records;
    // At 240: a was last present at 200 (kept), b at 120 (kept).
    ASSERT_EQ(records.size(), 2u);
    // Observations 1 to 119 make 118 neighbouring pairs.
    EXPECT_EQ(records.at({a.owner, a.lifetime}).pairs, 118u);  // the return at 200 is no pair

    ShadowCasterStabilityTrace dropping(0);
    std::vector<std::string> lines = Observations(dropping, 9, 240, [&](int g) {
        Samples s;
        if (g <= 119) s.push_back(a);
        if (g <= 120) s.push_back(b);
        return s;
    });
    // 240 - 119 = 121 > 120 drops a; b at 120 stays. Neither changed since 120, so no line at 240.
    ASSERT_EQ(dropping.targets.at(9).records.size(), 1u);
    EXPECT_EQ(dropping.targets.at(9).records.begin()->first, (ShadowCasterStabilityTrace::Key{b.owner, b.lifetime}));
    ASSERT_EQ(lines.size(), 3u);  // header and the two lines at 120
    // The two lines at 120 follow the order of the keys: a has the smaller owner and comes first,
    // so b is in lines[2].
    EXPECT_NE(lines[2].find("owner=00ffffff00000000 actor=ffff lifetime=3 "), std::string::npos) << lines[2];
}

TEST(ShadowCasterStabilityTrace, TargetsReportOnTheirOwnIntervalsAndFlushWritesTheRest) {
    ShadowCasterStabilityTrace trace(120);
    const Samples parts{Part(1)};
    std::vector<std::string> lines;
    std::vector<std::size_t> reportsAt;
    for (int i = 1; i <= 250; ++i) {
        // Odd calls go to target 1 and even ones to target 2, so a counter shared between targets
        // would report at call 120 already.
        const std::uint64_t target = i % 2 ? 1 : 2;
        const std::size_t before = lines.size();
        trace.Observe(target, i, i, parts, lines);
        // The first call is left out because the header it may add is not a report.
        if (lines.size() > before && i > 1) reportsAt.push_back(static_cast<std::size_t>(i));
    }
    // Target 1 reaches its 120th observation at call 239, target 2 at call 240.
    EXPECT_EQ(reportsAt, (std::vector<std::size_t>{239, 240}));
    std::vector<std::string> flushed;
    trace.Flush(flushed);
    // Calls 241 to 250 gave each target five more observations after its report. Flush writes one
    // line for each and does not repeat the header; the second Flush finds nothing new.
    ASSERT_EQ(flushed.size(), 2u);
    EXPECT_NE(flushed[0].find("target=0000000000000001 "), std::string::npos);
    EXPECT_NE(flushed[1].find("target=0000000000000002 "), std::string::npos);
    flushed.clear();
    trace.Flush(flushed);
    EXPECT_TRUE(flushed.empty());
}

}  // namespace
}  // namespace Fast::Renderer3ds
