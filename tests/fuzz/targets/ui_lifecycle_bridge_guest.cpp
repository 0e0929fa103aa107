// The guest words the UI lifecycle bridge reads: guest memory filled from the input, then one host
// frame of observation and capture, the quest page hooks, both top-screen presentations, the
// shadow presentations, every texture identity and query, and the reset after a state load.

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/tavro_native_ui_lifecycle_bridge.h"

namespace tavro_fuzz_ui_lifecycle_bridge_guest {

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kInterface = 0x4FC000;
constexpr std::uint32_t kInterfaceSize = 0x10000;
constexpr std::uint32_t kSave = 0x587000;
constexpr std::uint32_t kSaveSize = 0x2000;
constexpr std::uint32_t kSlots = 0x55B000;
constexpr std::uint32_t kSlotsSize = 0xA000;
constexpr std::uint32_t kHeap = 0x1000000;
constexpr std::uint32_t kHeapSize = 0x10000;

struct Slot {
    std::uint32_t address;
    bool pointer;
};
// The pause-shared table, the file-select texture, the selector, the play state, the pause owners,
// the touch renderer, the quest words and the gate words.
constexpr Slot kWords[] = {
    {0x55B490, true}, {0x55B494, true}, {0x55B498, true}, {0x55B49C, true}, {0x55B4A0, true}, {0x55B4A4, true},
    {0x55B4A8, true}, {0x55B4AC, true}, {0x55B4B0, true}, {0x55B4B4, true}, {0x55B4B8, true}, {0x55B4BC, true},
    {0x55B4C0, true}, {0x55B4C4, true}, {0x55B4C8, true}, {0x55B4CC, true}, {0x504FA0, true}, {0x5043F4, false},
    {0x50BB50, true}, {0x5043E0, true}, {0x504484, false}, {0x50672C, false}, {0x506CE8, false}, {0x50A530, false},
    {0x50AF38, true}, {0x4FC660, true}, {0x4FC688, true}, {0x50AF8C, false}, {0x4FC690, false}, {0x588E3C, false},
    {0x58799C, false}, {0x5879DC, false},
};

using Reader = tavro_fuzz::ByteReader;

// A pointer lands in the heap, or is left as it is (dangling or wrapping) when its top bit is set.
std::uint32_t Bend(std::uint32_t value) {
    if ((value & 0x80000000u) != 0) return value;
    return kHeap + (value % kHeapSize);
}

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

void Put(NativeA32Memory& memory, std::uint32_t address, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Require(memory.WriteHostBytes(address, bytes));
}

}  // namespace

TAVRO_FUZZ_TARGET(ui_lifecycle_bridge_guest) {
    Reader in(data, size);
    NativeA32Memory memory;
    Map(memory, "interface", kInterface, kInterfaceSize);
    Map(memory, "save", kSave, kSaveSize);
    Map(memory, "slots", kSlots, kSlotsSize);
    Map(memory, "heap", kHeap, kHeapSize);
    for (const Slot& slot : kWords) {
        const std::uint32_t word = in.Word();
        Put(memory, slot.address, slot.pointer ? Bend(word) : word);
    }
    // The heap: pairs of (offset, word), a word with bit 0 of its tag byte set bent into the heap.
    while (in.More()) {
        const std::uint32_t offset = (in.Word() % (kHeapSize / 4)) * 4;
        const std::uint8_t tag = in.Byte();
        const std::uint32_t word = in.Word();
        Put(memory, kHeap + offset, (tag & 1) != 0 ? Bend(word) : word);
    }

    TavroNativeUiLifecycleBridge bridge(memory);
    TopScreenWideItemsView wide;
    bridge.SetWideItems(&wide);
    bridge.SetTopScreenActive(true);
    bridge.SetTopScreenPauseEdgePresentation(TopScreenPauseEdgeGeometry{});
    bridge.BeginHostFrame(1);
    for (const std::uint32_t pc : TavroNativeUiLifecycleBridge::GuestEntryPoints()) {
        const NativeUiLifecycleObservation o = bridge.ObserveGuestEntry(pc);
        Require(o.observed && o.guestExecutes && o.contract != nullptr);
    }
    for (const std::uint32_t pc : {0x0042B9F4u, 0x0042B884u, 0x0042B86Cu, 0x0042B9F4u}) {
        Require(bridge.ApplyTopScreenGuestHook(pc, Bend(in.Word())));
    }
    bridge.ObserveGameplayComposition();
    const TavroNativeUiLifecycleStats& stats = bridge.Stats();
    Require(stats.state_captures == 1 && stats.guest_routed_entries == stats.matched_entries);
    Require(stats.topscreen_quest_hook_calls == 4 && stats.topscreen_quest_hook_failures <= 4);

    bridge.RevealNativeVersionChoice();
    Require(!bridge.NativeVersionChoiceAwaitingReveal());
    for (int frame = 0; frame < 2; ++frame) {
        const std::vector<tavro::ui::UiPrimitive> hud =
            bridge.BuildTopScreenPresentation(tavro::ui::UiSubsystem::GameplayHud);
        const std::vector<tavro::ui::UiPrimitive> song =
            bridge.BuildTopScreenPresentation(tavro::ui::UiSubsystem::TouchControls);
        Require(bridge.DpadPickerHoldCursor().count <= 48 && bridge.ItemsShortcutHoldCursor().count <= 48);
        (void)hud;
        (void)song;
    }
    for (std::size_t subsystem = 0; subsystem <= tavro::ui::kUiSubsystemCount; ++subsystem) {
        bridge.BuildShadowPresentation(subsystem);
    }
    for (std::uint8_t slot = 0; slot <= 16; ++slot) {
        const auto identity =
            bridge.NativePauseSharedTextureIdentity(static_cast<tavro::ui::UiPauseSharedTextureSlot>(slot));
        Require(slot < 16 || !identity);
        if (identity) Require(identity->sourceGuestAddress != 0 && identity->surfaceGuestAddress != 0);
    }
    if (const auto file = bridge.NativeActiveFileSelectTextureIdentity()) Require(file->surfaceGuestAddress != 0);
    if (const auto backdrop = bridge.NativeVersionChoiceBackdropGuestAddress()) Require(*backdrop != 0);
    bridge.NativeFrontendPresentationActive();
    bridge.NativeTouchPresentationActive();
    bridge.NativeVersionChoicePrompting();

    bridge.ResetAfterStateLoad(2);
    Require(bridge.Stats() == TavroNativeUiLifecycleStats{} && !bridge.StateCaptured());
}

}  // namespace tavro_fuzz_ui_lifecycle_bridge_guest
