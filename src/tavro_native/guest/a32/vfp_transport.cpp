/*
 * Decodes and runs the guest's VFP register moves, loads and stores, one instruction word per
 * call. ExecuteVfpTransport tests the word against masks in a fixed order, because the broad masks
 * near its end also match words with an earlier test of their own. It does core register moves
 * itself and hands the rest to the functions above it, which check their operands again since the
 * header also exposes them. Singles and doubles share one array of 32-bit words, double n being
 * words 2n (low half) and 2n+1 (high half). A path ends by continuing after pc, refusing the word
 * or reporting a memory fault.
 */
#include "tavro_native/guest/a32/vfp_transport.h"

#include "tavro_native/guest/a32/step_results.h"

namespace tavro::recomp::a32 {

namespace {

// Bits D and M extend a register number. In a double encoding a set bit would name a register
// above d15, so those paths refuse it; in a single encoding the same bit is the lowest bit of the
// number.
constexpr std::uint32_t kTransportBitD = 1u << 22;
constexpr std::uint32_t kTransportBitM = 1u << 5;

// First single-precision word of a register list and its word count; false for an invalid list.
[[gnu::always_inline]] inline bool RegisterList(std::uint32_t raw, unsigned* first, unsigned* count) {
    *count = raw & 0xFFu;
    // An empty list is refused here, so the transfer loop and the base updates work with at least
    // one word.
    if (*count == 0) {
        return false;
    }
    const unsigned vd = (raw >> 12) & 0xFu;
    if ((raw >> 8) & 1u) {
        // The count is in words, so doubles need an even one, and the list must end by d15: Vd 14
        // with 4 words gives 14 + 2 = 16 and passes, with 6 words it gives 17 and is refused.
        if ((raw & kTransportBitD) != 0 || (*count & 1u) != 0 || vd + *count / 2 > 16) {
            return false;
        }
        *first = 2 * vd;
        return true;
    }
    *first = (vd << 1) | ((raw >> 22) & 1u);
    // The list must end by s31: first 30 passes with count 2 and is refused with count 3.
    return *first + *count <= 32;
}

// Moves count words between s[first...] and ascending addresses; stops at the first refusal.
[[gnu::always_inline]] inline bool TransferWords(GuestState& state, MemoryBus& bus, std::uint32_t address,
                                                 unsigned first, unsigned count, bool load, std::uint32_t* failed) {
    for (unsigned i = 0; i < count; ++i, address += 4) {
        // Words take effect one by one, so a fault on the third leaves the first two transferred,
        // and the address reported is that of the third.
        const bool ok = load ? bus.Read32(address, &state.vfp[first + i]) : bus.Write32(address, state.vfp[first + i]);
        if (!ok) {
            *failed = address;
            return false;
        }
    }
    return true;
}

}  // namespace

ExecutionResult ExecutePushPop(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus, bool load) {
    unsigned first = 0;
    unsigned count = 0;
    if (!RegisterList(raw, &first, &count)) {
        return VfpNotAccepted(raw, pc, state);
    }
    // A push stores below the old stack pointer: with r13 at 0x1000 and 4 words, r13 becomes 0xFF0
    // first and the words go to 0xFF0 through 0xFFC.
    if (!load) {
        state.r[13] -= 4 * count;  // stays lowered when a store fails
    }
    std::uint32_t failed = 0;
    if (!TransferWords(state, bus, state.r[13], first, count, load, &failed)) {
        return MemoryFaultAt(pc, failed, state);
    }
    // A pop raises r13 after all its words have been read, so a faulting pop leaves r13 as it was.
    if (load) {
        state.r[13] += 4 * count;
    }
    return ContinueAfter(pc, state);
}

ExecutionResult ExecuteSingleMemory(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                                    bool load) {
    const unsigned rn = (raw >> 16) & 0xFu;
    if (!load && rn == 15) {
        return VfpNotAccepted(raw, pc, state);
    }
    // In A32 state r15 reads as the instruction's address plus 8: at pc 0x1000 with an added
    // offset of 2 words, the load reads 0x1010. Stores relative to r15 were refused above.
    const std::uint32_t base = rn == 15 ? pc + 8 : state.r[rn];
    const std::uint32_t offset = 4 * (raw & 0xFFu);
    const std::uint32_t address = (raw >> 23) & 1u ? base + offset : base - offset;
    const unsigned vd = (raw >> 12) & 0xFu;
    if ((raw >> 8) & 1u) {
        if ((raw & kTransportBitD) != 0) {
            return VfpNotAccepted(raw, pc, state);
        }
        // Preset to the start of the access, which is what gets reported unless the bus writes
        // another address.
        std::uint32_t fault = address;
        if (load) {
            // The load goes through a local, so neither half of the register changes when the read
            // fails.
            std::uint64_t value = 0;
            if (!bus.Read64(address, &value, &fault)) {
                return MemoryFaultAt(pc, fault, state);
            }
            state.vfp[2 * vd] = static_cast<std::uint32_t>(value);
            state.vfp[2 * vd + 1] = static_cast<std::uint32_t>(value >> 32);
        } else {
            const std::uint64_t value = (static_cast<std::uint64_t>(state.vfp[2 * vd + 1]) << 32) | state.vfp[2 * vd];
            if (!bus.Write64(address, value, &fault)) {
                return MemoryFaultAt(pc, fault, state);
            }
        }
        return ContinueAfter(pc, state);
    }
    const unsigned sd = (vd << 1) | ((raw >> 22) & 1u);
    const bool ok = load ? bus.Read32(address, &state.vfp[sd]) : bus.Write32(address, state.vfp[sd]);
    if (!ok) {
        return MemoryFaultAt(pc, address, state);
    }
    return ContinueAfter(pc, state);
}

ExecutionResult ExecuteMultipleMemory(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                                      bool load) {
    const unsigned rn = (raw >> 16) & 0xFu;
    unsigned first = 0;
    unsigned count = 0;
    // Bit 23 set with bit 24 clear is the increment-after form, the one addressing mode run here.
    if (((raw >> 23) & 3u) != 1u || rn == 15 || !RegisterList(raw, &first, &count)) {
        return VfpNotAccepted(raw, pc, state);
    }
    std::uint32_t failed = 0;
    if (!TransferWords(state, bus, state.r[rn], first, count, load, &failed)) {
        return MemoryFaultAt(pc, failed, state);
    }
    // Writeback follows the whole transfer, so after a fault the base register still holds the
    // start address.
    if ((raw >> 21) & 1u) {
        state.r[rn] += 4 * count;
    }
    return ContinueAfter(pc, state);
}

ExecutionResult ExecuteRegisterMove(std::uint32_t raw, std::uint32_t pc, GuestState& state) {
    // Words can also arrive here from the scalar data-processing side, so the condition field and
    // the encoding are tested again.
    if ((raw >> 28) == 15 || !IsVfpRegisterMove(raw)) {
        return VfpNotAccepted(raw, pc, state);
    }
    if ((raw >> 8) & 1u) {
        // d16-d31 do not exist on this unit.
        if ((raw & (kTransportBitD | kTransportBitM)) != 0) {
            return VfpNotAccepted(raw, pc, state);
        }
        const unsigned dd = (raw >> 12) & 0xFu;
        const unsigned dm = raw & 0xFu;
        // The words are copied as raw bits: a signalling NaN stays as it is and no FPSCR flag
        // changes.
        state.vfp[2 * dd] = state.vfp[2 * dm];
        state.vfp[2 * dd + 1] = state.vfp[2 * dm + 1];
    } else {
        const unsigned sd = (((raw >> 12) & 0xFu) << 1) | ((raw >> 22) & 1u);
        const unsigned sm = ((raw & 0xFu) << 1) | ((raw >> 5) & 1u);
        state.vfp[sd] = state.vfp[sm];
    }
    return ContinueAfter(pc, state);
}

ExecutionResult ExecuteVfpTransport(std::uint32_t raw, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    // Condition field 15 marks the unconditional encoding space, which holds none of these
    // instructions. The other conditions are not evaluated here.
    if ((raw >> 28) == 15) {
        return VfpNotAccepted(raw, pc, state);
    }
    // VLDMIA/VSTMIA, the commonest words here, first: of the tests below only VPOP accepts any of
    // them, and VPOP is left to its own test.
    if ((raw & 0x0F800E00u) == 0x0C800A00u && (raw & 0x0FBF0E00u) != 0x0CBD0A00u) {
        return ExecuteMultipleMemory(raw, pc, state, bus, (raw >> 20) & 1u);
    }
    const unsigned rt = (raw >> 12) & 0xFu;
    // The register number's lowest bit sits apart, in bit 7: field 3 with bit 7 set is s7.
    const unsigned sn = (((raw >> 16) & 0xFu) << 1) | ((raw >> 7) & 1u);
    if (IsVfpRegisterMove(raw)) {
        return ExecuteRegisterMove(raw, pc, state);
    }
    // Moves a double to or from two core registers, the first taking the low word. This must
    // precede the load and store multiple test at the end, whose mask such a word also matches.
    if ((raw & 0x0FE00FD0u) == 0x0C400B10u) {
        const unsigned rt2 = (raw >> 16) & 0xFu;
        const unsigned dm = raw & 0xFu;
        if ((raw & kTransportBitM) != 0 || rt == 15 || rt2 == 15) {
            return VfpNotAccepted(raw, pc, state);
        }
        if ((raw >> 20) & 1u) {
            state.r[rt] = state.vfp[2 * dm];
            state.r[rt2] = state.vfp[2 * dm + 1];
        } else {
            state.vfp[2 * dm] = state.r[rt];
            state.vfp[2 * dm + 1] = state.r[rt2];
        }
        return ContinueAfter(pc, state);
    }
    if ((raw & 0x0FF00F7Fu) == 0x0E100A10u || (raw & 0x0FF00F7Fu) == 0x0E000A10u) {
        if (rt == 15) {
            return VfpNotAccepted(raw, pc, state);
        }
        if ((raw >> 20) & 1u) {
            state.r[rt] = state.vfp[sn];
        } else {
            state.vfp[sn] = state.r[rt];
        }
        return ContinueAfter(pc, state);
    }
    if ((raw & 0x0FFF0FFFu) == 0x0EF10A10u) {
        // With r15 as the target only N, Z, C and V move, into the top four CPSR bits; the
        // remaining CPSR bits are kept.
        if (rt == 15) {
            state.cpsr = (state.cpsr & 0x0FFFFFFFu) | (state.fpscr & 0xF0000000u);
        } else {
            state.r[rt] = state.fpscr;
        }
        return ContinueAfter(pc, state);
    }
    if ((raw & 0x0FFF0FFFu) == 0x0EE10A10u) {
        if (rt == 15) {
            return VfpNotAccepted(raw, pc, state);
        }
        // All 32 bits are stored, including the rounding, flush to zero and default NaN fields
        // that ControlFromFpscr decodes.
        state.fpscr = state.r[rt];
        return ContinueAfter(pc, state);
    }
    // Bit 22 is left out of the pop and push masks, so lists starting at an odd single register
    // match too.
    if ((raw & 0x0FBF0E00u) == 0x0CBD0A00u) {
        return ExecutePushPop(raw, pc, state, bus, true);
    }
    if ((raw & 0x0FBF0E00u) == 0x0D2D0A00u) {
        return ExecutePushPop(raw, pc, state, bus, false);
    }
    if ((raw & 0x0F300E00u) == 0x0D000A00u || (raw & 0x0F300E00u) == 0x0D100A00u) {
        return ExecuteSingleMemory(raw, pc, state, bus, (raw >> 20) & 1u);
    }
    // Increment-after words were taken by the earlier tests, so a word that gets here fails the
    // addressing check in ExecuteMultipleMemory and is refused.
    if ((raw & 0x0E100E00u) == 0x0C000A00u || (raw & 0x0E100E00u) == 0x0C100A00u) {
        return ExecuteMultipleMemory(raw, pc, state, bus, (raw >> 20) & 1u);
    }
    return VfpNotAccepted(raw, pc, state);
}

}  // namespace tavro::recomp::a32
