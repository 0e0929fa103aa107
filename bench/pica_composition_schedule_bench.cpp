// Per-frame costs of the backend-independent PICA scheduling: compiling a 2,000-draw sequence over
// four render targets, checking one submitted draw against it, and tracking 1,000 draws of a frame
// against the previous frame's entries.
#include <benchmark/benchmark.h>

#include <vector>

#include "fast/pica/pica_composition_schedule.h"
#include "fast/pica/pica_temporal_history.h"

namespace {

using namespace Fast::Renderer3ds;

// Each target draws 300 opaque, 150 transparent, 25 atmosphere and 25 UI draws, the targets taking turns
// every 50 draws; consecutive draws share a run in groups of 5.
std::vector<PicaCompositionDrawReference> FrameDraws() {
    std::vector<PicaCompositionDrawReference> draws;
    draws.reserve(2000);
    std::uint32_t perTarget[4] = {};
    for (std::uint64_t i = 0; i < 2000; ++i) {
        // Integer division by 50 makes the turn and the remainder picks the target: draws 0 to 49
        // go to target 0, 50 to 99 to target 1, and draw 200 starts target 0 again. The 40 turns
        // give each target 500 draws.
        const std::uint32_t target = static_cast<std::uint32_t>(i / 50 % 4);
        // Position within the target's own draws, 0 to 499, independent of the interleaving. The
        // layer thresholds below test this count, so changing the total of 2,000 shifts the mix of
        // layers per target.
        const std::uint32_t k = perTarget[target]++;
        PicaCompositionDrawReference draw;
        // The namespace value 2 sits above bit 40 and the one-based draw number below it, so ids
        // are unique, non-zero and rising in draw order.
        draw.submission_id = (std::uint64_t{2} << 40) | (i + 1);
        draw.target_namespace = 2;
        // Targets are 0x100000 apart, so the colour bases run to 0x18300000 and the depth bases
        // start after them at 0x18400000; no two targets share an address.
        draw.color_physical_address = 0x18000000u + target * 0x100000u;
        draw.depth_physical_address = 0x18400000u + target * 0x100000u;
        draw.width = 240;
        draw.height = 400;
        const bool ui = k >= 475;
        draw.composition_domain = ui ? 2 : 1;
        // Draw 1250 falls in turn 25, so it belongs to target 1 after six earlier turns of that
        // target: k is 300 and it becomes the first layer 2 draw there. From k = 475 both domain
        // and layer switch together.
        draw.composition_layer = ui ? 4 : k < 300 ? 1 : k < 450 ? 2 : 3;
        // Five neighbouring draws get the same value, for example draws 5 to 9 get 0x100001. Turns
        // of 50 and the thresholds 300, 450 and 475 are multiples of 5, so no group straddles a
        // target or layer change.
        draw.composition_source_pc = 0x100000u + static_cast<std::uint32_t>(i / 5);
        draw.temporal_instance = i + 1;
        draw.temporal_part = 1;
        draw.temporal_lifetime = 1;
        draws.push_back(draw);
    }
    return draws;
}

PicaCompositionSequenceView View(const std::vector<PicaCompositionDrawReference>& draws, std::uint64_t id) {
    return {.schema_version = 5, .sequence_id = id, .draws = draws, .offscreen = false};
}

void BM_CompileSchedule(benchmark::State& state) {
    const auto draws = FrameDraws();
    // Kept outside the loop, so iterations after the first time a compile into an already used
    // object, not its construction.
    PicaCompositionSchedule schedule;
    std::uint64_t id = 1;
    for (auto _ : state) {
        // The draws stay the same while the id rises by one per iteration, so no compile is handed
        // a sequence id this schedule has already seen.
        benchmark::DoNotOptimize(schedule.Compile(View(draws, id++)));
        benchmark::ClobberMemory();
    }
    state.counters["draws"] = static_cast<double>(draws.size());
    state.counters["anchors"] = static_cast<double>(schedule.Anchors().size());
}
BENCHMARK(BM_CompileSchedule);

void BM_ConsumeDraw(benchmark::State& state) {
    const auto draws = FrameDraws();
    PicaCompositionSchedule schedule;
    schedule.Compile(View(draws, 1));
    std::size_t next = 0;
    for (auto _ : state) {
        // Draws are consumed in submission order. After 2,000 of them the schedule is compiled
        // again and the index returns to 0, with the clock stopped so that one iteration in 2,000
        // does not carry a whole compile.
        if (next == draws.size()) {
            state.PauseTiming();
            schedule.Compile(View(draws, 1));
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(schedule.ConsumeDraw(draws[next++]));
    }
}
BENCHMARK(BM_ConsumeDraw);

// 1,000 tracked draws of 24 vertices of 20 bytes with 36 16-bit indices and the full uniform snapshot.
struct TrackedFrame {
    static constexpr std::size_t kDraws = 1000;
    std::vector<PicaCompositionDrawReference> references;
    std::vector<std::vector<std::uint8_t>> streams;
    std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(72, 1);
    std::vector<std::uint8_t> uniforms = std::vector<std::uint8_t>(1616, 0);
    // The views hold pointers into this vector, and it grows by push_back, so it has to be
    // complete before the first view is made. That is why the constructor runs two loops. A copy
    // of the struct would still have views pointing at the original's bindings.
    std::vector<PicaVertexBindingView> bindings;
    std::vector<PicaVertexAttributeView> attributes{{0, 0, 3, 3, 0}, {1, 0, 1, 4, 12}, {2, 0, 2, 2, 16}};
    std::vector<PicaDrawView> views;

    TrackedFrame() {
        streams.assign(kDraws, std::vector<std::uint8_t>(24 * 20, 0));
        for (std::size_t i = 0; i < kDraws; ++i) {
            // The first byte varies the stream contents between draws. It wraps at 256, so draws 0
            // and 256 have equal streams and are told apart by their identity fields.
            streams[i][0] = static_cast<std::uint8_t>(i);
            bindings.push_back({.binding = 0, .stride = 20, .bytes = streams[i]});
        }
        for (std::size_t i = 0; i < kDraws; ++i) {
            PicaDrawView view;
            view.submission_id = i + 1;
            view.target_namespace = 2;
            view.color_physical_address = 0x18000000;
            view.width = 240;
            view.height = 400;
            // Eight consecutive draws share an owner and differ in part: draw 9 has owner 0x500001
            // and part 2. The instance is unique per draw.
            view.temporal_owner = 0x500000 + i / 8;
            view.temporal_instance = i + 1;
            view.temporal_part = 1 + i % 8;
            view.temporal_lifetime = 1;
            view.identity.vertex_program = 0x1000 + i % 16;
            view.vertex_shader_key = 0x2000 + i % 16;
            view.vertex_bindings = {&bindings[i], 1};
            view.vertex_attributes = attributes;
            view.index_bytes = indices;
            view.indexed = true;
            view.indices_are_16_bit = true;
            view.vertex_count = 24;
            view.vertex_uniform_bytes = uniforms;
            views.push_back(view);

            // The reference repeats the view's identity, target and extent fields, so that the
            // sequence given to PrepareSequence describes the same draws that Track receives
            // later. A field changed on one side has to be changed on the other.
            PicaCompositionDrawReference reference;
            reference.submission_id = view.submission_id;
            reference.target_namespace = view.target_namespace;
            reference.color_physical_address = view.color_physical_address;
            reference.width = view.width;
            reference.height = view.height;
            reference.temporal_owner = view.temporal_owner;
            reference.temporal_instance = view.temporal_instance;
            reference.temporal_part = view.temporal_part;
            reference.temporal_lifetime = view.temporal_lifetime;
            references.push_back(reference);
        }
    }

    // What a Tracked result compares: the layout signature, the streams and the index bytes.
    double BytesComparedPerTrack() const {
        // One binding and three attributes give 15 + 4 + 15 = 34 words, or 272 bytes; with a
        // 480-byte stream and 72 index bytes the result is 824. The factor 1 is the binding count
        // and must follow it if draws get more bindings.
        const std::size_t signatureWords = 15 + 4 * 1 + 5 * attributes.size();
        return static_cast<double>(signatureWords * 8 + streams[0].size() + indices.size());
    }
};

void BM_TrackFrame(benchmark::State& state) {
    TrackedFrame frame;
    PicaFrameTemporalSample sample;
    sample.currentSequence = sample.previousSequence = 1;
    sample.historyEpoch = 1;
    sample.simulationRateHz = 30;
    sample.presentationRateHz = 30;
    sample.subframes = 1;
    sample.alpha = 1.0f;
    sample.frameSeconds = 1.0f / 30.0f;
    PicaTemporalHistory history;
    std::uint64_t hostFrame = 1;
    const PicaCompositionSequenceView sequence{5, 1, frame.references, false};
    // This untimed first frame fills the history, so the first timed iteration already has a
    // previous frame to match against.
    history.PrepareSequence(sequence, hostFrame);
    for (const auto& view : frame.views) history.Track(view, hostFrame, sample, {0.0f, 0.0f});
    std::uint64_t tracked = 0;
    for (auto _ : state) {
        // The host frame number advances before the sequence is prepared, and PrepareSequence and
        // the Track calls then use the same number. Each iteration is thus the direct successor of
        // the one before.
        ++hostFrame;
        history.PrepareSequence(sequence, hostFrame);
        for (const auto& view : frame.views) {
            // The comparison adds 1 for a Tracked result and 0 otherwise. A tracked_share below 1
            // means that part of the timed calls ended in another status, and the time per track
            // then mixes different paths.
            tracked += history.Track(view, hostFrame, sample, {0.0f, 0.0f}).status == PicaTemporalTrackStatus::Tracked;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * TrackedFrame::kDraws));
    // A rate divides the count by elapsed time and kInvert turns it over, giving seconds per Track
    // call: 1,000 calls in 200 microseconds show as 200 nanoseconds.
    state.counters["time_per_track"] = benchmark::Counter(static_cast<double>(state.iterations() * TrackedFrame::kDraws),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                        benchmark::Counter::kIs1000);
    state.counters["bytes_compared_per_track"] = frame.BytesComparedPerTrack();
    state.counters["tracked_share"] =
        static_cast<double>(tracked) / static_cast<double>(state.iterations() * TrackedFrame::kDraws);
}
BENCHMARK(BM_TrackFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
