// The title's words as the object bank and rain hooks read them: guest memory (the play state word,
// a heap of guest objects and, when asked, the bank's two regions) filled from the input, then hook
// arrivals at both classes' PCs, every guest call returning a scripted r0 to its continuation.

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/object_bank_extension.h"
#include "tavro_native/hooks/topscreen_rain_adapter.h"

namespace tavro_fuzz_object_bank_rain_guest {

namespace {

using namespace TavroNativeGame;

// The size is a multiple of four, so a word at an aligned offset, at most 0xFFFC, fits inside the
// heap.
constexpr std::uint32_t kHeap = 0x8000000;
constexpr std::uint32_t kHeapSize = 0x10000;
constexpr std::uint32_t kStack = 0x10000000;
constexpr std::uint32_t kStackSize = 0x1000;

using Reader = tavro_fuzz::ByteReader;

// A value with its top bit clear is bent into the heap, so pointers reach the guest objects.
std::uint32_t Bend(std::uint32_t value) {
    if ((value & 0x80000000u) != 0) return value & 0x7FFFFFFFu;
    // 0x12347 becomes offset 0x2344, so address 0x8002344.
    return kHeap + (value % kHeapSize) / 4 * 4;
}

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// Sets up memory and both hook classes once, then plays up to 32 arrivals against them. Registers
// are fresh for each arrival, while guest memory and the hooks' own state carry over.
TAVRO_FUZZ_TARGET(object_bank_rain_guest) {
    NativeA32Memory memory;
    std::string error;
    // The title data ends at 0x5D0000, so it covers the two fixed words written below.
    if (!memory.MapRegion({"title_data", 0x4C0000, 0x110000, true, false, {}}, &error) ||
        !memory.MapRegion({"heap", kHeap, kHeapSize, true, false, {}}, &error) ||
        !memory.MapRegion({"stack", kStack, kStackSize, true, false, {}}, &error)) {
        std::abort();
    }
    Reader in(data, size);
    ObjectBankExtension bank(memory);
    TopScreenRainAdapter rain(memory);
    // The bits are independent: 5 enables the bank and makes the release queue but not the region.
    const std::uint8_t setup = in.Byte();
    bank.SetEnabled((setup & 1) != 0);
    if ((setup & 2) != 0 && !bank.EnsureRegion(&error)) std::abort();
    if ((setup & 4) != 0 && !bank.EnsureReleaseQueue(&error)) std::abort();
    rain.SetConfig(in.Word());
    (void)memory.Write32(0x5043E0, Bend(in.Word()));
    (void)memory.Write32(0x58795C, in.Word());

    const std::uint8_t records = in.Byte();
    for (std::uint8_t i = 0; i < records && in.More(); ++i) {
        // Each kind has a quarter of the byte's range: heap pointers, raw heap words, region
        // bytes, queue words. Write results are dropped, so a record aimed at a region that setup
        // left out is no failure.
        const std::uint8_t kind = in.Byte();
        const std::uint32_t where = in.Word();
        const std::uint32_t value = in.Word();
        if (kind < 64) {
            (void)memory.Write32(kHeap + (where % kHeapSize) / 4 * 4, Bend(value));
        } else if (kind < 128) {
            (void)memory.Write32(kHeap + (where % kHeapSize) / 4 * 4, value);
        } else if (kind < 192) {
            (void)memory.Write8(ObjectBankExtension::kRegionBase + where % 0xFF0, static_cast<std::uint8_t>(value));
        } else {
            (void)memory.Write32(ObjectBankExtension::kQueueBase + (where % 0xFF0) / 4 * 4, value);
        }
    }

    const auto bankPcs = ObjectBankExtension::HookPcs();
    const auto rainPcs = TopScreenRainAdapter::HookPcs();
    for (int arrival = 0; arrival < 32 && in.More(); ++arrival) {
        tavro::recomp::a32::GuestState state;
        // The words for r13 and r15 are consumed too, though both registers are overwritten below.
        for (int r = 0; r < 16; ++r) state.r[r] = (in.Byte() & 1) != 0 ? Bend(in.Word()) : in.Word();
        for (int s = 0; s < 2; ++s) state.vfp[s] = in.Word();
        // A zero byte puts r13 just past the region, the empty position of a stack that grows
        // down; otherwise it is up to 252 bytes lower, in steps of four.
        state.r[13] = kStack + kStackSize - (in.Byte() & 0xFC);
        const std::uint8_t pick = in.Byte();
        const bool toRain = (pick & 0x80) != 0;
        state.r[15] = toRain ? rainPcs[pick % rainPcs.size()] : bankPcs[pick % bankPcs.size()];
        // Scripted returns could keep a hook calling forever, so the steps are capped.
        for (int step = 0; step < 48; ++step) {
            const std::uint32_t pc = state.r[15];
            tavro::recomp::a32::ExecutionResult result;
            std::uint32_t blocks = 0;
            bool taken = false;
            try {
                taken = toRain ? rain.Execute(pc, state, &result, &blocks) : bank.Execute(pc, state, &result, &blocks);
            } catch (const std::runtime_error&) {
                // A throw may leave a sequence half done; resetting both classes keeps it out of
                // the next arrival. Guest memory stays as it is.
                bank.Reset();
                rain.Reset();
                break;
            }
            if (!taken) break;
            Require(blocks == 1 && result.pc == state.r[15]);
            const std::uint32_t lr = state.r[14];
            // Go on only if the link register names another PC the same class observes, which
            // means a guest call is waiting to return there. If r15 already equals it, there is no
            // call to play out.
            if (state.r[15] == lr || lr == 0 || (toRain ? !rain.ShouldObserve(lr) : !bank.ShouldObserve(lr))) break;
            // Three first bytes in four give a small result: 5 then 30 gives 30 % 24 = 6. The rest
            // give a raw word.
            state.r[0] = (in.Byte() & 3) == 0 ? in.Word() : static_cast<std::uint32_t>(in.Byte() % 24);
            state.vfp[0] = in.Word();
            state.r[15] = lr;
        }
    }
}

}  // namespace tavro_fuzz_object_bank_rain_guest
