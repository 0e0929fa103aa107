/*
 * Compiles draw sequences into a composition schedule and checks the three steps that tie an
 * extension pass to it: a surface identity made from a target, a schedule boundary made from an
 * anchor, and the anchor found for a pass plan. Anchors mark a stage's place among the draws, and
 * consuming draws turns a boundary from pending to reached. Identity digests are compared with
 * those printed by an external Python script, so the expected values do not come from the code
 * under test.
 */
#include "fast/pica/pica_extension_schedule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pica_composition_rows.h"

namespace {

using Fast::Renderer::BuildExtensionPassSchedulePlan;
using Fast::Renderer::ExtensionScheduleBoundary;
using Fast::Renderer::ExtensionStage;
using namespace Fast::Renderer3ds;

constexpr std::uint8_t kScene = 1;
constexpr std::uint8_t kUi = 2;
constexpr std::uint8_t kOpaque = 1;
constexpr std::uint8_t kTransparent = 2;
constexpr std::uint8_t kUiLayer = 4;

using pica_composition_test::Draw;
using pica_composition_test::Row;
using pica_composition_test::Target;

// A schedule that owns its draws; consumes the first `consumed` of them.
struct Compiled {
    explicit Compiled(const std::vector<Row>& rows) {
        // The draws are stored before compiling, and as `draws` is declared ahead of `schedule` it
        // is also destroyed after it.
        for (std::size_t i = 0; i < rows.size(); ++i) draws.push_back(Draw(i, rows[i]));
        std::string error;
        EXPECT_TRUE(schedule.Compile({.schema_version = 5, .sequence_id = 9, .draws = draws, .offscreen = false}, &error)) << error;
    }
    void Consume(std::size_t count) {
        // Continues from the schedule's own count, so repeated calls go on where the last one
        // stopped. The caller must not ask for more draws than are left.
        for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(schedule.ConsumeDraw(draws[schedule.ConsumedDrawCount()]));
    }
    // Returns a reference to the schedule's own anchor, so a caller that resets the schedule must
    // take a copy first.
    const PicaCompositionStageAnchor& Anchor(ExtensionStage stage, char letter) const {
        const PicaCompositionStageAnchor* anchor = schedule.FindAnchor(stage, Target(letter));
        EXPECT_NE(anchor, nullptr);
        return *anchor;
    }

    std::vector<PicaCompositionDrawReference> draws;
    PicaCompositionSchedule schedule;
};

// Compares with the values of an empty boundary, in which the stage is TargetBegin.
bool AllZero(const ExtensionScheduleBoundary& b) {
    return b.sequence_id == 0 && b.surface == Fast::Renderer::ExtensionSurfaceIdentity{} &&
           b.stage == ExtensionStage::TargetBegin && !b.target_end && b.draw_ordinal == 0 && !b.reached;
}

// Runs the script once for all targets, with one argument of seven comma-separated decimals per
// target, and expects one digest line back for each, in the same order. If the pipe cannot be
// opened the list is empty; if the script exits with an error it is the single line "reference
// failed". The caller tells both apart from a good run by the line count.
std::vector<std::string> ReferenceDigests(const std::vector<PicaCompositionTargetReference>& targets) {
    std::string command = TAVRO_PYTHON3 " " + std::string(TAVRO_SURFACE_DIGEST_REFERENCE);
    for (const auto& t : targets) {
        std::ostringstream argument;
        // The formats are cast to unsigned because a std::uint8_t would be streamed as a character
        // and not as a number.
        argument << ' ' << t.target_namespace << ',' << t.color_physical_address << ',' << t.depth_physical_address
                 << ',' << t.width << ',' << t.height << ',' << unsigned(t.color_format) << ','
                 << unsigned(t.depth_format);
        command += argument.str();
    }
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    char buffer[64];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    if (pclose(pipe) != 0) lines.assign(1, "reference failed");
    return lines;
}

std::string Hex(std::uint64_t value) {
    // Sixteen digits and the terminator. Leading zeros are kept, as the digests are compared as
    // text.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

TEST(BuildPicaExtensionSurfaceIdentity, DigestsEveryFieldWidenedAsTheReferenceDoes) {
    // The default target and the one with every field at its maximum cover both ends of each
    // field's range, so a field cut short or sign-extended would change the digest.
    const std::vector<PicaCompositionTargetReference> targets = {
        {},
        Target('A'),
        Target('B'),
        {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFF, 0xFFFF, 0xFF, 0xFF},
        {2, 0x18000000u, 0x18400000u, 240, 400, 0, 1},  // differs from A only in the depth format
        {2, 0x18000000u, 0x18400000u, 400, 240, 0, 0},  // A's extent swapped
    };
    const std::vector<std::string> expected = ReferenceDigests(targets);
    // Must hold before the loop, which indexes `expected` by target. On failure it prints the
    // first line, which may be the error text.
    ASSERT_EQ(expected.size(), targets.size()) << (expected.empty() ? "no output" : expected[0]);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto identity = BuildPicaExtensionSurfaceIdentity(targets[i]);
        EXPECT_EQ(Hex(identity.digest), expected[i]) << i;
        EXPECT_EQ(identity.space, targets[i].target_namespace) << i;
        EXPECT_EQ(identity.key, targets[i].color_physical_address) << i;
    }
    // These two share namespace and colour address, hence space and key, so the digest alone has
    // to keep them apart.
    EXPECT_NE(BuildPicaExtensionSurfaceIdentity(targets[4]), BuildPicaExtensionSurfaceIdentity(targets[1]));
}

TEST(BuildPicaExtensionScheduleBoundary, FirstAnchorGivesTheFullBoundaryReachedByConsumption) {
    // A: opaque, opaque, transparent, then a UI tail; the sequence ends with A.
    Compiled c({{'A', kScene, kOpaque}, {'A', kScene, kOpaque}, {'A', kScene, kTransparent}, {'A', kUi, kUiLayer}});
    const auto surface = BuildPicaExtensionSurfaceIdentity(Target('A'));
    // Draw identities start at 100, so ordinal 102 is the draw at index 2. An anchor is reached
    // once all draws before it are consumed: 102 after two, the UI draw 103 after three. Scanout
    // stands at the end of the target with no draw to stand before, so its ordinal is 0 and it
    // needs all four.
    const struct {
        ExtensionStage stage;
        bool targetEnd;
        std::uint64_t ordinal;
        std::size_t reachedAt;  // consumed draws
    } cases[] = {
        {ExtensionStage::PreLighting, false, 100, 0},
        {ExtensionStage::PostLighting, false, 102, 2},
        {ExtensionStage::Composition, false, 103, 3},
        {ExtensionStage::TargetEnd, false, 103, 3},
        {ExtensionStage::Scanout, true, 0, 4},
    };
    // Runs from nothing consumed to everything consumed, and checks every stage at each step. Only
    // `reached` may change along the way.
    for (std::size_t consumed = 0; consumed <= c.draws.size(); ++consumed) {
        for (const auto& k : cases) {
            const std::string what = std::to_string(int(k.stage)) + " after " + std::to_string(consumed);
            const ExtensionScheduleBoundary b = BuildPicaExtensionScheduleBoundary(c.schedule, c.Anchor(k.stage, 'A'));
            EXPECT_EQ(b.sequence_id, 9u) << what;
            EXPECT_EQ(b.surface, surface) << what;
            EXPECT_EQ(b.stage, k.stage) << what;
            EXPECT_EQ(b.target_end, k.targetEnd) << what;
            EXPECT_EQ(b.draw_ordinal, k.ordinal) << what;
            EXPECT_EQ(b.reached, consumed >= k.reachedAt) << what;
            EXPECT_TRUE(b.StructurallyValid()) << what;
        }
        if (consumed < c.draws.size()) c.Consume(1);
    }
}

TEST(BuildPicaExtensionScheduleBoundary, TargetEndBeforeAnotherTargetsDrawStandsBeforeNoDraw) {
    // A has no UI draw: its pre-UI anchors sit right after its last draw, at B's first draw.
    Compiled c({{'A', kScene, kOpaque}, {'B', kScene, kOpaque}});
    const PicaCompositionStageAnchor& anchor = c.Anchor(ExtensionStage::TargetEnd, 'A');
    ASSERT_TRUE(anchor.at_target_end);
    // The anchor does name B's draw 101, yet the boundary below reports ordinal 0: at a target's
    // end the next draw belongs to another target and must not be used as the position.
    ASSERT_EQ(anchor.draw_identity, 101u);
    const ExtensionScheduleBoundary b = BuildPicaExtensionScheduleBoundary(c.schedule, anchor);
    EXPECT_TRUE(b.target_end);
    EXPECT_EQ(b.draw_ordinal, 0u);
    EXPECT_TRUE(b.StructurallyValid());
    EXPECT_FALSE(b.reached);
    c.Consume(1);
    EXPECT_TRUE(BuildPicaExtensionScheduleBoundary(c.schedule, anchor).reached);
}

TEST(BuildPicaExtensionScheduleBoundary, AnythingButTheFirstAnchorOfAValidScheduleGivesNothing) {
    // B is not contiguous: it has no stage-6 anchor in the main list, only a published geometry one.
    Compiled c({{'A', kScene, kOpaque}, {'B', kScene, kOpaque}, {'B', kScene, kTransparent}, {'B', kScene, kOpaque}});
    // A copy, as the schedule is reset at the end of the test while `first` is still needed.
    const PicaCompositionStageAnchor first = c.Anchor(ExtensionStage::PostLighting, 'A');
    // Shows that the unchanged anchor works, so each empty result below is due to the one field
    // that was altered.
    ASSERT_FALSE(AllZero(BuildPicaExtensionScheduleBoundary(c.schedule, first)));

    PicaCompositionStageAnchor later = first;
    later.draw_index += 1;
    PicaCompositionStageAnchor otherIdentity = first;
    otherIdentity.draw_identity += 1;
    PicaCompositionStageAnchor otherTarget = first;
    otherTarget.target = Target('C');
    PicaCompositionStageAnchor flipped = first;
    flipped.at_target_end = !flipped.at_target_end;
    const PicaCompositionStageAnchor* geometry = c.schedule.FindPublishedGeometryAnchor(Target('B'));
    ASSERT_NE(geometry, nullptr);
    // Any field that disagrees with the schedule's first anchor for that stage and target gives an
    // empty boundary. The geometry anchor is refused even though the schedule itself handed it
    // out.
    for (const auto& anchor : {later, otherIdentity, otherTarget, flipped, *geometry}) {
        EXPECT_TRUE(AllZero(BuildPicaExtensionScheduleBoundary(c.schedule, anchor)));
    }
    c.schedule.Reset();
    // The anchor that was accepted above no longer matches anything once the schedule is reset.
    EXPECT_TRUE(AllZero(BuildPicaExtensionScheduleBoundary(c.schedule, first)));
}

TEST(FindPicaEffectPassAnchor, FindsThePlanStageThenItsFallback) {
    Compiled c({{'A', kScene, kOpaque}, {'A', kScene, kTransparent}, {'B', kUi, kUiLayer}});
    using S = ExtensionStage;
    // The plan's own stage wins when it has an anchor; the fallback is tried only if it has none.
    // Target B holds nothing but UI, so neither stage can be found there.
    const struct {
        const char* name;
        S stage;
        std::optional<S> fallback;
        char target;
        std::optional<S> found;  // the stage of the anchor found
    } cases[] = {
        {"own stage", S::PreLighting, std::nullopt, 'A', S::PreLighting},
        {"own stage before the fallback", S::PostLighting, S::Scanout, 'A', S::PostLighting},
        {"native lighting is never anchored: fallback", S::NativeLighting, S::PostLighting, 'A', S::PostLighting},
        {"no fallback", S::NativeLighting, std::nullopt, 'A', std::nullopt},
        {"fallback not anchored either", S::EarlyGeometry, S::MidGeometry, 'A', std::nullopt},
        {"a non-scene target has no anchors", S::PreLighting, S::Scanout, 'B', std::nullopt},
    };
    for (const auto& k : cases) {
        const auto plan = BuildExtensionPassSchedulePlan(0x51, k.stage, k.fallback);
        // Rules out a bad plan as the cause of a null result.
        ASSERT_TRUE(plan.Valid()) << k.name;
        const PicaCompositionStageAnchor* anchor = FindPicaEffectPassAnchor(c.schedule, plan, Target(k.target));
        if (!k.found) {
            EXPECT_EQ(anchor, nullptr) << k.name;
            continue;
        }
        ASSERT_NE(anchor, nullptr) << k.name;
        // Compares pointers, not contents: the result must be the very anchor that the schedule
        // holds.
        EXPECT_EQ(anchor, c.schedule.FindAnchor(*k.found, Target(k.target))) << k.name;
    }

    const auto plan = BuildExtensionPassSchedulePlan(0x51, S::PreLighting, std::nullopt);
    // An empty plan finds nothing, even on a schedule that is still valid.
    EXPECT_EQ(FindPicaEffectPassAnchor(c.schedule, {}, Target('A')), nullptr);
    c.schedule.Reset();
    EXPECT_EQ(FindPicaEffectPassAnchor(c.schedule, plan, Target('A')), nullptr);
}

}  // namespace
