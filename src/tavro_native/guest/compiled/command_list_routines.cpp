// Builders of GPU command-list words: a command is a parameter word, a header word (register id in
// bits 0-15, byte-enable mask in 16-19, extra parameter count in 20-27, consecutive flag in bit 31)
// and its extra parameters, padded with zero words to a multiple of 8 bytes. The current command
// list is a guest record whose word at +8 is the write cursor.

#include <span>
#include <vector>

#include "tavro_native/guest/auxiliary/native_span_helpers.h"
#include "tavro_native/guest/compiled/routine_support.h"

namespace TavroNativeGame::compiled {
namespace {

constexpr std::uint32_t kCursorOffset = 8;
// Words of the title's code: the count-field constant of a command and the two uniform headers.
constexpr std::uint32_t kCommandCountConstant = 0x307C7C;
constexpr std::uint32_t kUniformIndexHeader = 0x307D84;
constexpr std::uint32_t kUniformDataHeader = 0x307D88;
constexpr std::uint32_t kConsecutive = 0x80000000u;

// Per-thread scratch, grown on demand and kept, so a steady stream of commands never allocates.
std::vector<std::uint32_t>& CommandScratch() {
    thread_local std::vector<std::uint32_t> words;
    return words;
}
std::vector<std::uint32_t>& UniformSourceScratch() {
    thread_local std::vector<std::uint32_t> words;
    return words;
}
// Separate from the source scratch because WriteFloatUniforms holds both buffers at once.
std::vector<std::uint32_t>& UniformBlockScratch() {
    thread_local std::vector<std::uint32_t> words;
    return words;
}

// The view points into the vector's storage, so it must be taken after the vector has its final
// size.
std::span<std::uint8_t> Bytes(std::vector<std::uint32_t>& words) {
    return {reinterpret_cast<std::uint8_t*>(words.data()), words.size() * 4};
}

// Stores the block before moving the cursor, so the cursor never passes words that were not
// written. If only the cursor write fails, the block's bytes stay in memory beyond the old cursor.
bool WriteBlockAndCursor(NativeA32Memory& memory, std::uint32_t list, std::uint32_t cursor,
                         std::vector<std::uint32_t>& block) {
    return NativeWriteBytes(memory, cursor, Bytes(block)) &&
           memory.Write32(list + kCursorOffset, cursor + static_cast<std::uint32_t>(block.size() * 4));
}

}  // namespace

// Takes the list in r0, register id in r1, signed parameter count in r2 and consecutive choice in
// r3, with the byte-enable mask and parameter address on the stack. A count of zero or below emits
// nothing and leaves the cursor alone.
Outcome WriteOneCommand(GuestState& state, NativeA32Memory& memory) {
    const std::uint32_t list = state.r[0];
    const auto count = static_cast<std::int32_t>(state.r[2]);
    if (count < 1) return Handled(0);
    std::uint32_t mask = 0;
    std::uint32_t parameters = 0;
    std::uint32_t cursor = 0;
    std::uint32_t constant = 0;
    if (!memory.Read32(state.r[13], &mask) || !memory.Read32(state.r[13] + 4, &parameters) ||
        !memory.Read32(list + kCursorOffset, &cursor) || !memory.Read32(kCommandCountConstant, &constant)) {
        return Decline();
    }
    const std::uint64_t parameter_bytes = 4ull * static_cast<std::uint64_t>(count);
    // Header plus parameters, rounded up to 8 bytes: count 1 gives 8, counts 2 and 3 give 16,
    // count 4 gives 24.
    const std::uint64_t size = (parameter_bytes + 8) & ~std::uint64_t{7};
    // All checks come before the first guest write. Overlapping ranges are declined because the
    // parameters are read in full before any output is stored, which can differ from a copy that
    // interleaves reads and writes.
    if (!Fits(parameters, parameter_bytes) || !Fits(cursor, size) ||
        !Disjoint(parameters, parameter_bytes, cursor, size) || !NativeSpanWritable(memory, cursor, size) ||
        !NativeSpanWritable(memory, list + kCursorOffset, 4)) {
        return Decline();
    }
    std::vector<std::uint32_t>& block = CommandScratch();
    block.assign(size / 4, 0);
    // Parameters land at word 0 and from word 2 on; the header goes between them afterwards.
    if (!NativeReadBytes(memory, parameters, Bytes(block).subspan(4, parameter_bytes))) return Decline();
    // With count 3 the buffer goes from 0, p0, p1, p2 to p0, header, p1, p2; p0 must move before
    // the header overwrites word 1.
    block[0] = block[1];
    // The constant is added rather than ORed, so it can adjust the count field through carries,
    // wrapping at 32 bits.
    block[1] = ((static_cast<std::uint32_t>(count) << 20) + constant) | state.r[1] | (mask << 16) |
               (state.r[3] != 0 ? kConsecutive : 0);
    if (!WriteBlockAndCursor(memory, list, cursor, block)) return Decline();
    return Handled(size);
}

// Emits an index command followed by a data command holding count four-word vectors from the
// address in r3. Returns the bytes emitted, and nothing is written for a count below 1.
Outcome WriteFloatUniforms(GuestState& state, NativeA32Memory& memory) {
    const std::uint32_t list = state.r[0];
    const auto count = static_cast<std::int32_t>(state.r[2]);
    const std::uint32_t source = state.r[3];
    if (count < 1) return Handled(0);
    std::uint32_t cursor = 0;
    std::uint32_t index_header = 0;
    std::uint32_t data_header = 0;
    if (!memory.Read32(list + kCursorOffset, &cursor) || !memory.Read32(kUniformIndexHeader, &index_header) ||
        !memory.Read32(kUniformDataHeader, &data_header)) {
        return Decline();
    }
    const auto vectors = static_cast<std::uint64_t>(count);
    const std::uint64_t source_bytes = 16 * vectors;
    // Two headers, the index word and one padding word add 16 bytes; the last word of the block
    // therefore stays zero.
    const std::uint64_t size = source_bytes + 16;
    // The source is checked as mapped before the scratch is resized, so a huge count cannot force
    // a large allocation.
    if (!Fits(source, source_bytes) || !Fits(cursor, size) || !Disjoint(source, source_bytes, cursor, size) ||
        !memory.IsMapped(source, source_bytes) || !NativeSpanWritable(memory, cursor, size) ||
        !NativeSpanWritable(memory, list + kCursorOffset, 4)) {
        return Decline();
    }
    std::vector<std::uint32_t>& in = UniformSourceScratch();
    in.resize(source_bytes / 4);
    if (!NativeReadBytes(memory, source, Bytes(in))) return Decline();
    std::vector<std::uint32_t>& block = UniformBlockScratch();
    block.assign(size / 4, 0);
    // The uniform unit takes each vector w first.
    block[0] = state.r[1] | kConsecutive;
    block[1] = index_header;
    block[2] = in[3];
    // The extra count leaves out the first component, which sits before the header: two vectors
    // are eight words, so the field gets 7.
    block[3] = data_header | ((4 * static_cast<std::uint32_t>(count) - 1) << 20);
    block[4] = in[2];
    block[5] = in[1];
    block[6] = in[0];
    // The first vector is split around the data header, so only later ones are contiguous: v = 1
    // fills block words 7 to 10 from in[7], in[6], in[5], in[4].
    for (std::uint64_t v = 1; v < vectors; ++v) {
        for (std::uint64_t component = 0; component < 4; ++component) {
            block[3 + 4 * v + component] = in[4 * v + 3 - component];
        }
    }
    if (!WriteBlockAndCursor(memory, list, cursor, block)) return Decline();
    return Handled(size);
}

// Derives four register values from a 20-byte record whose first word is the list, emits them as
// one 24-byte command, then sets r0-r3, r12 and the condition flags. Registers change only after
// both memory writes succeed, so a decline leaves them as they were.
Outcome WriteDepthStateCommand(GuestState& state, NativeA32Memory& memory) {
    const std::uint32_t record_address = state.r[0];
    std::uint8_t record[20];
    if (!NativeReadBytes(memory, record_address, record)) return Decline();
    const std::uint32_t list = LoadWord(record, 0);
    std::uint16_t mode = 0;
    std::memcpy(&mode, record + 12, 2);
    const std::uint32_t m = record[14] & 0xF;
    const std::uint32_t s = record[16];
    const std::uint32_t a = record[17];
    const std::uint32_t d = record[18];
    const std::uint32_t w = record[19];
    std::uint32_t cursor = 0;
    // The highest accepted cursor, 0xFFFFFFE8, lets the 24 bytes end exactly at the top of the
    // address space.
    if (!memory.Read32(list + kCursorOffset, &cursor) || cursor > 0xFFFFFFE8u ||
        !NativeSpanWritable(memory, cursor, 24) || !NativeSpanWritable(memory, list + kCursorOffset, 4)) {
        return Decline();
    }
    constexpr std::uint16_t kModeA = 0x6030;
    constexpr std::uint16_t kModeB = 0x6051;
    std::uint32_t values[4];
    if (mode == kModeA) {
        // For example m = 15, s = 0, a = 0, d = 1, w = 0 gives 0, 15, 2, 0; changing a to 1 turns
        // the first value into 15.
        values[0] = (m == 0 || (m == 15 && s == 0 && a == 0)) ? 0 : 15;
        values[1] = m != 0 ? 15 : 0;
        values[2] = (d != 0 && (m != 0 || w != 0)) ? 2 : 0;
        values[3] = (d != 0 && w != 0) ? 2 : 0;
    } else {
        // Outside kModeA the record's byte fields have no effect on the values; only kModeB
        // changes the third one.
        values[0] = 15;
        values[1] = 15;
        values[2] = mode == kModeB ? 2 : 0;
        values[3] = 0;
    }
    // Registers 0x112-0x115 in one consecutive command, all bytes enabled.
    std::vector<std::uint32_t>& block = CommandScratch();
    // The header encodes three extra parameters, and the final zero pads 20 bytes to 24.
    block.assign({values[0], 0x803F0112u, values[1], values[2], values[3], 0});
    if (!WriteBlockAndCursor(memory, list, cursor, block)) return Decline();

    state.r[0] = list;
    state.r[1] = cursor + 24;
    state.r[2] = kModeA;
    state.r[3] = (m != 0 && mode == kModeA) ? (s != 0 ? s : 15) : 0;
    state.r[12] = 0;
    std::uint32_t flags = 0;
    // For other modes the flags match an unsigned-style compare with kModeA: below sets N, above
    // sets C. An equal mode sets C, and Z then depends on d and w instead.
    if (mode == kModeA) {
        flags = 0x20000000u | ((d == 0 || w == 0) ? 0x40000000u : 0);
    } else if (mode < kModeA) {
        flags = 0x80000000u;
    } else {
        flags = 0x20000000u;
    }
    // Replaces N, Z, C and V together, so V always ends clear, and keeps the lower 28 bits.
    state.cpsr = (state.cpsr & 0x0FFFFFFFu) | flags;
    return Handled(24);
}

}  // namespace TavroNativeGame::compiled
