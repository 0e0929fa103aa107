/*
 * Compiles short draw sequences, consumes some of their draws and checks what
 * ResolvePicaDisplayComposition then says about one target. The answer depends on how far
 * consumption has come and not just on the sequence, so the same rows appear with different
 * counts. Consumption has to follow the compiled order, one draw at a time from the first.
 */
#include "fast/pica/pica_display_composition.h"

#include <gtest/gtest.h>

#include <vector>

#include "pica_composition_rows.h"

namespace {

using namespace Fast::Renderer3ds;

using pica_composition_test::Draw;
using pica_composition_test::I;
using pica_composition_test::O;
using pica_composition_test::Row;
using pica_composition_test::S;
using pica_composition_test::Target;
using pica_composition_test::U;

TEST(PicaDisplayCompositionTest, AnInvalidScheduleIsUnknown) {
    // Never compiled, so the result has sequence id 0 but still names the target that was asked
    // for.
    const PicaCompositionSchedule schedule;
    const auto composition = ResolvePicaDisplayComposition(schedule, Target('A'));
    EXPECT_EQ(composition.sequence_id, 0u);
    EXPECT_EQ(composition.target, Target('A'));
    EXPECT_EQ(composition.domain, PicaCompositionDomain::Unknown);
    EXPECT_FALSE(composition.complete);
}

TEST(PicaDisplayCompositionTest, DomainAndCompletenessFollowTheConsumedDraws) {
    using D = PicaCompositionDomain;
    // A scene target is complete from the moment its scene draws are consumed until one more draw
    // follows, whether into the same target or another: with two scene draws and one UI draw, a
    // count of 1 is too early, 2 is complete and 3 is too late. A UI target gets its domain after
    // its last draw but is not reported complete.
    const struct {
        const char* name;
        std::vector<Row> rows;
        std::size_t consumed;
        char target;
        D domain;
        bool complete;
    } cases[] = {
        {"scene anchor not reached", {{'A', S, O}, {'A', S, O}, {'A', I, U}}, 1, 'A', D::Unknown, false},
        {"scene drawn up to the UI", {{'A', S, O}, {'A', S, O}, {'A', I, U}}, 2, 'A', D::Scene, true},
        {"UI drawn over the scene", {{'A', S, O}, {'A', S, O}, {'A', I, U}}, 3, 'A', D::Scene, false},
        {"scene at its target's end", {{'A', S, O}, {'A', S, O}}, 2, 'A', D::Scene, true},
        {"another target drawn after", {{'A', S, O}, {'B', I, U}}, 2, 'A', D::Scene, false},
        {"UI target fully drawn", {{'B', I, U}, {'B', I, U}}, 2, 'B', D::Ui, false},
        {"UI target partly drawn", {{'B', I, U}, {'B', I, U}}, 1, 'B', D::Unknown, false},
        {"target not in the sequence", {{'A', S, O}}, 1, 'C', D::Unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PicaCompositionDrawReference> draws;
        for (std::size_t i = 0; i < c.rows.size(); ++i) draws.push_back(Draw(i, c.rows[i]));
        PicaCompositionSchedule schedule;
        ASSERT_TRUE(schedule.Compile({.schema_version = 5, .sequence_id = 9, .draws = draws, .offscreen = false}));
        for (std::size_t i = 0; i < c.consumed; ++i) ASSERT_TRUE(schedule.ConsumeDraw(draws[i]));

        const auto composition = ResolvePicaDisplayComposition(schedule, Target(c.target));
        EXPECT_EQ(composition.sequence_id, 9u);
        EXPECT_EQ(composition.domain, c.domain);
        EXPECT_EQ(composition.complete, c.complete);
    }
}

}  // namespace
