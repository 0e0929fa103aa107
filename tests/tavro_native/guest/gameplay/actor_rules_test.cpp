#include "tavro_native/guest/gameplay/actor_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavro::gameplay {
namespace {

TimeContext Step(bool crossed) {
    TimeContext ctx;
    ctx.updateRate = 1.0f;
    ctx.nativeFrameCrossed = crossed;
    return ctx;
}

CameraQuakeRequestWire Quake(std::uint8_t type, std::int16_t countdown, std::int16_t duration = 10,
                             std::int16_t speed = 2) {
    CameraQuakeRequestWire w;
    w.type = type;
    w.countdown = countdown;
    w.duration = duration;
    w.speed = speed;
    return w;
}

TEST(ActorRules, QuakeSignal) {
    CameraQuakeSignalPlan p = ResolveCameraQuakeSignal(Quake(3, 5), Step(true));
    EXPECT_TRUE(p.valid && p.active && p.usesPhase && p.decremented);
    EXPECT_EQ(p.scale, 0.5f);
    EXPECT_EQ(p.countdownAfter, 4);
    EXPECT_EQ(p.returnValue, 4);
    EXPECT_EQ(p.phase, 10);
    p = ResolveCameraQuakeSignal(Quake(3, 5), Step(false));
    EXPECT_EQ(p.countdownAfter, 5);
    EXPECT_FALSE(p.decremented);

    p = ResolveCameraQuakeSignal(Quake(6, 0x13), Step(true));
    EXPECT_EQ(p.countdownAfter, 0x12);
    EXPECT_EQ(p.phase, 1004);
    EXPECT_EQ(p.returnValue, 1);
    EXPECT_FALSE(ResolveCameraQuakeSignal(Quake(7, 5), Step(true)).valid);
    p = ResolveCameraQuakeSignal(Quake(1, 0), Step(true));
    EXPECT_TRUE(p.valid);
    EXPECT_FALSE(p.active);

    const CameraQuakeSignalPlan two = ResolveCameraQuakeSignal(Quake(2, 5), Step(true));
    const std::vector<float> one = {0.5f};
    EXPECT_FALSE(ResolveCameraQuakeFactors(two, 0.0f, one).valid);
    const std::vector<float> pair = {0.5f, 0.25f};
    const CameraQuakeFactors f = ResolveCameraQuakeFactors(two, 0.0f, pair);
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.first, 0.5f);
    EXPECT_EQ(f.second, 0.125f);

    const CameraQuakeRandom r = AdvanceCameraQuakeRandom(0);
    EXPECT_EQ(r.seed, 1013904223u);
    EXPECT_GE(r.value, 0.0f);
    EXPECT_LT(r.value, 1.0f);
}

TEST(ActorRules, BlinkSequence) {
    ActorBlinkAdvance b = AdvanceActorBlinkState(1, 2, 3, Step(true));
    EXPECT_EQ(b.timer, 0);
    EXPECT_EQ(b.index, 0);
    EXPECT_EQ(b.advance, 2);
    EXPECT_TRUE(b.timerDecremented && b.sequenceAdvanced && b.active);
    b = AdvanceActorBlinkState(5, 1, 3, Step(true));
    EXPECT_EQ(b.timer, 4);
    EXPECT_EQ(b.index, 1);
    EXPECT_FALSE(b.sequenceAdvanced);
    b = AdvanceActorBlinkState(0, 0, 3, Step(true));
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ(b.advance, 1);
    b = AdvanceActorBlinkState(0, 0, 3, Step(false));
    EXPECT_EQ(b.advance, 0);
    EXPECT_FALSE(AdvanceActorBlinkState(0, 0, 0, Step(true)).active);
}

TEST(ActorRules, RampAndCountdowns) {
    ActorAuthoredRampResult r = AdvanceActorAuthoredRamp(10, 250, 8, 10, 65, 0, 255, Step(true));
    EXPECT_EQ(r.value, 255);
    EXPECT_EQ(r.rawValue, 260);
    EXPECT_EQ(r.shownValue, 255);
    EXPECT_TRUE(r.clamped);
    EXPECT_EQ(r.direction, 1);
    r = AdvanceActorAuthoredRamp(3, 30, 8, 255, 65, 0, 255, Step(true));
    EXPECT_EQ(r.value, 0);
    EXPECT_EQ(r.shownValue, -35);  // a falling clamp keeps the raw value shown
    EXPECT_EQ(r.direction, 2);
    r = AdvanceActorAuthoredRamp(3, 30, 8, 255, 65, 0, 255, Step(false));
    EXPECT_FALSE(r.stepped);
    EXPECT_FALSE(AdvanceActorAuthoredRamp(3, 30, 8, 255, 65, 9, 1, Step(true)).rangeValid);

    ActorCountdownTransition t = AdvanceActorAuthoredCountdownToTransition(1, Step(true));
    EXPECT_EQ(t.countdown, 0);
    EXPECT_EQ(t.transition, 2);
    EXPECT_TRUE(t.decremented);
    EXPECT_EQ(AdvanceActorAuthoredCountdownToTransition(0, Step(true)).transition, 2);
    EXPECT_EQ(AdvanceActorAuthoredCountdownToTransition(5, Step(false)).transition, 0);

    EXPECT_TRUE(AdvanceActorInstanceFreezeTimer(0, Step(false)).zero);
    EXPECT_TRUE(AdvanceActorInstanceFreezeTimer(1, Step(true)).zero);
    EXPECT_FALSE(AdvanceActorInstanceFreezeTimer(1, Step(false)).zero);
    EXPECT_EQ(AdvanceActorContextFreezeTimer(0, Step(true)).timer, 0);
    const ActorEffectTimersAdvance e = AdvanceActorEffectTimers(0, 3, Step(true));
    EXPECT_FALSE(e.firstAdvanced);
    EXPECT_EQ(e.second, 2);
    EXPECT_EQ(AdvanceActorAuthoredPhase(255, Step(true)).phase, 0);
    EXPECT_FALSE(ShouldDispatchActorAuthoredEvent(true, Step(false)));
}

TEST(ActorRules, AngularOscillator) {
    const ActorAngularOscillatorState up{1000, 100, true};
    ActorAngularOscillatorResult r = AdvanceActorAngularOscillator(up, false, -10, -500, 1.0f, 1.0f);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.angle, 1100);
    EXPECT_EQ(r.velocity, 90);
    const ActorAngularOscillatorState down{1000, 100, false};
    r = AdvanceActorAngularOscillator(down, false, -10, -500, 1.0f, 1.0f);
    EXPECT_EQ(r.angle, 900);
    r = AdvanceActorAngularOscillator({50, -100, true}, true, -10, -500, 1.0f, 1.0f);
    EXPECT_TRUE(r.reset);
    EXPECT_EQ(r.angle, 0);
    EXPECT_EQ(r.rawValue, -50);
    r = AdvanceActorAngularOscillator({0, -495, true}, false, -10, -500, 1.0f, 1.0f);
    EXPECT_TRUE(r.clamped);
    EXPECT_EQ(r.velocity, -500);
    EXPECT_EQ(r.rawValue, -505);
    EXPECT_FALSE(AdvanceActorAngularOscillator(up, false, -10, -500, 0.0f, 1.0f).valid);
    EXPECT_FALSE(AdvanceActorAngularOscillator(up, false, -10, -500, 1.0f, -1.0f).valid);
}

TEST(ActorRules, KinematicsAndLifecycle) {
    ActorKinematics a;
    a.speed = 2.0f;
    a.gravity = -1.0f;
    a.minVelocityY = -1.5f;
    a.displacement[0] = 1.0f;
    ActorMoveForward(a, 1.0f, {1.0f, 1.0f}, {1.0f, 0.0f});
    EXPECT_EQ(a.velocity[0], 2.0f);
    EXPECT_EQ(a.velocity[1], -1.0f);
    EXPECT_EQ(a.position[0], 3.0f);
    EXPECT_EQ(a.position[1], -1.0f);
    ActorUpdateVelocityXZGravity(a, 2.0f, 1.0f, {0.0f, 1.0f});
    EXPECT_EQ(a.velocity[1], -1.5f);
    EXPECT_EQ(a.velocity[2], 2.0f);
    ActorUpdatePosition(a, 0.5f, 1.0f);
    EXPECT_EQ(a.position[2], 1.0f);

    ActorLifecycleState life{0x3, true, 0xFFFF};
    ActorKill(life);
    EXPECT_EQ(life.actorFlags, 0x2u);
    EXPECT_EQ(life.callbacksArmed, 0);
    EXPECT_TRUE(ActorHasParent(life));
    EXPECT_FALSE(ActorHasNoParent(life));
    Vec3f scale;
    ActorSetUniformScale(scale, 0.25f);
    EXPECT_EQ(scale.y, 0.25f);
}

}  // namespace
}  // namespace tavro::gameplay
