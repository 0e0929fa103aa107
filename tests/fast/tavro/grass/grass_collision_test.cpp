// Direct blade contact with one interactor.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "fast/tavro/grass/grass_collision.h"

namespace {

using namespace Fast::Tavro;

// Both multipliers are 1, so the cases can be read in plain units: a collider of radius 20 keeps
// that radius, and the margin of 12 is the extra reach above and below it.
InteractiveGrassSettings Settings() {
    InteractiveGrassSettings s;
    s.JorvInteraction.CollisionPush = 1.0f;
    s.JorvInteraction.ColliderRadiusMultiplier = 1.0f;
    s.JorvInteraction.ColliderHeightMultiplier = 1.0f;
    s.JorvInteraction.MaximumBend = 0.85f;
    s.JorvInteraction.VerticalMargin = 12.0f;
    return s;
}

// Equal previous and current positions shrink the swept path to a single point, so a test that
// wants motion changes one of them afterwards.
GrassInteractor Standing(std::array<float, 3> at, float radius = 20.0f) {
    GrassInteractor a;
    a.previousPosition = at;
    a.position = at;
    a.radius = radius;
    a.height = 30.0f;
    return a;
}

TEST(GrassCollision, ContactFollowsTheRadiusHeightAndSwitches) {
    const InteractiveGrassSettings s = Settings();
    const GrassInteractor actor = Standing({0, 0, 0});
    struct Case {
        const char* what;
        std::array<float, 3> root;
        float height;
        bool contact;
    } const cases[] = {
        {"exactly at the radius", {20.0f, 0, 0}, 10.0f, false},
        {"just inside", {std::nextafter(20.0f, 0.0f), 0, 0}, 10.0f, true},
        {"blade of height 0", {5.0f, 0, 0}, 0.0f, false},
        {"top below the collider bottom", {5.0f, -25.0f, 0}, 12.9f, false},
        {"top reaching the bottom", {5.0f, -25.0f, 0}, 13.0f, true},
        {"root above the collider top", {5.0f, 72.01f, 0}, 10.0f, false},
        {"root at the collider top", {5.0f, 72.0f, 0}, 10.0f, true},  // 2 * 30 + 0 + 12
    };
    // The vertical limits are inclusive: a root at -25 with height 12.9 ends at -12.1, just under
    // the bottom at 0 - 12, while height 13.0 ends on -12 and touches. The radius is exclusive, so
    // a distance of exactly 20 is outside.
    for (const Case& c : cases) {
        const GrassCollisionResponse r = ResolveGrassCollision(c.root, c.height, actor, s);
        EXPECT_EQ(r.contact, c.contact) << c.what;
        if (!c.contact) {
            EXPECT_EQ(r.strength, 0.0f) << c.what;
            EXPECT_EQ(r.bend, (std::array<float, 2>{0.0f, 0.0f})) << c.what;
        }
    }
    // One float step inside the radius must give a tiny strength rather than a jump, so the push
    // fades in from zero at the rim.
    const GrassCollisionResponse rim = ResolveGrassCollision({std::nextafter(20.0f, 0.0f), 0, 0}, 10.0f, actor, s);
    EXPECT_GT(rim.strength, 0.0f);
    EXPECT_LT(rim.strength, 1e-5f);
    InteractiveGrassSettings off = s;
    // Zero push turns contact off altogether, even 1 unit from the axis.
    off.JorvInteraction.CollisionPush = 0.0f;
    EXPECT_FALSE(ResolveGrassCollision({1.0f, 0, 0}, 10.0f, actor, off).contact);
    // A short collider still reaches its own radius above its base.
    GrassInteractor flat = Standing({0, 0, 0});
    flat.height = 0.0f;
    EXPECT_TRUE(ResolveGrassCollision({1.0f, 31.9f, 0}, 1.0f, flat, s).contact);  // 20 + 12
    EXPECT_FALSE(ResolveGrassCollision({1.0f, 32.1f, 0}, 1.0f, flat, s).contact);
    // A tiny radius is raised to 0.01.
    EXPECT_TRUE(ResolveGrassCollision({0.009f, 0, 0}, 1.0f, Standing({0, 0, 0}, 0.0f), s).contact);
}

TEST(GrassCollision, SweepsUnlessTeleportedAndPicksADirectionOnTheAxis) {
    const InteractiveGrassSettings s = Settings();
    GrassInteractor mover = Standing({0, 0, 0});
    // The path from x = 0 to x = 200 passes 5 units from the blade at z = 5, inside the radius of
    // 20, while the end point is about 100 away.
    mover.position = {200.0f, 0, 0};
    // The swept path passes over the blade; the current position alone is far away.
    const GrassCollisionResponse swept = ResolveGrassCollision({100.0f, 0, 5.0f}, 10.0f, mover, s);
    EXPECT_TRUE(swept.contact);
    EXPECT_NEAR(swept.bend[0], 0.0f, 1e-6f);
    EXPECT_GT(swept.bend[1], 0.0f);  // away from the path
    // The flag drops the sweep, so only the end point counts and the same blade is missed.
    mover.discontinuity = 1;
    EXPECT_FALSE(ResolveGrassCollision({100.0f, 0, 5.0f}, 10.0f, mover, s).contact);

    struct Case {
        const char* what;
        std::array<float, 3> velocity;
        std::array<float, 3> previous;
        std::array<float, 2> direction;
    } const cases[] = {
        {"along the velocity", {0, 0, -3.0f}, {50, 0, 50}, {0, -1}},
        {"along the motion without velocity", {0, 0, 0}, {50, 0, 50}, {-1, 0}},
        {"+x standing still", {0, 0, 0}, {50, 0, 50}, {1, 0}},
    };
    for (std::size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        GrassInteractor a = Standing({50, 0, 50});
        a.velocity = c.velocity;
        // Motion along -x ends on the blade's root.
        if (n == 1) a.previousPosition = {60, 0, 50};
        // The root lies on the collider's axis, so the offset between them gives no direction.
        // Velocity alone supplies it, motion alone supplies it (x from 60 to 50 gives -x), and
        // with neither it falls back to +x.
        const GrassCollisionResponse r = ResolveGrassCollision({50, 0, 50}, 10.0f, a, s);
        ASSERT_TRUE(r.contact) << c.what;
        EXPECT_FLOAT_EQ(r.strength, 1.0f) << c.what;
        EXPECT_FLOAT_EQ(r.bend[0], c.direction[0] * 0.85f) << c.what;
        EXPECT_FLOAT_EQ(r.bend[1], c.direction[1] * 0.85f) << c.what;
    }
    // The bend saturates at MaximumBend while the strength keeps growing.
    InteractiveGrassSettings strong = s;
    strong.JorvInteraction.CollisionPush = 4.0f;
    // At distance 5 of 20 a push of 4 gives 4 * (1 - 5 / 20) = 3, so strength is not clamped to 1.
    const GrassCollisionResponse r = ResolveGrassCollision({55, 0, 50}, 10.0f, Standing({50, 0, 50}), strong);
    EXPECT_FLOAT_EQ(r.strength, 3.0f);
    EXPECT_FLOAT_EQ(std::hypot(r.bend[0], r.bend[1]), 0.85f);
}

}  // namespace
