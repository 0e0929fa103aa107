/*
 * Checks the per-frame bookkeeping that decides which profiler scopes may be timed, and the fixed
 * tables that give each scope its queries and labels. A scope goes from untouched to open on Begin
 * and from open to written on End, and it stays written until Reset.
 */
#include "fast/tavro/diagnostics/gpu_profile_frame_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace Fast::Tavro {
namespace {

using Scope = GpuProfileScope;

TEST(GpuProfileFramePlan, EachScopeIsTimedAtMostOncePerFrame) {
    struct Step {
        bool begin;  // Begin, else End
        bool accepted;
        bool open;
        bool written;
    };
    // The rows run in order on one plan, so each depends on the state the rows before it left. The
    // written flag stays set through the refused pair.
    const Step steps[] = {
        {true, true, true, false},
        {false, true, false, true},
        {true, false, false, true},   // a second pair in the same frame is refused
        {false, false, false, true},
    };
    GpuProfileFramePlan plan;
    for (const Step& step : steps) {
        const bool accepted = step.begin ? plan.Begin(Scope::Reflection) : plan.End(Scope::Reflection);
        EXPECT_EQ(accepted, step.accepted);
        EXPECT_EQ(plan.Open(Scope::Reflection), step.open);
        EXPECT_EQ(plan.Written(Scope::Reflection), step.written);
    }
    // Other scopes are untouched.
    EXPECT_FALSE(plan.Open(Scope::Frame) || plan.Written(Scope::Frame));
}

TEST(GpuProfileFramePlan, EndWithoutBeginAndOutOfRangeScopesAreRefused) {
    GpuProfileFramePlan plan;
    EXPECT_FALSE(plan.End(Scope::Overlay));
    EXPECT_FALSE(plan.Open(Scope::Overlay));
    EXPECT_FALSE(plan.Written(Scope::Overlay));

    // Valid scopes are 0 to 18, so 19 is the first value past the end.
    for (const int value : {19, 20, 255}) {
        const auto scope = static_cast<Scope>(value);
        EXPECT_FALSE(plan.Begin(scope)) << value;
        EXPECT_FALSE(plan.End(scope)) << value;
        EXPECT_FALSE(plan.Open(scope)) << value;
        EXPECT_FALSE(plan.Written(scope)) << value;
    }
    // A new plan is the reference: refused calls must leave both fields exactly as they started.
    const GpuProfileFramePlan untouched;
    EXPECT_EQ(plan.open, untouched.open);
    EXPECT_EQ(plan.written, untouched.written);
}

TEST(GpuProfileFramePlan, ResetOpensEveryScopeAgain) {
    GpuProfileFramePlan plan;
    for (std::uint32_t i = 0; i < kGpuProfileScopeCount; ++i) {
        ASSERT_TRUE(plan.Begin(static_cast<Scope>(i)));
        // Even scopes are closed and odd ones stay open, so Reset has to clear both states.
        if (i % 2 == 0) {
            ASSERT_TRUE(plan.End(static_cast<Scope>(i)));
        }
    }
    plan.Reset();
    for (std::uint32_t i = 0; i < kGpuProfileScopeCount; ++i) {
        const auto scope = static_cast<Scope>(i);
        EXPECT_FALSE(plan.Open(scope) || plan.Written(scope)) << i;
        EXPECT_TRUE(plan.Begin(scope)) << i;
        EXPECT_TRUE(plan.End(scope)) << i;
    }
}

TEST(GpuProfileScopes, QueriesAndLabelsFollowTheScopeOrder) {
    // Scope n owns queries 2n and 2n + 1. DisplayTransfer is scope 11 and gets 22 and 23; the last
    // scope, 18, gets 36 and 37, which makes 38 queries in a slot.
    EXPECT_EQ(GpuProfileQueries(Scope::Frame), std::make_pair(0u, 1u));
    EXPECT_EQ(GpuProfileQueries(Scope::DisplayTransfer), std::make_pair(22u, 23u));
    EXPECT_EQ(GpuProfileQueries(Scope::GrassLighting), std::make_pair(36u, 37u));
    EXPECT_EQ(GpuProfileQueries(Scope::GrassLighting).second + 1, kGpuProfileQueriesPerSlot);
    EXPECT_EQ(GpuProfileFramePlan::Index(Scope::GlobalIllumination), 14u);
    EXPECT_STREQ(kScopeBeginLabels[static_cast<int>(Scope::AntiAliasing)], "anti_aliasing");
    // Both label tables are indexed by scope, so an entry added or moved in one has to change in
    // the other as well.
    for (std::uint32_t i = 0; i < kGpuProfileScopeCount; ++i) {
        EXPECT_EQ(std::string(kScopeEndLabels[i]), "after " + std::string(kScopeBeginLabels[i])) << i;
    }
}

}  // namespace
}  // namespace Fast::Tavro
