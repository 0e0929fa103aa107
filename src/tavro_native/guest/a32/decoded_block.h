#pragma once

// Packed operations decoded once into records that name the routine running each one, for code
// that runs the same blocks many times. ExecuteDecodedBlock gives exactly what ExecuteBlock gives on
// the packed operations the records were decoded from.

#include <cstdint>

#include "tavro_native/guest/a32/block_executor.h"
#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory_bus.h"

namespace TavroNativeGame {
class NativeA32Memory;
class NativeA32PageTable;
}

namespace tavro::recomp::a32 {

struct DecodedOp;

// The bus and the callbacks of ExecuteBlock, set up once for the many blocks of one run, and the
// links a block may take: a block ending in a branch to a fixed target or falling through enters the
// records its end record links to (DecodedOp::link) at once instead of returning, while linkCredit
// is above 0 (each link takes one) and the target is not linkStop. The caller counts the blocks that
// ran linked from the credit taken; r15 holds the target as at any other block end.
struct BlockEnvironment {
    MemoryBus& bus;
    FallbackCallback fallback;
    void* fallbackUser;
    CallHook callHook;
    void* callHookUser;
    const std::uint32_t* entries;
    std::uint64_t entryCount;
    std::uint32_t* linkCredit;  // null: no block is linked
    std::uint32_t linkStop;
    // The guest memory behind bus when the caller has it: word, byte, halfword, multiple and VFP
    // register transfers to its plain pages then take its page table inline instead of a call
    // through the bus. Null: always the bus.
    TavroNativeGame::NativeA32Memory* memory = nullptr;
    // What the routines take: memory's page table, or one that serves nothing (set by
    // ExecuteDecodedBlock, so that no routine tests for a memory).
    mutable TavroNativeGame::NativeA32PageTable* pages = nullptr;
};

// The page table of memory, or the one that serves nothing when memory is null.
TavroNativeGame::NativeA32PageTable* LentPages(TavroNativeGame::NativeA32Memory* memory);

// A routine runs its operation and goes on to the next record itself; it returns the end of the
// block (in registers: an end written through memory and read back at once costs more than the
// operation).
using DecodedHandler = ExecutionResult (*)(const DecodedOp& op, std::uint32_t pc, GuestState& state,
                                           const BlockEnvironment& env);

// Every record is entered whatever the flags: an operation with a condition gets a routine that
// tests it (the condition-testing wrapper round its own routine, or a routine that tests it itself),
// so that the routines of unconditional operations, the most of them, never read the flags for it.
struct DecodedOp {
    DecodedHandler handler = nullptr;
    PackedOp op;               // the operation decoded; the general routine and the fallback get it
    std::uint32_t value = 0;   // per routine: immediate operand, offset, displacement, shift type, first s register
    std::uint8_t rd = 0;
    std::uint8_t rn = 0;
    std::uint8_t rm = 0;
    std::uint8_t shift = 0;    // immediate shift amount, or the words of a VFP multiple transfer
    std::uint8_t carry = 0;    // immediate operand: bit 0 it has a carry-out, bit 1 that carry
    // bit f set: the operation's condition holds for the flags N Z C V = f
    std::uint16_t condition = 0xFFFFu;
    // The condition-testing wrapper: the operation's own routine, run when the condition holds.
    DecodedHandler body = nullptr;
    // Branch and end records: the records at their target, set by the owner of the program
    // (DecodedFixedTarget); null ends the block there.
    const DecodedOp* link = nullptr;
};

// Decodes count operations into out: count + 1 records, the last one ending the run where the
// operations end (falling through to the address after the last one). Operations are decoded one
// by one, so a run of records may be entered at any of them.
void DecodePackedOps(const PackedOp* ops, std::uint32_t count, DecodedOp* out);

// Whether the record, at pc, ends its block at a fixed target (a branch that is not a call, or the
// end of its run), and that target: the records it may link to.
bool DecodedFixedTarget(const DecodedOp& record, std::uint32_t pc, std::uint32_t* target);

// ExecuteBlock over Block{address, the operations from the one first was decoded from to the end of
// its run} with the bus and callbacks of env (and the blocks it links after it).
inline ExecutionResult ExecuteDecodedBlock(const DecodedOp* first, std::uint32_t address, GuestState& state,
                                           const BlockEnvironment& env) {
    if (first == nullptr) {
        state.r[15] = address;
        return {kExitUnsupported, address, FallbackReason::kNoNativeImplementation, 0};
    }
    env.pages = LentPages(env.memory);
    if (env.linkCredit == nullptr) {
        // The routines take a counter always: none to take is no link.
        std::uint32_t none = 0;
        BlockEnvironment unlinked = env;
        unlinked.linkCredit = &none;
        return first->handler(*first, address, state, unlinked);
    }
    return first->handler(*first, address, state, env);
}

}  // namespace tavro::recomp::a32
