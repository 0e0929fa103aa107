#include "fast/pica/pica_composition_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pica_composition_rows.h"

namespace {

using Fast::Renderer::ExtensionStage;
using namespace Fast::Renderer3ds;

using pica_composition_test::Draw;
using pica_composition_test::I;
using pica_composition_test::O;
using pica_composition_test::Row;
using pica_composition_test::S;
using pica_composition_test::T;
using pica_composition_test::Target;
using pica_composition_test::U;
using pica_composition_test::X;

std::vector<PicaCompositionDrawReference> Draws(const std::vector<Row>& rows) {
    std::vector<PicaCompositionDrawReference> draws;
    for (std::size_t i = 0; i < rows.size(); ++i) draws.push_back(Draw(i, rows[i]));
    return draws;
}

PicaCompositionSequenceView View(const std::vector<PicaCompositionDrawReference>& draws, bool offscreen = false) {
    return {.schema_version = 5, .sequence_id = 9, .draws = draws, .offscreen = offscreen};
}

// "stage@index", with "e" appended for an anchor at the target's end.
std::string Describe(const PicaCompositionStageAnchor& anchor) {
    return std::to_string(static_cast<int>(anchor.stage)) + "@" + std::to_string(anchor.draw_index) +
           (anchor.at_target_end ? "e" : "");
}

std::vector<std::string> AnchorsOf(const PicaCompositionSchedule& schedule, char letter) {
    std::vector<std::string> out;
    for (const auto& anchor : schedule.Anchors()) {
        if (anchor.target == Target(letter)) out.push_back(Describe(anchor));
    }
    return out;
}

TEST(PicaCompositionSchedule, ClassesAndAnchorsFollowEachTargetsDrawOrder) {
    using C = PicaCompositionTargetClass;
    const struct {
        const char* name;
        std::vector<Row> rows;
        char target;
        C expectedClass;
        std::vector<std::string> anchors;
        std::string geometry;  // the published geometry anchor; empty for none
    } cases[] = {
        {"canonical with a UI tail",
         {{'A', S, O}, {'A', S, O}, {'A', S, T}, {'A', S, T}, {'A', S, X}, {'A', I, U}},
         'A', C::WorldStage, {"3@0", "0@5", "9@5", "5@2", "6@2", "7@4", "8@4", "10@6e"}, "6@2"},
        {"canonical interleaved with another target, first",
         {{'A', S, O}, {'B', S, O}, {'A', S, O}, {'A', S, T}, {'B', S, T}},
         'A', C::WorldStage, {"3@0", "0@4e", "9@4e", "5@3", "6@3", "7@5e", "8@5e", "10@5e"}, "6@3"},
        {"canonical interleaved with another target, second",
         {{'A', S, O}, {'B', S, O}, {'A', S, O}, {'A', S, T}, {'B', S, T}},
         'B', C::WorldStage, {"3@1", "0@5e", "9@5e", "5@4", "6@4", "7@5e", "8@5e", "10@5e"}, "6@4"},
        {"last draw is the last opaque draw",
         {{'A', S, O}, {'A', S, O}},
         'A', C::WorldStage, {"3@0", "0@2e", "9@2e", "5@2e", "6@2e", "7@2e", "8@2e", "10@2e"}, "6@2e"},
        {"UI between opaque block and transparent draws",
         {{'A', S, O}, {'A', I, U}, {'A', S, T}},
         'A', C::WorldStage, {"3@0", "5@1", "6@1", "7@3e", "8@3e", "10@3e"}, "6@1"},
        {"UI inside the opaque block",
         {{'A', S, O}, {'A', I, U}, {'A', S, O}, {'A', I, U}},
         'A', C::NoncontiguousWorld, {"3@0"}, "6@1"},
        {"transparent after atmosphere",
         {{'A', S, O}, {'A', S, X}, {'A', S, T}},
         'A', C::NoncanonicalTail, {"3@0", "0@3e", "9@3e"}, "6@1"},
        {"opaque after the opaque block",
         {{'A', S, O}, {'A', S, T}, {'A', S, O}},
         'A', C::NoncontiguousWorld, {"3@0", "0@3e", "9@3e"}, "6@1"},
        {"UI only", {{'A', I, U}, {'A', I, U}}, 'A', C::NonScene, {}, ""},
        {"unknown layer in the UI domain", {{'A', S, O}, {'A', I, 0}}, 'A', C::UnknownLayer, {}, ""},
        {"scene without opaque world", {{'A', S, T}, {'A', S, X}}, 'A', C::MissingOpaqueWorld, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draws = Draws(c.rows);
        PicaCompositionSchedule schedule;
        std::string error;
        ASSERT_TRUE(schedule.Compile(View(draws), &error)) << error;
        const auto* target = schedule.FindTarget(Target(c.target));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->target_class, c.expectedClass);
        EXPECT_EQ(AnchorsOf(schedule, c.target), c.anchors);
        const auto* geometry = schedule.FindPublishedGeometryAnchor(Target(c.target));
        EXPECT_EQ(geometry ? Describe(*geometry) : "", c.geometry);
        for (const auto& anchor : schedule.Anchors()) {
            EXPECT_EQ(anchor.draw_identity, anchor.draw_index < draws.size() ? 100 + anchor.draw_index : 0);
        }
        if (geometry) {
            EXPECT_EQ(geometry->draw_identity, geometry->draw_index < draws.size() ? 100 + geometry->draw_index : 0);
        }
    }
}

TEST(PicaCompositionSchedule, CountsRunsAndTargetLayers) {
    auto draws = Draws({{'A', S, O}, {'A', S, O}, {'B', S, O}, {'A', S, O}, {'A', S, T}, {'A', S, 0}, {'A', I, U}});
    draws[1].temporal_slot = 4;  // a different part of the same model starts a new run
    PicaCompositionSchedule schedule;
    ASSERT_TRUE(schedule.Compile(View(draws)));
    ASSERT_EQ(schedule.Runs().size(), 7u);
    draws[1].temporal_slot = 0;
    ASSERT_TRUE(schedule.Compile(View(draws)));
    const auto runs = schedule.Runs();
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].first_draw, 0u);
    EXPECT_EQ(runs[0].draw_count, 2u);
    EXPECT_EQ(runs[1].target, Target('B'));
    EXPECT_EQ(runs[2].first_draw, 3u);
    EXPECT_EQ(runs[3].layer, T);

    ASSERT_EQ(schedule.Targets().size(), 2u);
    const auto& a = schedule.Targets()[0];
    EXPECT_EQ(a.target, Target('A'));
    EXPECT_EQ((std::vector<std::uint32_t>{a.draw_count, a.opaque_world_count, a.transparent_world_count,
                                          a.atmosphere_count, a.ui_count, a.unknown_count}),
              (std::vector<std::uint32_t>{6, 3, 1, 0, 1, 1}));
    const auto stats = schedule.Stats();
    EXPECT_EQ(stats.published_draw_count, 7u);
    EXPECT_EQ(stats.run_count, 6u);
    EXPECT_EQ(stats.target_count, 2u);
    EXPECT_EQ(stats.unknown_layer_target_count, 1u);
    EXPECT_EQ(stats.world_stage_target_count, 1u);
    EXPECT_EQ(stats.stage_anchor_count, 8u);
}

TEST(PicaCompositionSchedule, CompileRefusesInCheckOrderAndLeavesNothingBehind) {
    const auto good = Draws({{'A', S, O}, {'A', S, T}, {'A', I, U}});
    const struct {
        const char* name;
        void (*spoil)(PicaCompositionSequenceView&, std::vector<PicaCompositionDrawReference>&);
        const char* message;
    } cases[] = {
        {"schema before identity",
         [](auto& v, auto&) {
             v.schema_version = 4;
             v.sequence_id = 0;
         },
         "native PICA composition sequence schema is unsupported"},
        {"identity before emptiness",
         [](auto& v, auto&) {
             v.sequence_id = 0;
             v.draws = {};
         },
         "native PICA composition sequence identity is missing"},
        {"empty presentation", [](auto& v, auto&) { v.draws = {}; }, "native PICA composition sequence has no draws"},
        {"draw identity 0", [](auto&, auto& d) { d[1].submission_id = 0; },
         "native PICA composition sequence has an invalid draw identity"},
        {"repeated identity far apart", [](auto&, auto& d) { d[2].submission_id = d[0].submission_id; },
         "native PICA composition sequence has an invalid draw identity"},
        {"identity before extent",
         [](auto&, auto& d) {
             d[1].submission_id = 0;
             d[1].width = 0;
         },
         "native PICA composition sequence has an invalid draw identity"},
        {"zero width", [](auto&, auto& d) { d[1].width = 0; },
         "native PICA composition sequence has an invalid target extent"},
        {"extent before layer",
         [](auto&, auto& d) {
             d[2].height = 0;
             d[2].composition_layer = 9;
         },
         "native PICA composition sequence has an invalid target extent"},
        {"layer 5", [](auto&, auto& d) { d[0].composition_layer = 5; },
         "native PICA composition layer contradicts its domain"},
        {"world layer in the UI domain", [](auto&, auto& d) { d[1].composition_domain = I; },
         "native PICA composition layer contradicts its domain"},
        {"UI layer in the scene domain", [](auto&, auto& d) { d[2].composition_domain = S; },
         "native PICA composition layer contradicts its domain"},
        {"world layer of unknown domain", [](auto&, auto& d) { d[0].composition_domain = 0; },
         "native PICA composition layer contradicts its domain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto draws = good;
        auto view = View(draws);
        c.spoil(view, draws);
        PicaCompositionSchedule schedule;
        ASSERT_TRUE(schedule.Compile(View(good)));
        std::string error;
        EXPECT_FALSE(schedule.Compile(view, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(schedule.Valid());
        EXPECT_EQ(schedule.SequenceId(), 0u);
        EXPECT_TRUE(schedule.Runs().empty());
        EXPECT_TRUE(schedule.Targets().empty());
        EXPECT_TRUE(schedule.Anchors().empty());
        EXPECT_EQ(schedule.FindPublishedGeometryAnchor(Target('A')), nullptr);
        EXPECT_EQ(schedule.Stats().published_draw_count, 0u);
    }
}

TEST(PicaCompositionSchedule, AcceptsAnEmptyDependencyFlushAndUnknownLayersOfAnyDomain) {
    PicaCompositionSchedule schedule;
    EXPECT_TRUE(schedule.Compile(View({}, true), nullptr));
    EXPECT_TRUE(schedule.Valid());
    EXPECT_EQ(schedule.Purpose(), PicaCompositionSchedule::kDependencyFlush);
    EXPECT_TRUE(schedule.Runs().empty());
    EXPECT_TRUE(schedule.Targets().empty());
    EXPECT_TRUE(schedule.Anchors().empty());

    const auto draws = Draws({{'A', 0, 0}, {'A', 7, 0}});
    ASSERT_TRUE(schedule.Compile(View(draws), nullptr));
    EXPECT_EQ(schedule.Purpose(), PicaCompositionSchedule::kPresentation);
    EXPECT_EQ(schedule.SequenceId(), 9u);
    EXPECT_EQ(schedule.Targets()[0].target_class, PicaCompositionTargetClass::UnknownLayer);
}

TEST(PicaCompositionSchedule, AMismatchingDrawStopsTheScheduleWhereItIs) {
    const auto draws = Draws({{'A', S, O}, {'A', S, O}, {'A', S, T}});
    PicaCompositionSchedule schedule;
    ASSERT_TRUE(schedule.Compile(View(draws)));
    const auto* scanout = schedule.FindTargetEndAnchor(ExtensionStage::Scanout, Target('A'));
    ASSERT_NE(scanout, nullptr);
    ASSERT_TRUE(schedule.ConsumeDraw(draws[0]));

    auto changed = draws[1];
    changed.temporal_lifetime = 2;
    std::string error;
    EXPECT_FALSE(schedule.ConsumeDraw(changed, &error));
    EXPECT_EQ(error, "native PICA draw contradicts its composition schedule");
    EXPECT_EQ(schedule.ConsumedDrawCount(), 1u);
    // The next draw is still compared with the entry the mismatch left unconsumed.
    EXPECT_FALSE(schedule.ConsumeDraw(draws[2], &error));
    EXPECT_EQ(error, "native PICA draw contradicts its composition schedule");
    EXPECT_EQ(schedule.ConsumedDrawCount(), 1u);
    EXPECT_EQ(schedule.Stats().execution_mismatch_count, 2u);
    EXPECT_FALSE(schedule.Reached(*scanout));
    EXPECT_TRUE(schedule.Valid());
}

TEST(PicaCompositionSchedule, AnchorsAreReachedAsDrawsAreConsumed) {
    const auto draws = Draws({{'A', S, O}, {'A', S, T}, {'A', I, U}});
    PicaCompositionSchedule schedule;
    ASSERT_TRUE(schedule.Compile(View(draws)));
    const auto a = Target('A');
    const auto* afterOpaque = schedule.FindAnchorBeforeDraw(ExtensionStage::PostLighting, a, 101);
    ASSERT_NE(afterOpaque, nullptr);
    EXPECT_EQ(schedule.FindAnchorBeforeDraw(ExtensionStage::PostLighting, a, 100), nullptr);
    // The pre-UI stage runs before the UI draw, so it has no end anchor.
    EXPECT_NE(schedule.FindAnchor(ExtensionStage::TargetBegin, a), nullptr);
    EXPECT_EQ(schedule.FindTargetEndAnchor(ExtensionStage::TargetBegin, a), nullptr);
    const auto* scanout = schedule.FindTargetEndAnchor(ExtensionStage::Scanout, a);
    ASSERT_NE(scanout, nullptr);
    EXPECT_EQ(schedule.FindAnchor(ExtensionStage::Scanout, Target('B')), nullptr);

    EXPECT_FALSE(schedule.Reached(*afterOpaque));
    ASSERT_TRUE(schedule.ConsumeDraw(draws[0]));
    EXPECT_TRUE(schedule.Reached(*afterOpaque));
    ASSERT_TRUE(schedule.ConsumeDraw(draws[1]));
    EXPECT_FALSE(schedule.Reached(*scanout));
    ASSERT_TRUE(schedule.ConsumeDraw(draws[2]));
    EXPECT_TRUE(schedule.Reached(*scanout));
    EXPECT_EQ(schedule.Stats().consumed_draw_count, 3u);

    std::string error;
    EXPECT_FALSE(schedule.ConsumeDraw(draws[2], &error));
    EXPECT_EQ(error, "native PICA draw has no matching composition schedule entry");

    PicaCompositionSchedule moved = std::move(schedule);
    EXPECT_TRUE(moved.Valid());
    EXPECT_EQ(moved.ConsumedDrawCount(), 3u);
    EXPECT_EQ(moved.Stats().execution_mismatch_count, 1u);
    EXPECT_TRUE(schedule.Anchors().empty());

    moved.Reset();
    EXPECT_FALSE(moved.Reached(PicaCompositionStageAnchor{}));
    EXPECT_FALSE(moved.ConsumeDraw(draws[0], &error));
    EXPECT_EQ(error, "native PICA draw has no matching composition schedule entry");
    EXPECT_EQ(moved.Stats().execution_mismatch_count, 1u);
}

}  // namespace
