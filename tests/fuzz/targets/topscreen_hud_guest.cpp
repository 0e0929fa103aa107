// The title's HUD words as the top-screen HUD readers see them: guest memory filled from the input,
// then every reader, builder, the HUD scale pass, the canvas clip and the timer counter layout.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_counters.h"
#include "tavro_native/ui/topscreen_hud_gates.h"
#include "tavro_native/ui/topscreen_hud_health.h"
#include "tavro_native/ui/topscreen_hud_scale.h"
#include "tavro_native/ui/topscreen_item_copies.h"
#include "tavro_native/ui/topscreen_pause_decorations.h"
#include "tavro_native/ui/topscreen_touch_cluster.h"
#include "tavro_native/ui/topscreen_touch_copies.h"
#include "tavro_native/ui/topscreen_touch_labels.h"

namespace tavro_fuzz_topscreen_hud_guest {

namespace {

using namespace TavroNativeGame;

// The region runs from 0x4FC000 up to 0x5E0000 and covers the slots below, from 0x4FC674 to
// 0x5C3F70. A slot added outside it needs a wider region, because Put insists that its write
// succeeds.
constexpr std::uint32_t kData = 0x4FC000;
constexpr std::uint32_t kDataSize = 0xE4000;
constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kHeapSize = 0x10000;

struct Slot {
    std::uint32_t address;
    bool pointer;
};
// The order here is part of the input format: each slot takes the next word of the input.
// Inserting or moving a row changes what existing corpus files mean.
constexpr Slot kSlots[] = {
    {0x5043E0, true},  {0x50AF38, true},  {0x4FC674, true},  {0x504484, false}, {0x50672C, false},
    {0x506CE8, false}, {0x50A530, false}, {0x50AF68, false}, {0x50AF78, false}, {0x50AF7C, false},
    {0x50AF80, false}, {0x50AF84, false}, {0x588E3C, false}, {0x58799C, false}, {0x5655A0, false},
    {0x5C3F60, false}, {0x5C3F70, false}, {0x588ED8, false}, {0x4FC690, false}, {0x50AF48, true},
    {0x5879A0, false}, {0x587A10, false}, {0x53CBD4, false}, {0x53CB20, false}, {0x588EE8, false},
    {0x4FC688, false}, {0x50AFA4, false}, {0x51B2F4, true},
};

using Reader = tavro_fuzz::ByteReader;

// A pointer slot lands in the heap, or is left dangling when its top bit is set.
std::uint32_t Bend(std::uint32_t value) {
    // Clearing the top bit turns 0x80001234 into 0x1234, which neither region maps. Without that
    // bit, 0x12345 becomes 0x8000000 + 0x2345 = 0x8002345; the result is not aligned, so readers
    // meet odd pointers as well.
    if ((value & 0x80000000u) != 0) return value & 0x7FFFFFFFu;
    return kHeap + (value % kHeapSize);
}

// Stands in for assert, which NDEBUG would remove together with the mapping and write calls made
// inside these conditions.
void Require(bool condition) {
    if (!condition) std::abort();
}

void Map(NativeA32Memory& memory, const char* name, std::uint32_t base, std::uint32_t size) {
    NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base = base;
    config.size = size;
    config.writable = true;
    std::string error;
    Require(memory.MapRegion(config, &error));
}

// Lays the word out in little-endian order whatever the host is: 0x11223344 is stored as 44 33 22
// 11.
void Put(NativeA32Memory& memory, std::uint32_t address, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Require(memory.WriteHostBytes(address, bytes));
}

}  // namespace

TAVRO_FUZZ_TARGET(topscreen_hud_guest) {
    Reader in(data, size);
    NativeA32Memory memory;
    Map(memory, "data", kData, kDataSize);
    Map(memory, "heap", kHeap, kHeapSize);
    // The slots come first and are all written; only then does the rest of the input go to the
    // heap.
    for (const Slot& slot : kSlots) {
        const std::uint32_t word = in.Word();
        Put(memory, slot.address, slot.pointer ? Bend(word) : word);
    }
    // The heap: pairs of (offset, word), a word with bit 0 of its tag byte set bent into the heap.
    while (in.More()) {
        // The modulus counts words, so offsets are aligned and the highest, 0xFFFC, still leaves
        // room for four bytes. A raw 0x4001 wraps to word 1, offset 4. Later records may overwrite
        // earlier ones, and the loop uses up the input, so everything after it depends on guest
        // memory alone.
        const std::uint32_t offset = (in.Word() % (kHeapSize / 4)) * 4;
        const std::uint8_t tag = in.Byte();
        const std::uint32_t word = in.Word();
        Put(memory, kHeap + offset, (tag & 1) != 0 ? Bend(word) : word);
    }

    std::string message;
    // Every builder below appends to this one list, and the scale and canvas passes at the end
    // work on the total.
    std::vector<tavro::ui::UiPrimitive> list;
    const tavro::ui::UiTextureIdentity atlas{0, 0, "fuzz/atlas"};
    TopScreenExtendedInputFrame frame;
    frame.zr_held = 1;

    TopScreenTouchDynamicState touch;
    // A failed read must leave visibility at zero and give a message. The target carries on either
    // way, since the later builders take this same state, and the range check covers both
    // outcomes.
    if (!ReadTopScreenTouchDynamicState(memory, frame, &touch, &message)) {
        Require(touch.visibility == 0.0f && !message.empty());
    }
    Require(touch.visibility >= 0.0f && touch.visibility <= 1.0f);
    AppendTopScreenTouchClusterPresentation(
        BuildTopScreenTouchClusterGeometry(touch.press_offsets, touch.visibility, TopScreenHudLayout::Normal), atlas,
        list);

    TopScreenHudCompositorGate gate;
    // Set to true beforehand so that a failed read has to clear it; a reader that merely left its
    // output alone would be caught. The two flag reads below work the same way, with the flag
    // raised again between them.
    gate.active = true;
    if (!ReadTopScreenHudCompositorGate(memory, &gate, &message)) Require(!gate.active);
    bool flag = true;
    if (!ReadTopScreenQuestPageDrawSuppressed(memory, true, &flag, &message)) Require(!flag);
    flag = true;
    if (!ReadTopScreenFileSelectStripActive(memory, &flag, &message)) Require(!flag);
    AppendTopScreenFileSelectStripPresentation(BuildTopScreenFileSelectStripGeometry(flag), atlas, list);
    TopScreenTabHintInputs hints;
    if (ReadTopScreenTabHintInputs(memory, &hints)) AppendTopScreenTabHintPresentation(hints, atlas, list);

    tavro::ui::UiHudContentSnapshot content;
    std::uint32_t healthWord = 0;
    // The first heap word doubles as the health input: 0x00300018 gives health 24 and capacity 48.
    // The halves are independent, so health above capacity is tried too, and the low byte is
    // reused as the builder's numeric argument.
    memory.Read32(kHeap, &healthWord);
    content.health = {static_cast<std::uint16_t>(healthWord), tavro::ui::kUiContentKnown};
    content.healthCapacity = {static_cast<std::uint16_t>(healthWord >> 16), tavro::ui::kUiContentKnown};
    Require(AppendTopScreenHealthPresentation(content, atlas, static_cast<std::uint8_t>(healthWord), list) <= 20);

    // Filled by the icon copies and then read by the D-pad alpha, so those two calls must stay in
    // this order.
    TopScreenNativeItemOpacity opacity;
    AppendTopScreenNativeItemIconCopies(memory, touch.press_offsets, touch.visibility, atlas, list, &message, false,
                                        &opacity);
    bool nested = false;
    ReadTopScreenPlayerNestedOwner(memory, &nested);
    const float dpadAlpha = ResolveTopScreenDpadGroupAlpha(opacity, nested);
    // The lower bound is strict: whatever the item opacities are, the D-pad group may not vanish
    // completely.
    Require(dpadAlpha > 0.0f && dpadAlpha <= 1.0f);
    TopScreenUiConfig restoration;
    restoration.hud_layout = TopScreenHudLayout::Restoration;
    // Run once with a layout configuration and input frame and once with null for both, so the
    // optional arguments are covered each way.
    AppendTopScreenNativeCounters(memory, touch.press_offsets, atlas, list, &message, &restoration, &frame);
    AppendTopScreenNativeCounters(memory, touch.press_offsets, atlas, list, &message, nullptr, nullptr);

    TopScreenTouchCopyState copyState;
    // Begin and finish work on the same state, and the copies_visible it ends with feeds both the
    // auxiliary geometry and the touch copies further down.
    BeginTopScreenTouchCopyUpdate(memory, &copyState);
    FinishTopScreenTouchCopyUpdate(memory, false, &copyState);
    TopScreenAuxiliaryTouchInputs aux;
    if (ReadTopScreenAuxiliaryTouchInputs(memory, &aux, &message)) {
        aux.copies_visible = copyState.copies_visible;
        AppendTopScreenAuxiliaryTouchPresentation(
            BuildTopScreenAuxiliaryTouchGeometry(aux, touch.press_offsets, touch.visibility, TopScreenHudLayout::Normal),
            atlas, list);
    }
    AppendTopScreenTouchLabelsPresentation(
        BuildTopScreenTouchLabelsGeometry(touch.press_offsets, touch.visibility, TopScreenHudLayout::Normal), atlas,
        list);
    TopScreenNativeTouchCopyStats stats;
    if (AppendTopScreenNativeTouchCopies(memory, atlas, list, &stats, &message, nullptr, copyState.copies_visible)) {
        // Success is all or nothing: ten contracts and ten quads. Only the number of visible quads
        // may be lower.
        Require(stats.contracts == 10 && stats.quads_copied == 10 && stats.visible_quads <= 10 &&
                stats.visible_horse_stamina_quads <= stats.horse_stamina_quads);
    }
    float viewAlpha = 0.0f;
    AdvanceTopScreenViewAlpha(memory, &viewAlpha);

    // Taken after the last builder. The scale and canvas passes may move or hide primitives but
    // must not add or remove them.
    const std::size_t before = list.size();
    Require(ApplyTopScreenNativeTouchQuad28Layout(memory, &message) || !message.empty());
    Require(ApplyTopScreenTimerCounterLayout(memory, 0.7f, &message) || !message.empty());

    TopScreenUiConfig config;
    // Scaling comes before the canvas pass, so the rectangles checked below are the ones left
    // after both.
    ApplyTopScreenHudScale(list, config);
    ApplyTopScreenGameplayCanvas(list);
    Require(list.size() == before);
    for (const tavro::ui::UiPrimitive& p : list) {
        if (!p.visible) continue;
        // A comparison with NaN is false, so the bounds on the destination reject NaN as well. The
        // source has no range to meet and needs the explicit test. Hidden primitives are skipped,
        // so their rectangles carry no promise.
        Require(p.destination.x >= 0.0f && p.destination.width > 0.0f && p.destination.y >= 0.0f &&
                p.destination.height > 0.0f && !std::isnan(p.source.x) && !std::isnan(p.source.y));
    }
}

}  // namespace tavro_fuzz_topscreen_hud_guest
