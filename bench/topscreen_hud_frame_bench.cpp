// us per frame for the whole top-screen gameplay HUD list: every reader and builder over a fixture
// guest memory, the HUD scale pass and the canvas clip, into a list reused from frame to frame. The
// counter "allocations" is the number of heap allocations per frame after the first.

#include <benchmark/benchmark.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_allocation_counter.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_counters.h"
#include "tavro_native/ui/topscreen_hud_gates.h"
#include "tavro_native/ui/topscreen_hud_health.h"
#include "tavro_native/ui/topscreen_hud_scale.h"
#include "tavro_native/ui/topscreen_item_copies.h"
#include "tavro_native/ui/topscreen_touch_cluster.h"
#include "tavro_native/ui/topscreen_touch_copies.h"
#include "tavro_native/ui/topscreen_touch_labels.h"

namespace {

using namespace TavroNativeGame;

// Every heap address in this fixture is an offset from here, and MapTitle maps only 0x40000 bytes,
// so all of it has to end below 0x8040000. The blocks are spaced so that none reaches the next:
// context at +0, player at +0x8000, the two renderers at +0x10000 and +0x11000, touch arrays at
// +0x20000 and item arrays at +0x30000.
constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kContext = kHeap;
constexpr std::uint32_t kPlayer = kHeap + 0x8000;
constexpr std::uint32_t kTouchRenderer = kHeap + 0x10000;
constexpr std::uint32_t kItemRenderer = kHeap + 0x11000;

// Guest memory is written in 32-bit words, so the float goes in as its bit pattern: 1.0f is stored
// as 0x3F800000, not as the integer 1.
void PutFloat(NativeA32Memory& m, std::uint32_t address, float value) {
    m.Write32(address, std::bit_cast<std::uint32_t>(value));
}

// Gameplay with every picture present: a dungeon scene, five item icons, four ammunition counters and
// the pause touch-button renderer with all its quads.
void MapTitle(NativeA32Memory& m) {
    std::string error;
    // The first region runs from 0x4C0000 up to 0x5E0000 and so holds every fixed address written
    // below. If it fails, the second is not tried, and the error thrown is the one from the region
    // that failed.
    if (!m.MapRegion({"title_data", 0x4C0000, 0x120000, true, false, {}}, &error) ||
        !m.MapRegion({"heap", kHeap, 0x40000, true, false, {}}, &error)) {
        throw std::runtime_error(error);
    }
    m.Write32(0x5043E0, kContext);
    m.Write8(kContext + 0x100, 3);
    m.Write8(kContext + 0x101, 2);
    m.Write16(kContext + 0x104, 4);
    m.Write32(kContext + 0x20AC, kPlayer);
    m.Write16(0x58799C, 1);
    m.Write16(kContext + 0x2E30, 1);
    m.Write16(0x5879A0, 42);
    m.Write16(0x53CC04, 99);
    m.Write8(0x587A2C, 2);
    m.Write32(0x4FC688, 1);

    // The four arrays share one block, and their offsets leave room for 92 quads. The one at
    // +0x3000 is the tightest that is filled here: 92 * 16 floats take 0x1700 bytes and end at
    // +0x4700, before the next array at +0x5000.
    const std::uint32_t touchArrays = kHeap + 0x20000;
    m.Write32(0x50AF38, kTouchRenderer);
    m.Write32(kTouchRenderer, 92);
    m.Write32(kTouchRenderer + 0xC, touchArrays);
    m.Write32(kTouchRenderer + 0x14, touchArrays + 0x2000);
    m.Write32(kTouchRenderer + 0x18, touchArrays + 0x3000);
    m.Write32(kTouchRenderer + 0x1C, touchArrays + 0x5000);
    for (std::uint32_t i = 0; i < 92 * 16; ++i) PutFloat(m, touchArrays + 0x3000 + 4 * i, 1.0f);

    // The record sits at +0x500, past the counter fields written at the end of this function, the
    // last of which is the byte at +0x438. The item renderer reaches its arrays through this
    // record, while the touch renderer holds its array pointers itself.
    const std::uint32_t record = kItemRenderer + 0x500, itemArrays = kHeap + 0x30000;
    m.Write32(0x50AF48, kItemRenderer);
    m.Write32(kItemRenderer + 0x10C, record);
    m.Write32(record + 0xC, itemArrays);
    m.Write32(record + 0x14, itemArrays + 0x400);
    m.Write32(record + 0x18, itemArrays + 0x800);
    m.Write32(record + 0x1C, itemArrays + 0xC00);
    const float centres[5][2] = {{290, 30}, {290, 80}, {290, 130}, {290, 200}, {380, 200}};
    for (std::uint32_t q = 0; q < 5; ++q) {
        // Bit 0 of v picks the right edge and bit 1 the far y edge of a 16 x 16 square around the
        // centre. For quad 0 at (290, 30), v = 0 gives (282, 22) and v = 3 gives (298, 38).
        // Positions step by 12 bytes per vertex and 48 per quad, the array at +0x800 by 16 and 64,
        // of which only the fourth float is set.
        for (std::uint32_t v = 0; v < 4; ++v) {
            PutFloat(m, itemArrays + 48 * q + 12 * v, centres[q][0] - 8 + 16 * (v & 1));
            PutFloat(m, itemArrays + 48 * q + 12 * v + 4, centres[q][1] - 8 + 16 * (v >> 1));
            PutFloat(m, itemArrays + 0x800 + 64 * q + 16 * v + 12, 1.0f);
        }
    }
    m.Write32(kItemRenderer + 0x224, 4);
    // Each counter gets a flag byte and a value word, and the values 5, 15, 25 and 35 mix
    // one-digit and two-digit numbers.
    for (std::uint32_t i = 0; i < 4; ++i) {
        m.Write8(kItemRenderer + 0x435 + i, 1);
        m.Write32(kItemRenderer + 0x32C + 4 * i, 10 * i + 5);
    }
}

// RunFrames fills this aggregate by position, so reordering the fields changes what each
// initialiser sets. The memory is held by reference and has to outlive the frame.
struct Frame {
    NativeA32Memory& memory;
    TopScreenUiConfig config;
    tavro::ui::UiTextureIdentity atlas;
    tavro::ui::UiTextureIdentity glyphs;
    tavro::ui::UiHudContentSnapshot content;
    TopScreenTouchCopyState copyState;
    // Build hands out the address of this field on each call, so its value carries over from one
    // frame to the next and must not become a local of Build.
    float viewAlpha = 0.0f;

    // The bridge's order: gate, builders, the HUD scale pass, then the canvas clip.
    void Build(std::vector<tavro::ui::UiPrimitive>& list) {
        // Clearing keeps the vector's capacity, which is what lets later frames append without
        // growing it. When the gate cannot be read or is inactive, the list stays empty.
        list.clear();
        TopScreenHudCompositorGate gate;
        if (!ReadTopScreenHudCompositorGate(memory, &gate, nullptr) || !gate.active) return;
        TopScreenTouchDynamicState touch;
        // This has to come before the builders, since nearly all of them take its press offsets or
        // visibility.
        ReadTopScreenTouchDynamicState(memory, {}, &touch, nullptr);
        AppendTopScreenHealthPresentation(content, atlas, 6, list);
        AppendTopScreenMagicMeterPresentation(BuildTopScreenMagicMeterGeometry(content.magic, 48), atlas, list);
        AppendTopScreenTouchClusterPresentation(
            BuildTopScreenTouchClusterGeometry(touch.press_offsets, touch.visibility, config.hud_layout), atlas, list);
        TopScreenNativeItemOpacity opacity;
        // Besides appending icons, this call receives the opacity object that the D-pad alpha step
        // below reads, so the two cannot change places.
        AppendTopScreenNativeItemIconCopies(memory, touch.press_offsets, touch.visibility, atlas, list, nullptr, false,
                                            &opacity);
        bool nested = false;
        ReadTopScreenPlayerNestedOwner(memory, &nested);
        // The resolved alpha goes into no primitive here. Without DoNotOptimize the compiler could
        // drop the call, and the frame time would lack its cost.
        benchmark::DoNotOptimize(ResolveTopScreenDpadGroupAlpha(opacity, nested));
        AppendTopScreenNativeCounters(memory, touch.press_offsets, glyphs, list, nullptr, &config, nullptr);
        AppendTopScreenTouchLabelsPresentation(
            BuildTopScreenTouchLabelsGeometry(touch.press_offsets, touch.visibility, config.hud_layout), atlas, list);
        TopScreenAuxiliaryTouchInputs aux;
        if (ReadTopScreenAuxiliaryTouchInputs(memory, &aux, nullptr)) {
            // Set after the read, so the copy state decides visibility whatever the read stored in
            // this field.
            aux.copies_visible = copyState.copies_visible;
            AppendTopScreenAuxiliaryTouchPresentation(
                BuildTopScreenAuxiliaryTouchGeometry(aux, touch.press_offsets, touch.visibility, config.hud_layout),
                atlas, list);
        }
        AppendTopScreenNativeTouchCopies(memory, atlas, list, nullptr, nullptr, &config, copyState.copies_visible);
        AdvanceTopScreenViewAlpha(memory, &viewAlpha);
        // Both passes work on the finished list in place. A builder moved below them would leave
        // its primitives unscaled and unclipped.
        ApplyTopScreenHudScale(list, config);
        ApplyTopScreenGameplayCanvas(list);
    }
};

void RunFrames(benchmark::State& state, const char* atlasKey, const char* glyphKey) {
    // Without a working counter the run ends before any fixture is built, so no allocation figure
    // is reported that was never measured.
    if (!bench_allocations::CounterInEffect(state)) return;
    NativeA32Memory memory;
    MapTitle(memory);
    Frame frame{memory, {}, {0, 0, atlasKey}, {0, 0, glyphKey}, {}, {}, 0.0f};
    // The health and magic values are set by hand and do not come from the fixture memory, so
    // changing MapTitle does not alter them.
    frame.content.health = {52, tavro::ui::kUiContentKnown};
    frame.content.healthCapacity = {160, tavro::ui::kUiContentKnown};
    frame.content.magic.magic = {30, tavro::ui::kUiContentKnown};
    frame.content.magic.magicAcquired = {1, tavro::ui::kUiContentKnown};
    frame.content.magic.doubleMagic = {0, tavro::ui::kUiContentKnown};
    std::vector<tavro::ui::UiPrimitive> list;
    frame.Build(list);  // the first frame sizes the list
    // Guards against timing a Build that returned at the gate or lost some of its pictures, which
    // would look like a very fast frame. Skipping before the loop means that no iteration runs.
    if (list.size() < 40) state.SkipWithError("the fixture does not build the whole HUD");
    // Taken after the sizing frame, so the growth of the list is left out. The difference is
    // divided by the iterations: 3000 allocations over 1000 frames would show as 3.
    const std::uint64_t allocationsBefore = bench_allocations::Count();
    for (auto _ : state) {
        frame.Build(list);
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench_allocations::Count() - allocationsBefore),
                                                       benchmark::Counter::kAvgIterations);
    state.counters["primitives"] = static_cast<double>(list.size());
}

// The atlas key as the bridge names it: longer than a short-string buffer.
void BM_TopScreenHudFrame(benchmark::State& state) {
    RunFrames(state, "tavro/topscreen/3.0/ui_atlas", "tavro/topscreen/3.0/number_glyphs");
}
BENCHMARK(BM_TopScreenHudFrame)->Unit(benchmark::kMicrosecond);

// Keys that fit a short string: what the builders themselves allocate.
void BM_TopScreenHudFrameShortKeys(benchmark::State& state) { RunFrames(state, "hud/atlas", "hud/glyphs"); }
BENCHMARK(BM_TopScreenHudFrameShortKeys)->Unit(benchmark::kMicrosecond);

}  // namespace
