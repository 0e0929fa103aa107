/*
 * Checks how a draw is matched with the same draw of the host frame before. PrepareSequence
 * announces the draws of a sequence, then Track takes them one by one and returns a status and,
 * for a match, the earlier entry. The harness wraps the two calls, and a table of short scenarios
 * shows which difference leads to which refusal: target, identity, epoch, frame, program, uniforms
 * or geometry. The remaining tests pin the contents of an entry, the captured vertex layout and
 * the order of history keys.
 */
#include "fast/pica/pica_temporal_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace Fast::Renderer3ds;
using Status = PicaTemporalTrackStatus;

// One draw's data; View() and Reference() point into it, so it must outlive them.
struct TestDraw {
    // Draws that share a sequence are given different ids in the tests, so an ambiguity comes from
    // the temporal identity and not from the id.
    std::uint64_t id = 1;
    std::uint32_t color_address = 0x18000000;
    PicaTemporalIdentity temporal{7, 1, 2, 0, 3};
    std::uint64_t vertex_program = 0x11;
    std::uint64_t vertex_shader = 0x22;
    // Four vertices at the stride of 12 that View() sets.
    std::vector<std::uint8_t> stream = std::vector<std::uint8_t>(48, 0x5A);
    std::vector<std::uint8_t> indices{0, 1, 2, 3};
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(1616, 0);
    float viewport_width = 400.0f;
    PicaVertexBindingView binding;
    PicaVertexAttributeView attribute{.location = 0, .binding = 0, .format = 3, .component_count = 3};

    // Takes the spans from the current members on each call. Ask for a new view after changing a
    // vector, since a resize can move its storage.
    PicaDrawView View() {
        binding = {.binding = 0, .stride = 12, .bytes = stream};
        PicaDrawView view;
        view.submission_id = id;
        view.target_namespace = 2;
        view.color_physical_address = color_address;
        view.depth_physical_address = 0x18400000;
        view.width = 240;
        view.height = 400;
        view.temporal_owner = temporal.owner;
        view.temporal_instance = temporal.instance;
        view.temporal_part = temporal.part;
        view.temporal_slot = temporal.slot;
        view.temporal_lifetime = temporal.lifetime;
        view.identity.vertex_program = vertex_program;
        view.vertex_shader_key = vertex_shader;
        view.vertex_bindings = {&binding, 1};
        view.vertex_attributes = {&attribute, 1};
        view.index_bytes = indices;
        view.indexed = true;
        view.vertex_count = 4;
        view.topology = 1;
        view.viewport_extent = {viewport_width, 240.0f, 1.0f, 0.0f};
        view.vertex_uniform_bytes = uniforms;
        return view;
    }

    // Carries target and identity but no uniforms, vertex bytes or program keys, so a test may
    // change those between Prepare and Track.
    PicaCompositionDrawReference Reference() {
        const PicaDrawView view = View();
        PicaCompositionDrawReference draw;
        draw.submission_id = view.submission_id;
        draw.target_namespace = view.target_namespace;
        draw.color_physical_address = view.color_physical_address;
        draw.depth_physical_address = view.depth_physical_address;
        draw.width = view.width;
        draw.height = view.height;
        draw.temporal_owner = temporal.owner;
        draw.temporal_instance = temporal.instance;
        draw.temporal_part = temporal.part;
        draw.temporal_slot = temporal.slot;
        draw.temporal_lifetime = temporal.lifetime;
        return draw;
    }
};

PicaFrameTemporalSample Sample(std::uint64_t epoch = 1,
                               PicaFrameTemporalSampleKind kind = PicaFrameTemporalSampleKind::Frame) {
    PicaFrameTemporalSample sample;
    sample.kind = kind;
    // Kind and flag are set together, so a Reset sample does not contradict itself.
    sample.historyReset = kind == PicaFrameTemporalSampleKind::Reset;
    sample.previousSequence = sample.currentSequence = 5;
    sample.historyEpoch = epoch;
    sample.simulationRateHz = 30;
    sample.presentationRateHz = 30;
    sample.subframes = 1;
    sample.alpha = 1.0f;
    sample.frameSeconds = 1.0f / 30.0f;
    return sample;
}

struct Harness {
    PicaTemporalHistory history;
    std::vector<PicaTemporalTrackResult> results;

    bool Prepare(std::uint64_t frame, std::vector<TestDraw*> draws, bool offscreen = false) {
        // This list lives only until Prepare returns, so the history cannot rely on it later.
        std::vector<PicaCompositionDrawReference> references;
        for (TestDraw* draw : draws) references.push_back(draw->Reference());
        return history.PrepareSequence({5, 1, references, offscreen}, frame);
    }
    // Later checks look for this default jitter in the entry of the previous frame.
    Status Track(std::uint64_t frame, TestDraw& draw, const PicaFrameTemporalSample& sample = Sample(),
                 std::array<float, 2> jitter = {0.25f, -0.25f}) {
        results.push_back(history.Track(draw.View(), frame, sample, jitter));
        return results.back().status;
    }
    // Prepares the draws as one sequence of `frame` and tracks each of them.
    std::vector<Status> Frame(std::uint64_t frame, std::vector<TestDraw*> draws,
                              const PicaFrameTemporalSample& sample = Sample()) {
        // The draws are announced together before the first is tracked. That lets both of two
        // draws with one identity be reported as ambiguous, including the one tracked first.
        Prepare(frame, draws);
        std::vector<Status> statuses;
        for (TestDraw* draw : draws) statuses.push_back(Track(frame, *draw, sample));
        return statuses;
    }
};

TEST(PicaTemporalHistory, TrackRefusesEveryMatchThatCouldBeWrong) {
    const struct {
        const char* name;
        std::function<std::vector<Status>(Harness&)> run;  // the statuses of the case's last frame
        std::vector<Status> expected;
    } cases[] = {
        {"the same draw in the next host frame",
         [](Harness& h) {
             TestDraw a;
             EXPECT_EQ(h.Frame(1, {&a}), std::vector<Status>{Status::NoPrevious});
             return h.Frame(2, {&a});
         },
         {Status::Tracked}},
        {"two draws with one target and identity, then one of them alone",
         [](Harness& h) {
             TestDraw a, b;
             b.id = 2;
             // An ambiguous draw leaves no entry behind, so a on its own finds nothing in frame 2.
             EXPECT_EQ(h.Frame(1, {&a, &b}), (std::vector<Status>{Status::AmbiguousIdentity, Status::AmbiguousIdentity}));
             return h.Frame(2, {&a});
         },
         {Status::NoPrevious}},
        {"one identity on two targets is no ambiguity",
         [](Harness& h) {
             TestDraw a, b;
             b.id = 2;
             // The colour address is part of the target, so the same identity gets two separate
             // keys.
             b.color_address = 0x18100000;
             h.Frame(1, {&a, &b});
             return h.Frame(2, {&a, &b});
         },
         {Status::Tracked, Status::Tracked}},
        {"a second sequence on a target already presented in the host frame",
         [](Harness& h) {
             TestDraw a, b;
             b.id = 2;
             h.Frame(1, {&a});
             // The target already had its sequence in frame 1. Each refusal is counted and also
             // drops the earlier announcement: a was prepared and tracked before, yet now gets
             // NotPrepared and not DuplicateDraw.
             EXPECT_FALSE(h.Prepare(1, {&b}));
             EXPECT_FALSE(h.Prepare(1, {&b}));
             EXPECT_EQ(h.history.DuplicateTargetCount(), 2u);
             return std::vector<Status>{h.Track(1, b), h.Track(1, a)};
         },
         {Status::NotPrepared, Status::NotPrepared}},
        {"sequences on different targets in one host frame",
         [](Harness& h) {
             TestDraw a, b;
             b.id = 2;
             b.color_address = 0x18100000;
             h.Frame(1, {&a});
             h.Frame(1, {&b});
             h.Prepare(2, {&a});
             const Status first = h.Track(2, a);
             // The entry b left in frame 1 has to outlast the first sequence of frame 2, so
             // starting a host frame may not discard what its later sequences still match.
             EXPECT_TRUE(h.Prepare(2, {&b}));
             return std::vector<Status>{first, h.Track(2, b)};
         },
         {Status::Tracked, Status::Tracked}},
        {"a draw tracked twice in one sequence",
         [](Harness& h) {
             TestDraw a;
             h.Frame(1, {&a});
             h.Prepare(2, {&a});
             // A braced list is evaluated from left to right, so the first status belongs to the
             // first call.
             return std::vector<Status>{h.Track(2, a), h.Track(2, a)};
         },
         {Status::Tracked, Status::DuplicateDraw}},
        {"a reset sample, then the same epoch",
         [](Harness& h) {
             TestDraw a;
             h.Frame(1, {&a});
             // The reset withholds the match but the draw is still stored, which is why frame 3
             // finds an entry one frame back.
             EXPECT_EQ(h.Frame(2, {&a}, Sample(1, PicaFrameTemporalSampleKind::Reset)),
                       std::vector<Status>{Status::HistoryReset});
             return h.Frame(3, {&a});
         },
         {Status::Tracked}},
        {"a change of history epoch",
         [](Harness& h) {
             TestDraw a;
             h.Frame(1, {&a}, Sample(3));
             // The epoch is part of the key: what was stored under 3 is not found under 4, hence
             // NoPrevious and not a status for a changed draw.
             return h.Frame(2, {&a}, Sample(4));
         },
         {Status::NoPrevious}},
        {"host frames 5 then 7",
         [](Harness& h) {
             TestDraw a;
             h.Frame(4, {&a});
             EXPECT_EQ(h.Frame(5, {&a}), std::vector<Status>{Status::Tracked});
             // Only the host frame directly before counts. Frame 7 would need an entry from 6, and
             // the one from 5 is too old.
             return h.Frame(7, {&a});
         },
         {Status::NoPrevious}},
        {"another uniform length, then other uniform contents",
         [](Harness& h) {
             TestDraw a;
             h.Frame(1, {&a});
             // The length drops from 1616 to 1600 and the match is refused, but the draw is
             // stored, so frame 3 compares 1600 with 1600. Different contents are no reason to
             // refuse.
             a.uniforms.resize(1600);
             EXPECT_EQ(h.Frame(2, {&a}), std::vector<Status>{Status::UniformsChanged});
             a.uniforms.assign(1600, 0x3F);
             return h.Frame(3, {&a});
         },
         {Status::Tracked}},
        {"no uniforms",
         [](Harness& h) {
             TestDraw a;
             // The lengths agree at zero in both frames, yet a draw without uniforms is refused.
             a.uniforms.clear();
             h.Frame(1, {&a});
             return h.Frame(2, {&a});
         },
         {Status::UniformsChanged}},
        {"zero instance, part or lifetime; owner and slot may be zero",
         [](Harness& h) {
             TestDraw a, b, c, d;
             a.temporal.instance = 0;
             b.id = 2, b.temporal.part = 0;
             c.id = 3, c.temporal.lifetime = 0;
             // Has zeros only where they are allowed, so it gets as far as the lookup and finds no
             // earlier frame.
             d.id = 4, d.temporal = {0, 1, 1, 0, 1};
             return h.Frame(1, {&a, &b, &c, &d});
         },
         {Status::MissingIdentity, Status::MissingIdentity, Status::MissingIdentity, Status::NoPrevious}},
        {"unannounced, another frame counter, another target than announced, a dependency flush",
         [](Harness& h) {
             TestDraw a, b, c;
             b.id = 2;
             c.id = 3;
             h.Prepare(1, {&a, &b});
             TestDraw stranger;
             stranger.id = 9;
             const Status unannounced = h.Track(1, stranger);
             const Status otherFrame = h.Track(2, a);
             // Moves b after it was announced, so its view no longer agrees with its reference.
             b.color_address = 0x18100000;
             const Status moved = h.Track(1, b);
             // The last argument marks the sequence as offscreen; c is then refused although it
             // was in the list.
             h.Prepare(1, {&c}, true);
             return std::vector<Status>{unannounced, otherFrame, moved, h.Track(1, c)};
         },
         {Status::NotPrepared, Status::NotPrepared, Status::NotPrepared, Status::NotPrepared}},
        {"an unavailable sample",
         [](Harness& h) {
             TestDraw a;
             auto sample = Sample();
             // An epoch of zero makes the sample unusable. The status says so in the first frame,
             // where a usable sample would give NoPrevious.
             sample.historyEpoch = 0;
             return h.Frame(1, {&a}, sample);
         },
         {Status::SampleUnavailable}},
        {"no program identity at all",
         [](Harness& h) {
             TestDraw a;
             // With both program keys zero the draw is refused in its first frame, before there is
             // anything to compare it with.
             a.vertex_program = 0;
             a.vertex_shader = 0;
             return h.Frame(1, {&a});
         },
         {Status::ProgramChanged}},
        {"another vertex shader, another viewport",
         [](Harness& h) {
             TestDraw a, b;
             // A slot of its own keeps b apart from a on the same target; otherwise both would be
             // ambiguous.
             b.id = 2, b.temporal.slot = 1;
             h.Frame(1, {&a, &b});
             a.vertex_shader = 0x23;
             // A different viewport is reported with the program status, not with the geometry
             // status.
             b.viewport_width = 320.0f;
             return h.Frame(2, {&a, &b});
         },
         {Status::ProgramChanged, Status::ProgramChanged}},
        {"other vertex bytes, other index bytes",
         [](Harness& h) {
             TestDraw a, b;
             b.id = 2, b.temporal.slot = 1;
             h.Frame(1, {&a, &b});
             // The last byte of the stream, and below it the last index byte. The sizes stay the
             // same, so the contents have to be compared to the end.
             a.stream[47] = 0;
             b.indices[3] = 0;
             return h.Frame(2, {&a, &b});
         },
         {Status::GeometryChanged, Status::GeometryChanged}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new history for each case, so host frame numbers can start again at 1 and no entry
        // carries over.
        Harness harness;
        EXPECT_EQ(c.run(harness), c.expected);
    }
}

TEST(PicaTemporalHistory, ATrackedDrawGetsThePreviousFramesEntry) {
    Harness h;
    TestDraw a;
    a.uniforms[80] = 0x11;
    h.Frame(1, {&a});
    h.Prepare(2, {&a});
    // Overwrites the vector that the view of frame 1 pointed into, so the 0x11 expected below
    // shows that the history keeps its own copy.
    a.uniforms[80] = 0x22;
    const auto result = h.history.Track(a.View(), 2, Sample(), {0.5f, 0.75f});
    ASSERT_EQ(result.status, Status::Tracked);
    ASSERT_NE(result.previous, nullptr);
    EXPECT_EQ(result.previous->vertex_uniforms[80], 0x11);
    // This is the harness default used in frame 1, not the pair passed with the current call.
    EXPECT_EQ(result.previous->jitter, (std::array<float, 2>{0.25f, -0.25f}));
    EXPECT_EQ(result.previous->vertex_state.vertex_streams, std::vector<std::vector<std::uint8_t>>{a.stream});

    // A repeated Track changes nothing: frame 3 still sees the entry of the first call.
    h.history.Track(a.View(), 2, Sample(), {9.0f, 9.0f});
    h.Prepare(3, {&a});
    const auto next = h.history.Track(a.View(), 3, Sample(), {0.0f, 0.0f});
    ASSERT_EQ(next.status, Status::Tracked);
    EXPECT_EQ(next.previous->jitter, (std::array<float, 2>{0.5f, 0.75f}));
}

TEST(PicaTemporalHistory, CaptureSignsTheLayoutWordByWord) {
    TestDraw a;
    PicaDrawView view = a.View();
    // A negative value, to show how a signed field ends up in the unsigned words.
    view.base_vertex = -2;
    view.indices_are_16_bit = true;
    view.flipped = true;
    const auto state = PicaTemporalVertexState::Capture(view);
    EXPECT_EQ(state.canonical_vertex_program, 0x11u);
    EXPECT_EQ(state.vertex_shader, 0x22u);
    // The order of the words counts. -2 appears as its 32-bit pattern 0xFFFFFFFE, not extended to
    // 64 bits, and the viewport sizes 400, 240 and 1 appear as float bits. The second group holds
    // the binding with stride 12 and 48 bytes, the third the attribute with format 3 and three
    // components.
    const std::vector<std::uint64_t> expected{1, 1, 1, 0xFFFFFFFEu, 4, 1, 1, 0, 0, 0x43C80000u, 0x43700000u,
                                              0x3F800000u, 0, 0, 1,
                                              0, 12, 0, 48,
                                              0, 0, 3, 3, 0};
    EXPECT_EQ(state.layout_signature, expected);
    EXPECT_EQ(state.index_bytes, a.indices);
}

TEST(PicaTemporalHistoryKey, OrdersByTargetThenIdentityThenEpoch) {
    PicaTemporalHistoryKey low;
    low.target.target_namespace = 1;
    // Larger than in the other key, but the namespace is compared first and decides.
    low.target.depth_format = 9;
    PicaTemporalHistoryKey high;
    high.target.target_namespace = 2;
    EXPECT_LT(low, high);
    high = low;
    high.temporal_identity.lifetime = 1;
    // The other key was copied before this line and has the lower epoch, so its lifetime must
    // outrank the epoch.
    low.epoch = 5;
    EXPECT_LT(low, high);
    high = low;
    // Target and identity are equal now, which leaves 5 against 6.
    high.epoch = 6;
    EXPECT_LT(low, high);
    EXPECT_EQ(low, low);
}

}  // namespace
