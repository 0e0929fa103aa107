// The title words the top-screen overlays and gameplay actions read: guest memory filled from the
// input, then the cursor scans, the D-pad state, the overlay builders and one frame of gameplay
// actions (the title routines are absent, so any guest call fails cleanly).

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/native_a32_host_services.h"
#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/ui/topscreen_dpad_icons.h"
#include "tavro_native/ui/topscreen_dpad_picker.h"
#include "tavro_native/ui/topscreen_gameplay_actions.h"
#include "tavro_native/ui/topscreen_items_hint.h"
#include "tavro_native/ui/topscreen_items_shortcut.h"
#include "tavro_native/ui/topscreen_picker_legend.h"

namespace tavro_fuzz_topscreen_overlays_guest {

namespace {

using namespace TavroNativeGame;

// The addresses in kSlots must lie within 0x4D0000..0x58FFFF, because Put aborts when a write
// fails. A slot outside that range needs a larger or additional region first.
constexpr std::uint32_t kData = 0x4D0000;
constexpr std::uint32_t kDataSize = 0xC0000;
constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kHeapSize = 0x10000;

struct Slot {
    std::uint32_t address;
    bool pointer;
};
// The target takes one input word per row, in this order, so an inserted or moved row changes what
// existing inputs mean from that point on.
constexpr Slot kSlots[] = {
    {0x50672C, false}, {0x5067A8, true},  {0x504480, true},  {0x5043E0, true},  {0x50AF68, false},
    {0x58795C, false}, {0x58799C, false}, {0x587A0C, false}, {0x5879E0, false}, {0x5879D8, false},
    {0x5879DC, false}, {0x5879E4, false}, {0x5879E8, false}, {0x53CC44, false}, {0x53CC48, false},
    {0x53CC50, false}, {0x53CC54, false}, {0x504BD4, false}, {0x504C40, false}, {0x504CAC, false},
    {0x504D18, false}, {0x4DBDA0, false}, {0x4DBDA8, false},
};

using Reader = tavro_fuzz::ByteReader;

// A pointer slot lands in the heap, or is left as given (dangling or near the top) when its top bit
// is set.
std::uint32_t Bend(std::uint32_t value) {
    // For example 0x00012345 becomes 0x08002345, while 0x80000010 stays as it is. Alignment is not
    // forced: 0xFFFF gives 0x0800FFFF, where a four-byte read runs past the end of the heap.
    if ((value & 0x80000000u) != 0) return value;
    return kHeap + (value % kHeapSize);
}

// Aborts in every build, unlike assert under NDEBUG, so conditions may contain calls that have to
// run, such as MapRegion or WriteHostBytes.
void Require(bool condition) {
    if (!condition) std::abort();
}

void Put(NativeA32Memory& memory, std::uint32_t address, std::uint32_t value) {
    // The bytes are laid out little-endian by hand, so host byte order does not matter: 0x12345678
    // is stored as 78 56 34 12.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Require(memory.WriteHostBytes(address, bytes));
}

class NoHost final : public NativeA32HostServices {
public:
    // Answers a supervisor call with a value-initialised result and changes neither registers nor
    // memory.
    NativeA32HostResult HandleSvc(std::uint32_t, tavro::recomp::a32::GuestState&, NativeA32Memory&,
                                  NativeA32HostContext&) override {
        return {};
    }
};

void RequireDrawable(const std::vector<tavro::ui::UiPrimitive>& list) {
    for (const tavro::ui::UiPrimitive& p : list) {
        // NaN fails but infinity passes, so extreme coordinates from guest floats are tolerated as
        // long as they are still numbers.
        Require(!std::isnan(p.destination.x) && !std::isnan(p.destination.y) && !std::isnan(p.source.x) &&
                !std::isnan(p.color.a));
    }
}

}  // namespace

TAVRO_FUZZ_TARGET(topscreen_overlays_guest) {
    Reader in(data, size);
    const tavro::recomp::a32::Registry registry{};
    NoHost host;
    NativeA32Process process(registry, host);
    NativeA32MemoryRegionConfig region;
    region.name = "data";
    region.base = kData;
    region.size = kDataSize;
    region.writable = true;
    std::string error;
    Require(process.MapRegion(region, &error));
    // The same config object is reused, so writable stays true for the heap as well.
    region.name = "heap";
    region.base = kHeap;
    region.size = kHeapSize;
    Require(process.MapRegion(region, &error));
    NativeA32Memory& memory = process.Memory();
    for (const Slot& slot : kSlots) {
        const std::uint32_t word = in.Word();
        Put(memory, slot.address, slot.pointer ? Bend(word) : word);
    }
    // Taken before the heap pairs so that its place in the input is fixed. The cases below slice
    // this one word in overlapping ways, so their fields vary together rather than independently.
    const std::uint32_t control = in.Word();
    // The heap: pairs of (offset, word), a word with bit 0 of its tag byte set bent into the heap.
    while (in.More()) {
        // The remainder counts words, so the offset is a multiple of 4 and at most 0xFFFC, and the
        // four bytes always fit. A word of 0x4001 gives offset 4.
        const std::uint32_t offset = (in.Word() % (kHeapSize / 4)) * 4;
        const std::uint8_t tag = in.Byte();
        const std::uint32_t word = in.Word();
        Put(memory, kHeap + offset, (tag & 1) != 0 ? Bend(word) : word);
    }

    const tavro::ui::UiTextureIdentity items{0, 0, "fuzz/items"};
    const tavro::ui::UiTextureIdentity aux{0, 0, "fuzz/aux"};
    std::vector<tavro::ui::UiPrimitive> list;

    TopScreenItemsHintCursorBounds bounds;
    // A failed read must leave bounds invalid and explain itself. Success does not imply valid,
    // which is why the ranges are tested separately under bounds.valid.
    if (!ReadTopScreenItemsHintCursorBounds(memory, &bounds, &error)) Require(!bounds.valid && !error.empty());
    if (bounds.valid) Require(bounds.width > 0.0f && bounds.minY <= bounds.maxY);
    TopScreenItemsHintRuntimeState hint;
    for (int i = 0; i < 100; ++i) AdvanceTopScreenItemsHintState(hint, bounds);
    // The state starts fresh and sees the same bounds 100 times, so a larger count would mean that
    // one call advances it by more than a frame or so.
    Require(hint.stableFrames <= 102);
    AppendTopScreenItemsHintPresentation(BuildTopScreenItemsHintGeometry(hint, true), aux, list);

    TopScreenItemsHintCursorBounds gear;
    // error is not cleared after the earlier read, so its text would prove nothing here and the
    // valid flag alone is checked.
    if (!ReadTopScreenGearCursorBounds(memory, &gear, &error)) Require(!gear.valid);
    AppendTopScreenGearViewModelLegendPresentation(gear, control & 31, control >> 8, aux, list);
    float ringX = 0.0f;
    float ringY = 0.0f;
    if (ReadTopScreenGearHoldRingCenter(memory, control % 32, &ringX, &ringY)) {
        // Accepts every value except NaN. The next line passes 0 to about 1.99 as the last
        // argument (0x80 gives 1.0, 0xFF gives 255/128), so values above 1 must also keep the
        // cursor within 48 entries.
        Require(std::isfinite(ringX) || std::isinf(ringX));
        Require(BuildTopScreenDpadPickerHoldCursor(ringX, ringY, (control & 0xFF) / 128.0f).count <= 48);
    }

    TopScreenItemsShortcutState shortcut;
    // Four three-bit fields, each 0 to 7 and free to repeat. A control of 0x688 gives the order 0,
    // 1, 2, 3.
    shortcut.order = {static_cast<std::uint8_t>(control & 7), static_cast<std::uint8_t>((control >> 3) & 7),
                      static_cast<std::uint8_t>((control >> 6) & 7), static_cast<std::uint8_t>((control >> 9) & 7)};
    // Covers -2 to 5, so negative values and values past the four entries of order are both
    // reached.
    shortcut.hovered = static_cast<std::int32_t>((control >> 12) & 7) - 2;
    shortcut.holdFrames = (control >> 16) & 15;
    shortcut.selectionFrames = 10;
    TopScreenItemsShortcutDrawState shortcutDraw;
    shortcutDraw.visible = 1;
    shortcutDraw.kind2Item = static_cast<std::uint8_t>(control >> 20);
    shortcutDraw.kind8Available = 1;
    shortcutDraw.kind8Item = static_cast<std::uint8_t>(control >> 24);
    Require(AppendTopScreenItemsShortcutPresentation(shortcut, shortcutDraw, items, aux, list) <= 12);
    AppendTopScreenItemsShortcutHoldPresentation(BuildTopScreenItemsShortcutHoldCursor(shortcut, bounds), aux, list);

    TopScreenDpadPresentationState dpad;
    if (ReadTopScreenDpadPresentationState(memory, &dpad)) {
        TopScreenUiConfig config;
        TopScreenAuxiliaryTouchInputs inputs;
        inputs.touch_button_state = control & 31;
        for (std::uint8_t a = 0; a < 14; ++a) {
            // The child table is shifted by one position, so an action sits in different places in
            // the two tables: action 5 goes to adult[1] and child[2]. config is kept between
            // passes, so the other positions still hold earlier actions.
            config.dpad_adult[a % 4] = static_cast<TopScreenDpadAction>(a);
            config.dpad_child[(a + 1) % 4] = static_cast<TopScreenDpadAction>(a);
            Require(AppendTopScreenDpadPresentation(config, dpad, inputs, 1.0f, items, aux, list) <= 12);
        }
    }

    TopScreenDpadPickerState picker;
    picker.phase = static_cast<std::int32_t>(control % 6);
    picker.frames = (control >> 3) & 15;
    // The signed cast lets negative choices through: bits 8 to 15 all set give -1.
    picker.chosen = static_cast<std::int8_t>(control >> 8);
    picker.source = static_cast<std::uint8_t>((control >> 16) % 16);
    // Reads picker.source, so it must follow the assignment above.
    picker.working = {picker.source, 7, 9, 1};
    picker.holdFrames = (control >> 20) & 63;
    TopScreenDpadPickerDrawState pickerDraw;
    pickerDraw.icon[7] = static_cast<std::uint8_t>(control >> 24);
    TopScreenDpadPickerHoldCursor cursor;
    AppendTopScreenDpadPickerPresentation(picker, pickerDraw, items, aux, list, &cursor);
    Require(cursor.count <= 48);
    // list has collected everything appended since the start, so this one check covers all the
    // overlays above.
    RequireDrawable(list);

    TopScreenDpadActionState actions;
    // Index 0 keeps its default. pressed uses bits 1 to 13 and held uses bits 14 to 26, so an
    // action can be held without being pressed, and the reverse.
    for (std::size_t i = 1; i < 14; ++i) {
        actions.pressed[i] = ((control >> i) & 1) != 0;
        actions.held[i] = ((control >> (i + 13)) & 1) != 0;
    }
    TopScreenDirectItemRuntime runtime;
    TopScreenGameplayActionConsumerStats stats;
    for (int frame = 0; frame < 3; ++frame) {
        // Cleared each frame so that a non-empty text after a failure must come from this call.
        // runtime and stats, in contrast, carry over through all three frames.
        error.clear();
        if (!ConsumeTopScreenGameplayActions(process, actions, frame == 2, 0x60000000, &runtime, &stats, &error)) {
            Require(!error.empty());
        }
        // Checked after failed frames too: an aborted action must not leave another item number
        // behind.
        Require(runtime.activeItem == 0 || runtime.activeItem == 6 || runtime.activeItem == 14);
    }
    bool child = false;
    ReadTopScreenChildJorv(memory, &child, &error);
    // r13 is the ARM stack pointer, so the sound call starts from an arbitrary, possibly unmapped
    // stack. It has to report failure with a message rather than crash.
    process.PrimaryThreadState().r[13] = control;
    error.clear();
    Require(!PlayTopScreenUiSound(process, 1, 0x60000000, &error) && !error.empty());
}

}  // namespace tavro_fuzz_topscreen_overlays_guest
