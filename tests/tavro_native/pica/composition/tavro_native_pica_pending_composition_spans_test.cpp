/*
 * Tests the queue of composition spans waiting for their command list: recording joins a span to
 * touching or overlapping spans of the same composition, rejects it when it collides with a
 * different one, and drops the oldest span once the queue is full. Taking a submitted address
 * range hands over the spans that lie wholly inside it, sorted by address. Each test records small
 * spans at offsets from one base address, then compares the queue's remaining ranges and the
 * counters in the stats object passed to each call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tavro_native/pica/composition/tavro_native_pica_pending_composition_spans.h"

namespace {

using namespace TavroNativeGame;
using Span = TavroPicaCommandListCompositionSpan;

constexpr std::uint32_t kBase = 0x10000000;

// An opaque-world span of one actor, or a UI span of one view routine.
Span Actor(std::uint32_t begin, std::uint32_t end, std::uint64_t actor = 0x0005'2000'0000) {
    Span span;
    span.begin = kBase + begin;
    span.end = kBase + end;
    span.composition_layer = 1;
    span.composition_provenance = 1;
    span.composition_source_pc = 0x30F4D0;
    span.native_actor_geometry = true;
    // The actor is part of what makes two spans one composition. Touching spans that differ only
    // in this value stay separate, and overlapping ones collide.
    span.native_actor_identity = actor;
    return span;
}
Span Ui(std::uint32_t begin, std::uint32_t end, std::uint32_t view = 0x42B9F4) {
    Span span;
    span.begin = kBase + begin;
    span.end = kBase + end;
    span.composition_layer = 4;
    span.composition_provenance = 3;
    // The view routine plays the same part for UI spans: a partial overlap merges when this value
    // matches and is rejected when it differs.
    span.composition_source_pc = view;
    return span;
}

// A half-open pair of offsets from kBase, so { 0, 0x20 } and { 0x20, 0x40 } touch without
// overlapping. The defaulted comparison lets whole vectors of ranges be compared.
struct Range {
    std::uint32_t begin, end;
    bool operator==(const Range&) const = default;
};

// Keeps the queue's own order, oldest first, and does not sort. Expected lists must therefore
// follow recording order, not address order.
std::vector<Range> Ranges(const TavroPicaPendingCompositionSpans& pending) {
    std::vector<Range> ranges;
    for (const Span& span : pending.Spans()) ranges.push_back({span.begin - kBase, span.end - kBase});
    return ranges;
}

TEST(TavroPicaPendingCompositionSpansTest, RecordingMergesRejectsAndReplaces) {
    struct Case {
        const char* name;
        std::vector<Span> earlier;
        Span recorded;
        bool accepted;
        std::vector<Range> pending;  // afterwards, oldest first
        // Counts the older spans absorbed, not the calls to Record: one new span that closes the
        // gap between two older ones adds 2.
        std::uint64_t coalesced;
        std::uint64_t overlapping;
    };
    // Where the recorded span fails, the expected ranges equal the earlier ones, because a
    // rejection must change nothing. For example, [0x20, 0x48) could join its own actor's [0,
    // 0x20) but runs into another actor's [0x40, 0x60), so both older spans remain as they were.
    // Full cover by a UI span counts neither as a merge nor as an overlap.
    const std::vector<Case> cases = {
        {"adjacent spans of one composition merge", {Actor(0, 0x20)}, Actor(0x20, 0x40), true, {{0, 0x40}}, 1, 0},
        {"overlapping spans of one composition merge", {Actor(0, 0x20)}, Actor(0x10, 0x30), true, {{0, 0x30}}, 1, 0},
        {"a span bridging two merges with both, counted per merge",
         {Actor(0, 0x10), Actor(0x20, 0x30)}, Actor(0x10, 0x20), true, {{0, 0x30}}, 2, 0},
        {"other actors stay separate", {Actor(0, 0x20)}, Actor(0x20, 0x40, 0x0006'2000'0100), true,
         {{0, 0x20}, {0x20, 0x40}}, 0, 0},
        {"an overlap of another composition rejects the newer span", {Actor(0, 0x20)},
         Actor(0x18, 0x40, 0x0006'2000'0100), false, {{0, 0x20}}, 0, 1},
        // The merge with the first span is worked out but never applied: both older spans stay.
        {"a rejected span keeps every older span", {Actor(0, 0x20), Actor(0x40, 0x60, 0x0006'2000'0100)},
         Actor(0x20, 0x48), false, {{0, 0x20}, {0x40, 0x60}}, 0, 1},
        {"a UI span removes the spans it covers", {Actor(0x10, 0x20), Actor(0x30, 0x40, 0x0006'2000'0100)},
         Ui(0, 0x40), true, {{0, 0x40}}, 0, 0},
        {"a UI span partly over another span is rejected", {Actor(0x10, 0x30)}, Ui(0, 0x20), false, {{0x10, 0x30}},
         0, 1},
        {"a UI span partly over a UI span of another view is rejected", {Ui(0x10, 0x30, 0x41F308)}, Ui(0, 0x20),
         false, {{0x10, 0x30}}, 0, 1},
        {"a UI span partly over a UI span of its view merges", {Ui(0x10, 0x30)}, Ui(0, 0x20), true, {{0, 0x30}}, 1,
         0},
        {"spans apart from each other are appended", {Actor(0, 0x10)}, Actor(0x20, 0x30), true,
         {{0, 0x10}, {0x20, 0x30}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavroPicaPendingCompositionSpans pending;
        TavroPicaCompositionTrackerStats stats;
        // The earlier spans must all be accepted, or the case would start from a different queue
        // than the table describes.
        for (const Span& span : c.earlier) ASSERT_TRUE(pending.Record(span, stats));
        // Resets the counters so that the expectations cover the one call under test and not the
        // setup.
        stats = {};
        EXPECT_EQ(pending.Record(c.recorded, stats), c.accepted);
        EXPECT_EQ(Ranges(pending), c.pending);
        EXPECT_EQ(stats.coalesced_packet_spans, c.coalesced);
        EXPECT_EQ(stats.overlapping_packet_spans, c.overlapping);
    }
}

TEST(TavroPicaPendingCompositionSpansTest, LightBindingsAreTheirOwnComposition) {
    TavroPicaPendingCompositionSpans pending;
    TavroPicaCompositionTrackerStats stats;
    Span lit = Actor(0, 0x20);
    // Holding a matrix, even a default one, sets this span apart from spans of the same actor that
    // have none.
    lit.light_binding.worldToView = Fast::Renderer3ds::PicaNativeLightMatrix{};
    ASSERT_TRUE(pending.Record(lit, stats));
    EXPECT_TRUE(pending.Record(Actor(0x20, 0x40), stats));  // touching, no matrix: separate
    // This span matches [0x20, 0x40) and could merge with it, but it also covers 0x10 to 0x20 of
    // the lit span, which is another composition. One such collision is enough to refuse it.
    EXPECT_FALSE(pending.Record(Actor(0x10, 0x28), stats));
    EXPECT_EQ(Ranges(pending), (std::vector<Range>{{0, 0x20}, {0x20, 0x40}}));

    // The same shared snapshot on both sides is the same composition.
    Span a = Actor(0x80, 0x90);
    a.light_binding.pointLights = std::make_shared<const Fast::Renderer3ds::PicaScenePointLights>();
    Span b = Actor(0x90, 0xA0);
    // Shares the pointer held by a instead of creating a second object, so both sides refer to one
    // snapshot and the touching spans join into [0x80, 0xA0).
    b.light_binding.pointLights = a.light_binding.pointLights;
    ASSERT_TRUE(pending.Record(a, stats));
    ASSERT_TRUE(pending.Record(b, stats));
    EXPECT_EQ(Ranges(pending), (std::vector<Range>{{0, 0x20}, {0x20, 0x40}, {0x80, 0xA0}}));
}

TEST(TavroPicaPendingCompositionSpansTest, TheSpanPastTheBoundEvictsTheOldest) {
    TavroPicaPendingCompositionSpans pending;
    TavroPicaCompositionTrackerStats stats;
    // Alternating actors keep neighbours from merging.
    const auto nth = [](std::uint32_t i) { return Actor(i * 8, i * 8 + 8, 0x0005'2000'0000 + i % 2); };
    std::uint32_t recorded = 0;
    for (; recorded < TavroPicaPendingCompositionSpans::kCapacity; ++recorded) {
        ASSERT_TRUE(pending.Record(nth(recorded), stats));
    }
    EXPECT_EQ(stats.evicted_packet_spans, 0u);
    // The first span beyond the capacity is still accepted; room is made at the old end of the
    // queue. The increment leaves recorded at the index of the next span for the loop further
    // down.
    ASSERT_TRUE(pending.Record(nth(recorded++), stats));
    EXPECT_EQ(stats.evicted_packet_spans, 1u);
    ASSERT_EQ(pending.Spans().size(), 16384u);
    // Span 0 began at offset 0 and is gone, so the front is span 1, which begins at 8.
    EXPECT_EQ(pending.Spans().front().begin, kBase + 8);

    // Far past the bound the queue still holds the newest 16,384 in order.
    for (; recorded < 16384 + 5000; ++recorded) ASSERT_TRUE(pending.Record(nth(recorded), stats));
    // 21,384 spans were recorded in total and 16,384 fit, which leaves 5,000 evictions.
    EXPECT_EQ(stats.evicted_packet_spans, 5000u);
    ASSERT_EQ(pending.Spans().size(), 16384u);
    for (std::uint32_t i = 0; i < 16384; ++i) {
        // Position i now holds span 5000 + i. The front, for instance, begins at offset 5000 * 8 =
        // 40,000.
        ASSERT_EQ(pending.Spans()[i].begin, kBase + (5000 + i) * 8) << i;
    }
}

TEST(TavroPicaPendingCompositionSpansTest, TakingHandsOverTheSpansInsideSorted) {
    TavroPicaPendingCompositionSpans pending;
    TavroPicaCompositionTrackerStats stats;
    const std::uint64_t other = 0x0006'2000'0100;
    // Recorded out of address order on purpose: 0x40 comes before 0x20 here, yet Take must return
    // 0x20 first.
    for (const Span& span : {Actor(0x40, 0x48), Actor(0x00, 0x10, other), Actor(0x20, 0x30), Actor(0x60, 0x78),
                             Actor(0x80, 0x88, other), Actor(0x100, 0x108)}) {
        ASSERT_TRUE(pending.Record(span, stats));
    }
    stats = {};
    std::vector<Span> out = {Actor(0x500, 0x508)};  // cleared first
    std::string error;
    // The list [0x08, 0x70) holds two spans wholly and crosses two at its ends.
    ASSERT_TRUE(pending.Take(kBase + 0x08, 0x68, out, &error, stats));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].begin, kBase + 0x20);
    EXPECT_EQ(out[1].begin, kBase + 0x40);
    EXPECT_EQ(stats.consumed_packet_spans, 2u);
    EXPECT_EQ(stats.partially_overlapping_submissions, 2u);
    // The two spans crossing the ends, [0, 0x10) and [0x60, 0x78), are counted and leave the queue
    // as well, although they are not handed over. Only spans clear of the list stay pending.
    EXPECT_EQ(Ranges(pending), (std::vector<Range>{{0x80, 0x88}, {0x100, 0x108}}));
}

TEST(TavroPicaPendingCompositionSpansTest, AnInvalidListRangeFailsAndLeavesTheQueue) {
    struct Case {
        std::uint32_t address, size;
    };
    // The first two cases break the four-byte alignment of the address and of the size. In the
    // last two, address plus size is 0x100000004, which is past the end of the address space and
    // would wrap to 4 in 32-bit arithmetic.
    for (const Case& c : std::vector<Case>{{kBase + 2, 0x10}, {kBase, 0x0E}, {0xFFFFFFF0, 0x14}, {0x14, 0xFFFFFFF0}}) {
        TavroPicaPendingCompositionSpans pending;
        TavroPicaCompositionTrackerStats stats;
        ASSERT_TRUE(pending.Record(Actor(0, 0x10), stats));
        std::vector<Span> out = {Actor(0x500, 0x508)};
        std::string error;
        EXPECT_FALSE(pending.Take(c.address, c.size, out, &error, stats)) << std::hex << c.address << " " << c.size;
        EXPECT_EQ(error, "submitted command-list range is invalid");
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(pending.Spans().size(), 1u);
        EXPECT_FALSE(pending.Take(c.address, c.size, out, nullptr, stats));  // no message asked for
    }
    // The last word of the address space may end a list, up to exactly 2^32 as the front end allows.
    for (const Case& c : std::vector<Case>{{0xFFFFFFE0, 0x1C}, {0xFFFFFFF0, 0x10}, {0x10, 0xFFFFFFF0}}) {
        TavroPicaPendingCompositionSpans pending;
        TavroPicaCompositionTrackerStats stats;
        // Subtracting kBase cancels the addition in Actor, so the span sits at the absolute range
        // 0xFFFFFFF0 to 0xFFFFFFF8. The lists end at 0xFFFFFFFC, 2^32 and 2^32, so each one
        // contains it, and an end computed in 32 bits would become 0 for the last two.
        ASSERT_TRUE(pending.Record(Actor(0xFFFFFFF0 - kBase, 0xFFFFFFF8 - kBase), stats));
        std::vector<Span> out;
        std::string error;
        EXPECT_TRUE(pending.Take(c.address, c.size, out, &error, stats)) << std::hex << c.address << " " << error;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].begin, 0xFFFFFFF0u);
        EXPECT_TRUE(pending.Spans().empty());
    }
}

}  // namespace
