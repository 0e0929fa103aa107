// The title words the native item dispatch and the gameplay D-pad step read: guest memory filled
// from the input, then a run of dispatch arrivals with registers and host buttons from the input.

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_item_dispatch.h"

namespace tavro_fuzz_topscreen_item_dispatch_guest {

namespace {

using namespace TavroNativeGame;

// Runs from 0x4D0000 up to 0x590000, with the highest slot at 0x588EC8. Put aborts when a write is
// refused, so new slots have to fit in here.
constexpr std::uint32_t kData = 0x4D0000;
constexpr std::uint32_t kDataSize = 0xC0000;
constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kHeapSize = 0x10000;

struct Slot {
    std::uint32_t address;
    bool pointer;
};
// Each row takes one input word in this order, so reordering the table changes the meaning of
// saved inputs.
constexpr Slot kSlots[] = {
    {0x50AF70, false}, {0x50AF74, false}, {0x50AF78, false}, {0x50AF7C, false}, {0x50AF9C, false},
    {0x5879FC, false}, {0x588EC8, false}, {0x58795C, false}, {0x50AF18, false}, {0x50672C, false},
    {0x50674C, false}, {0x5043E0, true},  {0x50AFA4, false}, {0x5043EC, false}, {0x50AF68, false},
    {0x506C58 + 28, false},
};

using Reader = tavro_fuzz::ByteReader;

// A pointer lands in the heap, or is left as given (dangling or near the top) when its top bit is set.
std::uint32_t Bend(std::uint32_t value) {
    // The value is kept whole: 0xFFFFFFFC stays near the top of the address space, where adding a
    // field offset wraps past zero. With the bit clear, 0x12345 becomes 0x8002345.
    if ((value & 0x80000000u) != 0) return value;
    return kHeap + (value % kHeapSize);
}

void Require(bool condition) {
    if (!condition) std::abort();
}

void Put(NativeA32Memory& memory, std::uint32_t address, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    Require(memory.WriteHostBytes(address, bytes));
}

}  // namespace

// Input order is the slot words, the arrival count, the direct slot item, the arrivals, then one
// button byte. Only the slots are filled from the input; bent pointers land in a heap that this
// target maps but does not write itself.
TAVRO_FUZZ_TARGET(topscreen_item_dispatch_guest) {
    Reader in(data, size);
    NativeA32Memory memory;
    NativeA32MemoryRegionConfig region;
    region.name = "data";
    region.base = kData;
    region.size = kDataSize;
    region.writable = true;
    std::string error;
    Require(memory.MapRegion(region, &error));
    // The same configuration object is reused, so the heap keeps the writable flag set for the
    // data region.
    region.name = "heap";
    region.base = kHeap;
    region.size = kHeapSize;
    Require(memory.MapRegion(region, &error));
    for (const Slot& slot : kSlots) {
        const std::uint32_t word = in.Word();
        Put(memory, slot.address, slot.pointer ? Bend(word) : word);
    }
    const std::uint32_t arrivals = in.Byte() % 64;
    // One runtime serves every arrival, so a pending selection or trace left by one is seen by the
    // next. Tracing is on so that the limit check in the loop has entries to count.
    TopScreenItemDispatchRuntime runtime;
    runtime.trace_enabled = true;
    runtime.direct_slot_item = in.Byte();
    const auto entries = TopScreenItemDispatchEntries();
    for (std::uint32_t i = 0; i < arrivals; ++i) {
        const std::uint8_t pick = in.Byte();
        // Picks below 0xF0 choose a known entry; the last sixteen values take any address. The low
        // bits of the same byte also steer the registers: 0xF3 gives a free pc, a bent r0 and the
        // completion entry in r14.
        const std::uint32_t pc = pick < 0xF0 ? entries[pick % entries.size()] : in.Word();
        GuestState state;
        state.r[0] = (pick & 1) != 0 ? Bend(in.Word()) : in.Word();
        state.r[1] = in.Byte();
        state.r[14] = (pick & 2) != 0 ? kTopScreenItemsSelectionCompletionEntry : in.Word();
        TopScreenExtendedInputFrame frame;
        std::uint8_t bytes[16];
        for (std::uint8_t& b : bytes) b = in.Byte() & 3;
        // Reads sizeof(frame) bytes, so the frame must remain trivially copyable and fit the
        // sixteen-byte buffer.
        std::memcpy(&frame, bytes, sizeof(frame));

        // One snapshot serves both comparisons, because the observing call may not touch the
        // registers either.
        const GuestState before = state;
        (void)ShouldObserveTopScreenItemDispatch(pc, memory, state, frame, runtime);
        Require(std::memcmp(&before, &state, sizeof(state)) == 0);
        if (!ExecuteTopScreenItemDispatch(pc, memory, state, frame, runtime)) {
            // Declining leaves the registers to the title.
            Require(std::memcmp(&before, &state, sizeof(state)) == 0);
        }
        // Checked after every arrival, declined ones included, since the value carries over to the
        // next.
        Require(runtime.pending_items_selection == 0 || runtime.pending_items_selection == 5 ||
                runtime.pending_items_selection == 23);
        Require(runtime.trace.size() <= kTopScreenItemQueryTraceLimit);
    }

    const std::uint8_t buttons = in.Byte();
    TopScreenGameplayDpadResult result;
    error.clear();
    // The low four bits are the buttons and the high four go to the commit: 0x95 sets the first
    // and third and passes 9.
    const TopScreenGameplayDpadInput input{(buttons & 1) != 0, (buttons & 2) != 0, (buttons & 4) != 0,
                                           (buttons & 8) != 0};
    if (PrepareTopScreenGameplayDpadGuest(memory, input, &result, &error)) {
        // Preparing must not commit by itself; the commit is a separate step on the same result.
        Require(!result.velluna_committed);
        Require(!result.lr_combo || !result.view_started);
        // Cleared so that a message found after a failed commit can only come from the commit.
        error.clear();
        if (!CommitTopScreenGameplayVellunaGuest(memory, buttons >> 4, &result, &error)) Require(!error.empty());
    } else {
        Require(!error.empty());
    }
}

}  // namespace tavro_fuzz_topscreen_item_dispatch_guest
