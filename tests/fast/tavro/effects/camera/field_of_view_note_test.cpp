/*
 * Checks the sentence that tells the user why the field of view setting has no visible effect.
 * Each table row gives a multiplier, an optional camera state and an optional drawn projection.
 * The note is empty when the multiplier is 1 or the drawn scales match the camera's; otherwise it
 * names the cause.
 */
#include "fast/tavro/effects/camera/field_of_view_note.h"

#include <gtest/gtest.h>

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaPerspectiveCameraState;

// A camera routine's projection with these x and y scales.
PicaPerspectiveCameraState Built(float x, float y) {
    PicaPerspectiveCameraState camera;
    camera.projection[0] = x;
    // Built(1.0f, 1.5f) stores -1.5 here and must still match a drawn scale of 1.5.
    camera.projection[5] = -y;  // the sign of a flipped axis is no difference
    return camera;
}

TEST(FieldOfViewNote, SaysWhyTheSettingChangesNothingInView) {
    const std::string noPerspective = "Nothing in view is drawn in perspective: Global scene FOV has no scene to widen.";
    const std::string noCamera =
        "The title has not called its camera routine, whose frustum Global scene FOV widens: nothing in view changes.";
    const std::string ownProjection =
        "The scene in view is drawn with a projection of its own, not the one the title's camera routine builds from "
        "the frustum Global scene FOV widens: nothing in view changes.";
    struct Case {
        const char* name;
        float multiplier;
        // An empty camera means that the title has not called its routine; an empty `drawn` means
        // that nothing in view uses perspective.
        std::optional<PicaPerspectiveCameraState> camera;
        std::optional<SampleProjection> drawn;
        std::string note;
    };
    // The camera state holds the scales after widening. With multiplier 1.5, drawn scales of 1.5
    // and 2.25 are therefore the unwidened 1.0 and 1.5, so they count as another projection. A
    // difference of 0.001 is rounding. A camera whose scales are zero is present but matches
    // nothing.
    const Case cases[] = {
        {"off", 1.0f, std::nullopt, std::nullopt, ""},
        {"off over its own projection", 1.0f, Built(1.0f, 1.5f), SampleProjection{1.5f, 2.25f}, ""},
        {"no perspective draw", 1.5f, Built(1.0f, 1.5f), std::nullopt, noPerspective},
        {"no camera call", 1.5f, std::nullopt, SampleProjection{1.0f, 1.5f}, noCamera},
        {"drawn with the widened projection", 1.5f, Built(1.0f, 1.5f), SampleProjection{1.0f, 1.5f}, ""},
        {"within rounding", 1.01f, Built(1.0f, 1.5f), SampleProjection{1.001f, 1.499f}, ""},
        {"drawn with the projection before widening", 1.5f, Built(1.0f, 1.5f), SampleProjection{1.5f, 2.25f},
         ownProjection},
        {"only the height differs", 1.5f, Built(1.0f, 1.5f), SampleProjection{1.0f, 2.25f}, ownProjection},
        {"a camera without a projection", 1.5f, Built(0.0f, 0.0f), SampleProjection{1.0f, 1.5f}, ownProjection},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldOfViewNote(c.multiplier, c.camera, c.drawn), c.note) << c.name;
    }
}

}  // namespace
}  // namespace Fast::Tavro
