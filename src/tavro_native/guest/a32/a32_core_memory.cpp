/*
 * Executes one A32 load, store, swap or preload against the memory bus. ExecuteCoreMemory sorts
 * the encoding and hands it to the exclusive, block, single or halfword/doubleword routine. A
 * refused bus access returns through MemoryFaultAt before the base register is written back, and
 * completed ones step on or branch if r15 was loaded. Exclusive loads and stores are tied together
 * by the exclusive_* fields of the guest state: the load fills them and the store checks and
 * clears them.
 */
#include <bit>
#include <cstdint>

#include "tavro_native/guest/a32/a32_core_ops.h"
#include "tavro_native/guest/a32/shifter_operand.h"
#include "tavro_native/guest/a32/step_results.h"

namespace tavro::recomp::a32::internal {

namespace {

unsigned Bits(std::uint32_t raw, unsigned low, unsigned count) {
    return (raw >> low) & ((1u << count) - 1u);
}

bool Bit(std::uint32_t raw, unsigned index) {
    return ((raw >> index) & 1u) != 0;
}

void ClearMonitor(GuestState& state) {
    state.exclusive_address = 0;
    state.exclusive_token = 0;
    state.exclusive_size = 0;
    state.exclusive_valid = 0;
}

ExecutionResult Exclusive(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    // The caller guarantees bits 20-27 in 0x18..0x1F, so `n` is 0 to 7 and indexes kSizes
    // directly. Odd values are loads: 0x1B gives 3, a load of 8 bytes.
    const unsigned n = Bits(raw, 20, 8) - 0x18u;
    const bool load = (n & 1u) != 0;
    static constexpr std::uint8_t kSizes[8] = {4, 4, 8, 8, 1, 1, 2, 2};
    const std::uint8_t size = kSizes[n];
    const unsigned rn = Bits(raw, 16, 4);
    const unsigned rd = Bits(raw, 12, 4);
    // A load has its data register in bits 12-15. A store uses those bits for the status register
    // and has its data in bits 0-3.
    unsigned rt = load ? rd : Bits(raw, 0, 4);
    if (size == 8) {
        rt &= ~1u;  // the doubleword pair starts at the even register
    }
    // A doubleword at r14 would need r15 as its second half, so it is refused along with direct
    // uses of r15.
    if (rn == 15 || rd == 15 || rt == 15 || (size == 8 && rt == 14)) {
        return CoreNotAccepted(raw, pc);
    }
    const std::uint32_t address = state.r[rn];
    if (load) {
        std::uint64_t value = 0;
        std::uint64_t token = 0;
        std::uint32_t fault = address;
        // Registers and reservation are written after the access succeeds, so a fault leaves any
        // earlier reservation in place.
        if (!bus.LoadExclusive(address, size, &value, &token, &fault)) {
            return MemoryFaultAt(pc, fault, state);
        }
        state.r[rt] = static_cast<std::uint32_t>(value);
        if (size == 8) {
            state.r[rt + 1] = static_cast<std::uint32_t>(value >> 32);
        }
        state.exclusive_address = address;
        state.exclusive_token = token;
        state.exclusive_size = size;
        state.exclusive_valid = 1;
        return ContinueAfter(pc, state);
    }
    // Status 1 means not stored. It stands without any bus access if the reservation is absent or
    // was made for another address or size.
    std::uint32_t status = 1;
    if (state.exclusive_valid != 0 && state.exclusive_address == address && state.exclusive_size == size) {
        std::uint64_t value = state.r[rt];
        if (size == 8) {
            value |= static_cast<std::uint64_t>(state.r[rt + 1]) << 32;
        }
        std::uint32_t fault = address;
        // The token from the load goes back to the bus, which decides whether the store happens; a
        // fault leaves before the status register is written.
        const std::uint8_t stored = bus.StoreExclusive(address, size, value, state.exclusive_token, &fault);
        if (stored == kStoreExclusiveFault) {
            return MemoryFaultAt(pc, fault, state);
        }
        status = stored == kStoreExclusiveStored ? 0u : 1u;
    }
    state.r[rd] = status;
    // Used up whether or not the store succeeded, so a retry has to begin with a new exclusive
    // load.
    ClearMonitor(state);
    return ContinueAfter(pc, state);
}

ExecutionResult Multiple(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    const std::uint32_t list = raw & 0xFFFFu;
    const unsigned rn = Bits(raw, 16, 4);
    const bool writeBack = Bit(raw, 21);
    // Refuses an empty list, r15 as base, the S-bit forms, and a write-back whose base is also in
    // the list.
    if (list == 0 || rn == 15 || Bit(raw, 22) || (writeBack && (list >> rn) & 1u)) {
        return CoreNotAccepted(raw, pc);
    }
    const bool load = Bit(raw, 20);
    const bool up = Bit(raw, 23);
    const bool before = Bit(raw, 24);
    const auto count = static_cast<std::uint32_t>(std::popcount(list));
    const std::uint32_t base = state.r[rn];
    // Finds the lowest address, since registers are transferred in ascending order upwards in all
    // four modes. With base 0x1000 and three registers: 0x1000 for increment after, 0x1004 for
    // increment before, 0xFF4 for decrement before and 0xFF8 for decrement after.
    std::uint32_t address = up ? (before ? base + 4 : base) : (before ? base - 4 * count : base - 4 * count + 4);
    if (load) {
        for (unsigned i = 0; i < 16; ++i) {
            if (((list >> i) & 1u) == 0) {
                continue;
            }
            // The base may be in the list when there is no write-back; loading over it is harmless
            // because `address` was worked out beforehand.
            std::uint32_t value = 0;
            if (!bus.Read32(address, &value)) {
                return MemoryFaultAt(pc, address, state);
            }
            state.r[i] = value;
            address += 4;
        }
    } else {
        GuestState before_state = state;  // stores see the registers as they were
        // A stored r15 reads as pc + 12. It is set in the copy so that the live r15 keeps its
        // value if a write faults.
        before_state.r[15] = pc + 12;
        for (unsigned i = 0; i < 16; ++i) {
            if (((list >> i) & 1u) == 0) {
                continue;
            }
            if (!bus.Write32(address, before_state.r[i])) {
                return MemoryFaultAt(pc, address, state);
            }
            address += 4;
        }
    }
    // Comes after the last transfer, so a fault part way leaves the base unchanged by write-back.
    // The base moves by 4 * count whether the mode is before or after.
    if (writeBack) {
        state.r[rn] = up ? base + 4 * count : base - 4 * count;
    }
    // r15 already holds the loaded word here, and the write-back has to come first because the
    // branch ends the instruction.
    if (load && (list & 0x8000u) != 0) {
        return BranchTo(state.r[15], state);
    }
    return ContinueAfter(pc, state);
}

struct Addressing {
    std::uint32_t address;  // the address the access uses
    std::uint32_t updated;  // the written-back base
    bool writeBack;
};

// With base 0x2000 and offset 4 upwards, pre-indexing accesses 0x2004 and writes back only if bit
// 21 is set; post-indexing accesses 0x2000 and writes back 0x2004 regardless of that bit. Sums
// wrap at 32 bits.
Addressing Address(std::uint32_t raw, std::uint32_t base, std::uint32_t offset) {
    const bool pre = Bit(raw, 24);
    const std::uint32_t updated = Bit(raw, 23) ? base + offset : base - offset;
    return {pre ? updated : base, updated, !pre || Bit(raw, 21)};
}

// Loaded value first, then the write-back; a write-back into r15 is dropped.
ExecutionResult FinishLoad(std::uint32_t pc, GuestState& state, unsigned rt, std::uint32_t value, unsigned rn,
                           const Addressing& a) {
    // If `rt` and `rn` are the same register, the updated base is what remains.
    state.r[rt] = value;
    if (a.writeBack && rn != 15) {
        state.r[rn] = a.updated;
    }
    if (rt == 15) {
        return BranchTo(value, state);
    }
    return ContinueAfter(pc, state);
}

// Called once the bus has accepted the store, so a faulting store leaves the base as it was.
ExecutionResult FinishStore(std::uint32_t pc, GuestState& state, unsigned rn, const Addressing& a) {
    if (a.writeBack && rn != 15) {
        state.r[rn] = a.updated;
    }
    return ContinueAfter(pc, state);
}

ExecutionResult SingleTransfer(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    const bool load = Bit(raw, 20);
    const bool byte = Bit(raw, 22);
    const unsigned rn = Bits(raw, 16, 4);
    const unsigned rt = Bits(raw, 12, 4);
    if (load && byte && rt == 15) {
        return CoreNotAccepted(raw, pc);
    }
    std::uint32_t offset = raw & 0xFFFu;
    // Here a set bit 25 means a register offset, shifted by an immediate. The carry flag is passed
    // in because RRX shifts it into bit 31; the offset does not change the flags.
    if (Bit(raw, 25)) {
        const bool carry = ((state.cpsr >> 29) & 1u) != 0;
        offset = ShiftByImmediate(ReadOperandRegister(state, raw & 0xFu, pc), Bits(raw, 5, 2), Bits(raw, 7, 5),
                                  carry).value;
    }
    const Addressing a = Address(raw, ReadOperandRegister(state, rn, pc), offset);
    if (load) {
        std::uint32_t value = 0;
        if (byte) {
            std::uint8_t b = 0;
            if (!bus.Read8(a.address, &b)) {
                return MemoryFaultAt(pc, a.address, state);
            }
            value = b;
        } else if (!bus.Read32(a.address, &value)) {
            return MemoryFaultAt(pc, a.address, state);
        }
        return FinishLoad(pc, state, rt, value, rn, a);
    }
    // Read before the write-back, so storing the base register itself stores its old value.
    const std::uint32_t value = ReadOperandRegister(state, rt, pc);
    const bool stored = byte ? bus.Write8(a.address, static_cast<std::uint8_t>(value)) : bus.Write32(a.address, value);
    if (!stored) {
        return MemoryFaultAt(pc, a.address, state);
    }
    return FinishStore(pc, state, rn, a);
}

ExecutionResult ExtraTransfer(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    const bool load = Bit(raw, 20);
    const unsigned op = Bits(raw, 5, 2);
    const unsigned rn = Bits(raw, 16, 4);
    const unsigned rt = Bits(raw, 12, 4);
    // With the load bit clear, `op` 2 and 3 are LDRD and STRD, so LDRD counts as dual even though
    // it reads memory.
    const bool dual = !load && op >= 2;
    const bool postWithW = !Bit(raw, 24) && Bit(raw, 21);
    if (load && rt == 15) {
        return CoreNotAccepted(raw, pc);
    }
    // The pair is `rt` and `rt` + 1, so r14 would reach into r15.
    if (dual && (rt >= 14 || postWithW)) {
        return CoreNotAccepted(raw, pc);
    }
    if (!load && op == 1 && !Bit(raw, 22) && postWithW && Bits(raw, 8, 4) != 0) {
        return CoreNotAccepted(raw, pc);
    }
    // The immediate is split into two nibbles: 0xA in bits 8-11 and 4 in bits 0-3 give 0xA4. This
    // offset has no shift.
    const std::uint32_t offset = Bit(raw, 22) ? (Bits(raw, 8, 4) << 4) | Bits(raw, 0, 4)
                                              : ReadOperandRegister(state, raw & 0xFu, pc);
    const Addressing a = Address(raw, ReadOperandRegister(state, rn, pc), offset);
    if (dual) {
        if (op == 2) {  // LDRD
            std::uint64_t value = 0;
            std::uint32_t fault = a.address;
            if (!bus.Read64(a.address, &value, &fault)) {
                return MemoryFaultAt(pc, fault, state);
            }
            // The first half is written directly and FinishLoad takes the second. The address is
            // already fixed, so loading over the base register does no harm.
            state.r[rt] = static_cast<std::uint32_t>(value);
            return FinishLoad(pc, state, rt + 1, static_cast<std::uint32_t>(value >> 32), rn, a);
        }
        const std::uint64_t value = (static_cast<std::uint64_t>(ReadOperandRegister(state, rt + 1, pc)) << 32) |
                                    ReadOperandRegister(state, rt, pc);
        std::uint32_t fault = a.address;
        if (!bus.Write64(a.address, value, &fault)) {
            return MemoryFaultAt(pc, fault, state);
        }
        return FinishStore(pc, state, rn, a);
    }
    if (!load) {  // STRH
        if (!bus.Write16(a.address, static_cast<std::uint16_t>(ReadOperandRegister(state, rt, pc)))) {
            return MemoryFaultAt(pc, a.address, state);
        }
        return FinishStore(pc, state, rn, a);
    }
    std::uint32_t value = 0;
    // `op` 2 is LDRSB. The others are LDRH (1) and LDRSH (3), where 0x8000 becomes 0x00008000 and
    // 0xFFFF8000; the caller has excluded 0.
    if (op == 2) {
        std::uint8_t b = 0;
        if (!bus.Read8(a.address, &b)) {
            return MemoryFaultAt(pc, a.address, state);
        }
        value = static_cast<std::uint32_t>(static_cast<std::int8_t>(b));
    } else {
        std::uint16_t h = 0;
        if (!bus.Read16(a.address, &h)) {
            return MemoryFaultAt(pc, a.address, state);
        }
        value = op == 3 ? static_cast<std::uint32_t>(static_cast<std::int16_t>(h)) : h;
    }
    return FinishLoad(pc, state, rt, value, rn, a);
}

}  // namespace

ExecutionResult ExecuteCoreMemory(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    // PLD and PLI, with immediate or register offset, step on without touching the bus, so a bad
    // address can't fault. They have condition 15 and must be matched before the refusal below.
    if ((raw & 0xFF30F000u) == 0xF510F000u || (raw & 0xFF30F010u) == 0xF710F000u ||
        (raw & 0xFF70F000u) == 0xF450F000u || (raw & 0xFF70F010u) == 0xF650F000u) {
        return ContinueAfter(pc, state);
    }
    const unsigned condition = raw >> 28;
    if (condition == 15) {
        return CoreNotAccepted(raw, pc);
    }
    if (Bits(raw, 23, 5) == 0x03) {  // bits 20-27 in 0x18..0x1F
        // Checks the fixed low bits as well, because halfword and doubleword transfers also use
        // this range of bits 20-27. Those fall through to ExtraTransfer.
        const bool shaped = Bit(raw, 20) ? Bits(raw, 0, 12) == 0xF9F : Bits(raw, 4, 8) == 0xF9;
        if (shaped) {
            return Exclusive(raw, pc, state, bus);
        }
        if ((raw & 0x0F800FF0u) == 0x01800F90u) {
            return CoreNotAccepted(raw, pc);
        }
    }
    // SWP and SWPB exchange through one bus call, so the read and the write are not issued
    // separately. `rt` is written afterwards, which lets it be the same register as `rt2`.
    if ((raw & 0x0FB000F0u) == 0x01000090u) {
        const unsigned rn = Bits(raw, 16, 4);
        const unsigned rt = Bits(raw, 12, 4);
        const unsigned rt2 = Bits(raw, 0, 4);
        if (rn == 15 || rt == 15 || rt2 == 15) {
            return CoreNotAccepted(raw, pc);
        }
        std::uint32_t old = 0;
        const std::uint32_t address = state.r[rn];
        std::uint32_t fault = address;
        if (!bus.AtomicSwap(address, Bit(raw, 22) ? 1 : 4, state.r[rt2], &old, &fault)) {
            return MemoryFaultAt(pc, fault, state);
        }
        state.r[rt] = old;
        return ContinueAfter(pc, state);
    }
    if (Bits(raw, 25, 3) == 4) {
        return Multiple(raw, pc, state, bus);
    }
    // With bits 25 and 4 both set, the word belongs to the media instructions and is not a
    // transfer.
    if (Bits(raw, 26, 2) == 1 && !(Bit(raw, 25) && Bit(raw, 4))) {
        return SingleTransfer(raw, pc, state, bus);
    }
    // Zero in bits 5-6 marks multiplies and swaps, so it is kept out of ExtraTransfer.
    if (Bits(raw, 25, 3) == 0 && Bit(raw, 4) && Bit(raw, 7) && Bits(raw, 5, 2) != 0) {
        return ExtraTransfer(raw, pc, state, bus);
    }
    return CoreNotAccepted(raw, pc);
}

}  // namespace tavro::recomp::a32::internal
