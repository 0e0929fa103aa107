/*
 * Drives a scene view through publications against a scene frame and checks what it then reports:
 * whether it is active, its generation, and whether the previous camera and view family can serve
 * as history. The sequence tests share one frame and one view across their table rows, so an
 * expectation depends on the rows before it. Further tests fix the rules for a valid view family
 * and for equal cameras, which decide whether a publication is refused or counts as a change. The
 * rest check that shared views and draw descriptions point into the frame's own data and give
 * nothing when their input does not fit.
 */
#include "fast/backends/vulkan_pica/native_scene_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scene_view_test_support.h"

namespace {

using namespace scene_view_test;
using Fast::Tavro::NativeSceneView;
using Camera = std::optional<PicaPerspectiveCameraState>;

constexpr std::uint64_t kInactive = 0;  // the scene frame is reset

// The scene frame records `recording` (kInactive: reset), then the view publishes `publish`.
struct Step {
    const char* name;
    std::uint64_t recording;
    std::uint64_t publish;
    Camera camera;
    // Doubles as the expected Active() after the step, since a refused publication leaves the view
    // with nothing.
    bool result;
    // The expected total after the step, not an increment; a step that changes nothing repeats the
    // value before it.
    std::uint64_t generation;
    // In the rows below this needs a current and a previous camera that both have their view
    // known. The family history does without the second condition, so the two differ on the "not
    // known" rows.
    bool cameraHistory;
    bool familyHistory;
};

// Starts the frame anew only when the id differs, so steps that repeat an id publish against the
// same running recording.
void Record(PicaSceneFrame& frame, std::uint64_t recording) {
    if (recording == kInactive) {
        frame.Reset();
    } else if (!frame.Active() || frame.FrameId() != recording) {
        frame.BeginFrame(1, recording);
    }
}

TEST(NativeSceneView, PublicationSequence) {
    const auto known = KnownCamera();
    // An accepted change raises the generation by one, even within one frame id. Withdrawing
    // something held also adds one, 13 to 14 on the reset, while a refusal with nothing held adds
    // none. Equal nonzero revisions count as no change although the camera moved, so that row
    // stays at 8. A NaN differs from itself, so with revision 0 each repeat is a change: 11, 12,
    // 13.
    const std::vector<Step> steps = {
        {"frame id 0 on a never-published view", 900, 0, known, false, 0, false, false},
        {"a frame id the scene frame does not record", 900, 901, known, false, 0, false, false},
        {"first acceptable publication", 900, 900, known, true, 1, false, false},
        {"identical republication", 900, 900, known, true, 1, false, false},
        {"new frame id, same camera", 901, 901, known, true, 2, true, true},
        {"the camera moves in the frame", 901, 901, Moved(known), true, 3, true, true},
        {"the view is not known", 901, 901, Unknown(known), true, 4, false, true},
        {"not known on the next frame either", 902, 902, Unknown(known), true, 5, false, true},
        {"no camera", 902, 902, std::nullopt, true, 6, false, false},
        {"no camera again", 902, 902, std::nullopt, true, 6, false, false},
        {"a camera after none", 902, 902, known, true, 7, false, false},
        {"revision 5", 902, 902, Revision(known, 5), true, 8, true, true},
        {"revision 5, other fields moved", 902, 902, Revision(Moved(known), 5), true, 8, true, true},
        {"revision 6, otherwise revision 5's camera", 902, 902, Revision(known, 6), true, 9, true, true},
        {"revision 6 with the view not known", 902, 902, Unknown(Revision(known, 6)), true, 10, false, true},
        {"revision 0 with a NaN", 902, 902, WithNaN(known), true, 11, false, true},
        {"the same NaN camera again", 902, 902, WithNaN(known), true, 12, true, true},
        {"and again", 902, 902, WithNaN(known), true, 13, true, true},
        {"the scene frame was reset", kInactive, 902, known, false, 14, false, false},
        {"nothing held: withdrawing again keeps the generation", kInactive, 0, known, false, 14, false, false},
        {"published again after the withdrawal", 903, 903, known, true, 15, false, false},
        {"a frame the view is not publishing: withdraw", 904, 903, known, false, 16, false, false},
    };
    PicaSceneFrame frame;
    NativeSceneView view;
    EXPECT_EQ(view.Generation(), 0u);
    for (const Step& step : steps) {
        Record(frame, step.recording);
        EXPECT_EQ(view.Publish(step.publish, frame, step.camera), step.result) << step.name;
        EXPECT_EQ(view.Generation(), step.generation) << step.name;
        EXPECT_EQ(view.CameraHistoryAvailable(), step.cameraHistory) << step.name;
        EXPECT_EQ(view.ViewFamilyHistoryAvailable(), step.familyHistory) << step.name;
        EXPECT_EQ(view.Active(), step.result) << step.name;
        EXPECT_EQ(view.FrameId(), step.result ? step.publish : 0u) << step.name;
        EXPECT_EQ(view.PicaFrame(), step.result ? &frame : nullptr) << step.name;
        // A publication without a camera is accepted and active but has neither perspective nor
        // family, so both are compared with the step's camera and not with the result.
        if (step.result) {
            ASSERT_EQ(view.CurrentPerspective().has_value(), step.camera.has_value()) << step.name;
            ASSERT_EQ(view.CurrentViewFamily().has_value(), step.camera.has_value()) << step.name;
        } else {
            EXPECT_FALSE(view.CurrentPerspective() || view.PreviousPerspective() || view.CurrentViewFamily() ||
                         view.PreviousViewFamily())
                << step.name;
        }
    }
}

TEST(NativeSceneView, UnchangedRepublicationKeepsThePreviousCamera) {
    PicaSceneFrame frame;
    frame.BeginFrame(1, 900);
    NativeSceneView view;
    ASSERT_TRUE(view.Publish(900, frame, KnownCamera()));
    ASSERT_TRUE(view.Publish(900, frame, Moved(KnownCamera())));
    // The republished camera equals the current one, so nothing may shift. If it did, the moved
    // camera would also become the previous one on the first pass, and the motion between the two
    // would be lost.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(view.Publish(900, frame, Moved(KnownCamera())));
        EXPECT_EQ(view.Generation(), 2u);
        ASSERT_TRUE(view.PreviousPerspective());
        EXPECT_EQ(view.PreviousPerspective()->eye, KnownCamera().eye);
        EXPECT_EQ(view.CurrentPerspective()->eye, Moved(KnownCamera()).eye);
    }
    // The single-view family the camera publishes.
    const PicaViewFamily& family = *view.CurrentViewFamily();
    // Publish was given a bare camera and the view built this family around it. The second slot
    // stays unused, with view id 0.
    EXPECT_EQ(family.family_kind, 1u);
    EXPECT_EQ(family.family_id, 1u);
    EXPECT_EQ(family.view_count, 1u);
    EXPECT_EQ(family.views[0].view_id, 1u);
    EXPECT_EQ(family.views[0].eye, PicaViewEye::Single);
    EXPECT_EQ(family.views[1].view_id, 0u);

    // Another scene frame object recording the same id is a change.
    PicaSceneFrame other;
    other.BeginFrame(1, 900);
    ASSERT_TRUE(view.Publish(900, other, KnownCamera()));
    EXPECT_EQ(view.Generation(), 3u);

    // A caller may hand the view its own previous camera back.
    ASSERT_TRUE(view.PublishResolved(900, other, view.PreviousPerspective(), view.PreviousViewFamily()));
    // The arguments came from the previous slots, which the same call refills from the current
    // ones, so the camera handed back must be taken before that happens. The outcome is a swap:
    // the moved camera becomes current and the known one previous.
    EXPECT_EQ(view.Generation(), 4u);
    EXPECT_EQ(view.CurrentPerspective()->eye, Moved(KnownCamera()).eye);
    EXPECT_EQ(view.CurrentViewFamily()->views[0].camera.eye, Moved(KnownCamera()).eye);
    EXPECT_EQ(view.PreviousPerspective()->eye, KnownCamera().eye);
}

// The kind and the revisions are constant, so calls with equal arguments build equal views; the
// unchanged row of the sequence test relies on that.
PicaView View(std::uint64_t id, PicaViewEye eye, PicaPerspectiveCameraState camera) {
    return {.view_kind = 1, .view_id = id, .primary_revision = 3, .secondary_revision = 4, .eye = eye,
            .camera = camera};
}

// Valid with the default ids: the eyes are in the order First, Second. The two cameras differ, so
// publishing the wrong view's camera would show.
PicaViewFamily Pair(std::uint64_t familyId = 10, std::uint64_t first = 1, std::uint64_t second = 2) {
    PicaViewFamily family;
    family.family_kind = 1;
    family.family_id = familyId;
    family.view_count = 2;
    family.views = {View(first, PicaViewEye::First, KnownCamera()),
                    View(second, PicaViewEye::Second, Moved(KnownCamera(), 0.06f))};
    return family;
}

PicaViewFamily Single(std::uint64_t familyId, std::uint64_t id = 1, PicaViewEye eye = PicaViewEye::Single) {
    PicaViewFamily family;
    family.family_kind = 1;
    family.family_id = familyId;
    family.view_count = 1;
    family.views[0] = View(id, eye, KnownCamera());
    return family;
}

// Takes the family by value and returns the changed copy, so a table row can spoil one field of a
// valid family without affecting other rows.
template <class Change>
PicaViewFamily With(PicaViewFamily family, Change change) {
    change(family);
    return family;
}

// The failing rows each change one thing in a family that passes, so a wrong answer points to its
// rule. Together they ask for kind 1, nonzero family and view ids, different ids but the same kind
// for two views, and eyes that are Single for one view or First then Second for two.
TEST(PicaViewFamily, ValidityRules) {
    const struct {
        const char* name;
        PicaViewFamily family;
        bool valid;
    } cases[] = {
        {"two views", Pair(), true},
        {"one view", Single(10), true},
        {"equal view ids", Pair(10, 1, 1), false},
        {"eyes swapped", With(Pair(), [](auto& f) { std::swap(f.views[0].eye, f.views[1].eye); }), false},
        {"two views, both Single", With(Pair(), [](auto& f) { f.views[0].eye = f.views[1].eye = PicaViewEye::Single; }),
         false},
        {"one view with eye First", Single(10, 1, PicaViewEye::First), false},
        {"family kind 2", With(Pair(), [](auto& f) { f.family_kind = 2; }), false},
        {"family id 0", Pair(0), false},
        {"no views", With(Single(10), [](auto& f) { f.view_count = 0; }), false},
        {"three views", With(Pair(), [](auto& f) { f.view_count = 3; }), false},
        {"second view of another kind", With(Pair(), [](auto& f) { f.views[1].view_kind = 2; }), false},
        {"first view id 0", Pair(10, 0, 2), false},
        {"second view id 0", Pair(10, 1, 0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.family.Valid(), c.valid) << c.name;
}

// History holds when the family id, the view count and the view ids match the previous
// publication; a changed revision raises the generation but keeps history. The step to family 11
// at frame 902 therefore loses it, and the repeat at 903 regains it. A refused family clears what
// was held, so the valid one after it starts without history.
TEST(NativeSceneView, ViewFamilySequence) {
    const struct {
        const char* name;
        std::uint64_t recording;
        PicaViewFamily family;
        bool result;
        std::uint64_t generation;
        bool familyHistory;
    } steps[] = {
        {"two views", 900, Pair(), true, 1, false},
        {"the same two views", 900, Pair(), true, 1, false},
        {"equal view ids withdraw", 900, Pair(10, 1, 1), false, 2, false},
        {"eyes not First then Second, nothing held", 900,
         With(Pair(), [](auto& f) { std::swap(f.views[0].eye, f.views[1].eye); }), false, 2, false},
        {"two views again", 900, Pair(), true, 3, false},
        {"next frame, same family", 901, Pair(), true, 4, true},
        {"a view's revision moves", 901, With(Pair(), [](auto& f) { f.views[1].secondary_revision = 9; }), true, 5,
         true},
        {"family id changes", 902, Pair(11), true, 6, false},
        {"family id kept", 903, Pair(11), true, 7, true},
        {"view count changes", 904, Single(11), true, 8, false},
        {"one view kept", 905, Single(11), true, 9, true},
        {"view id changes", 906, Single(11, 2), true, 10, false},
    };
    PicaSceneFrame frame;
    NativeSceneView view;
    for (const auto& step : steps) {
        Record(frame, step.recording);
        // The published id equals the recorded one in each step, so a refusal here comes from the
        // family and not from a frame mismatch.
        EXPECT_EQ(view.PublishViewFamily(step.recording, frame, step.family), step.result) << step.name;
        EXPECT_EQ(view.Generation(), step.generation) << step.name;
        EXPECT_EQ(view.ViewFamilyHistoryAvailable(), step.familyHistory) << step.name;
        EXPECT_EQ(view.SharedSemanticView().ViewFamilyHistoryAvailable(), step.familyHistory) << step.name;
        if (step.result) {
            // The first view's camera is the published camera.
            ASSERT_TRUE(view.CurrentPerspective()) << step.name;
            EXPECT_TRUE(SamePerspectiveState(*view.CurrentPerspective(), step.family.views[0].camera)) << step.name;
        }
    }
}

// The generation follows the transitions: 1 for the camera alone, 2 when the invalid family
// withdraws it despite a usable camera, 3 for the family alone, 4 for the first Reset. The second
// Reset finds nothing held and adds nothing.
TEST(NativeSceneView, ResolvedPublicationRefusesAnInvalidFamilyWithAnyCamera) {
    PicaSceneFrame frame;
    frame.BeginFrame(1, 900);
    NativeSceneView view;
    ASSERT_TRUE(view.PublishResolved(900, frame, KnownCamera(), std::nullopt));
    EXPECT_FALSE(view.CurrentViewFamily());
    EXPECT_FALSE(view.PublishResolved(900, frame, KnownCamera(), Pair(10, 1, 1)));
    EXPECT_FALSE(view.Active());
    EXPECT_EQ(view.Generation(), 2u);
    ASSERT_TRUE(view.PublishResolved(900, frame, std::nullopt, Pair()));
    // Unlike PublishViewFamily, this call takes the camera as passed and does not fill it in from
    // the family's first view.
    EXPECT_FALSE(view.CurrentPerspective());
    view.Reset();
    EXPECT_EQ(view.Generation(), 4u);
    view.Reset();
    EXPECT_EQ(view.Generation(), 4u);
}

TEST(SamePerspectiveState, RevisionsDecideElseEveryFieldButTheProjection) {
    const auto a = KnownCamera();
    const auto change = [&](auto mutate) {
        auto b = a;
        mutate(b);
        return b;
    };
    using C = PicaPerspectiveCameraState;
    // When both revisions are nonzero they decide, and equal ones need just the same view-known
    // state, so even NaNs pass. A zero against a nonzero revision is a difference. With both zero
    // the fields are compared as float values: -0.0 equals 0.0, NaN does not equal itself, and the
    // projection is left out.
    const struct {
        const char* name;
        C x;
        C y;
        bool same;
    } cases[] = {
        {"identical", a, a, true},
        {"projection only", a, change([](C& c) { c.projection[5] = 9.0f; }), true},
        {"signed zero", a, change([](C& c) { c.target[0] = -0.0f; }), true},
        {"title word a", a, change([](C& c) { c.source_block += 4; }), false},
        {"title word b", a, change([](C& c) { c.source_return += 4; }), false},
        {"far", a, change([](C& c) { c.far = 999.0f; }), false},
        {"target", a, change([](C& c) { c.target[2] = 1.0f; }), false},
        {"world to clip", a, change([](C& c) { c.world_to_clip[15] = 2.0f; }), false},
        {"view known", a, Unknown(a), false},
        {"NaN on both sides", WithNaN(a), WithNaN(a), false},
        {"NaN in the left extent", change([](C& c) { c.left = std::nanf(""); }),
         change([](C& c) { c.left = std::nanf(""); }), false},
        {"equal revisions, other fields differ", Revision(a, 5), Revision(Moved(a), 5), true},
        {"equal revisions with NaNs", Revision(WithNaN(a), 5), Revision(WithNaN(a), 5), true},
        {"equal revisions, view known differs", Revision(a, 5), Revision(Unknown(a), 5), false},
        {"different revisions, all else equal", Revision(a, 5), Revision(a, 6), false},
        {"one revision 0", a, Revision(a, 5), false},
    };
    for (const auto& c : cases) {
        // Both argument orders are tried, because the result must not depend on which camera comes
        // first.
        EXPECT_EQ(SamePerspectiveState(c.x, c.y), c.same) << c.name;
        EXPECT_EQ(SamePerspectiveState(c.y, c.x), c.same) << c.name;
    }
}

TEST(NativeSceneView, QueriesWhileNotActiveAnswerNothing) {
    PicaSceneFrame frame;
    frame.BeginFrame(1, 900);
    // The frame gets draws and a sample before the first check, so the empty answers come from the
    // inactive view and not from an empty frame.
    ASSERT_TRUE(RecordDraws(frame, 2));
    ASSERT_TRUE(frame.SetTemporalSample(AvailableSample()));
    NativeSceneView view;

    // Run in three states: before a publication, with the frame on another id, and after a frame
    // reset. TemporalSample returns a reference and cannot answer null, so it needs a neutral
    // default with one subframe and alpha 1.
    const auto checkInactive = [&](const char* when) {
        EXPECT_FALSE(view.Active()) << when;
        EXPECT_EQ(view.FrameId(), 0u) << when;
        EXPECT_EQ(view.PicaFrame(), nullptr) << when;
        EXPECT_TRUE(view.Draws().empty()) << when;
        const PicaFrameTemporalSample& sample = view.TemporalSample();
        EXPECT_EQ(sample.version, 0u) << when;
        EXPECT_EQ(sample.subframes, 1u) << when;
        EXPECT_EQ(sample.subframeIndex, 0u) << when;
        EXPECT_EQ(sample.alpha, 1.0f) << when;
        EXPECT_EQ(sample.currentSequence, 0u) << when;
        EXPECT_FALSE(sample.Available()) << when;
        EXPECT_FALSE(view.DescribeDraw(0)) << when;
        const PicaSemanticSceneView semantic = view.SharedSemanticView();
        EXPECT_EQ(semantic.version, 0u) << when;
        EXPECT_EQ(semantic.frame_id, 0u) << when;
        EXPECT_EQ(semantic.generation, 0u) << when;
        EXPECT_EQ(semantic.draw_stream.layout_version, 0u) << when;
        EXPECT_TRUE(semantic.draw_stream.draws.empty()) << when;
        EXPECT_EQ(semantic.temporal_sample, nullptr) << when;
        EXPECT_EQ(semantic.current_view_family, nullptr) << when;
        EXPECT_EQ(semantic.previous_view_family, nullptr) << when;
        EXPECT_FALSE(semantic.WellFormed()) << when;
        EXPECT_FALSE(semantic.Available()) << when;
        EXPECT_FALSE(semantic.TemporalSampleAvailable()) << when;
        EXPECT_FALSE(semantic.CurrentViewFamilyAvailable()) << when;
        EXPECT_FALSE(semantic.ViewFamilyHistoryAvailable()) << when;
        EXPECT_TRUE(semantic.Draws().empty()) << when;
        EXPECT_FALSE(semantic.DescribeDraw(0)) << when;
    };
    checkInactive("never published");

    ASSERT_TRUE(view.Publish(900, frame, KnownCamera()));
    // The shared view is borrowed: its draws and sample are the frame's own objects and its family
    // is the one stored in the view, as the address checks below show. It is meaningful only while
    // both stay as they are.
    const PicaSemanticSceneView semantic = view.SharedSemanticView();
    EXPECT_EQ(semantic.version, 1u);
    EXPECT_EQ(semantic.frame_id, 900u);
    EXPECT_EQ(semantic.generation, 1u);
    EXPECT_TRUE(semantic.Available());
    EXPECT_EQ(semantic.Draws().size(), 2u);
    EXPECT_EQ(semantic.Draws().data(), frame.Draws().data());
    EXPECT_EQ(semantic.temporal_sample, &frame.TemporalSample());
    EXPECT_TRUE(semantic.TemporalSampleAvailable());
    EXPECT_EQ(semantic.current_view_family, &*view.CurrentViewFamily());
    EXPECT_TRUE(semantic.CurrentViewFamilyAvailable());
    EXPECT_EQ(semantic.previous_view_family, nullptr);
    EXPECT_FALSE(semantic.ViewFamilyHistoryAvailable());
    EXPECT_EQ(&view.TemporalSample(), &frame.TemporalSample());
    EXPECT_EQ(view.Draws().size(), 2u);

    // The frame moves on without the view: every query sees it.
    frame.BeginFrame(1, 901);
    // The view was not called in between, so being active has to be worked out from the frame's
    // current id at the time of the query, not from a stored flag. That is also why returning to
    // id 900 revives the old publication.
    checkInactive("the scene frame records another frame");
    frame.BeginFrame(1, 900);
    EXPECT_TRUE(view.Active());
    frame.Reset();
    checkInactive("the scene frame was reset");
}

TEST(NativeSceneView, AnUnavailableFrameSampleIsNotHandedOut) {
    PicaSceneFrame frame;
    frame.BeginFrame(1, 900);
    NativeSceneView view;
    ASSERT_TRUE(view.Publish(900, frame, std::nullopt));
    // No sample was set on this frame and no camera was published, yet the semantic view as a
    // whole is available; a consumer has to ask for the sample and the family separately.
    const PicaSemanticSceneView semantic = view.SharedSemanticView();
    EXPECT_TRUE(semantic.Available());
    EXPECT_EQ(semantic.temporal_sample, nullptr);
    EXPECT_FALSE(semantic.TemporalSampleAvailable());
    EXPECT_FALSE(semantic.CurrentViewFamilyAvailable());
}

TEST(PicaSemanticSceneView, BindingSlicesMustLieInsideTheStream) {
    const std::vector<PicaSceneVertexBufferBinding> bindings(2);
    // The stream holds two bindings, so a slice fits when first is at most 2 and count at most 2 -
    // first. An empty slice may start at the end, 2, but not beyond it. In the last two rows the
    // 32-bit sum first + count wraps to 0, so a check on the sum alone would let them through.
    const struct {
        std::uint32_t first;
        std::uint32_t count;
        bool inside;
    } cases[] = {
        {0, 0, true},  {0, 2, true},          {1, 1, true},          {2, 0, true},
        {3, 0, false}, {1, 2, false},         {0, 3, false},         {0xFFFFFFFFu, 1, false},
        {1, 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        std::vector<PicaResolvedDrawRecord> records(2);
        // The slice under test goes into the second record alone. A bad one makes the whole stream
        // unavailable, but the view stays well formed and the first record can still be described.
        records[1].vertex_binding_first = c.first;
        records[1].vertex_binding_count = c.count;
        PicaSemanticSceneView view;
        view.version = 1;
        view.frame_id = 5;
        view.generation = 1;
        view.draw_stream = {.layout_version = 9, .frame_id = 5, .draws = records, .vertex_bindings = bindings};
        const std::string what = std::to_string(c.first) + "+" + std::to_string(c.count);
        EXPECT_TRUE(view.WellFormed()) << what;
        EXPECT_EQ(view.Available(), c.inside) << what;
        EXPECT_EQ(PicaDrawStreamBindingsConsistent(view.draw_stream), c.inside) << what;
        EXPECT_TRUE(view.DescribeDraw(0)) << what;
        EXPECT_EQ(view.DescribeDraw(1).has_value(), c.inside) << what;
        EXPECT_FALSE(view.DescribeDraw(2)) << what;
        if (c.inside) {
            EXPECT_EQ(view.DescribeDraw(1)->vertex_bindings.size(), c.count) << what;
        }
    }
}

TEST(PicaSemanticSceneView, WellFormedNeedsAPublishedStreamOfItsFrame) {
    const std::vector<PicaResolvedDrawRecord> records(1);
    PicaSemanticSceneView good;
    good.version = 1;
    good.frame_id = 5;
    good.generation = 1;
    good.draw_stream = {.layout_version = 9, .frame_id = 5, .draws = records, .vertex_bindings = {}};
    // Checked before the changes, so that a refusal below is due to the changed field.
    ASSERT_TRUE(good.WellFormed());
    ASSERT_EQ(good.Draws().size(), 1u);
    const auto broken = [&](auto mutate) {
        auto view = good;
        mutate(view);
        return view;
    };
    using V = PicaSemanticSceneView;
    // Version 2 and layout 8 are both refused, so a neighbouring number is not accepted. In
    // contrast to a bad slice, which spoils one record's description, a malformed view gives out
    // no draws and describes none.
    for (const V& view : {broken([](V& v) { v.version = 2; }), broken([](V& v) { v.frame_id = 0; }),
                          broken([](V& v) { v.generation = 0; }), broken([](V& v) { v.draw_stream.layout_version = 8; }),
                          broken([](V& v) { v.draw_stream.frame_id = 6; })}) {
        EXPECT_FALSE(view.WellFormed());
        EXPECT_FALSE(view.Available());
        EXPECT_TRUE(view.Draws().empty());
        EXPECT_FALSE(view.DescribeDraw(0));
    }
}

TEST(NativeSceneView, DescribeDrawPointsIntoTheRecord) {
    PicaSceneFrame frame;
    frame.BeginFrame(1, 900);
    ASSERT_TRUE(RecordDraws(frame, 3));
    NativeSceneView view;
    ASSERT_TRUE(view.Publish(900, frame, KnownCamera()));

    // The description points into the frame's record instead of copying it, so it is usable only
    // while the frame keeps that record in place. Index 2 is the third draw, with identity 3: the
    // two numbers are not interchangeable.
    const auto description = view.DescribeDraw(2);
    ASSERT_TRUE(description);
    const PicaResolvedDrawRecord& record = frame.Draws()[2];
    EXPECT_EQ(description->record, &record);
    EXPECT_EQ(description->draw_identity, 3u);
    EXPECT_EQ(description->raster, &record.raster);
    EXPECT_TRUE(description->raster_resolved);
    EXPECT_EQ(description->target, &record.target);
    EXPECT_EQ(description->material, &record.material);
    // Null marks a part the draw does not offer, so callers must test these pointers before
    // following them.
    EXPECT_EQ(description->world_to_view, nullptr);
    EXPECT_FALSE(description->world_to_view_present);
    EXPECT_EQ(description->previous_vertex_uniforms, nullptr);
    EXPECT_EQ(description->textures[0], nullptr);  // present in the record, but not bound
    // The bound state decides which texture pointers are set, not the presence of a texture in the
    // record; here that leaves unit 1.
    EXPECT_EQ(description->textures[1], &record.textures[1]);
    EXPECT_EQ(description->textures[2], nullptr);
    EXPECT_EQ(description->bound_unit_mask, record.bound_unit_mask);
    EXPECT_EQ(description->lookup_table, nullptr);
    EXPECT_EQ(description->vertex_bindings.size(), 1u);
    EXPECT_EQ(description->vertex_bindings.data(), frame.VertexBindings(record).data());
    EXPECT_FALSE(view.DescribeDraw(3));
}

}  // namespace
