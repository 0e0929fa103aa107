/*
 * Lets a block work on a copy of the guest registers and a list of held memory writes, so that
 * nothing reaches the guest until the block finishes. Writes are bounds-checked and queued in
 * order, and ReadWord looks through that queue before memory. Finish sets the exit address and
 * calls Commit, which applies the writes and then publishes the registers. A block that gives up
 * earlier simply never commits.
 */
#include "tavro_native/guest/gameplay/typed_routine_piece.h"

#include <cmath>
#include <cstring>

#include "tavro_native/guest/a32/vfp_single.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::kExitBranch;

// The sum is made in 64 bits so that 0xFFFFFFF0 + 0x20 is tested as 0x100000010 and does not wrap
// to 0x10.
std::optional<std::uint32_t> FieldAddress(std::uint32_t base, std::uint32_t offset, std::uint32_t size) {
    const std::uint64_t at = static_cast<std::uint64_t>(base) + offset;
    if (!NativeA32Memory::InAddressSpace(at, size)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(at);
}

// Subtracts as a + ~b + 1, so carry means no borrow: 5 against 3 sets C, 3 against 5 sets N.
std::uint32_t CompareFlags(std::uint32_t a, std::uint32_t b) {
    return tavro::recomp::a32::WithNZCV(0, tavro::recomp::a32::AddWithCarry(a, ~b, true));
}

bool Piece::ReadBytes(std::uint32_t base, std::uint32_t offset, std::uint32_t size,
                      std::vector<std::uint8_t>* out) const {
    const auto at = FieldAddress(base, offset, size);
    if (!at) {
        return false;
    }
    out->resize(size);
    return memory_.ReadBytes(*at, *out);
}

bool Piece::ReadFinite(std::uint32_t base, std::uint32_t offset, float* out) const {
    std::uint32_t bits = 0;
    if (!Read<std::uint32_t>(base, offset, &bits)) {
        return false;
    }
    *out = std::bit_cast<float>(bits);
    return std::isfinite(*out);
}

bool Piece::ReadWord(std::uint32_t base, std::uint32_t offset, std::uint32_t* out) const {
    const auto at = FieldAddress(base, offset, 4);
    if (!at) {
        return false;
    }
    // Searched from newest to oldest, so the latest held value wins.
    for (auto it = writes_.rbegin(); it != writes_.rend(); ++it) {
        if (it->size == 4 && it->address == *at) {
            *out = it->value;
            return true;
        }
        if (it->size == 0 && *at >= it->address && *at - it->address + 4 <= it->bytes.size()) {
            std::memcpy(out, it->bytes.data() + (*at - it->address), 4);
            return true;
        }
    }
    return memory_.ReadFast<std::uint32_t>(*at, out, nullptr);
}

bool Piece::Hold(std::uint32_t base, std::uint32_t offset, std::uint8_t size, std::uint32_t value) {
    const auto at = FieldAddress(base, offset, size);
    if (!at) {
        return false;
    }
    // Sizes 1, 2 and 4 keep their data in value; size 0 is reserved for byte runs.
    writes_.push_back({*at, value, size, {}});
    return true;
}

bool Piece::Write32(std::uint32_t base, std::uint32_t offset, std::uint32_t value) {
    return Hold(base, offset, 4, value);
}

bool Piece::Write16(std::uint32_t base, std::uint32_t offset, std::uint16_t value) {
    return Hold(base, offset, 2, value);
}

bool Piece::Write8(std::uint32_t base, std::uint32_t offset, std::uint8_t value) {
    return Hold(base, offset, 1, value);
}

bool Piece::WriteBytes(std::uint32_t base, std::uint32_t offset, std::vector<std::uint8_t> bytes) {
    if (bytes.size() > UINT32_MAX) {
        return false;
    }
    const auto at = FieldAddress(base, offset, static_cast<std::uint32_t>(bytes.size()));
    if (!at) {
        return false;
    }
    // An empty run queues nothing, though its address has been checked.
    if (!bytes.empty()) {
        writes_.push_back({*at, 0, 0, std::move(bytes)});
    }
    return true;
}

bool Piece::Push(std::initializer_list<std::uint32_t> words) {
    const auto size = static_cast<std::uint32_t>(4 * words.size());
    if (regs.r[13] < size) {
        return false;
    }
    // The first word gets the lowest address: with r13 at 0x1000, two words go to 0xFF8 and 0xFFC.
    std::uint32_t at = regs.r[13] - size;
    for (std::uint32_t w : words) {
        writes_.push_back({at, w, 4, {}});
        at += 4;
    }
    regs.r[13] -= size;
    return true;
}

bool Piece::Commit() {
    // Every target is checked before the first store, so an unwritable one fails the commit with
    // memory unchanged.
    for (const PendingWrite& w : writes_) {
        if (!memory_.IsWritable(w.address, w.size != 0 ? w.size : w.bytes.size())) {
            return false;
        }
    }
    for (const PendingWrite& w : writes_) {
        const bool ok = w.size != 0 ? memory_.WriteSized(w.address, w.size, w.value, nullptr)
                                    : memory_.WriteBytes(w.address, w.bytes);
        if (!ok) {
            return false;
        }
    }
    live_ = regs;
    return true;
}

// The low 32 bits are the result, and the byte above them holds the status flags to accumulate.
std::uint32_t GuestVfp(tavro::recomp::a32::GuestState& regs, std::uint64_t packed) {
    tavro::recomp::a32::AccumulateFlags(regs, static_cast<std::uint8_t>(packed >> 32));
    return static_cast<std::uint32_t>(packed);
}

std::uint8_t Finish(Piece& piece, ExecutionResult* result, std::uint32_t target, std::uint32_t detail,
                    std::uint8_t code, std::uint8_t writeFailure) {
    // Must come before Commit, which copies these registers to the live state.
    piece.regs.r[15] = target;
    if (!piece.Commit()) {
        return writeFailure;
    }
    *result = ExecutionResult{};
    result->kind = kExitBranch;
    result->pc = target;
    result->detail = detail;
    return code;
}

}  // namespace TavroNativeGame
