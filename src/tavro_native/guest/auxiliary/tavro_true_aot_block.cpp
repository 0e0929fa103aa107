/*
 * Runs a guest store, load, add and compare loop natively, keeping registers and flags as the
 * guest code would leave them after each instruction. Every exit goes through Finish, which
 * reports either a fall-through past the loop or a memory fault at the instruction that failed.
 * The file-level counters are updated without locking.
 */
#include "tavro_native/guest/auxiliary/tavro_true_aot_block.h"

namespace TavroNativeGame {
namespace {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::FallbackReason;

// strb r5, [r0], #1 / ldr r2, [r8, #0x4C] / add r2, r2, r1 / cmp r2, r0 / bhi loop
constexpr std::uint32_t kLoadPc = 0x3247B4;
// The address after the loop's five 4-byte instructions: 0x3247B0 + 20.
constexpr std::uint32_t kExitPc = 0x3247C4;
constexpr std::uint32_t kFlagsMask = 0xF0000000;

constexpr std::array<std::uint32_t, 1> kEntryPoints = {kTrueAotBlockEntry};
TavroTrueAotBlockStats gTrueAotStats;

// Keeps r15 and the reported pc equal; detail carries the faulting address, or 0 on a normal exit.
void Finish(tavro::recomp::a32::GuestState& state, ExecutionResult* result, std::uint8_t kind, std::uint32_t pc,
            std::uint32_t detail) {
    state.r[15] = pc;
    *result = {};
    result->kind = kind;
    result->pc = pc;
    result->reason = FallbackReason::kNone;
    result->detail = detail;
}

}  // namespace

std::span<const std::uint32_t> TavroTrueAotBlockEntryPoints() { return kEntryPoints; }

void ResetTavroTrueAotBlockStats() { gTrueAotStats = {}; }

TavroTrueAotBlockStats GetTavroTrueAotBlockStats() { return gTrueAotStats; }

bool ExecuteTavroTrueAotBlock(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                              tavro::recomp::a32::MemoryBus& bus, ExecutionResult* result, void*) {
    if (result == nullptr || pc != kTrueAotBlockEntry) return false;
    ++gTrueAotStats.calls;
    std::uint32_t* r = state.r;
    for (;;) {
        ++gTrueAotStats.iterations;
        // r0 advances only after the store succeeds, so a fault here leaves it at the failing
        // address, with pc still on the store.
        if (!bus.Write8(r[0], static_cast<std::uint8_t>(r[5]))) {
            ++gTrueAotStats.memory_faults;
            Finish(state, result, tavro::recomp::a32::kExitMemoryFault, kTrueAotBlockEntry, r[0]);
            return true;
        }
        r[0] += 1;
        // The limit is loaded again on each pass because the byte just stored may have changed it,
        // or r8's word may lie in the filled range.
        const std::uint32_t address = r[8] + 0x4C;
        std::uint32_t word = 0;
        if (!bus.Read32(address, &word)) {
            // The byte is already stored and r0 advanced, so pc must name the load; restarting at
            // the entry would store a second byte.
            ++gTrueAotStats.memory_faults;
            Finish(state, result, tavro::recomp::a32::kExitMemoryFault, kLoadPc, address);
            return true;
        }
        r[2] = word + r[1];
        // Flags of r2 - r0: equal values set Z and C and end the loop, while r2 = 0x1001 with r0 =
        // 0x1000 sets only C and loops again.
        const std::uint32_t difference = r[2] - r[0];
        std::uint32_t flags = difference & 0x80000000u;
        if (difference == 0) flags |= 0x40000000u;
        if (r[2] >= r[0]) flags |= 0x20000000u;
        if (((r[2] ^ r[0]) & (r[2] ^ difference)) >> 31) flags |= 0x10000000u;
        state.cpsr = (state.cpsr & ~kFlagsMask) | flags;
        // bhi: C set and Z clear
        if (r[2] <= r[0]) break;
    }
    Finish(state, result, tavro::recomp::a32::kExitFellThrough, kExitPc, 0);
    return true;
}

}  // namespace TavroNativeGame
