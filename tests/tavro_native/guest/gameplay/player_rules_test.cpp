#include "tavro_native/guest/gameplay/player_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavro::gameplay {
namespace {

TimeContext PlayerStep(float updateRate, bool crossed) {
    TimeContext ctx;
    ctx.updateRate = updateRate;
    ctx.nativeFrameCrossed = crossed;
    return ctx;
}

TEST(PlayerRules, FloorTypeTimerAdvancesPerTitleFrameAndResetsOnChange) {
    PlayerFloorTypeTimerState s{5, 3};
    PlayerUpdateFloorTypeTimer(s, 3, PlayerStep(1.0f, false));
    PlayerUpdateFloorTypeTimer(s, 3, PlayerStep(1.0f, true));
    EXPECT_EQ(s.timer, 6);
    PlayerUpdateFloorTypeTimer(s, 4, PlayerStep(1.0f, true));
    EXPECT_EQ(s.timer, 0);
    EXPECT_EQ(s.floorType, 4);
    s.timer = 7;
    PlayerUpdateFloorTypeTimer(s, 9, PlayerStep(1.0f, false));
    EXPECT_EQ(s.timer, 0);
    s.timer = 255;
    PlayerUpdateFloorTypeTimer(s, 9, PlayerStep(2.0f, true));
    EXPECT_EQ(s.timer, 0);
}

TEST(PlayerRules, LedgeTimerCountsTimeUnitsAndHolds) {
    PlayerLedgeContactTimerState s{0.0, 1};
    for (int i = 0; i < 151; ++i) {
        PlayerUpdateLedgeContactTimer(s, 1, false, true, PlayerStep(2.0f, true));
    }
    EXPECT_EQ(s.elapsed, 300.0);
    s.elapsed = 10.0;
    const float invalidRates[] = {0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
    for (float rate : invalidRates) {
        PlayerUpdateLedgeContactTimer(s, 1, false, true, PlayerStep(rate, true));
        EXPECT_EQ(s.elapsed, 10.0) << rate;
    }
    s.elapsed = 0.0;  // a positive subnormal rate still counts
    PlayerUpdateLedgeContactTimer(s, 1, false, true, PlayerStep(std::numeric_limits<float>::denorm_min(), true));
    EXPECT_GT(s.elapsed, 0.0);
    PlayerUpdateLedgeContactTimer(s, 1, false, false, PlayerStep(1.0f, true));
    PlayerUpdateLedgeContactTimer(s, 1, true, true, PlayerStep(1.0f, true));
    EXPECT_EQ(s.elapsed, 0.0);
    s.elapsed = 5.0;
    PlayerUpdateLedgeContactTimer(s, 2, false, true, PlayerStep(1.0f, true));
    EXPECT_EQ(s.elapsed, 0.0);
    EXPECT_EQ(s.contactKind, 2);
}

TEST(PlayerRules, LedgeProjection) {
    struct Case {
        double elapsed;
        float rate;
        std::int32_t expected;
    };
    const Case cases[] = {
        {26.0, 2.0f, 13}, {25.999999999999996, 2.0f, 13}, {25.99999999999999, 2.0f, 12},
        {1.0, 2.0f, 0},   {600.0, 1.0f, 255},            {26.0, 1.0f, 26},
        {0.0, 1.0f, 0},   {-4.0, 1.0f, 0},                {26.0, 0.0f, 0},
        {std::numeric_limits<double>::infinity(), 1.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerProjectLedgeContactTimerToWire({c.elapsed, 0}, PlayerStep(c.rate, true)), c.expected)
            << c.elapsed << " at " << c.rate;
    }
}

TEST(PlayerRules, LedgeGates) {
    EXPECT_TRUE(PlayerLedgeGateReached(26.0, PlayerLedgeGate::kGate0));
    EXPECT_FALSE(PlayerLedgeGateReached(25.9, PlayerLedgeGate::kGate0));
    EXPECT_TRUE(PlayerLedgeGateReached(18.0, PlayerLedgeGate::kGate1));
    EXPECT_TRUE(PlayerLedgeGateReached(8.0, PlayerLedgeGate::kGate2));
    EXPECT_FALSE(PlayerLedgeGateReached(1e300, static_cast<PlayerLedgeGate>(3)));
    EXPECT_FALSE(PlayerLedgeGateReached(std::numeric_limits<double>::infinity(), PlayerLedgeGate::kGate2));
    EXPECT_FALSE(PlayerLedgeGateReached(std::numeric_limits<double>::quiet_NaN(), PlayerLedgeGate::kGate2));
    EXPECT_EQ(PlayerLedgeGateNativeTimeUnits(static_cast<PlayerLedgeGate>(7)),
              std::numeric_limits<double>::infinity());
}

TEST(PlayerRules, CutsceneModeConditions) {
    const PlayerCutsceneModeConstants hud{0x20000080};
    struct Case {
        const char* name;
        PlayerCutsceneModeState state;
        bool expected;
    };
    const Case cases[] = {
        {"idle", {}, false},
        {"masked flag", {0x80, 0, 0, 0, 0, 0, 0}, true},
        {"unmasked flag", {0x100, 0, 0, 0, 0, 0, 0}, false},
        {"bit 0", {0x1, 0, 0, 0, 0, 0, 0}, true},
        {"talking", {0, 1, 0, 0, 0, 0, 0}, true},
        {"item sign", {0, 0, -1, 0, 0, 0, 0}, true},
        {"cs mode 4", {0, 0, 0, 0, 4, 0, 0}, true},
        {"play cs 20", {0, 0, 0, 0, 0, 20, 0}, true},
        {"action 26 with word", {0, 0, 0, 26, 0, 0, 1}, true},
        {"action 21 with word", {0, 0, 0, 21, 0, 0, 1}, true},
        {"action 27 with word", {0, 0, 0, 27, 0, 0, 1}, false},
        {"action 20 with word", {0, 0, 0, 20, 0, 0, 1}, false},
        {"action 26 without word", {0, 0, 0, 26, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlayerInCutsceneMode(c.state, hud), c.expected) << c.name;
    }
}

TEST(PlayerRules, TimersChangeOnlyOnTitleFrames) {
    const TimeContext hold = PlayerStep(1.0f, false);
    const TimeContext tick = PlayerStep(1.0f, true);

    std::uint16_t underwater = 450;
    PlayerUpdateUnderwaterTimer(underwater, true, tick);
    EXPECT_EQ(underwater, 450);
    PlayerUpdateUnderwaterTimer(underwater, false, hold);
    EXPECT_EQ(underwater, 0);
    PlayerUpdateUnderwaterTimer(underwater, true, hold);
    EXPECT_EQ(underwater, 0);

    std::uint8_t attention = 255;
    PlayerAdvanceAttentionPersistenceCounter(attention, tick);
    EXPECT_EQ(attention, 0);
    attention = 253;
    PlayerAdvanceAttentionPersistenceCounter(attention, tick);
    EXPECT_EQ(attention, 254);
    PlayerAdvanceAttentionPersistenceCounter(attention, tick);
    EXPECT_EQ(attention, 254);

    PlayerMeleeActionTimingState melee{-2, 3};
    EXPECT_EQ(PlayerUpdateMeleeActionTiming(melee, hold), -2);
    EXPECT_EQ(PlayerUpdateMeleeActionTiming(melee, tick), -1);
    melee.timer = 0;
    EXPECT_EQ(PlayerUpdateMeleeActionTiming(melee, hold), 0);
    EXPECT_EQ(melee.combo, 0);

    std::int8_t invincible = 5;
    PlayerUpdateInvincibilityTimer(invincible, true, tick);
    EXPECT_EQ(invincible, 5);
    PlayerUpdateInvincibilityTimer(invincible, false, tick);
    EXPECT_EQ(invincible, 4);
    invincible = -3;
    PlayerUpdateInvincibilityTimer(invincible, true, tick);
    EXPECT_EQ(invincible, -2);

    std::int8_t respawn = -1;
    EXPECT_FALSE(PlayerAdvanceRespawnDamageState(respawn, hold));
    EXPECT_TRUE(PlayerAdvanceRespawnDamageState(respawn, tick));
    EXPECT_FALSE(PlayerAdvanceRespawnDamageState(respawn, tick));

    std::int16_t turn = 0;
    EXPECT_FALSE(PlayerAdvanceRandomTurnTimer(turn, hold));
    EXPECT_TRUE(PlayerAdvanceRandomTurnTimer(turn, tick));
    EXPECT_EQ(turn, 0);
    turn = 2;
    EXPECT_FALSE(PlayerAdvanceRandomTurnTimer(turn, tick));
    EXPECT_TRUE(PlayerAdvanceRandomTurnTimer(turn, tick));

    PlayerCommonCountdownState counts{1, 0, 2, 3};
    EXPECT_EQ(PlayerUpdateCommonCountdowns(counts, hold), 1);
    EXPECT_EQ(counts.first, 1);
    EXPECT_EQ(counts.fourth, 3);
    EXPECT_EQ(PlayerUpdateCommonCountdowns(counts, tick), 0);
    EXPECT_EQ(counts.first, 0);
    EXPECT_EQ(counts.second, 0);
    EXPECT_EQ(counts.fourth, 2);

    std::uint8_t combo = 2;
    EXPECT_EQ(PlayerAdvanceMeleeWeaponTipComboState(combo, tick), 2);
    combo = 255;
    EXPECT_EQ(PlayerAdvanceMeleeWeaponTipComboState(combo, tick), 0);

    std::int16_t fishing = -2;
    PlayerAdvanceFishingItemStateTowardReady(fishing, 1, tick);
    EXPECT_EQ(fishing, -2);
    PlayerAdvanceFishingItemStateTowardReady(fishing, 2, tick);
    EXPECT_EQ(fishing, -1);

    std::uint8_t flicker = 250;
    PlayerAdvanceDamageFlickerAnimationCounter(flicker, 10, tick);
    EXPECT_EQ(flicker, 4);
    std::uint8_t run = 1;
    EXPECT_EQ(PlayerUpdateDamageRunTimer(run, hold), 1);
    EXPECT_EQ(PlayerUpdateDamageRunTimer(run, tick), 0);
    EXPECT_EQ(PlayerUpdateDamageRunTimer(run, tick), 0);
}

TEST(PlayerRules, StateQueries) {
    EXPECT_EQ(PlayerGetExplosiveHeld({0x13, 0, false}), 1);
    EXPECT_EQ(PlayerGetExplosiveHeld({0x12, 0, false}), 0);
    EXPECT_EQ(PlayerGetExplosiveHeld({0x14, 0, false}), -1);
    EXPECT_TRUE(PlayerHoldsTethrock({0x11, 0, false}));
    EXPECT_FALSE(PlayerHasFreeTethrockHand({0x11, 0, true}));
    EXPECT_TRUE(PlayerHoldsTwoHandedWeapon({7, 0, false}));
    EXPECT_FALSE(PlayerHoldsTwoHandedWeapon({8, 0, false}));
    EXPECT_EQ(PlayerItemInHandMask({0, 0xF, false}), 8u);

    std::uint32_t flags = 0xFFFF;
    PlayerSetRuntimeFlag200(flags, false);
    EXPECT_EQ(flags, 0xFDFFu);
    PlayerSetRuntimeFlag200(flags, true);
    EXPECT_EQ(flags, 0xFFFFu);

    const PlayerHeightConstants heights{{10.0f, 20.0f}, {1.0f, 2.0f}};
    EXPECT_FLOAT_EQ(PlayerGetHeight({1u << 23, 0}, heights), 22.0f);
    EXPECT_FLOAT_EQ(PlayerGetHeight({0, 1}, heights), 11.0f);

    EXPECT_EQ(PlayerSelectIdleAnimation({1u << 9, 0, 0}, 1, 2), 2);
    EXPECT_EQ(PlayerSelectIdleAnimation({1u << 10, 1, 81}, 1, 2), 1);
    EXPECT_EQ(PlayerSelectIdleAnimation({0, 1, 81}, 1, 2), 2);
    EXPECT_EQ(PlayerSelectIdleAnimation({0, 1, 80}, 1, 2), 1);

    PlayerLockOnState lock{0, true, 5, 1.0f, 7, 0};
    EXPECT_TRUE(PlayerUpdateHostileLockOn(lock, 1.0f));
    EXPECT_EQ(lock.stateFlags, 0x10u);
    lock.hasTarget = false;
    EXPECT_FALSE(PlayerUpdateHostileLockOn(lock, 1.0f));
    EXPECT_EQ(lock.stateFlags, 0u);
    EXPECT_EQ(lock.copiedWord, 7);
}

TEST(PlayerRules, SwimVerticalVelocity) {
    PlayerSwimVerticalConstants c;
    c.bound = 5.0f;
    c.rise = 1.0f;
    c.dragScale = 0.25f;
    c.accel = -1.0f;
    c.altBound = -3.0f;
    c.altAccel = -2.0f;
    c.gate[0] = 0.0f;
    c.gate[1] = 100.0f;
    c.limit = 0x7FFFFFFF;

    PlayerSwimVerticalState s;
    s.velocity = 2.0f;
    s.offset = 10.0f;
    s.level = 5.0f;  // below the offset: rising
    s.rest = 9.0f;
    PlayerUpdateSwimVerticalVelocity(s, c);
    EXPECT_FLOAT_EQ(s.velocity, 2.5f);  // 2 + (1 - 0.25 * 2)
    EXPECT_EQ(s.rest, 0.0f);

    s.velocity = -2.5f;
    s.offset = 0.0f;
    s.level = 5.0f;
    c.limit = 0;
    PlayerUpdateSwimVerticalVelocity(s, c);
    EXPECT_FLOAT_EQ(s.velocity, -3.0f);  // a = -2 + 2.5; moving toward the bound snaps onto it
    EXPECT_EQ(s.stateBits & 4, 4);
}

}  // namespace
}  // namespace tavro::gameplay
