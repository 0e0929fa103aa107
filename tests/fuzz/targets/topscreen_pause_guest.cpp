// The title's pause words as the top-screen pause routing, its guest-memory actions and the hook
// runtimes read them: guest memory filled from the input, then every reader, decision and action,
// and the pause transaction, System page and item description runtimes against a scripted guest.

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_item_description_runtime.h"
#include "tavro_native/hooks/topscreen_pause_transactions.h"
#include "tavro_native/hooks/topscreen_system_page_runtime.h"
#include "tavro_native/hooks/topscreen_wide_page_state.h"
#include "tavro_native/ui/topscreen_item_description.h"
#include "tavro_native/ui/topscreen_pause_child_suppression.h"
#include "tavro_native/ui/topscreen_pause_controller.h"
#include "tavro_native/ui/topscreen_pause_renderer_visibility.h"
#include "tavro_native/ui/topscreen_pause_routing.h"
#include "tavro_native/ui/topscreen_pause_touch_coordinates.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace tavro_fuzz_topscreen_pause_guest {

namespace {

using namespace TavroNativeGame;

// Bend, the raw heap writes and the mapping in the target all use these two constants, so the heap
// can be moved or resized here alone.
constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kHeapSize = 0x10000;
constexpr std::uint32_t kStack = 0x10000000;
constexpr std::uint32_t kStackSize = 0x1000;

// Words the pause code reads; a value written to a pointer slot is bent into the heap (or left
// dangling when its top bit is set), so objects behind pointers are reached too.
struct Slot {
    std::uint32_t address;
    bool pointer;
};
// Records select a row by its index, so the order is part of the input format. Rows must stay
// inside the title_data region, 0x4C0000..0x5CFFFF, because the result of the write is ignored and
// a stray row would silently do nothing.
constexpr Slot kSlots[] = {
    {0x5043E0, true},  {0x588E3C, false}, {0x587960, false}, {0x5C4344, false}, {0x5C3F60, false},
    {0x5C3F64, false}, {0x504484, false}, {0x50672C, false}, {0x506CE8, false}, {0x50A530, false},
    {0x5043F4, false}, {0x50AF68, false}, {0x50AF9C, false}, {0x588ED8, false}, {0x58799C, false},
    {0x5093F8, false}, {0x506774, false}, {0x50448C, false}, {0x4FDABC, false}, {0x50BB50, true},
    {0x5C588C, true},  {0x5C4CD4, true},  {0x5C4CD8, true},  {0x5C4CDC, true},  {0x5C4CE0, true},
};

using Reader = tavro_fuzz::ByteReader;

std::uint32_t Bend(std::uint32_t value) {
    // Clearing the top bit lets the input name an exact address: 0x805043E0 becomes 0x005043E0,
    // inside the title data. Without that bit 0x00012345 becomes 0x08002345.
    if ((value & 0x80000000u) != 0) return value & 0x7FFFFFFFu;
    return kHeap + (value % kHeapSize);
}

// The condition is evaluated in every build, which matters because some callers put the guest read
// or the End call inside it.
void Require(bool condition) {
    if (!condition) std::abort();
}

// Plays the guest for one runtime: every call returns a scripted r0 to its continuation.
template <typename Execute>
void PlayGuest(Reader& in, std::uint32_t hookPc, Execute&& execute) {
    tavro::recomp::a32::GuestState entry;
    // All sixteen words are consumed even though r13 and r15 are replaced just below.
    for (int i = 0; i < 16; ++i) entry.r[i] = in.Word();
    // The stack pointer lands 0 to 127 bytes below the stack's end: a byte of 0x10 gives
    // 0x10000FF0. It may be unaligned, and 0 gives the end address itself, an empty descending
    // stack.
    entry.r[13] = kStack + kStackSize - (in.Byte() & 0x7F);
    entry.r[15] = hookPc;
    tavro::recomp::a32::GuestState state = entry;
    // Bounds a runtime that keeps asking for calls; running out of arrivals is not treated as an
    // error.
    for (int arrival = 0; arrival < 16; ++arrival) {
        tavro::recomp::a32::ExecutionResult result;
        std::uint32_t blocks = 0;
        bool taken = false;
        try {
            taken = execute(state, &result, &blocks);
        } catch (const std::runtime_error&) {
            // std::runtime_error is an accepted way for a runtime to give up on bad guest data.
            // Any other exception type escapes and stops the run.
            return;
        }
        if (!taken) return;
        // A taken arrival must count as exactly one block and report the same pc that it left in
        // r15.
        Require(blocks == 1 && result.pc == state.r[15]);
        // r15 differing from r14 means the runtime has set up a call, so the routine is played by
        // choosing r0 and jumping to the link register. When they are equal there is nothing to
        // play and r0 is kept.
        if (state.r[15] != state.r[14]) {
            // Bytes 0 to 199 give zero, roughly 78 percent of the values, so null results are
            // common; the rest take a full word from the input.
            state.r[0] = in.Byte() < 200 ? 0 : in.Word();
            state.r[15] = state.r[14];
        }
        // Control that comes back anywhere other than the hook has left the runtime, so the play
        // ends.
        if (state.r[15] != hookPc) return;
    }
}

}  // namespace

TAVRO_FUZZ_TARGET(topscreen_pause_guest) {
    NativeA32Memory memory;
    std::string error;
    if (!memory.MapRegion({"title_data", 0x4C0000, 0x110000, true, false, {}}, &error) ||
        !memory.MapRegion({"heap", kHeap, kHeapSize, true, false, {}}, &error) ||
        !memory.MapRegion({"stack", kStack, kStackSize, true, false, {}}, &error)) {
        std::abort();
    }
    // One reader serves the whole target, front to back. Adding, removing or reordering a read
    // shifts everything that later steps receive.
    Reader in(data, size);
    const std::uint8_t records = in.Byte();
    // At most 255 records. The loop stops when i equals records, so the eight-bit counter cannot
    // wrap.
    for (std::uint8_t i = 0; i < records && in.More(); ++i) {
        const std::uint8_t index = in.Byte();
        const std::uint32_t value = in.Word();
        // An index of 25 or more selects a heap write, where value is the place and a second word
        // is the data: 0x10007 lands at heap offset 4 after rounding down.
        if (index < std::size(kSlots)) {
            const Slot& slot = kSlots[index];
            (void)memory.Write32(slot.address, slot.pointer ? Bend(value) : value);
        } else {
            // Raw bytes into the heap, where the objects behind the pointers lie.
            (void)memory.Write32(kHeap + (value % kHeapSize) / 4 * 4, in.Word());
        }
    }

    TopScreenPauseDrawInputs inputs;
    // Kept to prove that a failed read leaves the output exactly as it was, with no half-filled
    // fields.
    const TopScreenPauseDrawInputs untouched = inputs;
    const bool read = ReadTopScreenPauseDrawInputs(memory, &inputs, &error);
    if (!read) Require(inputs == untouched && !error.empty());
    TopScreenPausePageRedrawInputs redraw;
    (void)ReadTopScreenPausePageRedrawInputs(memory, (in.Byte() & 1) != 0, &redraw, nullptr);
    TopScreenItemDescriptionInputs description;
    (void)ReadTopScreenItemDescriptionInputs(memory, &description);
    TopScreenWidePageState wide;
    (void)ReadTopScreenWidePageState(memory, &wide);

    // Decisions over several refreshes.
    TopScreenPauseSystemOpenState systemOpen;
    // These states live across all eight refreshes while the inputs stay the same, so the buttons
    // byte and the accumulated state are what change the decisions.
    TopScreenPausePageRedrawState redrawState;
    TopScreenPauseRouteState route;
    TopScreenTouchCoordinateRouteState touch;
    TopScreenPauseDrawRoutingState drawing;
    for (int refresh = 0; refresh < 8; ++refresh) {
        const std::uint8_t buttons = in.Byte();
        const TopScreenPauseSystemOpenPlan close = ResolveTopScreenPauseStartClose(inputs, (buttons & 1) != 0);
        // A tab and a routine come together or not at all: a plan with one of them zero and the
        // other set is rejected.
        Require(close.tab <= 4 && (close.tab == 0) == (close.routine == 0));
        const TopScreenPauseSystemOpenPlan b = ResolveTopScreenPauseBSystemOpen(inputs, (buttons & 2) != 0, systemOpen);
        Require(b.tab <= 3 && systemOpen.countdown <= 4);
        (void)ResolveTopScreenPausePageRedraw(redraw, &redrawState);
        // The route is resolved first because its answer feeds the touch suppression of the same
        // refresh.
        const bool active = ResolveTopScreenPauseRouteActive(inputs, &route);
        (void)ResolveTopScreenTouchCoordinateSuppression(inputs, active, (buttons & 4) != 0, (buttons & 8) != 0, &touch);
        ObserveTopScreenPauseTargetCommand(inputs, 1024, &drawing);
        (void)ResolveTopScreenPauseDrawAction(inputs, &drawing);
        bool shown = (buttons & 16) != 0;
        (void)UpdateTopScreenItemDescription(description, (buttons & 32) != 0, shown);
        const std::int32_t offset = ResolveTopScreenItemDescriptionOffset(description);
        // Holds for any words in description, whether or not its read succeeded.
        Require(offset == 0 || offset == 300);
    }
    TopScreenUiConfig config;
    TopScreenPauseIconBuild icon{0, 197, 0, 0};
    Require(ResolveTopScreenPauseIconBuild(&icon, config));

    // Guest-memory actions.
    TopScreenRendererVisibilityInputs visibility;
    // This word is a pointer slot, so a record can aim the controller into the heap or at any
    // address below 0x80000000.
    std::uint32_t controller = 0;
    (void)memory.Read32(0x5C588C, &controller);
    visibility.controller = controller;
    visibility.has_scene = inputs.has_scene;
    visibility.scene_mode = inputs.scene_mode;
    visibility.scene_sequence = inputs.scene_sequence;
    // Taken from the input rather than from guest memory, so it can disagree with the scene fields
    // copied from inputs.
    visibility.scene_state = in.Byte();
    TopScreenRendererVisibilityRouteState visibilityState;
    TopScreenRendererVisibilityAction action;
    // Skipped entirely when the draw inputs could not be read, and ended by the first refusal.
    // visibilityState carries over between calls, so behaviour that depends on repetition is
    // reached.
    for (int call = 0; call < 90 && read; ++call) {
        if (!ResolveTopScreenRendererVisibilityRoute(memory, visibility, &visibilityState, &action, &error)) break;
    }
    (void)PrepareTopScreenGameOverDraw(memory, controller, inputs, false, &visibilityState, nullptr);
    TopScreenPauseControllerInputs controllerInputs;
    TopScreenPauseControllerState controllerState;
    TopScreenPauseControllerAction controllerAction;
    if (ReadTopScreenPauseControllerInputs(memory, &controllerInputs, nullptr)) {
        for (int call = 0; call < 22; ++call) {
            if (!ResolveTopScreenPauseController(memory, controllerInputs, true, &controllerState, &controllerAction,
                                                 nullptr)) {
                break;
            }
        }
    }
    std::array<std::uint32_t, 2> visible{};
    (void)PrepareTopScreenPauseAlternateRenderers(memory, &controllerState, &visible, nullptr);
    TopScreenAlternateRendererState alternates;
    // The end runs only after a successful begin, with the state which that begin filled in.
    if (BeginTopScreenAlternateRendererSuppression(memory, &alternates, nullptr)) {
        (void)EndTopScreenAlternateRendererSuppression(memory, alternates, nullptr);
    }
    // A child suppression and its end leave the six words as they were.
    constexpr std::uint32_t kChildWords[6] = {0x504484, 0x50672C, 0x506CE8, 0x50A530, 0x5043F4, 0x50AF68};
    std::array<std::uint32_t, 6> before{};
    // Read directly before the begin, because the actions above may have changed these words. An
    // earlier snapshot would blame their writes on the child suppression.
    for (int i = 0; i < 6; ++i) (void)memory.Read32(kChildWords[i], &before[i]);
    TopScreenPauseChildState child;
    if (BeginTopScreenPauseChildSuppression(memory, in.Byte() % 5, &child, nullptr)) {
        // After a successful begin the end may not fail, and each word is then compared with its
        // snapshot.
        Require(EndTopScreenPauseChildSuppression(memory, child, nullptr));
        for (int i = 0; i < 6; ++i) {
            std::uint32_t now = 0;
            Require(memory.Read32(kChildWords[i], &now) && now == before[i]);
        }
    }
    (void)ApplyTopScreenTouchCoordinateSuppression(memory, nullptr);

    // The runtimes against a scripted guest.
    TopScreenPauseTransactionRuntime pause(memory);
    // 0 makes no request, so the runtime is also played while idle.
    const std::uint8_t request = in.Byte() % 5;
    if (request == 1) pause.RequestStartClose();
    // The first value runs from 0 to 5, past the largest tab the resolvers above may return.
    // Braced initialisation guarantees that the byte is read before the word.
    if (request == 2) pause.RequestSystemOpen({static_cast<std::uint8_t>(in.Byte() % 6), in.Word()});
    if (request == 3) pause.RequestOpenLastPage(static_cast<NativeA32TopScreenPage>(in.Byte() % 5));
    if (request == 4) pause.RequestSelectSave();
    PlayGuest(in, TopScreenPauseTransactionRuntime::kHookPc,
              [&](auto& state, auto* result, auto* blocks) { return pause.Execute(state, result, blocks); });
    // Works on the memory as the pause runtime left it, so effects of one runtime can reach the
    // next.
    TopScreenSystemPageRuntime system(memory);
    system.Prepare(true);
    PlayGuest(in, TopScreenSystemPageRuntime::kHookPc,
              [&](auto& state, auto* result, auto* blocks) { return system.Execute(state, result, blocks); });
    TopScreenItemDescriptionRuntime item(memory);
    // Set directly, so that the hook has work to do regardless of what the description decisions
    // above returned.
    item.shown = true;
    item.redrawRequested = true;
    PlayGuest(in, TopScreenItemDescriptionRuntime::kHookPc,
              [&](auto& state, auto* result, auto* blocks) { return item.Execute(state, result, blocks); });
}

}  // namespace tavro_fuzz_topscreen_pause_guest
