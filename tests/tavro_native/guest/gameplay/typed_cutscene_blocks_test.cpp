/*
 * Checks cutscene routines on logical steps, which fall on a title frame, and on intermediate
 * steps, which fall between two. The frame counter holds between title frames, while cue weights
 * and camera curves are sampled there at the half frame. The camera tests depend on order:
 * observed calls of the title's sampling routine first bind a camera, and the actor camera also
 * needs a priming call, before a half-frame sample is written. A camera or owner that no longer
 * matches drops that state.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "typed_routine_fixture.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kPlay = kData + 0x3000;

TEST_F(TypedBlocks, CutsceneFrameHoldsBetweenTitleFramesAndTailCallsTheCommandRoutine) {
    const auto logical = Step(true);
    const auto intermediate = Step(false);
    const std::uint32_t cutscene = kData + 0x100;
    SetHalf(cutscene + 0x20, 5);
    SetWord(kPlay + 0x229C, 0xC0DE);
    state.r[4] = cutscene;
    state.r[7] = kPlay;
    state.r[5] = kPlay + 0x2000;
    state.r[13] = kStackTop - 0x40;
    // These six words are what the logical run pops into r4 to r8 and r14: 0x100 lands in r4,
    // 0x104 in r8 and 0x105 in r14, and the stack pointer rises by 24. The held step must not pop
    // them, or the second run would find the wrong registers.
    for (std::uint32_t i = 0; i < 6; ++i) {
        SetWord(state.r[13] + 4 * i, 0x100 + i);
    }
    ASSERT_TRUE(Run(0x322054, &intermediate));
    EXPECT_EQ(Half(cutscene + 0x20), 5u);
    EXPECT_EQ(state.r[15], 0x321FB8u);
    ASSERT_TRUE(Run(0x322054, &logical));
    EXPECT_EQ(Half(cutscene + 0x20), 6u);
    EXPECT_EQ(state.r[15], 0x2C5BA0u);
    EXPECT_EQ(state.r[0], kPlay);
    EXPECT_EQ(state.r[1], cutscene);
    EXPECT_EQ(state.r[2], 0xC0DEu);
    EXPECT_EQ(state.r[4], 0x100u);
    EXPECT_EQ(state.r[8], 0x104u);
    EXPECT_EQ(state.r[14], 0x105u);
    EXPECT_EQ(state.r[13], kStackTop - 0x40 + 24);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.cutscene_normal_frame_block_calls, 2u);
    EXPECT_EQ(s.cutscene_command_dispatches, 1u);
    EXPECT_EQ(s.cutscene_intermediate_holds, 1u);
    EXPECT_EQ(s.cutscene_calls, 2u);
}

TEST_F(TypedBlocks, EnvironmentPathWeighsTheCueAtTheContinuousFrame) {
    const auto logical = Step(true);
    const auto intermediate = Step(false);
    const std::uint32_t actor = kData + 0x100;
    const std::uint32_t cue = kData + 0x500;
    SetHalf(kPlay + 0x22B8, 15);
    SetWord(kPlay + 0x22DC + 4, cue);
    // The cue runs from frame 10 to 20. The counter says 15 and the intermediate step adds half a
    // frame, so 4.5 frames remain and the weight is 1 - 4.5 / 10 = 0.55.
    SetHalf(cue + 2, 10);
    SetHalf(cue + 4, 20);
    // Six integers, 1 to 6, fill two groups of three; the routine converts them to floats in s16
    // to s21, so s16 is 1.0 and s21 is 6.0.
    for (std::uint32_t i = 0; i < 6; ++i) {
        SetWord(cue + (i < 3 ? 0x0C : 0x18) + 4 * (i % 3), i + 1);
    }
    state.r[0] = actor;
    state.r[1] = kPlay;
    state.r[2] = 1;
    state.r[3] = 0x333;
    state.vfp[16] = 0x5151;
    EXPECT_FALSE(Run(0x361F00, &logical));  // a whole frame: the title's code
    ASSERT_TRUE(Run(0x361F00, &intermediate));
    const float w = 1.0f - (20.0f - 15.5f) / 10.0f;
    EXPECT_EQ(std::bit_cast<float>(state.vfp[0]), w);
    EXPECT_EQ(state.r[0], std::bit_cast<std::uint32_t>(w));
    EXPECT_EQ(std::bit_cast<float>(state.vfp[1]), 4.5f);
    EXPECT_EQ(std::bit_cast<float>(state.vfp[16]), 1.0f);
    EXPECT_EQ(std::bit_cast<float>(state.vfp[21]), 6.0f);
    EXPECT_EQ(state.r[1], 10u);
    EXPECT_EQ(state.r[5], 0x333u);
    EXPECT_EQ(state.r[13], kStackTop - 64);
    EXPECT_EQ(Word(kStackTop - 4), 0x00123456u);
    // s16 is overwritten with cue data, so the caller's value has to be saved in the frame first.
    EXPECT_EQ(Word(kStackTop - 36), 0x5151u);
    EXPECT_EQ(state.r[15], 0x361F7Cu);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.cutscene_actor_cue_fractional_samples, 1u);
    EXPECT_EQ(s.actor_calls, 1u);
    // The whole-frame run above was declined, yet it is not counted as a fallback.
    EXPECT_EQ(s.retained_aot_fallbacks, 0u);
}

// An animation of one record of type 8 (the scalar) with a linear curve 0 -> 10 over ten frames.
class TypedCutsceneCamera : public TypedBlocks {
protected:
    static constexpr std::uint32_t kDefaults = kData + 0x100;
    static constexpr std::uint32_t kAnimation = kData + 0x200;
    static constexpr std::uint32_t kOwner = kData + 0x1000;
    static constexpr std::uint32_t kReference = kOwner + 0xF24;
    static constexpr std::uint32_t kCameraObject = kData + 0x6000;

    void SetUp() override {
        TypedBlocks::SetUp();
        // Offsets chain from the animation: one record at +0x10, whose curve offset 0x10 counts
        // from the record itself and so leads to +0x20. The curve has two keys, a frame and a
        // value each, from (0, 0.0) to (10, 10.0), which makes the sampled value equal the frame.
        SetWord(kAnimation + 4, 1);
        SetWord(kAnimation + 8, 0x10);
        SetByte(kAnimation + 0x10 + 4, 8);
        SetHalf(kAnimation + 0x10 + 8, 0x10);
        const std::uint32_t curve = kAnimation + 0x20;
        SetByte(curve, 1);
        SetWord(curve + 4, 2);
        SetWord(curve + 16, 0);
        SetFloat(curve + 20, 0.0f);
        SetWord(curve + 24, 10);
        SetFloat(curve + 28, 10.0f);
        SetWord(kReference, kDefaults);
        SetWord(kReference + 4, kAnimation);
        SetWord(kReference - 12, 3);
        SetWord(kReference - 8, 10);
    }

    // Enters the title's sampling routine with reference, frame and camera. The tests expect false
    // from it: the title's code still has to run, and what matters is the binding or priming
    // recorded on the way.
    bool Observe(std::uint32_t camera, std::uint32_t frame) {
        state.r[0] = kReference;
        state.r[1] = frame;
        state.r[2] = camera;
        return Run(0x33CB90, nullptr);
    }
};

TEST_F(TypedCutsceneCamera, ActorCameraIsSampledBetweenTitleFramesOncePrimed) {
    const auto intermediate = Step(false);
    EXPECT_FALSE(Observe(0x59BB20, 3));
    state.r[4] = kOwner;
    state.r[6] = kPlay;
    state.r[5] = kPlay + 0xA00;
    state.r[7] = kPlay + 0x20AC;
    state.r[8] = kCameraObject;
    SetWord(kPlay + 0xA54, kCameraObject);
    SetWord(kCameraObject + 0x16C, 0x59BB20);
    SetWord(kCameraObject + 0x174, 4);
    EXPECT_FALSE(Run(0x1E0474, &intermediate));  // bound but not primed
    // A second observation at the same frame, with another camera record, completes the priming.
    // The sample that follows is taken at 3.5 and written to the first record, the one the camera
    // object points to.
    EXPECT_FALSE(Observe(0x59B964, 3));
    EXPECT_TRUE(GetTavroTypedGameplayTransientState().actorCutsceneCamera.primed);
    state.r[4] = kOwner;
    state.r[8] = kCameraObject;
    ASSERT_TRUE(Run(0x1E0474, &intermediate));
    EXPECT_EQ(std::bit_cast<float>(Word(0x59BB20 + 0xD0)), 3.5f);
    EXPECT_EQ(state.r[15], 0x1E04E0u);

    state.r[8] = kCameraObject + 4;  // not the active camera: the priming is dropped
    EXPECT_FALSE(Run(0x1E0474, &intermediate));
    EXPECT_FALSE(GetTavroTypedGameplayTransientState().actorCutsceneCamera.primed);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.actor_cutscene_camera_binding_observations, 1u);
    EXPECT_EQ(s.actor_cutscene_camera_priming_observations, 1u);
    EXPECT_EQ(s.actor_cutscene_camera_fractional_samples, 1u);
    EXPECT_EQ(s.actor_cutscene_camera_curve_samples, 1u);
    EXPECT_EQ(s.actor_cutscene_camera_sample_failures, 1u);
    // Four runs in this test are declined, but only one is counted as a fallback.
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
}

TEST_F(TypedCutsceneCamera, MainCameraWritesTheSampleAndStillDeclines) {
    const auto intermediate = Step(false);
    const std::uint32_t record = kData + 0x8000;
    const std::uint32_t play = record - 0x232C;
    // This is the same word as play + 0x229C, because 0x232C - 0x90 = 0x229C. The binding
    // remembers the owner 0x77 found here, so storing 0x78 later breaks the match.
    SetWord(record - 0x90, 0x77);
    SetWord(0x51B310, 3);
    EXPECT_FALSE(Observe(record, 3));
    EXPECT_TRUE(GetTavroTypedGameplayTransientState().mainCutsceneCamera.bound);
    SetWord(kCameraObject + 0x16C, record);
    SetWord(kCameraObject + 0x174, 4);
    state.r[0] = kCameraObject;
    // The run writes 3.5 into the record and still returns false, so the title's code goes on from
    // the sampled value. That is why neither calls nor fallbacks move.
    EXPECT_FALSE(Run(0x200118, &intermediate));
    EXPECT_EQ(std::bit_cast<float>(Word(record + 0xD0)), 3.5f);

    SetWord(play + 0x229C, 0x78);  // another owner: the binding is dropped
    // Cleared so that a sample written after the owner changed would show.
    SetWord(record + 0xD0, 0);
    EXPECT_FALSE(Run(0x200118, &intermediate));
    EXPECT_EQ(Word(record + 0xD0), 0u);
    EXPECT_FALSE(GetTavroTypedGameplayTransientState().mainCutsceneCamera.bound);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.cutscene_camera_binding_observations, 1u);
    EXPECT_EQ(s.cutscene_camera_fractional_samples, 1u);
    EXPECT_EQ(s.cutscene_camera_curve_samples, 1u);
    EXPECT_EQ(s.cutscene_camera_sample_failures, 1u);
    EXPECT_EQ(s.calls, 0u);
    EXPECT_EQ(s.retained_aot_fallbacks, 0u);
}

}  // namespace
}  // namespace TavroNativeGame
