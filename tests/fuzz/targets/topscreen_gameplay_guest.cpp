// The title's words as the gameplay extras read them: guest memory filled from the input, then hook
// arrivals at the eleven PCs with every guest call returning a scripted r0 to its continuation.

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"

namespace tavro_fuzz_topscreen_gameplay_guest {

namespace {

using namespace TavroNativeGame;

constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kHeapSize = 0x20000;
constexpr std::uint32_t kStack = 0x10000000;
constexpr std::uint32_t kStackSize = 0x1000;

// Words the gameplay hooks read; a pointer slot is bent into the heap (or left dangling when its top
// bit is set), so the play state, the player and their records are reached too.
struct Slot {
    std::uint32_t address;
    bool pointer;
};
constexpr Slot kSlots[] = {
    {0x5043E0, true},  {0x51B2F4, true},  {0x58799C, false}, {0x58795C, false}, {0x53A7C0, false},
    {0x53A7C4, false}, {0x53A790, false}, {0x53A794, false}, {0x50C920, false}, {0x4DF42C, false},
};

using Reader = tavro_fuzz::ByteReader;

std::uint32_t Bend(std::uint32_t value) {
    if ((value & 0x80000000u) != 0) return value & 0x7FFFFFFFu;
    return kHeap + (value % 0x8000) / 4 * 4;
}

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

TAVRO_FUZZ_TARGET(topscreen_gameplay_guest) {
    NativeA32Memory memory;
    std::string error;
    if (!memory.MapRegion({"title_data", 0x4C0000, 0x110000, true, false, {}}, &error) ||
        !memory.MapRegion({"heap", kHeap, kHeapSize, true, false, {}}, &error) ||
        !memory.MapRegion({"stack", kStack, kStackSize, true, false, {}}, &error)) {
        std::abort();
    }
    Reader in(data, size);
    const std::uint8_t records = in.Byte();
    for (std::uint8_t i = 0; i < records && in.More(); ++i) {
        const std::uint8_t index = in.Byte();
        const std::uint32_t value = in.Word();
        if (index < std::size(kSlots)) {
            const Slot& slot = kSlots[index];
            (void)memory.Write32(slot.address, slot.pointer ? Bend(value) : value);
        } else if (index < 128) {
            // A pointer into the heap, where the objects behind the pointers lie.
            (void)memory.Write32(kHeap + (value % kHeapSize) / 4 * 4, Bend(in.Word()));
        } else {
            (void)memory.Write32(kHeap + (value % kHeapSize) / 4 * 4, in.Word());
        }
    }

    TopScreenGameplayRuntime runtime(memory, {});
    const std::uint8_t switches = in.Byte();
    TopScreenUiConfig config;
    config.quick_put_away = (switches & 1) != 0;
    config.landing_roll_fix = (switches & 2) != 0;
    config.roll_dash = (switches & 4) != 0;
    config.aiming_reticle = (switches & 8) != 0;
    runtime.SetConfig(config);
    runtime.restorePending = (switches & 16) != 0;

    const auto pcs = TopScreenGameplayRuntime::HookPcs();
    for (int arrival = 0; arrival < 48 && in.More(); ++arrival) {
        tavro::recomp::a32::GuestState state;
        for (int r = 0; r < 16; ++r) state.r[r] = (in.Byte() & 1) != 0 ? Bend(in.Word()) : in.Word();
        state.r[13] = kStack + kStackSize - (in.Byte() & 0xFC);
        state.r[15] = pcs[in.Byte() % pcs.size()];
        for (int step = 0; step < 16; ++step) {
            const std::uint32_t pc = state.r[15];
            tavro::recomp::a32::ExecutionResult result;
            std::uint32_t blocks = 0;
            bool taken = false;
            try {
                taken = runtime.Execute(pc, state, &result, &blocks);
            } catch (const std::runtime_error&) {
                runtime.Reset();
                break;
            }
            if (!taken) break;
            Require(blocks == 1 && result.pc == state.r[15]);
            if (state.r[15] == state.r[14]) break;  // resumed in the title
            state.r[0] = (in.Byte() & 3) == 0 ? in.Word() : 0;
            state.r[15] = state.r[14];
        }
    }
}

}  // namespace tavro_fuzz_topscreen_gameplay_guest
