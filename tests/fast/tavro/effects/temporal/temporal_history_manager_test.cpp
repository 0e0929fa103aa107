/*
 * Feeds the temporal history manager sequences of per-view inputs and checks which previous camera
 * and jitter it hands back, and why it drops history. Prepare compares an input with the record
 * for its key and then records it, so a test usually primes the manager with frame 1 and judges
 * the state returned for frame 2. The tests also cover repeated pictures, a second call within one
 * frame, separate keys, and forgetting through Reset and Invalidate.
 */
#include "fast/tavro/effects/temporal/temporal_history_manager.h"

#include <gtest/gtest.h>

#include "shaders/camera_fixture.h"

namespace Fast::Tavro {
namespace {

// Inputs for different frame numbers are otherwise identical, so two in a row keep the history
// unless a test changes something.
TemporalViewInput BaseInput(std::uint64_t frame) {
    const effects_test::Camera camera = effects_test::MakeCamera({0.0f, 10.0f, 50.0f}, {0.0f, 0.0f, -100.0f});
    TemporalViewInput input;
    input.key = {0x54415652524f5453ull, 7, 9};
    input.frame = frame;
    input.sample_source = 42;
    input.width = 400;
    input.height = 240;
    input.projection = camera.projection;
    input.world_to_clip = camera.world_to_clip;
    input.eye = camera.eye;
    input.target = camera.target;
    input.jitter_uv = {0.001f, -0.002f};
    return input;
}

TEST(TemporalHistoryManager, FirstFrameHasNoHistoryAndTheNextReprojectsFromIt) {
    TemporalHistoryManager manager;
    const TemporalViewInput first = BaseInput(1);
    const TemporalViewState a = manager.Prepare(first);
    EXPECT_EQ(a.reset_reason, TemporalResetReason::NoHistory);
    EXPECT_FALSE(a.history_valid);
    EXPECT_TRUE(a.history_reset);
    // With nothing recorded, the previous camera and jitter fall back to the current ones, so
    // reprojection with this state describes a view that has not moved.
    EXPECT_EQ(a.previous_world_to_clip, first.world_to_clip);
    EXPECT_EQ(a.previous_jitter_uv, first.jitter_uv);
    // The inverse of the current matrix is supplied even when there is no history.
    EXPECT_NE(a.inverse_current_world_to_clip, (std::array<float, 16>{}));

    TemporalViewInput second = BaseInput(2);
    // Only the matrix moves; eye, target and projection stay as they were, so this is ordinary
    // motion and not a reason to reset.
    second.world_to_clip[12] += 0.01f;
    second.jitter_uv = {-0.003f, 0.004f};
    const TemporalViewState b = manager.Prepare(second);
    EXPECT_EQ(b.reset_reason, TemporalResetReason::None);
    EXPECT_TRUE(b.history_valid);
    EXPECT_FALSE(b.history_reset);
    EXPECT_EQ(b.current_world_to_clip, second.world_to_clip);
    EXPECT_EQ(b.previous_world_to_clip, first.world_to_clip);
    EXPECT_EQ(b.current_jitter_uv, second.jitter_uv);
    EXPECT_EQ(b.previous_jitter_uv, first.jitter_uv);
}

TEST(TemporalHistoryManager, ResetReasonsAndTheirStrictBoundaries) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(TemporalViewInput&);
        TemporalResetReason expected;
    };
    // The first entries change one thing each and show that a difference equal to the limit is
    // still accepted: 300 passes, 301 is a cut. The last four change two things at once and fix
    // the order in which reasons win: singular view, source, extent, projection, camera cut. The
    // projection entries assign element 4, so they are differences of 1e-4 and 2e-4 only while the
    // base value there is zero.
    const Case cases[] = {
        {"same camera", [](TemporalViewInput&) {}, TemporalResetReason::None},
        {"sample source", [](TemporalViewInput& in) { in.sample_source = 43; }, TemporalResetReason::SourceChanged},
        {"width", [](TemporalViewInput& in) { in.width = 401; }, TemporalResetReason::ExtentChanged},
        {"height", [](TemporalViewInput& in) { in.height = 120; }, TemporalResetReason::ExtentChanged},
        {"projection by exactly 1e-4", [](TemporalViewInput& in) { in.projection[4] = 1e-4f; },
         TemporalResetReason::None},
        {"projection by 2e-4", [](TemporalViewInput& in) { in.projection[4] = 2e-4f; },
         TemporalResetReason::ProjectionChanged},
        {"eye by exactly 300", [](TemporalViewInput& in) { in.eye[0] += 300.0f; }, TemporalResetReason::None},
        {"eye by 301", [](TemporalViewInput& in) { in.eye[1] += 301.0f; }, TemporalResetReason::CameraCut},
        {"target by exactly 300", [](TemporalViewInput& in) { in.target[2] -= 300.0f; }, TemporalResetReason::None},
        {"target by 301", [](TemporalViewInput& in) { in.target[2] += 301.0f; }, TemporalResetReason::CameraCut},
        {"source before extent",
         [](TemporalViewInput& in) {
             in.sample_source = 0;
             in.width = 1;
         },
         TemporalResetReason::SourceChanged},
        {"extent before projection",
         [](TemporalViewInput& in) {
             in.height = 1;
             in.projection[0] = 9.0f;
         },
         TemporalResetReason::ExtentChanged},
        {"projection before camera cut",
         [](TemporalViewInput& in) {
             in.projection[0] = 9.0f;
             in.eye[0] = 5000.0f;
         },
         TemporalResetReason::ProjectionChanged},
        {"singular view before everything",
         [](TemporalViewInput& in) {
             in.sample_source = 0;
             // An all-zero matrix has no inverse.
             in.world_to_clip = {};
         },
         TemporalResetReason::SingularView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case keeps the record of one case from affecting the next.
        TemporalHistoryManager manager;
        const TemporalViewInput first = BaseInput(1);
        manager.Prepare(first);
        TemporalViewInput second = BaseInput(2);
        c.change(second);
        const TemporalViewState state = manager.Prepare(second);
        EXPECT_EQ(state.reset_reason, c.expected);
        EXPECT_EQ(state.history_valid, c.expected == TemporalResetReason::None);
        EXPECT_EQ(state.history_reset, c.expected != TemporalResetReason::None);
        // After a reset the previous matrix and jitter are those of the second input itself, even
        // when that matrix is the singular one; the first input must not show through.
        EXPECT_EQ(state.previous_world_to_clip,
                  c.expected == TemporalResetReason::None ? first.world_to_clip : second.world_to_clip);
        EXPECT_EQ(state.previous_jitter_uv, c.expected == TemporalResetReason::None ? first.jitter_uv : second.jitter_uv);
    }
}

// A host frame between two guest frames has no sample of its own and a jitter meant for the next
// drawing: it shows the recorded picture, so it takes that picture's sample and jitter and the history
// runs on through it into the next drawn frame. Anything else it changes still resets.
TEST(TemporalHistoryManager, ARepeatedPictureCarriesTheHistoryOnToTheNextDrawnFrame) {
    struct Case {
        const char* name;
        void (*change)(TemporalViewInput&);
        TemporalResetReason repeated;
        TemporalResetReason next;  // the drawn frame after it
    };
    const Case cases[] = {
        {"same camera", [](TemporalViewInput&) {}, TemporalResetReason::None, TemporalResetReason::None},
        {"projection", [](TemporalViewInput& in) { in.projection[0] = 9.0f; }, TemporalResetReason::ProjectionChanged,
         TemporalResetReason::ProjectionChanged},
        {"extent", [](TemporalViewInput& in) { in.width = 401; }, TemporalResetReason::ExtentChanged,
         TemporalResetReason::ExtentChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalHistoryManager manager;
        const TemporalViewInput drawn = BaseInput(1);
        manager.Prepare(drawn);
        TemporalViewInput repeated = BaseInput(2);
        // On a drawn frame a source other than 42 would reset the history as SourceChanged; the
        // repeated flag is what makes the manager overlook it.
        repeated.sample_source = 0;
        repeated.jitter_uv = {0.003f, 0.001f};
        repeated.picture_repeated = true;
        // Applied after the repeat is set up, so each case is a repeated picture plus one further
        // change.
        c.change(repeated);
        const TemporalViewState shown = manager.Prepare(repeated);
        EXPECT_EQ(shown.reset_reason, c.repeated);
        // The jitter of the recorded picture is expected even in the cases that reset, because the
        // picture on screen is still the one drawn with it.
        EXPECT_EQ(shown.current_jitter_uv, drawn.jitter_uv);
        EXPECT_EQ(shown.previous_jitter_uv, drawn.jitter_uv);

        TemporalViewInput next = BaseInput(3);
        // The drawn frame now uses the jitter the host frame had announced, and its source is 42
        // again, matching the first drawing.
        next.jitter_uv = repeated.jitter_uv;
        const TemporalViewState state = manager.Prepare(next);
        // The repeated frame is recorded with its changed projection or width. Returning to the
        // base values is therefore a second change, which is why those cases reset again.
        EXPECT_EQ(state.reset_reason, c.next);
        if (c.next == TemporalResetReason::None) {
            // The jitter carried over is that of the last drawn picture, not the one the repeated
            // input brought along.
            EXPECT_EQ(state.previous_jitter_uv, drawn.jitter_uv);
            EXPECT_EQ(state.current_jitter_uv, next.jitter_uv);
        }
    }

    // Without a record there is nothing to repeat.
    TemporalHistoryManager manager;
    // The flag alone does not create history: on a first frame the ordinary reason is still given.
    TemporalViewInput first = BaseInput(1);
    first.picture_repeated = true;
    EXPECT_EQ(manager.Prepare(first).reset_reason, TemporalResetReason::NoHistory);
}

TEST(TemporalHistoryManager, ZeroWorldToClipIsSingularEvenWithoutRecord) {
    TemporalHistoryManager manager;
    TemporalViewInput input = BaseInput(1);
    input.world_to_clip = {};
    const TemporalViewState state = manager.Prepare(input);
    // The check for a usable matrix comes before the lookup of a record; otherwise this first
    // frame would report NoHistory.
    EXPECT_EQ(state.reset_reason, TemporalResetReason::SingularView);
    EXPECT_FALSE(state.history_valid);
    EXPECT_EQ(state.inverse_current_world_to_clip, (std::array<float, 16>{}));

    // The singular frame was still recorded: a good camera next frame reprojects from it.
    const TemporalViewState next = manager.Prepare(BaseInput(2));
    EXPECT_EQ(next.reset_reason, TemporalResetReason::None);
    EXPECT_EQ(next.previous_world_to_clip, (std::array<float, 16>{}));
}

TEST(TemporalHistoryManager, SecondCallInOneFrameReturnsTheSameStateAndKeepsTheRecord) {
    TemporalHistoryManager manager;
    manager.Prepare(BaseInput(1));
    const TemporalViewState first = manager.Prepare(BaseInput(2));

    TemporalViewInput changed = BaseInput(2);
    // Either change would be visible if this input were evaluated: a source of 99 would reset the
    // history, and the matrix would appear in the state.
    changed.sample_source = 99;
    changed.world_to_clip[0] = 3.0f;
    // Same key and same frame number, so the state already worked out for the frame is returned
    // and the input is ignored. Several callers within a frame thus see one consistent state.
    const TemporalViewState again = manager.Prepare(changed);
    EXPECT_EQ(again, first);

    // Frame 3 compares against frame 2's first input, not the ignored second one.
    const TemporalViewState third = manager.Prepare(BaseInput(3));
    // Had the ignored input replaced the record, its source of 99 would differ from 42 here and
    // the reason would be SourceChanged.
    EXPECT_EQ(third.reset_reason, TemporalResetReason::None);
    EXPECT_EQ(third.previous_world_to_clip, BaseInput(2).world_to_clip);
}

TEST(TemporalHistoryManager, ResetStartsANewEpochAndInvalidateForgetsOneView) {
    TemporalHistoryManager manager;
    EXPECT_EQ(manager.Epoch(), 0u);
    manager.Reset();
    EXPECT_EQ(manager.Epoch(), 1u);

    TemporalViewInput other = BaseInput(1);
    // The two keys differ in a single word, so this also shows that Invalidate matches the whole
    // key.
    other.key.target_word_b = 10;
    manager.Prepare(BaseInput(1));
    manager.Prepare(other);
    manager.Invalidate(BaseInput(1).key);
    EXPECT_EQ(manager.Prepare(BaseInput(2)).reset_reason, TemporalResetReason::NoHistory);
    other.frame = 2;
    // The other view keeps its record from frame 1 although its neighbour was forgotten.
    EXPECT_EQ(manager.Prepare(other).reset_reason, TemporalResetReason::None);

    // Reset drops the records of all views and raises the epoch. Invalidate left the epoch alone,
    // so this second Reset brings it to 2.
    manager.Reset();
    other.frame = 3;
    const TemporalViewState after = manager.Prepare(other);
    EXPECT_EQ(after.reset_reason, TemporalResetReason::NoHistory);
    EXPECT_EQ(after.epoch, 2u);
}

TEST(TemporalHistoryManager, KeysDifferingInAnyWordAreSeparateViews) {
    TemporalHistoryManager manager;
    manager.Prepare(BaseInput(1));
    for (int field = 0; field < 3; ++field) {
        TemporalViewInput input = BaseInput(2);
        if (field == 0) {
            // Flipping the lowest bit is the smallest change to a word. The frame number is 2 each
            // time, so a key wrongly matched to the first view would find its record and report
            // None.
            input.key.target_namespace ^= 1;
        } else if (field == 1) {
            input.key.target_word_a ^= 1;
        } else {
            input.key.target_word_b ^= 1;
        }
        EXPECT_EQ(manager.Prepare(input).reset_reason, TemporalResetReason::NoHistory) << field;
    }
    // Swapping two words must change the hash, which rules out a mix that ignores their order,
    // such as a plain sum or exclusive or.
    EXPECT_NE(TemporalHistoryManager::KeyHash({1, 2, 3}), TemporalHistoryManager::KeyHash({1, 3, 2}));
}

TEST(TemporalViewState, DefaultHasNoHistory) {
    // A state that never came from Prepare has to read as a reset, so that code using it does not
    // blend in a history that does not exist.
    const TemporalViewState state;
    EXPECT_FALSE(state.history_valid);
    EXPECT_TRUE(state.history_reset);
    EXPECT_EQ(state.reset_reason, TemporalResetReason::NoHistory);
    EXPECT_EQ(state.epoch, 0u);
}

}  // namespace
}  // namespace Fast::Tavro
