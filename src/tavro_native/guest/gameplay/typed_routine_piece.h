#pragma once

// The working copy a typed routine edits while it performs one piece of title code: the guest
// registers, reads from guest memory and writes held back until every target proved writable.
// Shared by the per-frame blocks and the native routines (not part of their public surface).

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "tavro_native/guest/a32/cpsr_flags.h"
#include "tavro_native/guest/gameplay/typed_native_routines.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

using tavro::recomp::a32::kCpsrC;
using tavro::recomp::a32::kCpsrN;
using tavro::recomp::a32::kCpsrV;
using tavro::recomp::a32::kCpsrZ;
inline constexpr std::uint32_t kCpsrFlagsMask = kCpsrN | kCpsrZ | kCpsrC | kCpsrV;

// base + offset when [base + offset, + size) stays below 2^32.
std::optional<std::uint32_t> FieldAddress(std::uint32_t base, std::uint32_t offset, std::uint32_t size);

// The low 16 bits of v sign-extended into a register, as the title's halfword loads leave it.
inline std::uint32_t SignExtend16(std::int32_t v) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(v)));
}

// N, Z, C and V of the title's 32-bit compare of a with b.
std::uint32_t CompareFlags(std::uint32_t a, std::uint32_t b);

class Piece {
public:
    Piece(tavro::recomp::a32::GuestState& live, NativeA32Memory& memory)
        : regs(live), live_(live), memory_(memory) {}

    tavro::recomp::a32::GuestState regs;

    template <typename T>
    bool Read(std::uint32_t base, std::uint32_t offset, T* out) const {
        const auto at = FieldAddress(base, offset, sizeof(T));
        return at && memory_.ReadFast<T>(*at, out, nullptr);
    }

    // size bytes at base + offset copied out of guest memory (pending writes are not seen).
    bool ReadBytes(std::uint32_t base, std::uint32_t offset, std::uint32_t size, std::vector<std::uint8_t>* out) const;

    bool Mapped(std::uint32_t address, std::uint64_t length) const { return memory_.IsMapped(address, length); }

    // A title constant or guest float; false when unreadable or not finite.
    bool ReadFinite(std::uint32_t base, std::uint32_t offset, float* out) const;

    // The pending value of a word this piece already wrote, else guest memory.
    bool ReadWord(std::uint32_t base, std::uint32_t offset, std::uint32_t* out) const;

    bool Write32(std::uint32_t base, std::uint32_t offset, std::uint32_t value);
    bool Write16(std::uint32_t base, std::uint32_t offset, std::uint16_t value);
    bool Write8(std::uint32_t base, std::uint32_t offset, std::uint8_t value);
    // A block copy, written as one store.
    bool WriteBytes(std::uint32_t base, std::uint32_t offset, std::vector<std::uint8_t> bytes);
    bool WriteFloat(std::uint32_t base, std::uint32_t offset, float value) {
        return Write32(base, offset, std::bit_cast<std::uint32_t>(value));
    }

    bool Writable(std::uint32_t address, std::uint64_t length) const { return memory_.IsWritable(address, length); }

    // Pushes the words (lowest address first) below r13 and lowers r13, as the title's push does.
    bool Push(std::initializer_list<std::uint32_t> words);

    // Tests every target, then writes them in order and installs the registers.
    bool Commit();

    void SetFlags(std::uint32_t nzcv) { regs.cpsr = (regs.cpsr & ~kCpsrFlagsMask) | (nzcv & kCpsrFlagsMask); }

    float S(int n) const { return std::bit_cast<float>(regs.vfp[n]); }
    void SetS(int n, float v) { regs.vfp[n] = std::bit_cast<std::uint32_t>(v); }

private:
    bool Hold(std::uint32_t base, std::uint32_t offset, std::uint8_t size, std::uint32_t value);

    tavro::recomp::a32::GuestState& live_;
    NativeA32Memory& memory_;
    std::vector<PendingWrite> writes_;
};

// One guest VFP operation's packed result (word, flags from bit 32): returns the word and merges
// its cumulative flags into the guest FPSCR.
std::uint32_t GuestVfp(tavro::recomp::a32::GuestState& regs, std::uint64_t packed);

// Commits the piece and, only then, fills the result with a branch to target: returns code, or
// writeFailure when a target was unwritable (nothing written, registers untouched).
std::uint8_t Finish(Piece& piece, tavro::recomp::a32::ExecutionResult* result, std::uint32_t target,
                    std::uint32_t detail, std::uint8_t code, std::uint8_t writeFailure);

}  // namespace TavroNativeGame
