/*
 * Sorts raw A32 instruction words into operation classes and builds a program from them: packed
 * ops, basic blocks and a registry of one region. ClassifyA32 packs a word with its class and
 * condition. BuildA32Program follows the flow from the entries to find block leaders, with
 * WritesPc deciding where straight-line code ends, then cuts one block per leader.
 */
#include "tavro_test/a32_classifier.h"

#include <map>
#include <stdexcept>

namespace tavro_test {
namespace {

using namespace tavro::recomp::a32;

// Both ends are inclusive: Bits(raw, 15, 12) shifts by 12 and masks with 0xF. The field must be
// narrower than 32 bits, or the shift that makes the mask is undefined.
std::uint32_t Bits(std::uint32_t raw, unsigned high, unsigned low) {
    return (raw >> low) & ((1u << (high - low + 1)) - 1);
}

std::uint8_t ClassOf(std::uint32_t raw) {
    if (Bits(raw, 31, 28) == 0xF) return kOpCore;  // unconditional space: hints, barriers
    if (Bits(raw, 27, 25) == 0b101) return kOpBranchImmediate;
    // Has to come before the data-processing test, which would take these words for miscellaneous
    // ones and return kOpCore. The mask leaves out the condition, the register and bit 5, which
    // tells blx from bx.
    if ((raw & 0x0FFFFFD0u) == 0x012FFF10u) return kOpBranchRegister;  // bx, blx register
    if (Bits(raw, 27, 24) == 0xF) return kOpSupervisorCall;
    // Coprocessors 10 and 11, the two that carry VFP.
    const bool vfp_coprocessor = Bits(raw, 11, 9) == 0b101;
    if (Bits(raw, 27, 25) == 0b110) return vfp_coprocessor ? kOpVfpTransport : kOpCore;
    if (Bits(raw, 27, 24) == 0xE) {
        if (!vfp_coprocessor) return kOpCore;
        // VMOV between VFP registers is a transfer, though it sits in the data-processing space.
        if ((raw & 0x0FBF0ED0u) == 0x0EB00A40u) return kOpVfpTransport;
        return Bits(raw, 4, 4) == 0 ? kOpVfpScalar : kOpVfpTransport;
    }
    if (Bits(raw, 27, 26) == 0b00) {
        const bool immediate = Bits(raw, 25, 25) != 0;
        const bool multiply_or_extra = !immediate && Bits(raw, 7, 7) == 1 && Bits(raw, 4, 4) == 1;
        const std::uint32_t opcode = Bits(raw, 24, 21);
        const bool set_flags = Bits(raw, 20, 20) != 0;
        // Opcodes 8 to 11 are comparisons only with the S bit set: 0xE3500000 (cmp r0, #0) has
        // opcode 0b1010 and S, so it becomes kOpCompare.
        const bool miscellaneous = (opcode & 0b1100) == 0b1000 && !set_flags;  // mrs, msr, clz, movw, ...
        if (multiply_or_extra || miscellaneous) return kOpCore;
        switch (opcode) {
            case 0b1101: return kOpMove;
            case 0b0100: return kOpAdd;
            case 0b0010: return kOpSubtract;
            case 0b1010: return kOpCompare;
            default: return kOpCoreAlu;
        }
    }
    if (Bits(raw, 27, 26) == 0b01) {
        const bool media = Bits(raw, 25, 25) == 1 && Bits(raw, 4, 4) == 1;
        if (media) return kOpCore;
        if (Bits(raw, 22, 22) != 0) return kOpCoreMemory;  // byte transfers
        return Bits(raw, 20, 20) != 0 ? kOpLoadWord : kOpStoreWord;
    }
    return kOpCore;  // load/store multiple and the rest
}

// Whether the word may write r15 (anything that ends a run of straight-line code).
bool WritesPc(std::uint32_t raw, std::uint8_t op_class) {
    switch (op_class) {
        case kOpBranchImmediate:
        case kOpBranchRegister:
        case kOpSupervisorCall:
            return true;
        case kOpMove:
        case kOpAdd:
        case kOpSubtract:
        case kOpCoreAlu:
            return Bits(raw, 15, 12) == 15;
        case kOpLoadWord:
            return Bits(raw, 15, 12) == 15;
        case kOpCore:
            // Load multiple with r15 in its list, such as 0xE8BD8010 (pop {r4, pc}).
            if (Bits(raw, 27, 25) == 0b100 && Bits(raw, 20, 20) != 0 && Bits(raw, 15, 15) != 0) return true;
            return Bits(raw, 27, 26) == 0b01 && Bits(raw, 20, 20) != 0 && Bits(raw, 15, 12) == 15;
        default:
            return false;
    }
}

}  // namespace

PackedOp ClassifyA32(std::uint32_t raw) {
    // The unconditional space is stored as condition 14, always.
    const std::uint32_t condition = Bits(raw, 31, 28) == 0xF ? 14 : Bits(raw, 31, 28);
    return PackedOp{raw, ClassOf(raw) | (condition << kMetaConditionShift)};
}

std::unique_ptr<A32Program> BuildA32Program(std::uint32_t base, std::span<const std::uint32_t> words,
                                            std::span<const std::uint32_t> entries) {
    auto program = std::make_unique<A32Program>();
    program->base = base;
    for (std::uint32_t word : words) program->ops.push_back(ClassifyA32(word));
    const std::uint64_t count = words.size();
    // Word index of an address, or -1 when it is outside the code or misaligned: with base 0x1000,
    // 0x1008 gives 2 and 0x1006 gives -1. Addresses below base are refused first because the
    // subtraction is unsigned and would wrap.
    const auto index_of = [&](std::uint32_t address) -> std::int64_t {
        if (address < base || (address - base) % 4 != 0 || (address - base) / 4 >= count) return -1;
        return (address - base) / 4;
    };
    // Reachable words and leaders, by walking the flow from every entry.
    std::vector<bool> reached(count, false);
    // Used as a set ordered by address, so the blocks come out in ascending order.
    std::map<std::uint32_t, bool> leaders;
    std::vector<std::uint32_t> pending;
    for (std::uint32_t entry : entries) {
        if (index_of(entry) < 0) throw std::runtime_error("A32 program entry lies outside its code");
        pending.push_back(entry);
        leaders[entry] = true;
    }
    while (!pending.empty()) {
        std::uint32_t pc = pending.back();
        pending.pop_back();
        for (std::int64_t index = index_of(pc); index >= 0 && !reached[index]; index = index_of(pc)) {
            reached[index] = true;
            const PackedOp& op = program->ops[index];
            const std::uint8_t op_class = op.meta & kMetaClassMask;
            const bool always = ((op.meta >> kMetaConditionShift) & 0xF) == 14;
            const std::uint32_t next = pc + 4;
            if (!WritesPc(op.raw, op_class)) {
                pc = next;
                continue;
            }
            if (op_class == kOpBranchImmediate) {
                // The left shift drops the top byte; the right shift sign-extends the 24-bit field
                // and leaves it times 4. For 0xEAFFFFFE that is -8, which cancels the pc + 8
                // below: a branch to itself.
                const auto offset = static_cast<std::int32_t>(op.raw << 8) >> 6;
                const std::uint32_t target = pc + 8 + static_cast<std::uint32_t>(offset);
                // A target in code already walked still becomes a leader, so the block pass splits
                // there, though the walk from it stops at once.
                if (index_of(target) >= 0 && leaders.emplace(target, true).second) pending.push_back(target);
            }
            const bool call = (op_class == kOpBranchImmediate && Bits(op.raw, 24, 24) != 0) ||
                              (op_class == kOpBranchRegister && Bits(op.raw, 5, 5) != 0) ||
                              op_class == kOpSupervisorCall;
            // Execution can come back to the next word after a call or an untaken conditional
            // branch, but not after a plain b or bx.
            if ((!always || call) && index_of(next) >= 0 && leaders.emplace(next, true).second) {
                pending.push_back(next);
            }
            break;
        }
    }
    // One block per leader, up to the first flow change or the next leader.
    for (const auto& [leader, unused] : leaders) {
        (void)unused;
        std::int64_t index = index_of(leader);
        const std::int64_t first = index;
        for (; index < static_cast<std::int64_t>(count) && reached[index]; ++index) {
            const std::uint32_t pc = base + 4 * static_cast<std::uint32_t>(index);
            if (index != first && leaders.count(pc) != 0) break;
            if (WritesPc(program->ops[index].raw, program->ops[index].meta & kMetaClassMask)) {
                // The word that changes the flow belongs to its block, so it is counted before
                // leaving.
                ++index;
                break;
            }
        }
        // Points into ops, which is complete by now and must not grow afterwards.
        program->blocks.push_back(
            Block{leader, &program->ops[first], static_cast<std::uint32_t>(index - first), 0});
    }
    // The upper bound is the last byte, not one past it: three words at 0x1000 end at 0x100B. The
    // data pointer is taken only after the last push_back, which could move the blocks.
    program->region = RegistryRegion{base, base + 4 * static_cast<std::uint32_t>(count) - 1, program->blocks.data(),
                                     static_cast<std::uint32_t>(program->blocks.size())};
    // Points at a member of the same object, so the program must stay at its address; returning
    // the unique_ptr does not move it.
    program->registry.regions = &program->region;
    program->registry.regionCount = 1;
    return program;
}

}  // namespace tavro_test
