/*
 * Checks how a pass name becomes a stable id, how id, stage and optional fallback stage become a
 * schedule plan, and how a plan resolved against a boundary yields an authorization. A plan has to
 * be valid before it can authorize, and a boundary has to be well formed, at a matching stage and
 * reached. The tests follow that path and compare the refused results too, which carry only zero
 * values. The final test shows that an authorization answers only for the id, stage and surface it
 * was issued for.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fast/tavro/effects/portable/extension_pass_schedule.h"

namespace {

using namespace Fast::Renderer;
using S = ExtensionStage;
using ScheduleStatus = ExtensionScheduleStatus;

constexpr std::uint64_t kId = 0x1234;
// The digest must not be zero, because a boundary on a surface with a zero digest is refused.
const ExtensionSurfaceIdentity kSurface{0x5441, 7, 0xfeed};

// FNV-1a-64 over the bytes with the changed basis, as an independent reference.
std::uint64_t ReferenceId(const std::string& name) {
    std::uint64_t hash = 0x14650fb0739d0383ull;
    // The unsigned type matters: a signed char of 0xff would sign-extend and flip the upper 56
    // bits of the hash as well. The name with high bytes in the test below covers this.
    for (unsigned char c : name) {
        // The XOR comes before the multiplication, as FNV-1a requires, and the product wraps
        // modulo 2^64.
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    return hash;
}

// Makes a boundary in the shape of a draw: target_end is false and the ordinal is 12, even when
// the stage is TargetEnd.
ExtensionScheduleBoundary Anchor(S stage, bool reached = true) { return {77, kSurface, stage, false, 12, reached}; }

TEST(StableExtensionPassId, IsFnv1aWithItsOwnBasisAndZeroForNoName) {
    // The literal ties the result to a fixed value, so a basis changed both in the code and in
    // ReferenceId would still be noticed.
    EXPECT_EQ(StableExtensionPassId("abc"), 0xe16801510db89efdull);
    // The plain hash loop would return the basis for an empty name; the function returns 0
    // instead, the id that plans refuse.
    EXPECT_EQ(StableExtensionPassId(""), 0u);
    for (const std::string name : {"DirectionalShadowMap", "PointShadowMap", "\xff\x80 high bytes"}) {
        EXPECT_EQ(StableExtensionPassId(name), ReferenceId(name)) << name;
    }
    EXPECT_FALSE(BuildExtensionPassSchedulePlan(StableExtensionPassId(""), S::PreLighting, std::nullopt).Valid());
}

TEST(ExtensionPassSchedulePlan, BuildRefusesUnsoundValues) {
    // Stages are held as raw bytes so that 11, one past the last stage, can be expressed.
    struct PlanCase {
        std::uint64_t id;
        std::uint8_t stage;
        std::optional<std::uint8_t> fallback;
        bool valid;
    };
    // Stages run from 0 to 10 and a fallback has to lie after the stage itself: 3 with 9 or 10 is
    // accepted, 3 with 3, 2 or 11 is not. Stage 10 can therefore have no fallback, and id 0 is
    // refused with any stage.
    const std::vector<PlanCase> cases = {
        {kId, 3, 9, true},           {kId, 10, std::nullopt, true}, {kId, 3, 10, true}, {kId, 0, 1, true},
        {kId, 3, 3, false},          {kId, 3, 11, false},           {kId, 3, 2, false}, {kId, 11, std::nullopt, false},
        {0, 3, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const std::optional<S> fallback = c.fallback ? std::optional<S>(static_cast<S>(*c.fallback)) : std::nullopt;
        const auto plan = BuildExtensionPassSchedulePlan(c.id, static_cast<S>(c.stage), fallback);
        const std::string what = std::to_string(c.id) + " " + std::to_string(c.stage) + " " +
                                 (c.fallback ? std::to_string(*c.fallback) : "none");
        ASSERT_EQ(plan.Valid(), c.valid) << what;
        if (c.valid) {
            EXPECT_EQ(plan.PassId(), c.id) << what;
            EXPECT_EQ(plan.Stage(), static_cast<S>(c.stage)) << what;
            EXPECT_EQ(plan.FallbackStage(), fallback) << what;
        } else {
            // A refused plan keeps none of its inputs, not even the ones that were acceptable by
            // themselves.
            EXPECT_EQ(plan.PassId(), 0u) << what;
            EXPECT_EQ(plan.Stage(), S::TargetBegin) << what;
            EXPECT_EQ(plan.FallbackStage(), std::nullopt) << what;
        }
    }
}

TEST(ExtensionScheduleBoundary, StructuralValidity) {
    struct BoundaryCase {
        const char* what;
        ExtensionScheduleBoundary boundary;
        bool valid;
    };
    // Two shapes are accepted: a draw with a nonzero ordinal and target_end false, or the target
    // end with ordinal 0. The reached flag plays no part, as the first case is valid without it.
    const std::vector<BoundaryCase> cases = {
        {"before a draw", {1, kSurface, S::PostLighting, false, 3, false}, true},
        {"at the target end", {1, kSurface, S::TargetEnd, true, 0, true}, true},
        {"no sequence", {0, kSurface, S::PostLighting, false, 3, true}, false},
        {"no surface digest", {1, {0x5441, 7, 0}, S::PostLighting, false, 3, true}, false},
        {"stage above Scanout", {1, kSurface, S{11}, false, 3, true}, false},
        {"target end before a draw", {1, kSurface, S::TargetEnd, true, 4, true}, false},
        {"no draw and no target end", {1, kSurface, S::PostLighting, false, 0, true}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.boundary.StructurallyValid(), c.valid) << c.what;
    }
}

TEST(ExtensionPassSchedulePlan, ResolveStatusesInCheckOrder) {
    const auto plan = BuildExtensionPassSchedulePlan(kId, S::PreLighting, S::TargetEnd);
    // A fallback equal to the own stage makes this plan invalid.
    const auto broken_plan = BuildExtensionPassSchedulePlan(kId, S::PreLighting, S::PreLighting);
    ExtensionScheduleBoundary broken_anchor = Anchor(S::PreLighting);
    // Ordinal 0 without target_end fits neither accepted shape.
    broken_anchor.draw_ordinal = 0;
    ExtensionScheduleBoundary target_end = Anchor(S::TargetEnd);
    // Both fields have to change together, since a target end with a draw ordinal is refused.
    target_end.target_end = true;
    target_end.draw_ordinal = 0;

    struct ResolveCase {
        const char* what;
        ExtensionPassSchedulePlan plan;
        ExtensionScheduleBoundary boundary;
        ScheduleStatus status;
    };
    // Several cases fail two checks at once and must report the earlier one. The order is plan,
    // boundary shape, stage, reached: Scanout not reached gives StageMismatch, and only a matching
    // stage can give NotReached.
    const std::vector<ResolveCase> cases = {
        {"own stage", plan, Anchor(S::PreLighting), ScheduleStatus::Authorized},
        {"fallback stage at the target end", plan, target_end, ScheduleStatus::Authorized},
        {"invalid plan before anything else", broken_plan, broken_anchor, ScheduleStatus::InvalidPlan},
        {"default plan", ExtensionPassSchedulePlan{}, Anchor(S::TargetBegin), ScheduleStatus::InvalidPlan},
        {"broken anchor before the stage", plan, broken_anchor, ScheduleStatus::InvalidBoundary},
        {"another stage", plan, Anchor(S::NativeLighting), ScheduleStatus::StageMismatch},
        {"another stage, not reached", plan, Anchor(S::Scanout, false), ScheduleStatus::StageMismatch},
        {"fallback stage, not reached", plan, Anchor(S::TargetEnd, false), ScheduleStatus::NotReached},
        {"no fallback: only the own stage", BuildExtensionPassSchedulePlan(kId, S::PreLighting, std::nullopt),
         Anchor(S::TargetEnd), ScheduleStatus::StageMismatch},
    };
    for (const auto& c : cases) {
        const ExtensionScheduleResolution resolution = c.plan.Resolve(c.boundary);
        EXPECT_EQ(resolution.status, c.status) << c.what;
        if (c.status == ScheduleStatus::Authorized) {
            const ExtensionPassAuthorization& a = resolution.authorization;
            EXPECT_EQ(a.pass_id, kId) << c.what;
            EXPECT_EQ(a.sequence_id, c.boundary.sequence_id) << c.what;
            EXPECT_EQ(a.surface, c.boundary.surface) << c.what;
            EXPECT_EQ(a.stage, c.boundary.stage) << c.what;
            EXPECT_EQ(a.target_end, c.boundary.target_end) << c.what;
            EXPECT_EQ(a.draw_ordinal, c.boundary.draw_ordinal) << c.what;
            EXPECT_TRUE(a.Valid()) << c.what;
        } else {
            // A caller that overlooks the status still gets an authorization that is not valid.
            const ExtensionPassAuthorization& a = resolution.authorization;
            EXPECT_TRUE(a.pass_id == 0 && a.sequence_id == 0 && a.surface == ExtensionSurfaceIdentity{} &&
                        a.stage == S::TargetBegin && !a.target_end && a.draw_ordinal == 0)
                << c.what;
        }
    }
}

TEST(ExtensionPassAuthorization, MatchesOnlyItsOwnIdStageAndSurface) {
    const auto plan = BuildExtensionPassSchedulePlan(kId, S::PreLighting, S::TargetEnd);
    const ExtensionPassAuthorization authorization = plan.Resolve(Anchor(S::PreLighting)).authorization;
    ASSERT_TRUE(authorization.Valid());

    EXPECT_TRUE(authorization.Matches(kId, S::PreLighting, kSurface));
    EXPECT_FALSE(authorization.Matches(kId + 1, S::PreLighting, kSurface));
    EXPECT_FALSE(authorization.Matches(kId, S::TargetEnd, kSurface));  // the other stage of the plan
    // Each of the three surface fields is changed alone, so leaving one out of the comparison
    // would be noticed.
    EXPECT_FALSE(authorization.Matches(kId, S::PreLighting, {kSurface.space, kSurface.key + 1, kSurface.digest}));
    EXPECT_FALSE(authorization.Matches(kId, S::PreLighting, {kSurface.space + 1, kSurface.key, kSurface.digest}));
    EXPECT_FALSE(authorization.Matches(kId, S::PreLighting, {kSurface.space, kSurface.key, kSurface.digest + 1}));

    const ExtensionPassAuthorization zero{};
    EXPECT_FALSE(zero.Valid());
    // All compared fields are equal here, so the refusal shows that Matches also demands validity.
    EXPECT_FALSE(zero.Matches(0, S::TargetBegin, {}));

    // Valid only with the anchor's shape intact.
    auto reshaped = authorization;
    // The ordinal is still 12, so setting target_end produces a shape that no boundary may have.
    reshaped.target_end = true;
    EXPECT_FALSE(reshaped.Matches(kId, S::PreLighting, kSurface));
    auto unsequenced = authorization;
    unsequenced.sequence_id = 0;
    EXPECT_FALSE(unsequenced.Matches(kId, S::PreLighting, kSurface));
}

}  // namespace
